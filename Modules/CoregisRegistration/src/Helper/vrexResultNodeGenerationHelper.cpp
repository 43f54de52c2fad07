/*
 * Wraps a registration or a mapped data set in a new data node and records on the data, as string
 * properties, where it came from. Both generators reject a null input first, then create and name
 * the node, then write the provenance through one small helper. The properties go on the data
 * object rather than on the node, so they belong to the data whichever node holds it.
 */
#include "vrexResultNodeGenerationHelper.h"

#include <vrexException.h>
#include <vrexImage.h>
#include <vrexProperties.h>

namespace vrex
{
  namespace
  {
    void setStringProperty(BaseData* data, const char* key, const std::string& value)
    {
      data->SetProperty(key, StringProperty::New(value));
    }
  } // namespace

  DataNode::Pointer generateRegistrationResultNode(const std::string& nodeName,
                                                   itk::SmartPointer<CRGRegistrationWrapper> resultReg,
                                                   const std::string& algorithmUID,
                                                   const std::string& movingDataUID,
                                                   const std::string& targetDataUID)
  {
    if (resultReg.IsNull())
    {
      vrexThrow() << "Cannot generate registration result node. Passed registration wrapper points to nullptr.";
    }

    auto node = DataNode::New();
    node->SetData(resultReg);
    node->SetName(nodeName);

    setStringProperty(resultReg, Provenance::AlgorithmUID, algorithmUID);
    setStringProperty(resultReg, Provenance::UsedMovingData, movingDataUID);
    setStringProperty(resultReg, Provenance::UsedTargetData, targetDataUID);
    // Reading through a const pointer selects the const GetRegistration. The UID stored here is
    // the registration's own, while the three values above come from the caller.
    const CRGRegistrationWrapper* constWrapper = resultReg;
    setStringProperty(resultReg, Provenance::RegistrationUID, constWrapper->GetRegistration()->getRegistrationUID());
    return node;
  }

  DataNode::Pointer generateMappedResultNode(const std::string& nodeName,
                                             itk::SmartPointer<BaseData> mappedData,
                                             const std::string& regUID,
                                             const std::string& inputDataUID,
                                             const bool refinedGeometry,
                                             const std::string& interpolator)
  {
    if (mappedData.IsNull())
    {
      vrexThrow() << "Cannot generate mapping result node. Passed mapped data points to nullptr.";
    }

    auto node = DataNode::New();
    node->SetData(mappedData);
    node->SetName(nodeName);

    // An empty regUID leaves the property unset instead of storing an empty text.
    if (!regUID.empty())
    {
      setStringProperty(mappedData, Provenance::RegistrationUID, regUID);
    }
    setStringProperty(mappedData, Provenance::MappingInputData, inputDataUID);

    // This test comes before the image test, so a refined image is also recorded with interpolator
    // "None" and the interpolator argument is not used.
    if (refinedGeometry)
    {
      setStringProperty(mappedData, Provenance::MappingInterpolator, "None");
      mappedData->SetProperty(Provenance::MappingRefinedGeometry, BoolProperty::New(true));
      return node;
    }
    if (dynamic_cast<const Image*>(mappedData.GetPointer()) != nullptr)
    {
      setStringProperty(mappedData, Provenance::MappingInterpolator, interpolator);
      return node;
    }
    // Reached only by data that is neither refined nor an Image: the interpolator argument is not
    // used, and the node is coloured blue (RGB 0, 0, 1).
    setStringProperty(mappedData, Provenance::MappingInterpolator, "None");
    node->SetColor(0.0f, 0.0f, 1.0f);
    return node;
  }
} // namespace vrex
