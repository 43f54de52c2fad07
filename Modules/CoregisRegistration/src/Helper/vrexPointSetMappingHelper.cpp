/*
 * Maps 3D point sets through a registration, one time step at a time. The input is cloned, each
 * selected step is converted to the framework's point set and run through the mapping task, and
 * the mapped positions are written into the clone. Since the task's data are plain numbers, the
 * full point records are taken from the input again afterwards. Points that could not be mapped
 * are recognised by a sentinel the task is told to use as its error value. The wrapper overload
 * only checks its arguments and delegates.
 */
#include "vrexPointSetMappingHelper.h"

#include <crgExceptionObject.h>
#include <crgRegistration.h>
#include <vrexException.h>

#include <limits>

namespace vrex
{
  namespace PointSetMappingHelper
  {
    namespace
    {
      /** The datum the task gives points that the performer cannot map. */
      constexpr double UnmappableSentinel = std::numeric_limits<double>::lowest();
    } // namespace

    // Only the id of a point's record travels along, as a double; a point without a record gets no
    // datum. A null point set throws, while one without a point container gives an empty result.
    FrameworkPointSetType::Pointer ConvertPointSetVREXtoCRG(const PointSet::DataType* vrexPointSet)
    {
      if (vrexPointSet == nullptr)
      {
        crgGenericDefaultExceptionMacro(<< "Error, cannot convert point set. Passed vrex point set is null.");
      }
      auto result = FrameworkPointSetType::New();
      auto points = FrameworkPointSetType::PointsContainer::New();
      auto pointData = FrameworkPointSetType::PointDataContainer::New();
      // The containers are attached while still empty; result shares them, so the insertions below
      // reach it.
      result->SetPoints(points);
      result->SetPointData(pointData);

      const auto* meshPoints = vrexPointSet->GetPoints();
      if (meshPoints == nullptr)
      {
        return result;
      }
      const auto* meshData = vrexPointSet->GetPointData();
      const auto count = meshPoints->Size();
      // Expects the identifiers to run from 0 to count - 1. With the identifiers 0, 1 and 3 the
      // count is 3, and the lookup of 2 throws.
      for (FrameworkPointSetType::PointIdentifier i = 0; i < count; ++i)
      {
        // Throws ITK's "Point id doesn't exist" for a gap in the identifiers.
        const auto meshPoint = vrexPointSet->GetPoint(i);
        FrameworkPointSetType::PointType point;
        for (unsigned int d = 0; d < 3; ++d)
        {
          point[d] = meshPoint[d];
        }
        points->InsertElement(i, point);
        PointSet::PointDataType record;
        if (meshData != nullptr && meshData->GetElementIfIndexExists(i, &record))
        {
          pointData->InsertElement(i, static_cast<double>(record.id));
        }
      }
      return result;
    }

