/*
 * Presents a label set as a mask whose pixel values are the labels. GetMask picks the time step,
 * builds a mask on the label set's grid and replaces its buffer with a view of the label set's own
 * pixels, so writing to the mask would change the label set. The fit check compares grid and time
 * steps.
 */
#include "vrexMultiLabelMaskGenerator.h"

#include "vrexStatisticsImageHelpers.h"

#include <vrexImageDataItemContainer.h>

namespace vrex
{
MultiLabelMaskGenerator::MultiLabelMaskGenerator() = default;
MultiLabelMaskGenerator::~MultiLabelMaskGenerator() = default;

void MultiLabelMaskGenerator::SetLabelSetImage(const LabelSetImage* labelSet)
{
  if (m_LabelSet.GetPointer() == labelSet)
    return;
  m_LabelSet = labelSet;
  Modified();
}

MaskGenerator::MaskImageType::Pointer MultiLabelMaskGenerator::GetMask(unsigned int timeStep)
{
  if (!m_LabelSet)
    vrexThrow() << "The multi-label mask generator has no label set.";
  const unsigned int step = statistics::MaskTimeStep(m_LabelSet, timeStep);
  auto mask = statistics::NewMaskImage(m_LabelSet);
  // The view shares the active layer's pixels of the step.
  using Container = ImageDataItemContainer<MaskImageType::PixelContainer::ElementIdentifier, MaskPixelType>;
  auto container = Container::New();
  container->SetItem(m_LabelSet->GetVolumeData(static_cast<int>(step)));
  mask->SetPixelContainer(container);
  return mask;
}

void MultiLabelMaskGenerator::CheckMaskFitsImage(const Image* image) const
{
  if (!m_LabelSet)
    vrexThrow() << "The multi-label mask generator has no label set.";
  statistics::CheckSameGrid(image, m_LabelSet, "label set");
  statistics::CheckTimeSteps(image, m_LabelSet, "label set");
}

// Includes the label set's time, so pixel edits announced by Modified() on it also make this
// generator look changed.
itk::ModifiedTimeType MultiLabelMaskGenerator::GetMTime() const
{
  auto time = MaskGenerator::GetMTime();
  if (m_LabelSet && m_LabelSet->GetMTime() > time)
    time = m_LabelSet->GetMTime();
  return time;
}
} // namespace vrex
