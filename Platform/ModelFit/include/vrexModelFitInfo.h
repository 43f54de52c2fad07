#ifndef VREXMODELFITINFO_H
#define VREXMODELFITINFO_H

#include "vrexModelFitParameter.h"
#include "vrexModelFitStaticParameterMap.h"
#include "vrexScalarListLookupTable.h"

#include <vrexBaseData.h>

#include <mutex>
#include <vector>

namespace vrex
{
class ModelParameterizerBase;

namespace modelFit
{
// What is known of one fit: its identity, the model, the axes, the input
// and the parameters (with their result images once the fit ran). Fields
// are public; the parameter list is guarded, so a record may be read from
// several threads while nobody changes it.
class VREXMODELFIT_EXPORT ModelFitInfo : public itk::LightObject
{
public:
  using Self = ModelFitInfo;
  using Superclass = itk::LightObject;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkSimpleNewMacro(Self);
  itkTypeMacro(ModelFitInfo, itk::LightObject);

  using ParamListType = std::vector<Parameter::ConstPointer>;

  std::string uid;
  std::string fitName;
  std::string fitType;
  std::string modelName;
  std::string modelType;
  std::string function;
  std::string functionClassID;
  std::string x;
  std::string xAxisName;
  std::string xAxisUnit;
  std::string yAxisName;
  std::string yAxisUnit;
  Image::ConstPointer inputImage;
  std::string inputUID;
  std::string roiUID;
  ScalarListLookupTable inputData;
  StaticParameterMap staticParamMap;

  // Adds a parameter; throws vrex::Exception for a null one or when a
  // parameter of that name and type is known already.
  void AddParameter(Parameter* parameter);
  // Null when there is none of that name and type.
  Parameter::ConstPointer GetParameter(const std::string& name, Parameter::Type type) const;
  ParamListType GetParameters() const;
  void ResetParameterInfo();

protected:
  ModelFitInfo();
  ~ModelFitInfo() override;

private:
  ModelFitInfo(const ModelFitInfo&) = delete;
  ModelFitInfo& operator=(const ModelFitInfo&) = delete;

  mutable std::mutex m_Mutex;
  ParamListType m_Parameters;
};

// A fresh record for a fit by the parameterizer's model on inputImage: the
// model's traits (names, axes, class id, parameters and derived parameters
// with units and scales), the parameterizer's function string and global
// static parameters, the input image and its UID, and a new UID
// (vrex::UIDGenerator) on every call. fitType (FIT_TYPE_VALUE_PIXELBASED or
// FIT_TYPE_VALUE_ROIBASED), fitName and roiUID are stored as given. Throws
// vrex::Exception for a null parameterizer.
VREXMODELFIT_EXPORT ModelFitInfo::Pointer CreateFitInfoFromModelParameterizer(
  const ModelParameterizerBase* parameterizer,
  const BaseData* inputImage,
  const std::string& fitType,
  const std::string& fitName = "",
  const std::string& roiUID = "");
} // namespace modelFit
} // namespace vrex

#endif
