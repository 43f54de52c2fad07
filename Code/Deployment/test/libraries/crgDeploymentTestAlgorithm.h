/*
 * Provides the algorithm that a test library hands to the host. New builds and configures it, then
 * the library names it through setLibraryName. UID, profile, description and log text are derived
 * from that name with the helpers the tests also use, so both sides expect the same strings.
 */
#ifndef CRG_DEPLOYMENT_TEST_ALGORITHM_H
#define CRG_DEPLOYMENT_TEST_ALGORITHM_H

#include <string>

#include <itkObjectFactory.h>

#include "crgDeploymentTestLibraryInfo.h"
#include "crgLogbook.h"
#include "crgRegistrationAlgorithmBase.h"

namespace crg
{
  namespace deployment
  {
    namespace testing
    {
      /** The smallest complete registration algorithm: a deployment test
       * library delivers it. Its determination only writes to the logbook, so
       * that tests see framework code of the library writing into the host's
       * log. Not thread-safe; tests use it from one thread. */
      class DeploymentTestAlgorithm : public crg::algorithm::RegistrationAlgorithmBase
      {
      public:
        using Self = DeploymentTestAlgorithm;
        using Superclass = crg::algorithm::RegistrationAlgorithmBase;
        using Pointer = itk::SmartPointer<Self>;
        using ConstPointer = itk::SmartPointer<const Self>;

        itkTypeMacro(DeploymentTestAlgorithm, crg::algorithm::RegistrationAlgorithmBase);

        static Pointer New()
        {
          /* A new ITK object starts with a reference count of 1 and the smart pointer raises it to
             2. UnRegister takes it back to 1, so that the pointer is the sole owner. */
          Pointer spAlgorithm = new Self;
          spAlgorithm->UnRegister();
          spAlgorithm->configureAlgorithm();
          spAlgorithm->doneFirstConfiguration();
          return spAlgorithm;
        }

        /* Call this before reading the UID or profile: with "Good" the UID name is
           "Deployment.Good", without a name just "Deployment.". */
        void setLibraryName(const std::string& libraryName) { _libraryName = libraryName; }

        unsigned int getMovingDimensions() const override { return 3; }
        unsigned int getTargetDimensions() const override { return 3; }
        AlgorithmType getAlgorithmType() const override { return Analytic; }
        bool isReusable() const override { return true; }
        void configureAlgorithm() override { _configured = true; }
        bool isConfigured() const { return _configured; }

        /* Makes a new UID on each call, so compare results by content and not by address. */
        UIDPointer getUID() const override { return createTestUID(_libraryName).GetPointer(); }
        std::string getAlgorithmProfile() const override { return testProfile(_libraryName); }
        std::string getAlgorithmDescription() const override { return "Deployment test library " + _libraryName; }

      protected:
        DeploymentTestAlgorithm() = default;
        ~DeploymentTestAlgorithm() override = default;

        /* Reports success without setting a mapping. */
        bool doDetermineRegistration() override
        {
          crg::core::Logbook::write(itk::LoggerBaseEnums::PriorityLevel::INFO, determinationMessage(_libraryName));
          return true;
        }

      private:
        std::string _libraryName;
        bool _configured = false;
      };
    }
  }
}

#endif