    // A negative timeStep maps all time steps. Otherwise just that step is mapped, and the others
    // stay in the result as cloned.
    PointSet::Pointer map(const PointSet* input,
                          const crg::core::RegistrationBase* registration,
                          int timeStep,
                          bool throwOnMappingError,
                          const PointSet::PointDataType& errorPointValue)
    {
      if (registration == nullptr)
      {
        vrexThrow() << "Cannot map point set. Passed registration wrapper pointer is nullptr.";
      }
      if (input == nullptr)
      {
        vrexThrow() << "Cannot map point set. Passed point set pointer is nullptr.";
      }
      const unsigned int stepCount = input->GetTimeGeometry()->CountTimeSteps();
      // The sign is tested first because the cast would turn -1 into a huge step number. With 3
      // time steps, 2 is accepted and 3 throws.
      if (timeStep >= 0 && static_cast<unsigned int>(timeStep) >= stepCount)
      {
        vrexThrow() << "Cannot set point set. Selected time step is larger then vrex point set. VREX time step count: "
                    << stepCount << "; selected time step: " << timeStep;
      }

      // Working on a clone leaves the input unchanged, which the loop below relies on when it
      // reads the original records.
      PointSet::Pointer result = input->Clone();

      const auto* registration3D = dynamic_cast<const crg::core::Registration<3, 3>*>(registration);
      if (registration3D == nullptr)
      {
        vrexThrow() << "Moving and/or fixed dimension of the registration is not 3. Cannot map point 3D set.";
      }

      auto task = crg::core::PointSetMappingTaskType::New();
      task->setRegistration(registration3D);
      task->setThrowOnMappingError(throwOnMappingError);
      // The regular data are record ids cast to double, and no integer id comes near the lowest
      // double, so the sentinel cannot be confused with one.
      task->setErrorValue(UnmappableSentinel);

      // The range is half open: for 3 steps, timeStep -1 gives 0 to 3, and timeStep 1 gives 1 to
      // 2, a single pass.
      unsigned int first = 0;
      unsigned int end = input->GetTimeGeometry()->CountTimeSteps();
      if (timeStep >= 0)
      {
        first = static_cast<unsigned int>(timeStep);
        end = first + 1;
      }

      for (unsigned int t = first; t < end; ++t)
      {
        const int step = static_cast<int>(t);
        const auto* inputMesh = input->GetPointSet(step);
        auto converted = ConvertPointSetVREXtoCRG(inputMesh);
        // One task serves all steps, so each pass must set its own input before executing and
        // fetch the result before the next pass.
        task->setInputPoints(converted);
        task->execute();
        auto mapped = task->getResultPoints();

        // May be null or hold fewer entries than there are points. The test in the loop checks
        // both before reading an entry, and a point without a datum counts as mapped.
        const auto* mappedData = mapped->GetPointData();
        const auto* inputData = inputMesh->GetPointData();
        auto* resultMesh = result->GetPointSet(step);
        const int count = input->GetSize(t);
        for (int i = 0; i < count; ++i)
        {
          const auto id = static_cast<PointSet::PointIdentifier>(i);
          const auto mappedPoint = mapped->GetPoint(id);
          Point3D position;
          for (unsigned int d = 0; d < 3; ++d)
          {
            position[d] = mappedPoint[d];
          }
          // SetPoint gives the point a fresh record; the right one is set below.
          result->SetPoint(id, position, step);
          // Fetched again after SetPoint so that the record is written to the mesh that now holds
          // the point.
          resultMesh = result->GetPointSet(step);

          // Unmappable points carry the error record; the others keep their input record, and a
          // point whose input step holds no record gets none (nothing is invented).
          const bool unmappable = mappedData != nullptr && mappedData->Size() > id &&
                                  mappedData->ElementAt(id) == UnmappableSentinel;
          PointSet::PointDataType record;
          // If point 0 maps and point 1 does not, point 0 gets back its whole input record and
          // point 1 gets errorPointValue. The failed point still takes the position the task
          // returned for it.
          if (unmappable)
          {
            resultMesh->GetPointData()->InsertElement(id, errorPointValue);
          }
          else if (inputData != nullptr && inputData->GetElementIfIndexExists(id, &record))
          {
            resultMesh->GetPointData()->InsertElement(id, record);
          }
          else
          {
            resultMesh->GetPointData()->DeleteIndex(id);
          }
          resultMesh->GetPointData()->Modified();
        }
      }
      return result;
    }

    PointSet::Pointer map(const PointSet* input,
                          const CRGRegistrationWrapper* registration,
                          int timeStep,
                          bool throwOnMappingError,
                          const PointSet::PointDataType& errorPointValue)
    {
      if (registration == nullptr)
      {
        vrexThrow() << "Cannot map point set. Passed registration wrapper pointer is nullptr.";
      }
      // Tested here to give an empty wrapper its own message; the overload called below would
      // report it as a null wrapper.
      if (registration->GetRegistration() == nullptr)
      {
        vrexThrow() << "Cannot map point set. Passed registration wrapper containes no registration.";
      }
      if (input == nullptr)
      {
        vrexThrow() << "Cannot map point set. Passed point set pointer is nullptr.";
      }
      return map(input, registration->GetRegistration(), timeStep, throwOnMappingError, errorPointValue);
    }
  } // namespace PointSetMappingHelper
} // namespace vrex
