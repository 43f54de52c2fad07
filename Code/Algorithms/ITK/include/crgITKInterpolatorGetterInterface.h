/*
 * Gives access to an algorithm's interpolator through ITK's base class for one image and
 * coordinate type, so callers need not know which interpolation scheme is in use.
 */
#ifndef CRG_ITK_INTERPOLATOR_GETTER_INTERFACE_H
#define CRG_ITK_INTERPOLATOR_GETTER_INTERFACE_H

#include <itkInterpolateImageFunction.h>

namespace crg
{
  namespace algorithm
  {
    namespace facet
    {
      /** Facet through which users reach the image interpolator of an algorithm. Stateless. */
      template <class TImage, class TCoordRep>
      class ITKInterpolatorGetterInterface
      {
      public:
        using InterpolatorBaseType = ::itk::InterpolateImageFunction<TImage, TCoordRep>;

        // Callers get the ITK object itself rather than a control around it, so settings changed
        // through this pointer act directly on the object returned.
        virtual InterpolatorBaseType* getInterpolator() = 0;
        virtual const InterpolatorBaseType* getInterpolator() const = 0;

        virtual ~ITKInterpolatorGetterInterface() = default;

      protected:
        ITKInterpolatorGetterInterface() = default;
        ITKInterpolatorGetterInterface(const ITKInterpolatorGetterInterface&) = delete;
        ITKInterpolatorGetterInterface& operator=(const ITKInterpolatorGetterInterface&) = delete;
      };
    } // namespace facet
  }   // namespace algorithm
} // namespace crg

#endif
