#ifndef CRG_KERNEL_STACK_SCENARIO_H
#define CRG_KERNEL_STACK_SCENARIO_H

#include "crgCombinedRegistrationKernel.h"
#include "crgInverseRegistrationKernelGenerator.h"
#include "crgInvertingRegistrationKernel.h"
#include "crgNullRegistrationKernel.h"
#include "crgRegistration.h"
#include "crgRegistrationCombinator.h"

#include "../common/crgKernelFieldTestHelpers.h"

#include <algorithm>
#include <limits>
#include <sstream>
#include <string>

namespace crg
{
  namespace testing
  {
    /** Uses the 2D and 3D kernel-inverter stacks and the kernel-combinator
     * stack through their public entry points: analytic, field and null-kernel
     * inversion, and matrix, lazy-field and null-kernel combination, each
     * checked against the chained or inverted mapping. Compiled into the test
     * program and into a library loaded at run time (which fills the stacks
     * first); every object it creates is released before it returns.
     * Returns "" when every check holds, else one line per failed check. */
    inline std::string exerciseKernelStacks()
    {
      using Generator2 = core::InverseRegistrationKernelGenerator<2, 2>;
      using Generator3 = core::InverseRegistrationKernelGenerator<3, 3>;
      using Registration3 = core::Registration<3, 3>;
      using Combinator3 = core::RegistrationCombinator<Registration3, Registration3>;
      using Point2 = itk::Point<double, 2>;
      using Point3 = itk::Point<double, 3>;

      std::ostringstream failures;
      auto check = [&failures](bool condition, const char* what) {
        if (!condition)
        {
          failures << what << "\n";
        }
      };
      // Largest distance between p and inverse(forward(p)) at interior points
      // of the grid [0, 5]^D used below; infinite when a point is not mapped.
      auto roundTripError3 = [](const core::RegistrationKernelBase<3, 3>& forward,
                                const core::RegistrationKernelBase<3, 3>& inverse) {
        double largest = 0.0;
        for (const double x : { 1.5, 2.5, 3.0 })
        {
          const Point3 p(x);
          Point3 q;
          Point3 back;
          if (!forward.mapPoint(p, q) || !inverse.mapPoint(q, back))
          {
            return std::numeric_limits<double>::infinity();
          }
          largest = std::max(largest, p.EuclideanDistanceTo(back));
        }
        return largest;
      };

      // 3D analytic inversion: a pre-cached kernel with the inverse affine.
      auto affineKernel = makePreCachedKernel<3>(makeAffine<3>(0.3));
      auto affineInverse = Generator3::New()->generateInverse(*affineKernel, nullptr, nullptr);
      check(dynamic_cast<const core::PreCachedRegistrationKernel<3, 3>*>(affineInverse.GetPointer()) != nullptr,
            "3D affine: inverse is not a pre-cached kernel");
      check(roundTripError3(*affineKernel, *affineInverse) < 1e-9, "3D affine: inverse does not undo the kernel");

      // 3D field inversion: an inverting kernel whose field is generated here.
      auto field = makeSmoothField<3>(11, 0.5, 0.0, 0.15);
      auto fieldKernel = makePreCachedKernel<3>(makeFieldTransform<3>(field));
      auto representation = makeRepresentation<3>(11, 0.5, 0.0);
      auto fieldInverse = Generator3::New()->generateInverse(*fieldKernel, nullptr, representation);
      const auto* inverting = dynamic_cast<const core::InvertingRegistrationKernel<3, 3>*>(fieldInverse.GetPointer());
      check(inverting != nullptr, "3D field: inverse is not an inverting kernel");
      if (inverting != nullptr)
      {
        inverting->precomputeKernel();
        check(inverting->transformExists(), "3D field: inverse field was not generated");
        const double error = roundTripError3(*fieldKernel, *fieldInverse);
        if (!(error < 0.05))
        {
          failures << "3D field: inverse field does not undo the field (distance " << error << ")\n";
        }
      }

      // Null kernels, 3D and 2D.
      auto null3 = core::NullRegistrationKernel<3, 3>::New();
      auto nullInverse3 = Generator3::New()->generateInverse(*null3, nullptr, nullptr);
      check(dynamic_cast<const core::NullRegistrationKernel<3, 3>*>(nullInverse3.GetPointer()) != nullptr &&
              nullInverse3.GetPointer() != null3.GetPointer(),
            "3D null: inverse is not a fresh null kernel");
      auto null2 = core::NullRegistrationKernel<2, 2>::New();
      auto nullInverse2 = Generator2::New()->generateInverse(*null2, nullptr, nullptr);
      check(dynamic_cast<const core::NullRegistrationKernel<2, 2>*>(nullInverse2.GetPointer()) != nullptr,
            "2D null: inverse is not a null kernel");

      // 2D analytic inversion.
      auto affineKernel2 = makePreCachedKernel<2>(makeAffine<2>(0.7));
      auto affineInverse2 = Generator2::New()->generateInverse(*affineKernel2, nullptr, nullptr);
      {
        const Point2 p(2.0);
        Point2 q;
        Point2 back;
        check(affineKernel2->mapPoint(p, q) && affineInverse2->mapPoint(q, back) && p.EuclideanDistanceTo(back) < 1e-9,
              "2D affine: inverse does not undo the kernel");
      }

      // Combination of two affine registrations: one matrix per direction.
      auto makeRegistration = [](core::RegistrationKernelBase<3, 3>* direct,
                                 core::RegistrationKernelBase<3, 3>* inverse) {
        auto registration = Registration3::New();
        registration->setDirectMapping(direct);
        registration->setInverseMapping(inverse);
        return registration;
      };
      auto secondAffine = makePreCachedKernel<3>(makeAffine<3>(0.5));
      auto secondAffineInverse = Generator3::New()->generateInverse(*secondAffine, nullptr, nullptr);
      auto first = makeRegistration(affineKernel, affineInverse);
      auto second = makeRegistration(secondAffine, secondAffineInverse);
      auto combined = Combinator3::New()->process(*first, *second, nullptr, nullptr,
                                                  Combinator3::InitialisationStyle::NoPrecomputation);
      check(dynamic_cast<const core::PreCachedRegistrationKernel<3, 3>*>(combined->getDirectMapping()) != nullptr,
            "affine combination: direct kernel is not pre-cached");
      {
        const Point3 p(1.0);
        Point3 viaFirst;
        Point3 chained;
        Point3 direct;
        Point3 back;
        check(first->mapPoint(p, viaFirst) && second->mapPoint(viaFirst, chained) && combined->mapPoint(p, direct) &&
                direct.EuclideanDistanceTo(chained) < 1e-9 && combined->mapPointInverse(direct, back) &&
                back.EuclideanDistanceTo(p) < 1e-9,
              "affine combination: does not map as the chain of both registrations");
      }

      // Combination with the field registration: its pre-cached direct kernel
      // and the affine give a composite; the inverse pair holds the inverting
      // kernel and gives a lazy-field combined kernel, generated here.
      auto fieldRegistration = makeRegistration(fieldKernel, fieldInverse);
      auto fieldCombined = Combinator3::New()->process(*fieldRegistration, *second, representation, representation,
                                                       Combinator3::InitialisationStyle::BothKernels);
      const auto* combinedInverse =
        dynamic_cast<const core::CombinedRegistrationKernel<3, 3, 3>*>(fieldCombined->getInverseMapping());
      check(combinedInverse != nullptr && combinedInverse->transformExists(),
            "field combination: inverse kernel is not a generated combined kernel");
      {
        // A voxel centre of the representation: the generated field is exact there.
        const Point3 p(2.0);
        Point3 viaField;
        Point3 chained;
        Point3 direct;
        check(fieldRegistration->mapPoint(p, viaField) && second->mapPoint(viaField, chained) &&
                fieldCombined->mapPoint(p, direct) && direct.EuclideanDistanceTo(chained) < 1e-9,
              "field combination: direct kernel does not map as the chain");
        Point3 viaSecond;
        Point3 inverseChained;
        Point3 inverse;
        check(second->mapPointInverse(p, viaSecond) && fieldRegistration->mapPointInverse(viaSecond, inverseChained) &&
                fieldCombined->mapPointInverse(p, inverse) && inverse.EuclideanDistanceTo(inverseChained) < 1e-9,
              "field combination: inverse kernel does not map as the inverse chain");
      }

      // A null kernel on one side wins.
      auto nullRegistration = makeRegistration(core::NullRegistrationKernel<3, 3>::New(),
                                               core::NullRegistrationKernel<3, 3>::New());
      auto nullCombined = Combinator3::New()->process(*first, *nullRegistration, nullptr, nullptr,
                                                      Combinator3::InitialisationStyle::NoPrecomputation);
      check(dynamic_cast<const core::NullRegistrationKernel<3, 3>*>(nullCombined->getDirectMapping()) != nullptr &&
              dynamic_cast<const core::NullRegistrationKernel<3, 3>*>(nullCombined->getInverseMapping()) != nullptr,
            "null combination: result kernels are not null kernels");

      return failures.str();
    }
  } // namespace testing
} // namespace crg

#endif
