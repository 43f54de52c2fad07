#ifndef VREXINITIALPARAMETERIZATIONDELEGATEBASE_H
#define VREXINITIALPARAMETERIZATIONDELEGATEBASE_H

#include "vrexModelTraitsInterface.h"

#include <vrexBaseGeometry.h>
#include <vrexCommon.h>

#include <itkIndex.h>
#include <itkObject.h>

namespace vrex
{
// Gives the start values of a fit per voxel. A parameterizer asks its
// delegate for every voxel it sets up; the generators ask from many threads
// at once, so GetInitialParameterization must be safe for concurrent calls.
class VREXMODELFIT_EXPORT InitialParameterizationDelegateBase : public itk::Object
{
public:
  vrexClassMacro(InitialParameterizationDelegateBase, itk::Object);

  using IndexType = itk::Index<3>;
  using ParametersType = ModelTraitsInterface::ParametersType;

  // The start values at a voxel index of the fitted image.
  virtual ParametersType GetInitialParameterization(const IndexType& currentPosition) const = 0;
  // The same, with the geometry of the fitted image (step 0) that the index
  // belongs to; null when unknown. The default ignores the geometry.
  virtual ParametersType GetInitialParameterization(const IndexType& currentPosition,
                                                    const BaseGeometry* referenceGeometry) const;

protected:
  InitialParameterizationDelegateBase();
  ~InitialParameterizationDelegateBase() override;

private:
  InitialParameterizationDelegateBase(const InitialParameterizationDelegateBase&) = delete;
  InitialParameterizationDelegateBase& operator=(const InitialParameterizationDelegateBase&) = delete;
};
} // namespace vrex

#endif
