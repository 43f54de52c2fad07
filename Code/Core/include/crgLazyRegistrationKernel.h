#ifndef CRG_LAZY_REGISTRATION_KERNEL_H
#define CRG_LAZY_REGISTRATION_KERNEL_H

#include "crgLazyRegistrationKernelInterface.h"
#include "crgRegistrationKernel.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace crg
{
  namespace core
  {
    /** A model-based kernel that generates its transform model with its
     * functor on the first request that needs it (a mapped point,
     * getTransformModel, precomputeKernel), exactly once per kernel object.
     * Representation and null-point settings come from the functor without
     * generating.
     *
     * Thread rule: shared between threads. Concurrent first uses generate the
     * model once under the generation lock (then the functor lock); the model
     * and the functor are published atomically, so readers never see a half
     * set pointer. Once generated, mapping takes no lock. A functor replaced
     * later is kept alive with the kernel, since other threads may still read
     * it. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class LazyRegistrationKernel : public RegistrationKernel<VInputDimensions, VOutputDimensions>,
                                   public LazyRegistrationKernelInterface<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = LazyRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(LazyRegistrationKernel, RegistrationKernel);

      using typename Superclass::InputPointType;
      using typename Superclass::OutputPointType;
      using typename Superclass::TransformType;
      using typename Superclass::TransformPointer;
      using typename Superclass::RepresentationDescriptorConstPointer;
      using TransformGenerationFunctorType = functors::TransformGenerationFunctor<VInputDimensions, VOutputDimensions>;
      using TransformGenerationFunctorConstPointer = typename TransformGenerationFunctorType::ConstPointer;

      /** Throws for a null functor (the old one stays). A model generated
       * already is kept. */
      void setTransformFunctor(const TransformGenerationFunctorType* functor) override;
      const TransformGenerationFunctorType* getTransformFunctor() const override;

      /** The functor's in-field representation; never generates. */
      RepresentationDescriptorConstPointer getLargestPossibleRepresentation() const override;

      /** Generates the model on first use and returns it. */
      const TransformType* getTransformModel() const override;

      /** Whether the model has been generated (or cloned in); never generates. */
      bool transformExists() const override;

      OutputPointType getNullPoint() const override;
      bool usesNullPoint() const override;

      /** As the model-based kernel maps, without the virtual detours per point
       * once the model exists. */
      bool doMapPoint(const InputPointType& inPoint, OutputPointType& outPoint) const override;

      /** Generates the model on first use; true once it exists. A failing
       * generation leaves the kernel without model, and the next request tries
       * again. */
      bool checkAndPrepareTransform() const override;

    protected:
      LazyRegistrationKernel() = default;
      ~LazyRegistrationKernel() override = default;

      /** A new kernel sharing the functor and, if generated, the model. */
      ::itk::LightObject::Pointer InternalClone() const override;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

      /** Publishes a model (used by generation and cloning). */
      void publishTransformModel(TransformType* model) const;

    private:
      // The counted references own the objects; the atomic raw pointers are
      // what concurrent readers load.
      mutable TransformPointer _spTransformModel;
      mutable std::atomic<const TransformType*> _publishedModel{ nullptr };
      TransformGenerationFunctorConstPointer _spGenerationFunctor;
      std::atomic<const TransformGenerationFunctorType*> _publishedFunctor{ nullptr };
      std::vector<TransformGenerationFunctorConstPointer> _retiredFunctors;

      mutable std::mutex _generationMutex;
      mutable std::mutex _functorMutex;
    };

    extern template class LazyRegistrationKernel<2, 2>;
    extern template class LazyRegistrationKernel<3, 3>;
  } // namespace core
} // namespace crg

#include "crgLazyRegistrationKernel.tpp"

#endif
