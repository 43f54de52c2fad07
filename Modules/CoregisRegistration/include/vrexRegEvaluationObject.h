#ifndef VREX_REG_EVALUATION_OBJECT_H
#define VREX_REG_EVALUATION_OBJECT_H

#include "vrexCRGRegistrationWrapper.h"
#include "vrexCoregisRegistrationExports.h"

#include <vrexBaseData.h>
#include <vrexDataNode.h>
#include <vrexImage.h>

namespace vrex
{
  /** Toolkit data object that bundles what the visual evaluation of a registration needs: the
   * registration, the target and moving images and the nodes they came from. It holds references
   * only; an image set directly (not through a node) is stored as an 8-bit copy. Every member may
   * stay null. Thread rule: set up in one thread (the GUI thread), read by the display. */
  class VREXCOREGISREGISTRATION_EXPORT RegEvaluationObject : public BaseData
  {
  public:
    vrexClassMacro(RegEvaluationObject, BaseData);
    /** Asks ITK's object factory for an override of this class first. */
    vrexNewMacro(Self);

    void SetRequestedRegionToLargestPossibleRegion() override;
    bool RequestedRegionIsOutsideOfTheBufferedRegion() override;
    bool VerifyRequestedRegion() override;
    void SetRequestedRegion(const itk::DataObject* data) override;

    /** Takes the registration (null allowed); setting the one already held changes nothing. */
    virtual void SetRegistration(CRGRegistrationWrapper* registration);

    virtual const CRGRegistrationWrapper* GetRegistration() const;
    virtual const Image* GetTargetImage() const;
    virtual const Image* GetMovingImage() const;
    virtual CRGRegistrationWrapper* GetRegistration();
    virtual Image* GetTargetImage();
    virtual Image* GetMovingImage();

    virtual const DataNode* GetTargetNode() const;
    virtual const DataNode* GetMovingNode() const;

    /** Stores the node; a non-null node also sets the target image to the node's image as it is
     * (null when its data is no image). A null node leaves the target image as it is. */
    void SetTargetNode(const DataNode* node);
    /** As SetTargetNode, for the moving side. */
    void SetMovingNode(const DataNode* node);

    /** Stores an unsigned 8-bit copy of the 3D image, its intensities rescaled linearly to 0..255.
     * A null image clears the stored target image. Throws vrex::AccessByItkException for an image
     * that is not 3D or of another pixel type than the eight scalar types, leaving the object as
     * it was. The target node is not touched. */
    void SetTargetImage(const Image* image);
    /** As SetTargetImage, for the moving side. */
    void SetMovingImage(const Image* image);

  protected:
    RegEvaluationObject();
    RegEvaluationObject(const RegEvaluationObject& other);
    ~RegEvaluationObject() override;

    itk::LightObject::Pointer InternalClone() const override;
    void PrintSelf(std::ostream& os, itk::Indent indent) const override;

  private:
    RegEvaluationObject& operator=(const RegEvaluationObject&) = delete;

    CRGRegistrationWrapper::Pointer m_Registration;
    Image::Pointer m_TargetImage;
    Image::Pointer m_MovingImage;
    DataNode::ConstPointer m_TargetNode;
    DataNode::ConstPointer m_MovingNode;
  };
} // namespace vrex

#endif
