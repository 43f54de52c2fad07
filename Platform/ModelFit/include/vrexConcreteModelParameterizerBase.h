#ifndef VREXCONCRETEMODELPARAMETERIZERBASE_H
#define VREXCONCRETEMODELPARAMETERIZERBASE_H

#include "vrexModelParameterizerBase.h"

namespace vrex
{
// A parameterizer of TModel: the traits are those of a TModel prototype,
// models are TModel::New(). Subclasses give the default start values.
template <class TModel>
class ConcreteModelParameterizerBase : public ModelTraitsForwarder<ModelParameterizerBase>
{
public:
  using Self = ConcreteModelParameterizerBase;
  using Superclass = ModelTraitsForwarder<ModelParameterizerBase>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  using ModelType = TModel;
  itkTypeMacro(ConcreteModelParameterizerBase, ModelParameterizerBase);

protected:
  ConcreteModelParameterizerBase()
    : m_Prototype(TModel::New())
  {
  }
  ~ConcreteModelParameterizerBase() override = default;

  ModelBase::Pointer CreateModel() const override { return TModel::New().GetPointer(); }
  const ModelTraitsInterface* GetTraits() const override { return m_Prototype; }
  TModel* GetPrototype() const { return m_Prototype; }

private:
  typename TModel::Pointer m_Prototype;
};
} // namespace vrex

#endif
