/*
 * Corrects a 4D image frame by frame: frame 0 is the fixed target, and each later frame that is
 * not ignored is registered to it, mapped onto its grid and copied into a clone of the input.
 * Setters store values and advance the helper's modification time; GetRegisteredImage compares
 * times and runs Generate when the kept result is missing or out of date. Generate validates the
 * inputs first, then drives registration and mapping and reports through events. Result, progress
 * and settings live in the helper, so a run uses whatever was set before it.
 */
#include "vrexTimeFramesRegistrationHelper.h"

#include "vrexCRGAlgorithmHelper.h"
#include "vrexImageMappingHelperInternal.h"
#include "vrexMaskedAlgorithmHelper.h"

#include <vrexException.h>
#include <vrexImageTimeSelector.h>

#include <algorithm>

namespace vrex
{
// Defines one event class from its name alone. CheckEvent uses dynamic_cast, so an observer
// registered for this type also receives events of derived types. MakeObject returns a new copy
// that the caller must delete, as ITK expects.
#define VREX_FRAME_EVENT_DEFINITION(ClassName)                                                            \
  ClassName::ClassName(void* pData, std::string comment) : Superclass(pData, std::move(comment)) {}       \
  ClassName::ClassName(const Self& s) : Superclass(s) {}                                                 \
  ClassName::~ClassName() = default;                                                                      \
  const char* ClassName::GetEventName() const                                                             \
  {                                                                                                       \
    return #ClassName;                                                                                    \
  }                                                                                                       \
  bool ClassName::CheckEvent(const ::itk::EventObject* e) const                                           \
  {                                                                                                       \
    return dynamic_cast<const Self*>(e) != nullptr;                                                       \
  }                                                                                                       \
  ::itk::EventObject* ClassName::MakeObject() const                                                       \
  {                                                                                                       \
    return new Self(*this);                                                                               \
  }

  VREX_FRAME_EVENT_DEFINITION(FrameRegistrationEvent)
  VREX_FRAME_EVENT_DEFINITION(FrameMappingEvent)
#undef VREX_FRAME_EVENT_DEFINITION

  TimeFramesRegistrationHelper::TimeFramesRegistrationHelper() = default;
  TimeFramesRegistrationHelper::~TimeFramesRegistrationHelper() = default;

  // An unchanged pointer leaves the modification time alone, so setting the same image again does
  // not force a new run. A change inside the image is caught separately in HasOutdatedResult.
  void TimeFramesRegistrationHelper::Set4DImage(const Image* image)
  {
    if (m_4DImage.GetPointer() != image)
    {
      m_4DImage = image;
      this->Modified();
    }
  }

  const Image* TimeFramesRegistrationHelper::Get4DImage() const
  {
    return m_4DImage;
  }

  void TimeFramesRegistrationHelper::SetTargetMask(const Image* mask)
  {
    if (m_TargetMask.GetPointer() != mask)
    {
      m_TargetMask = mask;
      this->Modified();
    }
  }

  const Image* TimeFramesRegistrationHelper::GetTargetMask() const
  {
    return m_TargetMask;
  }

  void TimeFramesRegistrationHelper::SetAlgorithm(crg::algorithm::RegistrationAlgorithmBase* algorithm)
  {
    if (m_Algorithm.GetPointer() != algorithm)
    {
      m_Algorithm = algorithm;
      this->Modified();
    }
  }

  crg::algorithm::RegistrationAlgorithmBase* TimeFramesRegistrationHelper::GetAlgorithm() const
  {
    return m_Algorithm;
  }

#define VREX_FRAME_SETTING(Name, Type, Member)                                                            \
  void TimeFramesRegistrationHelper::Set##Name(Type value)                                                \
  {                                                                                                       \
    if (!(Member == value))                                                                               \
    {                                                                                                     \
      Member = value;                                                                                     \
      this->Modified();                                                                                   \
    }                                                                                                     \
  }                                                                                                       \
  Type TimeFramesRegistrationHelper::Get##Name() const                                                    \
  {                                                                                                       \
    return Member;                                                                                        \
  }

