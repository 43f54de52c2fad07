/*
 * Turns two lists of paired points into a registration in a single solving step.
 * doDetermineRegistration() copies the points, checks them, lets the initializer fill
 * _spTransform, checks the numbers and then calls finalizeRegistration(), which builds both
 * kernels. The result is stored in _spFinalizedRegistration as the last act, so a run that throws
 * leaves the previous registration in place. The initializer and the transform, in contrast, are
 * replaced early in a run and may belong to a failed attempt.
 */
#ifndef CRG_ITK_CLOSED_FORM_REGISTRATION_ALGORITHM_HXX
#define CRG_ITK_CLOSED_FORM_REGISTRATION_ALGORITHM_HXX

#include "crgAlgorithmEvents.h"
#include "crgAlgorithmException.h"
#include "crgAlgorithmProfileHelper.h"
#include "crgITKClosedFormRegistrationAlgorithm.h"
#include "crgInverseRegistrationKernelGenerator.h"
#include "crgPreCachedRegistrationKernel.h"

#include <vnl/algo/vnl_symmetric_eigensystem.h>
#include <vnl/vnl_matrix_fixed.h>

#include <cmath>
#include <sstream>

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
// The two macros shorten the heads of the member definitions below and are undefined at the end,
// so they do not leak into including files.
#define crgITKClosedFormRegistrationAlgorithmTemplateHead                                                        \
  template <class TMovingPointSet, class TTargetPointSet, class TTransform, class TIdentificationPolicy>
