#ifndef VREX_TIME_FRAMES_REGISTRATION_HELPER_H
#define VREX_TIME_FRAMES_REGISTRATION_HELPER_H

#include "vrexCoregisRegistrationExports.h"
#include "vrexImageMappingHelper.h"

#include <crgRegistrationAlgorithmBase.h>
#include <crgRegistrationBase.h>
#include <crgTaskBatchEvent.h>
#include <vrexCommon.h>
#include <vrexImage.h>

#include <itkObject.h>

#include <string>
#include <vector>

namespace vrex
{
  /** Sent after a frame has been registered onto frame 0 ("Registred frame #i"). */
  class VREXCOREGISREGISTRATION_EXPORT FrameRegistrationEvent : public crg::events::TaskBatchEvent
  {
  public:
    using Self = FrameRegistrationEvent;
    using Superclass = crg::events::TaskBatchEvent;
    explicit FrameRegistrationEvent(void* pData = nullptr, std::string comment = "");
    FrameRegistrationEvent(const Self& s);
    ~FrameRegistrationEvent() override;
    const char* GetEventName() const override;
    bool CheckEvent(const ::itk::EventObject* e) const override;
    ::itk::EventObject* MakeObject() const override;
    Self& operator=(const Self&) = delete;
  };

  /** Sent after a registered frame has been mapped into frame 0's geometry ("Mapped frame #i"). */
  class VREXCOREGISREGISTRATION_EXPORT FrameMappingEvent : public crg::events::TaskBatchEvent
  {
  public:
    using Self = FrameMappingEvent;
    using Superclass = crg::events::TaskBatchEvent;
    explicit FrameMappingEvent(void* pData = nullptr, std::string comment = "");
    FrameMappingEvent(const Self& s);
    ~FrameMappingEvent() override;
    const char* GetEventName() const override;
    bool CheckEvent(const ::itk::EventObject* e) const override;
    ::itk::EventObject* MakeObject() const override;
    Self& operator=(const Self&) = delete;
  };

  /** Corrects motion in a dynamic image: registers every frame from 1 on onto frame 0 with one
   * framework algorithm, maps it into frame 0's geometry and returns a copy of the image with those
   * frames replaced; frames on the ignore list stay as they are. Sends a FrameRegistrationEvent and
   * a FrameMappingEvent per registered frame and an itk::ProgressEvent per frame. No threads or
   * locks of its own: one thread uses a helper at a time. */
  class VREXCOREGISREGISTRATION_EXPORT TimeFramesRegistrationHelper : public itk::Object
  {
  public:
    vrexClassMacro(TimeFramesRegistrationHelper, itk::Object);
    vrexNewMacro(Self);

    using IgnoreListType = std::vector<unsigned long>;

    virtual void Set4DImage(const Image* image);
    virtual const Image* Get4DImage() const;
    virtual void SetTargetMask(const Image* mask);
    virtual const Image* GetTargetMask() const;
    virtual void SetAlgorithm(crg::algorithm::RegistrationAlgorithmBase* algorithm);
    virtual crg::algorithm::RegistrationAlgorithmBase* GetAlgorithm() const;

    virtual void SetAllowUndefPixels(bool allow);
    virtual bool GetAllowUndefPixels() const;
    virtual void SetPaddingValue(double value);
    virtual double GetPaddingValue() const;
    virtual void SetAllowUnregPixels(bool allow);
    virtual bool GetAllowUnregPixels() const;
    virtual void SetErrorValue(double value);
    virtual double GetErrorValue() const;
    virtual void SetInterpolatorType(ImageMappingInterpolator::Type type);
    virtual ImageMappingInterpolator::Type GetInterpolatorType() const;

    /** Copies the list; always marks the helper modified. */
    void SetIgnoreList(const IgnoreListType& frames);
    /** Empties the list; always marks the helper modified. */
    void ClearIgnoreList();
    virtual IgnoreListType GetIgnoreList() const;

    /** The corrected image, generated first when there is none or it is outdated. */
    Image::Pointer GetRegisteredImage();
    bool HasOutdatedResult() const;
    /** Fraction of the current or last generation done. */
    virtual double GetProgress() const;

    /** Generates a new result. A generation that fails keeps no stored result. */
    void Generate();
    /** Throws vrex::Exception when the inputs cannot be processed. */
    void CheckValidInputs() const;
    /** The time step of the image as an image of its own. */
    Image::Pointer GetFrameImage(const Image* image, double timeStep) const;
    /** The registration of the moving frame onto the target frame (the mask may be null). */
    crg::core::RegistrationBase::Pointer DoFrameRegistration(const Image* movingFrame,
                                                             const Image* targetFrame,
                                                             const Image* targetMask) const;
    /** The frame mapped through the registration into the template's first geometry. */
    Image::Pointer DoFrameMapping(const Image* frame,
                                  const crg::core::RegistrationBase* registration,
                                  const Image* templateImage) const;

  protected:
    TimeFramesRegistrationHelper();
    ~TimeFramesRegistrationHelper() override;

  private:
    TimeFramesRegistrationHelper(const Self&) = delete;
    Self& operator=(const Self&) = delete;

    bool IsIgnored(unsigned long frame) const;

    crg::algorithm::RegistrationAlgorithmBase::Pointer m_Algorithm;
    Image::ConstPointer m_4DImage;
    Image::ConstPointer m_TargetMask;
    Image::Pointer m_RegisteredImage;
    IgnoreListType m_IgnoreList;
    bool m_AllowUndefPixels = true;
    double m_PaddingValue = 0.0;
    bool m_AllowUnregPixels = true;
    double m_ErrorValue = 0.0;
    ImageMappingInterpolator::Type m_InterpolatorType = ImageMappingInterpolator::Linear;
    double m_Progress = 0.0;
  };
} // namespace vrex

#endif