  VREX_FRAME_SETTING(AllowUndefPixels, bool, m_AllowUndefPixels)
  VREX_FRAME_SETTING(PaddingValue, double, m_PaddingValue)
  VREX_FRAME_SETTING(AllowUnregPixels, bool, m_AllowUnregPixels)
  VREX_FRAME_SETTING(ErrorValue, double, m_ErrorValue)
  VREX_FRAME_SETTING(InterpolatorType, ImageMappingInterpolator::Type, m_InterpolatorType)
#undef VREX_FRAME_SETTING

  void TimeFramesRegistrationHelper::SetIgnoreList(const IgnoreListType& frames)
  {
    if (&frames != &m_IgnoreList)
    {
      m_IgnoreList = frames;
    }
    this->Modified();
  }

  void TimeFramesRegistrationHelper::ClearIgnoreList()
  {
    m_IgnoreList.clear();
    this->Modified();
  }

  TimeFramesRegistrationHelper::IgnoreListType TimeFramesRegistrationHelper::GetIgnoreList() const
  {
    return m_IgnoreList;
  }

  double TimeFramesRegistrationHelper::GetProgress() const
  {
    return m_Progress;
  }

  // With no result there is nothing to compare. Otherwise a setter call later than the result, or
  // an algorithm, image or mask changed later than the helper's last modification, asks for a new
  // run.
  bool TimeFramesRegistrationHelper::HasOutdatedResult() const
  {
    if (m_RegisteredImage.IsNull())
    {
      return true;
    }
    const auto mTime = this->GetMTime();
    return mTime > m_RegisteredImage->GetMTime() || (m_Algorithm.IsNotNull() && m_Algorithm->GetMTime() > mTime) ||
           (m_4DImage.IsNotNull() && m_4DImage->GetMTime() > mTime) ||
           (m_TargetMask.IsNotNull() && m_TargetMask->GetMTime() > mTime);
  }

  Image::Pointer TimeFramesRegistrationHelper::GetRegisteredImage()
  {
    if (HasOutdatedResult())
    {
      Generate();
    }
    return m_RegisteredImage;
  }

  void TimeFramesRegistrationHelper::CheckValidInputs() const
  {
    if (m_4DImage.IsNull())
    {
      vrexThrow() << "Cannot register image. Input 4D image is not set.";
    }
    if (m_Algorithm.IsNull())
    {
      vrexThrow() << "Cannot register image. Algorithm is not set.";
    }
    const auto steps = m_4DImage->GetTimeGeometry()->CountTimeSteps();
    // Frame 0 is the target, so at least one more frame is needed. This also keeps the divisor of
    // the progress step in Generate above zero.
    if (steps < 2)
    {
      vrexThrow() << "Cannot register image. Input 4D image must have 2 or more time steps.";
    }
    // Frame indices start at 0: with 10 time steps, 9 is the last valid entry and 10 throws.
    // Listing 0 passes but has no effect, as Generate starts at frame 1.
    for (const auto frame : m_IgnoreList)
    {
      if (frame >= steps)
      {
        vrexThrow() << "Cannot register image. Ignore list containes at least one inexistant frame. Invalid frame "
                       "index: "
                    << frame;
      }
    }
  }

  Image::Pointer TimeFramesRegistrationHelper::GetFrameImage(const Image* image, double timeStep) const
  {
    auto selector = ImageTimeSelector::New();
    selector->SetInput(image);
    selector->SetTimeNr(static_cast<int>(timeStep));
    selector->UpdateLargestPossibleRegion();
    Image::Pointer frame = selector->GetOutput();
    return frame;
  }

  crg::core::RegistrationBase::Pointer TimeFramesRegistrationHelper::DoFrameRegistration(const Image* movingFrame,
                                                                                        const Image* targetFrame,
                                                                                        const Image* targetMask) const
  {
    // The same algorithm object serves each frame in turn. The data is set before the mask, and
    // both before the registration is requested.
    CRGAlgorithmHelper algorithmHelper(m_Algorithm);
    algorithmHelper.SetAllowImageCasting(true);
    algorithmHelper.SetData(movingFrame, targetFrame);
    if (targetMask != nullptr)
    {
      // An algorithm that cannot take the mask registers without it.
      MaskedAlgorithmHelper maskHelper(m_Algorithm);
      maskHelper.SetMasks(nullptr, targetMask);
    }
    return algorithmHelper.GetRegistration();
  }

