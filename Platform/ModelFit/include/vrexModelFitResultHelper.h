#ifndef VREXMODELFITRESULTHELPER_H
#define VREXMODELFITRESULTHELPER_H

#include "vrexModelFitInfo.h"
#include "vrexParameterFitImageGeneratorBase.h"

#include <vrexDataNode.h>
#include <vrexDataStorage.h>

#include <set>
#include <vector>

namespace vrex
{
namespace modelFit
{
using ModelFitResultNodeVectorType = std::vector<DataNode::Pointer>;
using ModelFitResultImageMapType = ParameterFitImageGeneratorBase::ParameterImageMapType;

// Writes the fit information onto data as "modelfit.*" string properties
// (ModelFitConstants): the fit, model and axis fields; each static
// parameter as "modelfit.fit.staticParameters.<name>" and each input-data
// entry as "modelfit.fit.input.data.<key>", their values written
// locale-independently as ";"-separated shortest round-trip doubles.
// Throws vrex::Exception for null arguments.
VREXMODELFIT_EXPORT void SetModelFitDataProperties(BaseData* data, const ModelFitInfo* fitInfo);

// One node per result image, named after its result. The node's data is
// the image, carrying the fit information properties and those of its
// parameter (name, type, unit, scale); the node also carries
// PARAMETER_TYPE_PROPERTY_NAME(). Each result is related to the fit's
// input image by ModelFitResultRelationRule. Null images are skipped.
// Throws vrex::Exception for a null fit information. May run in any
// thread (the nodes are new).
VREXMODELFIT_EXPORT ModelFitResultNodeVectorType CreateResultNodeMap(const ModelFitResultImageMapType& parameterImages,
                                                                     const ModelFitResultImageMapType& derivedImages,
                                                                     const ModelFitResultImageMapType& criterionImages,
                                                                     const ModelFitResultImageMapType& evaluationImages,
                                                                     const ModelFitInfo* fitInfo);

// Adds the nodes below parent (or at the top for a null parent); throws
// vrex::Exception for a null storage.
VREXMODELFIT_EXPORT void StoreResultsInDataStorage(DataStorage* storage,
                                                   const ModelFitResultNodeVectorType& resultNodes,
                                                   DataNode* parentNode);

// The fit UIDs of a node: its data's own fit UID, plus the UIDs of every
// stored result whose input is the node's data. Empty for a null node.
VREXMODELFIT_EXPORT std::set<std::string> GetFitUIDsOfNode(const DataNode* node, const DataStorage* storage);

// The fit information rebuilt from the stored results of the fit: every
// field, every parameter with its result image, the static parameters and
// the input data; the input image when it is in the storage. Null when no
// result carries the UID, or when the stored properties are incomplete or
// inconsistent between the results.
VREXMODELFIT_EXPORT ModelFitInfo::ConstPointer CreateFitInfoFromNode(const std::string& uid,
                                                                     const DataStorage* storage);
} // namespace modelFit
} // namespace vrex

#endif