#define crgITKClosedFormRegistrationAlgorithmClass                                                               \
  ITKClosedFormRegistrationAlgorithm<TMovingPointSet, TTargetPointSet, TTransform, TIdentificationPolicy>

      namespace closedform
      {
        /** Copies the point coordinates in container order; no container gives an empty list. */
        template <class TPointSet, class TLandmarkContainer>
        TLandmarkContainer copyLandmarks(const TPointSet& pointSet)
        {
          TLandmarkContainer landmarks;
          const auto* pPoints = pointSet.GetPoints();
          // An empty list is no error here; the checks on pair counts that follow deal with it.
          if (!pPoints)
          {
            return landmarks;
          }
          landmarks.reserve(pPoints->Size());
          // Container order must be kept, because pairs are formed purely by position in the two
          // lists.
          for (auto pos = pPoints->Begin(); pos != pPoints->End(); ++pos)
          {
            typename TLandmarkContainer::value_type landmark;
            for (unsigned int d = 0; d < landmark.Size(); ++d)
            {
              landmark[d] = pos.Value()[d];
            }
            landmarks.push_back(landmark);
          }
          return landmarks;
        }

        /** Whether the points span at least a plane: the middle eigenvalue of their scatter matrix
         * is not negligible against the largest. */
        template <class TLandmarkContainer>
        bool spansPlane(const TLandmarkContainer& landmarks)
        {
          constexpr unsigned int dimension = TLandmarkContainer::value_type::PointDimension;
          // Two points always lie on one line, and the early exit also keeps the division by the
          // count below away from zero.
          if (landmarks.size() < 3)
          {
            return false;
          }
          vnl_vector_fixed<double, dimension> centroid(0.0);
          for (const auto& landmark : landmarks)
          {
            for (unsigned int d = 0; d < dimension; ++d)
            {
              centroid[d] += landmark[d];
            }
          }
          centroid /= static_cast<double>(landmarks.size());

          // The scatter matrix sums the outer products of the offsets from the centroid, so each
          // eigenvalue is the summed squared spread along one principal axis. For (0,0,0),
          // (1,0,0), (2,0,0) the centroid is (1,0,0) and the eigenvalues are 0, 0, 2: a line. For
          // (0,0,0), (2,0,0), (0,2,0) they are 0, 4/3, 4: a plane.
          vnl_matrix_fixed<double, dimension, dimension> scatter(0.0);
          for (const auto& landmark : landmarks)
          {
            vnl_vector_fixed<double, dimension> offset;
            for (unsigned int d = 0; d < dimension; ++d)
            {
              offset[d] = landmark[d] - centroid[d];
            }
            scatter += outer_product(offset, offset);
          }
          const vnl_symmetric_eigensystem<double> eigenSystem(scatter.as_ref());
          // The eigenvalues come in ascending order, so the largest has the last index and the
          // second largest the one before it.
          const double largest = eigenSystem.get_eigenvalue(dimension - 1);
          const double second = eigenSystem.get_eigenvalue(dimension - 2);
          // The limit is relative, which makes the test independent of the unit of length.
          // Eigenvalues are squared lengths, so 1e-12 corresponds to a spread ratio of 1e-6.
          // Coincident points give a largest value of 0 and are rejected, as are coordinates that
          // make it NaN or infinite.
          return std::isfinite(largest) && largest > 0.0 && second > 1e-12 * largest;
        }
      } // namespace closedform

      crgITKClosedFormRegistrationAlgorithmTemplateHead crgITKClosedFormRegistrationAlgorithmClass::
        ITKClosedFormRegistrationAlgorithm() = default;

      crgITKClosedFormRegistrationAlgorithmTemplateHead crgITKClosedFormRegistrationAlgorithmClass::
        ~ITKClosedFormRegistrationAlgorithm()
      {
        _spTransform = nullptr;
        _spFinalizedRegistration = nullptr;
        _spInitializer = nullptr;
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead typename crgITKClosedFormRegistrationAlgorithmClass::Superclass::AlgorithmType
      crgITKClosedFormRegistrationAlgorithmClass::getAlgorithmType() const
      {
        return Superclass::Analytic;
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead bool crgITKClosedFormRegistrationAlgorithmClass::isReusable() const
      {
        return true;
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead bool
      crgITKClosedFormRegistrationAlgorithmClass::isMovingRepresentationRequired() const
      {
        return false;
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead bool
      crgITKClosedFormRegistrationAlgorithmClass::isTargetRepresentationRequired() const
      {
        // No transform exists before the first determination, so there is nothing to ask for an
        // inverse. The answer can therefore change from false to true after a run.
        if (_spTransform.IsNull())
        {
          return false;
        }
        return _spTransform->GetInverseTransform().IsNull();
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead void crgITKClosedFormRegistrationAlgorithmClass::configureAlgorithm()
      {
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead typename crgITKClosedFormRegistrationAlgorithmClass::UIDPointer
      crgITKClosedFormRegistrationAlgorithmClass::getUID() const
      {
        // Passing the raw pointer on means that the smart pointer type returned by createUID()
        // need not be UIDPointer itself.
        return IdentificationPolicyType::createUID().GetPointer();
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead std::string
      crgITKClosedFormRegistrationAlgorithmClass::getAlgorithmProfile() const
      {
        return IdentificationPolicyType::getProfile();
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead std::string
      crgITKClosedFormRegistrationAlgorithmClass::getAlgorithmDescription() const
      {
        return ::crg::algorithm::profile::getDescription(IdentificationPolicyType::getProfile());
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead bool
      crgITKClosedFormRegistrationAlgorithmClass::registrationIsOutdated() const
      {
        if (_spFinalizedRegistration.IsNull())
        {
          return true;
        }
        // ITK modification times come from one global counter, so they can be compared between
        // objects. With the registration at 120, the moving set at 100 and the target set at 130,
        // the result is outdated because of the target set.
        const ::itk::ModifiedTimeType registrationTime = _spFinalizedRegistration->GetMTime();
        return registrationTime < this->getMovingPointSetMTime() || registrationTime < this->getTargetPointSetMTime();
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead typename crgITKClosedFormRegistrationAlgorithmClass::RegistrationPointer
      crgITKClosedFormRegistrationAlgorithmClass::doGetRegistration() const
      {
        // Null until a determination has succeeded once.
        return _spFinalizedRegistration;
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead void
      crgITKClosedFormRegistrationAlgorithmClass::checkPairsDetermineSolution(
        const LandmarkContainerType& movingLandmarks, const LandmarkContainerType& targetLandmarks) const
      {
        if (movingLandmarks.size() != targetLandmarks.size())
        {
          // The initializer reports unequal counts itself.
          return;
        }
        // The counts are equal at this point, so testing one list covers both.
        if (movingLandmarks.size() < 3)
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; at least 3 point pairs are needed to "
                                                   "determine a rigid transform, but only "
                                                << movingLandmarks.size() << " are given.");
        }
        // One collinear set is enough to leave the rotation about its line free, so both sets have
        // to span a plane.
        if (!closedform::spansPlane(movingLandmarks) || !closedform::spansPlane(targetLandmarks))
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; the points of the moving or the target "
                                                   "point set are collinear, so the rotation is not determined.");
        }
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead void
      crgITKClosedFormRegistrationAlgorithmClass::checkSolutionIsFinite() const
      {
        const auto& parameters = _spTransform->GetParameters();
        const auto& fixedParameters = _spTransform->GetFixedParameters();
        bool finite = true;
        for (unsigned int i = 0; i < parameters.Size(); ++i)
        {
          finite = finite && std::isfinite(parameters[i]);
        }
        // Fixed parameters are checked too, since ITK transforms with a centre of rotation keep it
        // there and not among the ordinary parameters.
        for (unsigned int i = 0; i < fixedParameters.Size(); ++i)
        {
          finite = finite && std::isfinite(fixedParameters[i]);
        }
        if (!finite)
        {
          crgExceptionMacro(AlgorithmException,
                            << "Error. Cannot determine final registration. The closed-form solution is not finite. "
                               "Parameters: "
                            << parameters << "; fixed parameters: " << fixedParameters);
        }
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead bool
      crgITKClosedFormRegistrationAlgorithmClass::doDetermineRegistration()
      {
        // Sent before the inputs are checked, so observers may see this event followed by an
        // exception and no further events.
        this->InvokeEvent(::crg::events::InitializingAlgorithmEvent());

        const auto spMovingPointSet = this->getMovingPointSet();
        if (spMovingPointSet.IsNull())
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no moving point set.");
        }
        const auto spTargetPointSet = this->getTargetPointSet();
        if (spTargetPointSet.IsNull())
        {
          crgExceptionMacro(AlgorithmException, << "Cannot start algorithm; no target point set.");
        }

        // Each run starts with a fresh initializer and transform, so nothing from an earlier
        // solution enters the new one.
        _spInitializer = InitializerType::New();
        _spTransform = TransformType::New();

        this->InvokeEvent(::crg::events::AlgorithmEvent(this, "Initializing solver."));
        // The initializer writes its solution into this object, so _spTransform holds the result
        // after InitializeTransform().
        _spInitializer->SetTransform(_spTransform);

        this->InvokeEvent(::crg::events::AlgorithmEvent(this, "Connect point sets to itk registration method."));
        const LandmarkContainerType movingLandmarks =
          closedform::copyLandmarks<TMovingPointSet, LandmarkContainerType>(*spMovingPointSet);
        const LandmarkContainerType targetLandmarks =
          closedform::copyLandmarks<TTargetPointSet, LandmarkContainerType>(*spTargetPointSet);
        checkPairsDetermineSolution(movingLandmarks, targetLandmarks);
        // ITK solves for the transform from fixed to moving space, so the target points take the
        // fixed role. If every moving point is its target point plus 5 in x, the transform adds 5
        // in x. That is the inverse mapping; the direct one subtracts 5. Swapping the two calls
        // would reverse both kernels.
        _spInitializer->SetFixedLandmarks(targetLandmarks);
        _spInitializer->SetMovingLandmarks(movingLandmarks);

        this->InvokeEvent(::crg::events::StartingAlgorithmEvent());
        _spInitializer->InitializeTransform();
        // Must come before finalizeRegistration(), so that NaN or infinite values never reach a
        // kernel.
        checkSolutionIsFinite();

        // Observers of this event still find the previous registration, or null on a first run;
        // the new one is in place only at FinalizedAlgorithmEvent.
        this->InvokeEvent(::crg::events::StoppedAlgorithmEvent());
        finalizeRegistration();

        this->InvokeEvent(::crg::events::FinalizedAlgorithmEvent());
        return true;
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead void
      crgITKClosedFormRegistrationAlgorithmClass::finalizeRegistration()
      {
        using KernelType = ::crg::core::PreCachedRegistrationKernel<TargetDimensions, MovingDimensions>;
        using GeneratorType = ::crg::core::InverseRegistrationKernelGenerator<TargetDimensions, MovingDimensions>;

        if (_spTransform.IsNull())
        {
          crgExceptionMacro(AlgorithmException,
                            << "Error. Cannot determine final registration. No transform model present on internal "
                               "level (getTransformInternal()). Please ensure proper setup of algorithm.");
        }

        ::itk::LightObject::Pointer spCloneObject = _spTransform->Clone();
        // The kernel receives a clone, which separates it from the working transform that the
        // initializer still refers to. Clone() is held as a LightObject, so a cast back is needed;
        // it yields null if the clone has another type.
        TransformPointer spClone = dynamic_cast<TransformType*>(spCloneObject.GetPointer());
        if (spClone.IsNull())
        {
          std::ostringstream modelPrint;
          _spTransform->Print(modelPrint);
          crgExceptionMacro(AlgorithmException,
                            << "Error. Cannot determine final registration. Unable to clone transform model. Current "
                               "model: "
                            << modelPrint.str());
        }

        // The initializer's transform carries target points onto moving points.
        typename KernelType::Pointer spInverseKernel = KernelType::New();
        spInverseKernel->setTransformModel(spClone);

        typename GeneratorType::Pointer spGenerator = GeneratorType::New();
        // The direct kernel is derived from the inverse one over its largest possible
        // representation, with the moving representation passed along for the result. A null
        // result ends the run before anything is stored.
        auto spDirectKernel = spGenerator->generateInverse(
          *spInverseKernel, spInverseKernel->getLargestPossibleRepresentation(), this->getMovingRepresentation());
        if (spDirectKernel.IsNull())
        {
          std::ostringstream kernelPrint;
          spInverseKernel->Print(kernelPrint);
          crgExceptionMacro(AlgorithmException,
                            << "Error. Cannot determine direct mapping kernel of final registration. Current inverse "
                               "kernel: "
                            << kernelPrint.str());
        }

        RegistrationPointer spRegistration = RegistrationType::New();
        spRegistration->setDirectMapping(spDirectKernel);
        spRegistration->setInverseMapping(spInverseKernel);
        spRegistration->getTagValues()["AlgorithmUID"] = this->getUID()->toStr();

        // Assigned only once both mappings and the tag are set, so a half-built registration is
        // never visible through doGetRegistration().
        _spFinalizedRegistration = spRegistration;
      }

      crgITKClosedFormRegistrationAlgorithmTemplateHead void
      crgITKClosedFormRegistrationAlgorithmClass::PrintSelf(std::ostream& os, ::itk::Indent indent) const
      {
        // Each base prints its own part, so both PrintSelf() versions are called by name.
        Superclass::PrintSelf(os, indent);
        PointSetBaseType::PrintSelf(os, indent);
        os << indent << "Finalized registration: ";
        if (_spFinalizedRegistration.IsNotNull())
        {
          os << std::endl;
          _spFinalizedRegistration->Print(os);
        }
        else
        {
          os << "(null)";
        }
        os << std::endl;
      }

#undef crgITKClosedFormRegistrationAlgorithmClass
#undef crgITKClosedFormRegistrationAlgorithmTemplateHead
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
