#ifndef VREXMODELPARAMETERIZERBASE_H
#define VREXMODELPARAMETERIZERBASE_H

#include "vrexInitialParameterizationDelegateBase.h"
#include "vrexModelBase.h"

namespace vrex
{
// Makes configured models: one per voxel (GenerateParameterizedModel with
// a position: global and local static parameters) or one for the whole fit
// (without position: global static parameters only), each on the default
// time grid. Also gives the start values per voxel: those of the delegate
// when one is set, else the default ones.
//
// Thread rule: configure in one thread; the Generate/Get functions are
// const and are called from many threads at once by the generators.
class VREXMODELFIT_EXPORT ModelParameterizerBase : public itk::Object, public ModelTraitsInterface
{
public:
  vrexClassMacro(ModelParameterizerBase, itk::Object);

  using ModelBasePointer = ModelBase::Pointer;
  using IndexType = itk::Index<3>;
  using StaticParameterValueType = ModelBase::StaticParameterValueType;
  using StaticParameterValuesType = ModelBase::StaticParameterValuesType;
  using StaticParameterMapType = ModelBase::StaticParameterMapType;

  void SetDefaultTimeGrid(const TimeGridType& grid);
  const TimeGridType& GetDefaultTimeGrid() const { return m_DefaultTimeGrid; }

  // The geometry (step 0 of the fitted image) that voxel indices refer to;
  // passed to the start-value delegate. The generators set it.
  void SetReferenceGeometry(const BaseGeometry* geometry);
  const BaseGeometry* GetReferenceGeometry() const { return m_ReferenceGeometry; }

  void SetInitialParameterizationDelegate(InitialParameterizationDelegateBase* delegate);
  const InitialParameterizationDelegateBase* GetInitialParameterizationDelegate() const { return m_Delegate; }

  // Static parameters shared by all voxels, and those of one voxel.
  virtual StaticParameterMapType GetGlobalStaticParameters() const;
  virtual StaticParameterMapType GetLocalStaticParameters(const IndexType& currentPosition) const;

  // Start values for a voxel (the delegate's, else the default ones), for
  // the whole fit (at index 0), and the model's defaults.
  ParametersType GetInitialParameterization(const IndexType& currentPosition) const;
  ParametersType GetInitialParameterization() const;
  virtual ParametersType GetDefaultInitialParameterization() const = 0;

  ModelBasePointer GenerateParameterizedModel(const IndexType& currentPosition) const;
  virtual ModelBasePointer GenerateParameterizedModel() const;

protected:
  ModelParameterizerBase();
  ~ModelParameterizerBase() override;

  // A new, unconfigured model of the parameterizer's kind.
  virtual ModelBasePointer CreateModel() const = 0;

private:
  ModelParameterizerBase(const ModelParameterizerBase&) = delete;
  ModelParameterizerBase& operator=(const ModelParameterizerBase&) = delete;

  TimeGridType m_DefaultTimeGrid;
  BaseGeometry::ConstPointer m_ReferenceGeometry;
  InitialParameterizationDelegateBase::Pointer m_Delegate;
};
} // namespace vrex

#endif
