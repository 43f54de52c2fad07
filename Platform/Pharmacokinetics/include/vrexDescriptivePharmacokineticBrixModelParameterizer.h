#ifndef VREXDESCRIPTIVEPHARMACOKINETICBRIXMODELPARAMETERIZER_H
#define VREXDESCRIPTIVEPHARMACOKINETICBRIXMODELPARAMETERIZER_H

#include "vrexDescriptivePharmacokineticBrixModel.h"

#include <vrexConcreteModelParameterizerBase.h>

#include <itkImage.h>

namespace vrex
{
// Pixel-based parameterizer of the Brix model: the injection time (global
// static "Tau", min) and a base image (frame 0 of the series) whose value at
// each voxel is that voxel's S0 (local static "BaseValue"; 0 outside the
// base image). Default start values A 1, kep 4 1/min, kel 0.2 1/min.
class VREXPHARMACOKINETICS_EXPORT DescriptivePharmacokineticBrixModelParameterizer
  : public ConcreteModelParameterizerBase<DescriptivePharmacokineticBrixModel>
{
public:
  using Self = DescriptivePharmacokineticBrixModelParameterizer;
  using Superclass = ConcreteModelParameterizerBase<DescriptivePharmacokineticBrixModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  using BaseImageType = itk::Image<double, 3>;
  itkTypeMacro(DescriptivePharmacokineticBrixModelParameterizer, ConcreteModelParameterizerBase);
  itkFactorylessNewMacro(Self);

  void SetTau(double minutes);
  double GetTau() const { return m_Tau; }
  void SetBaseImage(const BaseImageType* image);
  const BaseImageType* GetBaseImage() const { return m_BaseImage; }

  StaticParameterMapType GetGlobalStaticParameters() const override;
  StaticParameterMapType GetLocalStaticParameters(const IndexType& currentPosition) const override;
  ParametersType GetDefaultInitialParameterization() const override;

protected:
  DescriptivePharmacokineticBrixModelParameterizer();
  ~DescriptivePharmacokineticBrixModelParameterizer() override;

private:
  double m_Tau = 0.0;
  BaseImageType::ConstPointer m_BaseImage;
};

// Region (value-based) parameterizer of the Brix model: injection time and
// one base value (the first value of the region's mean curve), both global
// static parameters ("Tau", "BaseValue").
class VREXPHARMACOKINETICS_EXPORT DescriptivePharmacokineticBrixModelValueBasedParameterizer
  : public ConcreteModelParameterizerBase<DescriptivePharmacokineticBrixModel>
{
public:
  using Self = DescriptivePharmacokineticBrixModelValueBasedParameterizer;
  using Superclass = ConcreteModelParameterizerBase<DescriptivePharmacokineticBrixModel>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkTypeMacro(DescriptivePharmacokineticBrixModelValueBasedParameterizer, ConcreteModelParameterizerBase);
  itkFactorylessNewMacro(Self);

  void SetTau(double minutes);
  double GetTau() const { return m_Tau; }
  void SetBaseValue(double value);
  double GetBaseValue() const { return m_BaseValue; }

  StaticParameterMapType GetGlobalStaticParameters() const override;
  ParametersType GetDefaultInitialParameterization() const override;

protected:
  DescriptivePharmacokineticBrixModelValueBasedParameterizer();
  ~DescriptivePharmacokineticBrixModelValueBasedParameterizer() override;

private:
  double m_Tau = 0.0;
  double m_BaseValue = 0.0;
};
} // namespace vrex

#endif
