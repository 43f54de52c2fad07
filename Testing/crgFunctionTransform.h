/*
 * Hands each point given to TransformPoint to the callable that New stored, so that callable alone
 * decides the result. There are no parameters to optimise: both setters ignore what they get, and
 * asking for the parameter Jacobian throws.
 */
#ifndef CRG_FUNCTION_TRANSFORM_H
#define CRG_FUNCTION_TRANSFORM_H

// A transform for tests whose mapping is a function, for any pair of
// dimensions (ITK 5.2 instantiates its matrix transforms only for equal
// dimensions).

#include "itkTransform.h"

#include <functional>

namespace crg::testing
{
  template <unsigned int VInput, unsigned int VOutput>
  class FunctionTransform : public itk::Transform<double, VInput, VOutput>
  {
  public:
    using Self = FunctionTransform;
    using Superclass = itk::Transform<double, VInput, VOutput>;
    using Pointer = itk::SmartPointer<Self>;
    using typename Superclass::InputPointType;
    using typename Superclass::OutputPointType;
    using typename Superclass::ParametersType;
    using typename Superclass::FixedParametersType;
    using typename Superclass::JacobianType;
    using Mapping = std::function<OutputPointType(const InputPointType&)>;

    itkTypeMacro(FunctionTransform, Transform);

    static Pointer New(const Mapping& mapping)
    {
      Pointer transform = new Self;
      // A new ITK object starts with a reference count of 1 and the smart pointer raises it to 2;
      // without this step back to 1 it would never be freed.
      transform->UnRegister();
      transform->_mapping = mapping;
      return transform;
    }

    OutputPointType TransformPoint(const InputPointType& point) const override
    {
      // An empty mapping passes through New and throws std::bad_function_call only here.
      return _mapping(point);
    }

    void SetParameters(const ParametersType&) override {}
    void SetFixedParameters(const FixedParametersType&) override {}
    void ComputeJacobianWithRespectToParameters(const InputPointType&, JacobianType&) const override
    {
      itkExceptionMacro("not supported");
    }

  protected:
    // The 0 is the parameter count passed to the base class.
    FunctionTransform()
      : Superclass(0)
    {
    }

  private:
    Mapping _mapping;
  };
} // namespace crg::testing

#endif
