/*
 * Declares an abstract, dimension-typed way to ask an algorithm for its transform, seen as ITK's
 * transform base class, without knowing the algorithm's own type.
 */
#ifndef CRG_ITK_TRANSFORM_GETTER_INTERFACE_H
#define CRG_ITK_TRANSFORM_GETTER_INTERFACE_H

#include <itkTransform.h>

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet through which users reach the transform model an algorithm optimizes. Stateless. */
      template <class TScalar, unsigned int VInputDimensions, unsigned int VOutputDimensions>
      class ITKTransformGetterInterface
      {
      public:
        using TransformBaseType = ::itk::Transform<TScalar, VInputDimensions, VOutputDimensions>;

        // Returns a plain pointer, so the call itself passes no ownership to the caller.
        virtual TransformBaseType* getTransform() = 0;
        virtual const TransformBaseType* getTransform() const = 0;

        // Virtual, so an algorithm may be deleted through this facet.
        virtual ~ITKTransformGetterInterface() = default;

      protected:
        ITKTransformGetterInterface() = default;
        // Deleted copying also keeps implementing classes from getting an implicit copy.
        ITKTransformGetterInterface(const ITKTransformGetterInterface&) = delete;
        ITKTransformGetterInterface& operator=(const ITKTransformGetterInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
