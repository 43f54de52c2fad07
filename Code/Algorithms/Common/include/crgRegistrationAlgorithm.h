#ifndef CRG_REGISTRATION_ALGORITHM_H
#define CRG_REGISTRATION_ALGORITHM_H

#include "crgRegistrationAlgorithmBase.h"
#include "crgRegistrationAlgorithmInterface.h"

#include <mutex>

namespace crg
{
  namespace algorithm
  {
    /** Registration algorithm between a moving space of VMovingDimensions and a target space of
     * VTargetDimensions: holds the field representations of both spaces and hands out the result
     * registration, determining it when it is missing or outdated.
     *
     * Thread rule: getRegistration is serialised by a mutex of this layer (independent of the
     * state mutex); a caller waits until another caller has determined the registration. The
     * mutex is not recursive: observers that run during a determination must not call
     * getRegistration of the same algorithm. */
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    class RegistrationAlgorithm : public RegistrationAlgorithmBase,
                                  public facet::RegistrationAlgorithmInterface<VMovingDimensions, VTargetDimensions>
    {
    public:
      using Self = RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>;
      using Superclass = RegistrationAlgorithmBase;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;
      using FacetType = facet::RegistrationAlgorithmInterface<VMovingDimensions, VTargetDimensions>;

      itkTypeMacro(RegistrationAlgorithm, RegistrationAlgorithmBase);

      using typename FacetType::RegistrationType;
      using typename FacetType::RegistrationPointer;
      using typename FacetType::MovingRepresentationDescriptorType;
      using typename FacetType::TargetRepresentationDescriptorType;

      unsigned int getMovingDimensions() const override;
      unsigned int getTargetDimensions() const override;

      /** Under the layer mutex: when registrationIsOutdated(), sends an AlgorithmEvent "Registration
       * is outdated. Redetermine registration." and determines the registration. Returns the stored
       * registration (null when the algorithm stores none). Exceptions pass on unchanged. */
      RegistrationPointer getRegistration() override;

      const MovingRepresentationDescriptorType* getMovingRepresentation() const override;
      void setMovingRepresentation(const MovingRepresentationDescriptorType* pDescriptor) override;
      const TargetRepresentationDescriptorType* getTargetRepresentation() const override;
      void setTargetRepresentation(const TargetRepresentationDescriptorType* pDescriptor) override;

      /** True when no registration is stored; algorithms widen the test. */
      virtual bool registrationIsOutdated() const;

    protected:
      RegistrationAlgorithm();
      ~RegistrationAlgorithm() override;

      /** The stored result registration (null when there is none). */
      virtual RegistrationPointer doGetRegistration() const = 0;

      /** Hooks around the representation accessors; empty here. */
      virtual void doBeforeSetMovingRepresentation(const MovingRepresentationDescriptorType* pDescriptor);
      virtual void doAfterSetMovingRepresentation();
      virtual void doBeforeSetTargetRepresentation(const TargetRepresentationDescriptorType* pDescriptor);
      virtual void doAfterSetTargetRepresentation();
      virtual void doBeforeGetMovingRepresentation() const;
      virtual void doBeforeGetTargetRepresentation() const;

    private:
      typename MovingRepresentationDescriptorType::ConstPointer _spMovingRepresentation;
      typename TargetRepresentationDescriptorType::ConstPointer _spTargetRepresentation;
      std::mutex _getRegistrationMutex;
    };
  } // namespace algorithm
} // namespace crg

#include "crgRegistrationAlgorithm.hxx"

#endif
