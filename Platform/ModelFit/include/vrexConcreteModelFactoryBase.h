#ifndef VREXCONCRETEMODELFACTORYBASE_H
#define VREXCONCRETEMODELFACTORYBASE_H

#include "vrexModelFactoryBase.h"

namespace vrex
{
// A factory of TModel: traits of a TModel prototype; default start values
// are those of a fresh parameterizer (so that factory and parameterizer
// agree).
template <class TModel>
class ConcreteModelFactoryBase : public ModelTraitsForwarder<ModelFactoryBase>
{
public:
  using Self = ConcreteModelFactoryBase;
  using Superclass = ModelTraitsForwarder<ModelFactoryBase>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  using ModelType = TModel;
  itkTypeMacro(ConcreteModelFactoryBase, ModelFactoryBase);

  ParametersType GetDefaultInitialParameterization() const override
  {
    return this->CreateParameterizer(nullptr)->GetDefaultInitialParameterization();
  }

protected:
  ConcreteModelFactoryBase()
    : m_Prototype(TModel::New())
  {
  }
  ~ConcreteModelFactoryBase() override = default;
  const ModelTraitsInterface* GetTraits() const override { return m_Prototype; }

private:
  typename TModel::Pointer m_Prototype;
};
} // namespace vrex

#endif
