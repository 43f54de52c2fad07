/*
 * Applies a registration to an image or a point set in run() or, with m_DoGeometryRefinement set,
 * refines the geometry of an image instead. The input is cast to both kinds and the one that fits
 * is processed. Each path turns a null result or an exception from the helpers into an Error
 * signal, and a result into MapResultIsAvailable.
 */
#include "QvrexMappingJob.h"

#include <vrexCRGRegistrationWrapper.h>
#include <vrexImageMappingHelper.h>
#include <vrexPointSetMappingHelper.h>
#include <vrexRunningJobs.h>

#include <exception>

QvrexMappingJob::QvrexMappingJob() = default;

QvrexMappingJob::~QvrexMappingJob() = default;

// Null in three cases: no node, node data that is not a registration wrapper, or a wrapper that
// itself returns null. The callers pass the null on instead of testing for it.
const crg::core::RegistrationBase* QvrexMappingJob::GetRegistration() const
{
  if (m_spRegNode.IsNull())
  {
    return nullptr;
  }
  const auto* wrapper = dynamic_cast<const vrex::CRGRegistrationWrapper*>(m_spRegNode->GetData());
  return wrapper != nullptr ? wrapper->GetRegistration() : nullptr;
}

const vrex::Image* QvrexMappingJob::GetInputDataAsImage() const
{
  return dynamic_cast<const vrex::Image*>(m_spInputData.GetPointer());
}

const vrex::PointSet* QvrexMappingJob::GetInputDataAsPointSet() const
{
  return dynamic_cast<const vrex::PointSet*>(m_spInputData.GetPointer());
}

void QvrexMappingJob::run()
{
  // Listed while it runs, so that a quit can name it; a mapping cannot be
  // stopped halfway.
  const vrex::RunningJobs::Registration running("the mapping \"" + m_MappedName + "\"", {});
  const vrex::Image* image = this->GetInputDataAsImage();
  const vrex::PointSet* pointSet = this->GetInputDataAsPointSet();
  // Drops the result of an earlier run, so that after a failed run the member is null and not a
  // stale image.
  m_spMappedData = nullptr;

  if (m_DoGeometryRefinement)
  {
    this->RefineGeometry(image);
  }
  else
  {
    this->Map(image, pointSet);
  }
}

void QvrexMappingJob::RefineGeometry(const vrex::Image* image)
{
  // A missing registration reaches the refinement as null; it throws, and the guard reports it.
  try
  {
    // Only images can be refined. For a point set or missing input the result stays null and the
    // check below reports the error.
    if (image != nullptr)
    {
      m_spMappedData = vrex::ImageMappingHelper::refineGeometry(image, this->GetRegistration(), true);
    }
    if (m_spMappedData.IsNull())
    {
      Q_EMIT Error(QStringLiteral("Error when when refining image geometry."));
    }
    else
    {
      Q_EMIT MapResultIsAvailable(m_spMappedData, this);
    }
  }
  catch (const std::exception& e)
  {
    Q_EMIT Error(QStringLiteral("Error when refining image geometry. Error description: ") +
                 QString::fromLatin1(e.what()));
  }
  catch (...)
  {
    Q_EMIT Error(QStringLiteral("Unknown error when refining image geometry."));
  }
}

void QvrexMappingJob::Map(const vrex::Image* image, const vrex::PointSet* pointSet)
{
  // A missing registration reaches the mapping as null; it throws, and the guard reports it.
  try
  {
    vrex::BaseData::Pointer spResult;
    if (image != nullptr)
    {
      // Both permissions are passed negated: m_AllowUndefPixels = true arrives as false. Each is
      // paired with its fill value, m_PaddingValue for undefined pixels and m_ErrorValue for
      // unregistered ones, so the pairs must not be swapped.
      spResult = vrex::ImageMappingHelper::map(image,
                                               this->GetRegistration(),
                                               !m_AllowUndefPixels,
                                               m_PaddingValue,
                                               m_spRefGeometry,
                                               !m_AllowUnregPixels,
                                               m_ErrorValue,
                                               m_InterpolatorType);
    }
    else if (pointSet != nullptr)
    {
      // Points the registration cannot map are marked (id -1) rather than failing the run.
      vrex::PointSet::PointDataType errorValue;
      // The id is unsigned, so the cast gives its largest value, 4294967295 for 32 bits. Code
      // looking for marked points has to compare with the same cast.
      errorValue.id = static_cast<unsigned int>(-1);
      errorValue.selected = false;
      errorValue.pointSpec = vrex::PointSet::PTUNDEFINED;
      spResult = vrex::PointSetMappingHelper::map(pointSet, this->GetRegistration(), -1, false, errorValue);
    }

    // Input that is neither an image nor a point set skips both branches and also ends here as
    // null, reported with the same message as a mapping without result.
    if (spResult.IsNotNull())
    {
      Q_EMIT MapResultIsAvailable(spResult, this);
      m_spMappedData = spResult;
    }
    else
    {
      Q_EMIT Error(QStringLiteral("Error when mapping input data to result."));
    }
  }
  catch (const std::exception& e)
  {
    Q_EMIT Error(QStringLiteral("Error when mapping data. Error description: ") + QString::fromLatin1(e.what()));
  }
  catch (...)
  {
    Q_EMIT Error(QStringLiteral("Unkown error when mapping data."));
  }
}
