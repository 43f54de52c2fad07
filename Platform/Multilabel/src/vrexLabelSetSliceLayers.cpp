/*
 * Turns a label-set node into one drawable slice per layer, each with its own colour table. Get
 * resolves the node's data, refreshes the cached layer images when the label set changed, then
 * builds new tables from the labels' present values, colours and opacities. The tables are not
 * cached, so a label edit needs no refresh of the images; GetMTime lets a caller notice such an
 * edit.
 */
#include "vrexLabelSetSliceLayers.h"

#include <vrexDataNode.h>

#include <vtkLookupTable.h>

#include <algorithm>

namespace vrex
{
LabelSetSliceLayers::LabelSetSliceLayers() = default;
LabelSetSliceLayers::~LabelSetSliceLayers() = default;

// Takes the latest time of the label set and of the labels in every group. Null gives 0, so a
// caller can take the maximum with its own time.
itk::ModifiedTimeType LabelSetSliceLayers::GetMTime(const LabelSetImage* labelSet)
{
  if (!labelSet)
    return 0;
  itk::ModifiedTimeType time = labelSet->GetMTime();
  for (unsigned int group = 0; group < labelSet->GetNumberOfLayers(); ++group)
    for (const auto& label : labelSet->GetConstLabelsByGroup(group))
      time = std::max(time, label->GetMTime());
  return time;
}

std::vector<ImageSliceLayer> LabelSetSliceLayers::Get(const DataNode* node, const BaseRenderer* renderer)
{
  std::vector<ImageSliceLayer> layers;
  const auto* labelSet = node ? dynamic_cast<const LabelSetImage*>(node->GetData()) : nullptr;
  if (!labelSet || !labelSet->IsInitialized())
    return layers;

  // Copies of the inactive layers, made again when the label set changed.
  const unsigned int count = labelSet->GetNumberOfLayers();
  // Pointer, modification time and layer count must all match, so a different label set also
  // forces a refresh.
  if (m_Source.GetPointer() != labelSet || m_SourceTime != labelSet->GetMTime() || m_LayerImages.size() != count)
  {
    m_LayerImages.assign(count, nullptr);
    // The active layer is the label set itself and needs no copy.
    for (unsigned int layer = 0; layer < count; ++layer)
      m_LayerImages[layer] =
        layer == labelSet->GetActiveLayer() ? Image::ConstPointer(labelSet) : Image::ConstPointer(labelSet->GetLayerImage(layer));
    m_Source = labelSet;
    m_SourceTime = labelSet->GetMTime();
  }

  ImageSliceVisual::Settings common = ImageSliceVisual::SettingsOfNode(node, renderer);
  common.resliceInterpolation = 0;
  common.minOpacity = common.maxOpacity = std::numeric_limits<double>::lowest();
  for (unsigned int layer = 0; layer < count; ++layer)
  {
    // The group's labels themselves: looking each up by its value would take
    // quadratic time for tens of thousands of labels.
    const LabelSetImage::ConstLabelVector labels = labelSet->GetConstLabelsByGroup(layer);
    Label::LabelValueType highest = 0;
    for (const auto& label : labels)
      highest = std::max(highest, label->GetValue());
    // Entries 0 .. highest + 1; the last (transparent) one also takes every
    // value beyond.
    auto table = vtkSmartPointer<vtkLookupTable>::New();
    const vtkIdType entries = static_cast<vtkIdType>(highest) + 2;
    table->SetNumberOfTableValues(entries);
    for (vtkIdType i = 0; i < entries; ++i)
      table->SetTableValue(i, 0.0, 0.0, 0.0, 0.0);
    for (const auto& label : labels)
    {
      // A hidden label keeps the transparent entry set above.
      if (!label->GetVisible())
        continue;
      const Color& colour = label->GetColor();
      table->SetTableValue(label->GetValue(), colour[0], colour[1], colour[2], label->GetOpacity());
    }
    // Half a unit beyond each end centres the bins on whole numbers: with highest 3, five entries
    // span -0.5 to 4.5 and value 3 falls in entry 3.
    table->SetTableRange(-0.5, static_cast<double>(entries) - 0.5);
    ImageSliceLayer slice{ m_LayerImages[layer], common };
    slice.settings.lookupTable = table;
    layers.push_back(slice);
  }
  return layers;
}
} // namespace vrex