  // Maps one frame onto the grid of the template's first time step. The allow flags are negated on
  // the way, since the mapping call takes the opposite sense: AllowUndefPixels true arrives as
  // false. The local smart pointer keeps the geometry alive while its raw pointer is in use.
  Image::Pointer TimeFramesRegistrationHelper::DoFrameMapping(const Image* frame,
                                                              const crg::core::RegistrationBase* registration,
                                                              const Image* templateImage) const
  {
    const BaseGeometry* resultGeometry = nullptr;
    BaseGeometry::Pointer templateGeometry;
    if (templateImage->GetTimeGeometry() != nullptr)
    {
      templateGeometry = templateImage->GetTimeGeometry()->GetGeometryForTimeStep(0);
      resultGeometry = templateGeometry;
    }
    return ImageMappingHelper::map(frame, registration, !m_AllowUndefPixels, m_PaddingValue, resultGeometry,
                                   !m_AllowUnregPixels, m_ErrorValue, m_InterpolatorType);
  }

  bool TimeFramesRegistrationHelper::IsIgnored(unsigned long frame) const
  {
    return std::find(m_IgnoreList.begin(), m_IgnoreList.end(), frame) != m_IgnoreList.end();
  }

  void TimeFramesRegistrationHelper::Generate()
  {
    CheckValidInputs();

    Image::Pointer targetFrame = GetFrameImage(m_4DImage, 0);
    // Working on a clone leaves the input untouched and means that frame 0 and ignored frames keep
    // their original pixels and geometry.
    m_RegisteredImage = m_4DImage->Clone();

    Image::ConstPointer maskFrame;
    if (m_TargetMask.IsNotNull())
    {
      // A mask with one time step is used directly; of a longer mask only the first step counts,
      // matching the target frame.
      if (m_TargetMask->GetTimeGeometry()->CountTimeSteps() < 2)
      {
        maskFrame = m_TargetMask;
      }
      else
      {
        maskFrame = GetFrameImage(m_TargetMask, 0).GetPointer();
      }
    }

    m_Progress = 0.0;
    // Each frame contributes three equal parts: registration, mapping and copying. With 5 time
    // steps there are 4 moving frames, so step is 1/12. An ignored frame adds its 3/12 at once, so
    // the sum still ends at 1.
    const double step =
      1.0 / (static_cast<double>(static_cast<std::uint32_t>(m_4DImage->GetTimeGeometry()->CountTimeSteps() - 1)) * 3.0);

    try
    {
      for (std::uint32_t i = 1; i < m_4DImage->GetTimeGeometry()->CountTimeSteps(); ++i)
      {
        if (IsIgnored(i))
        {
          m_Progress += 3 * step;
        }
        else
        {
          Image::Pointer frame = GetFrameImage(m_4DImage, i);
          auto registration = DoFrameRegistration(frame, targetFrame, maskFrame);
          m_Progress += step;
          // Progress is raised before the event is sent, so an observer that calls GetProgress
          // sees the finished part included.
          this->InvokeEvent(FrameRegistrationEvent(nullptr, "Registred frame #" + std::to_string(i)));

          Image::Pointer mapped = DoFrameMapping(frame, registration, targetFrame);
          m_Progress += step;
          this->InvokeEvent(FrameMappingEvent(nullptr, "Mapped frame #" + std::to_string(i)));

          // Pixels and geometry must be replaced together: the mapped frame lies on the target's
          // grid, so keeping the old geometry of step i would misplace it. The geometry is a
          // clone, so the result does not share it with the temporary mapped image.
          detail::copyMappedStep(mapped, m_RegisteredImage, i);
          BaseGeometry::Pointer mappedGeometry = mapped->GetTimeGeometry()->GetGeometryCloneForTimeStep(0);
          m_RegisteredImage->GetTimeGeometry()->SetTimeStepGeometry(mappedGeometry, i);
          m_Progress += step;
        }
        this->InvokeEvent(itk::ProgressEvent());
      }
    }
    catch (...)
    {
      // A partly corrected copy must never be handed out as the corrected image.
      m_RegisteredImage = nullptr;
      // The bare throw passes the original exception on; with the result cleared, the next
      // GetRegisteredImage call starts over.
      throw;
    }
  }
} // namespace vrex
