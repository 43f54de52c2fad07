/*
 * Bundles what is needed to judge a registration: the registration itself, a target image and a
 * moving image, and the nodes they may come from. An image can arrive in two ways. Through a node
 * it is shared as it is, while a directly passed image is first converted to an 8-bit copy. The
 * setters mark the object as modified, so that users of its change time notice the new input.
 * Copies of the object share the same parts.
 */
#include "vrexRegEvaluationObject.h"

#include <vrexImageAccessByItk.h>
#include <vrexImageCast.h>

#include <itkCastImageFilter.h>
#include <itkRescaleIntensityImageFilter.h>

namespace vrex
{
  namespace
  {
    using EightBitImageType = itk::Image<unsigned char, 3>;

    /** The 8-bit copy of a 3D image: intensities rescaled linearly to 0..255, then cast. */
    Image::Pointer makeEightBitCopy(const Image* image)
    {
      Image::Pointer result;
      // The access helper finds the image's pixel type and calls the lambda with a matching typed
      // view, so the filters are instantiated for each default pixel type. Only 3D images are
      // accepted.
      AccessByItk<DefaultAccessPixelTypes, DimensionList<3>>(image, [&result](auto* view) {
        using InputImageType = std::remove_pointer_t<decltype(view)>;
        // A float intermediate holds the rescaled ends exactly (0 and 255), so the cast keeps them.
        using RescaledImageType = itk::Image<float, 3>;
        // The image's own minimum and maximum define the scale. With intensities from -1000 to
        // 3000, a value of 1000 becomes 2000 / 4000 * 255 = 127.5, which the cast cuts to 127.
        auto rescaler = itk::RescaleIntensityImageFilter<InputImageType, RescaledImageType>::New();
        rescaler->SetInput(view);
        rescaler->SetOutputMinimum(0);
        rescaler->SetOutputMaximum(255);
        auto caster = itk::CastImageFilter<RescaledImageType, EightBitImageType>::New();
        caster->SetInput(rescaler->GetOutput());
        // Runs both filters; their output must exist before it is converted to the result image.
        caster->Update();
        CastToVrexImage(caster->GetOutput(), result);
      });
      return result;
    }
  } // namespace

  RegEvaluationObject::RegEvaluationObject() = default;

  // Only pointers are copied. The images, nodes and registration stay shared with the source
  // object.
  RegEvaluationObject::RegEvaluationObject(const RegEvaluationObject& other)
    : BaseData(other)
    , m_Registration(other.m_Registration)
    , m_TargetImage(other.m_TargetImage)
    , m_MovingImage(other.m_MovingImage)
    , m_TargetNode(other.m_TargetNode)
    , m_MovingNode(other.m_MovingNode)
  {
  }

  RegEvaluationObject::~RegEvaluationObject()
  {
    m_MovingNode = nullptr;
    m_TargetNode = nullptr;
    m_MovingImage = nullptr;
    m_TargetImage = nullptr;
    m_Registration = nullptr;
  }

  itk::LightObject::Pointer RegEvaluationObject::InternalClone() const
  {
    itk::LightObject::Pointer copy = new RegEvaluationObject(*this);
    copy->UnRegister();
    return copy;
  }

  // No regions are managed here, so the pipeline's requests are ignored and the checks below give
  // fixed answers.
  void RegEvaluationObject::SetRequestedRegionToLargestPossibleRegion() {}

  bool RegEvaluationObject::RequestedRegionIsOutsideOfTheBufferedRegion()
  {
    return false;
  }

  bool RegEvaluationObject::VerifyRequestedRegion()
  {
    return true;
  }

  void RegEvaluationObject::SetRequestedRegion(const itk::DataObject*) {}

  void RegEvaluationObject::SetRegistration(CRGRegistrationWrapper* registration)
  {
    // Setting the same instance again leaves the modification time alone, which spares dependent
    // code a needless update. Changes inside the registration are not noticed here.
    if (m_Registration.GetPointer() == registration)
    {
      return;
    }
    m_Registration = registration;
    this->Modified();
  }

  const CRGRegistrationWrapper* RegEvaluationObject::GetRegistration() const
  {
    return m_Registration;
  }

  const Image* RegEvaluationObject::GetTargetImage() const
  {
    return m_TargetImage;
  }

  const Image* RegEvaluationObject::GetMovingImage() const
  {
    return m_MovingImage;
  }

  CRGRegistrationWrapper* RegEvaluationObject::GetRegistration()
  {
    return m_Registration;
  }

  Image* RegEvaluationObject::GetTargetImage()
  {
    return m_TargetImage;
  }

  Image* RegEvaluationObject::GetMovingImage()
  {
    return m_MovingImage;
  }

  const DataNode* RegEvaluationObject::GetTargetNode() const
  {
    return m_TargetNode;
  }

  const DataNode* RegEvaluationObject::GetMovingNode() const
  {
    return m_MovingNode;
  }

  namespace
  {
    void takeNode(const DataNode* node, DataNode::ConstPointer& storedNode, Image::Pointer& storedImage)
    {
      storedNode = node;
      if (node != nullptr)
      {
        // The image is shared with the node and keeps its original pixel type. If the node holds
        // other data, or none, the cast gives null and the stored image is cleared.
        storedImage = dynamic_cast<Image*>(node->GetData());
      }
    }
  } // namespace

  // Replaces node and image together and raises the modification time even when the same node is
  // set again.
  void RegEvaluationObject::SetTargetNode(const DataNode* node)
  {
    takeNode(node, m_TargetNode, m_TargetImage);
    this->Modified();
  }

  void RegEvaluationObject::SetMovingNode(const DataNode* node)
  {
    takeNode(node, m_MovingNode, m_MovingImage);
    this->Modified();
  }

  void RegEvaluationObject::SetTargetImage(const Image* image)
  {
    // The caller's image is left unchanged and not kept; later edits to it do not reach the stored
    // copy. Null clears the image. The conversion runs on each call, even for the same image.
    m_TargetImage = image != nullptr ? makeEightBitCopy(image) : nullptr;
    this->Modified();
  }

  void RegEvaluationObject::SetMovingImage(const Image* image)
  {
    m_MovingImage = image != nullptr ? makeEightBitCopy(image) : nullptr;
    this->Modified();
  }

  void RegEvaluationObject::PrintSelf(std::ostream& os, itk::Indent indent) const
  {
    Superclass::PrintSelf(os, indent);
    // Prints one part below its label, indented one level deeper, or the given message if the part
    // is null. A missing part therefore does not stop the others from being printed.
    const auto printPart = [&os, indent](const itk::Object* part, const char* label, const char* missing) {
      if (part != nullptr)
      {
        os << std::endl << indent << label;
        part->Print(os, indent.GetNextIndent());
      }
      else
      {
        os << missing;
      }
    };
    printPart(m_Registration, "Coregis registration instance:",
              "Error. Eval object points to invalid registration (nullptr).");
    printPart(m_TargetImage, "Target image instance:", "Error. Eval object points to invalid target image (nullptr).");
    printPart(m_MovingImage, "Moving image instance:", "Error. Eval object points to invalid moving image (nullptr).");
  }
} // namespace vrex
