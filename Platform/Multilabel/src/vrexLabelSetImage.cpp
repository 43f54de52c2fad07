/*
 * Keeps several label layers behind an image that has room for only one. The active layer's pixels
 * are in the image's own volumes and its slot in m_LayerBlocks is null; every other slot holds one
 * block with all time steps. m_Groups runs parallel to these slots, so a layer index is also a
 * group index. Operations that add, switch or grow layers or edit groups call EnsureLayersFit
 * before touching them, because the base class can be initialised without this class noticing.
 * m_LayerPixels and m_LayerTimeSteps give the sizes and offsets within the blocks.
 */
#include "vrexLabelSetImage.h"

#include <vrexException.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace vrex
{
// Even an uninitialised label set has one null slot and one empty group, so m_ActiveLayer = 0 is a
// valid index from the start.
LabelSetImage::LabelSetImage()
  : m_LayerBlocks(1)
  , m_Groups(1)
{
}

LabelSetImage::LabelSetImage(const LabelSetImage& other)
  : Image(other)
  , m_ActiveLayer(other.m_ActiveLayer)
  , m_ActiveLabelValue(other.m_ActiveLabelValue)
  , m_LayerPixels(other.m_LayerPixels)
  , m_LayerTimeSteps(other.m_LayerTimeSteps)
{
  // The active layer's slot is null and is copied as null, since its pixels come with the Image
  // base. Pushing it anyway keeps the slot indices in line with the groups.
  for (const auto& block : other.m_LayerBlocks)
  {
    ImageDataItem::Pointer copy;
    if (block)
    {
      copy = ImageDataItem::New(block->GetPixelType(), block->GetNumberOfPixels());
      std::memcpy(copy->GetData(), block->GetData(), block->GetSize());
    }
    m_LayerBlocks.push_back(copy);
  }
  for (const auto& group : other.m_Groups)
  {
    LabelVector labels;
    // Labels are cloned so that editing one label set does not alter the other.
    for (const auto& label : group)
      labels.push_back(label->Clone());
    m_Groups.push_back(labels);
  }
}

LabelSetImage::~LabelSetImage() = default;

PixelType LabelSetImage::GetLabelPixelType()
{
  return MakePixelTypeOfPixel<LabelValueType>();
}

namespace
{
void CheckLabelPixelType(const PixelType& type, unsigned int channels)
{
  if (type != LabelSetImage::GetLabelPixelType() || channels != 1)
    vrexThrow() << "Cannot initialise a label set with " << channels << " channel(s) of pixel type "
                << type.GetTypeAsString() << "; label sets hold one channel of "
                << LabelSetImage::GetLabelPixelType().GetTypeAsString() << ".";
}
} // namespace

void LabelSetImage::Initialize(const Image* other)
{
  if (!other || !other->IsInitialized())
    vrexThrow() << "Cannot initialise a label set from a null or uninitialised image.";
  // Pixel type and channel count are fixed here instead of taken from the other image, so a
  // three-channel float image still gives a valid label set. ResetLayers has to follow, as it
  // reads the new sizes from the base.
  Image::Initialize(GetLabelPixelType(), *other->GetTimeGeometry(), 1, static_cast<int>(other->GetTimeSteps()));
  ResetLayers();
}

void LabelSetImage::Initialize(const PixelType& type,
                               unsigned int dimension,
                               const unsigned int* dimensions,
                               unsigned int channels)
{
  // Checked before the base is called, so a refused type leaves the existing image and its layers
  // as they were.
  CheckLabelPixelType(type, channels);
  Image::Initialize(type, dimension, dimensions, channels);
  ResetLayers();
}

void LabelSetImage::Initialize(const PixelType& type, const TimeGeometry& geometry, unsigned int channels, int timeSteps)
{
  CheckLabelPixelType(type, channels);
  Image::Initialize(type, geometry, channels, timeSteps);
  ResetLayers();
}

void LabelSetImage::InitializeByItkMetaData(const PixelType& type,
                                            unsigned int dimension,
                                            const std::size_t* size,
                                            const double* origin,
                                            const double* spacing,
                                            const double* direction,
                                            unsigned int channels)
{
  CheckLabelPixelType(type, channels);
  Image::InitializeByItkMetaData(type, dimension, size, origin, spacing, direction, channels);
  ResetLayers();
}

// Must run after the base class has been initialised, because the recorded sizes are read from the
// image. An uninitialised image records 0 for both.
void LabelSetImage::ResetLayers()
{
  m_LayerBlocks.assign(1, nullptr);
  m_Groups.assign(1, LabelVector());
  m_ActiveLayer = 0;
  m_ActiveLabelValue = Label::UnlabeledValue;
  m_LayerPixels = IsInitialized() ? PixelsPerLayerVolume() : 0;
  m_LayerTimeSteps = IsInitialized() ? GetTimeSteps() : 0;
  this->Modified();
}

// Multiplies the spatial axes only: 256 x 256 x 10 gives 655360 pixels whatever the number of time
// steps, which are counted separately.
std::size_t LabelSetImage::PixelsPerLayerVolume() const
{
  std::size_t pixels = 1;
  for (unsigned int axis = 0; axis < GetSpatialDimension(); ++axis)
    pixels *= GetDimension(static_cast<int>(axis));
  return pixels;
}

// Compares the image as it is now with the sizes recorded for the blocks. Pixel type and channels
// are included because an initialisation through the base skips CheckLabelPixelType.
bool LabelSetImage::LayersFit() const
{
  return IsInitialized() && GetNumberOfChannels() == 1 && GetPixelType(0) == GetLabelPixelType() &&
         PixelsPerLayerVolume() == m_LayerPixels && GetTimeSteps() == m_LayerTimeSteps;
}

void LabelSetImage::EnsureLayersFit()
{
  if (m_LayerBlocks.size() == 1 || LayersFit())
    return;
  // Only the image buffer (the active layer) is left; it becomes layer 0.
  LabelVector kept = m_Groups[m_ActiveLayer];
  // ResetLayers clears the groups and the active value, so both are saved first. The active label
  // is restored only if it belongs to the kept group.
  const LabelValueType activeLabel = m_ActiveLabelValue;
  ResetLayers();
  m_Groups[0] = kept;
  if (GetLabel(activeLabel))
    m_ActiveLabelValue = activeLabel;
}

// AddLayer uses the block without filling it and Expand fills only its beginning, so both count on
// ImageDataItem::New handing out zeroed memory.
ImageDataItem::Pointer LabelSetImage::NewLayerBlock() const
{
  return ImageDataItem::New(GetLabelPixelType(), m_LayerPixels * m_LayerTimeSteps);
}

void LabelSetImage::CheckLayer(unsigned int layer) const
{
  if (layer >= m_LayerBlocks.size())
    vrexThrow() << "The label set has no layer " << layer << "; it has " << m_LayerBlocks.size() << ".";
}

void LabelSetImage::CheckGroup(GroupIndex group) const
{
  if (group >= m_Groups.size())
    vrexThrow() << "The label set has no group " << group << "; it has " << m_Groups.size() << ".";
}

// The ignored group is recognised by its address, so the pointer must refer to an element of
// m_Groups itself, not to a copy. Null ignores none.
std::set<LabelSetImage::LabelValueType> LabelSetImage::DefinedValues(const LabelVector* ignoredGroup) const
{
  std::set<LabelValueType> values;
  for (const auto& group : m_Groups)
    if (&group != ignoredGroup)
      for (const auto& label : group)
        values.insert(label->GetValue());
  return values;
}

// Only reads the label set, so callers can run it before their first change and leave everything
// intact when it throws. The ignored group is the one about to be replaced, whose own values may
// be used again.
void LabelSetImage::CheckNewValues(const ConstLabelVector& labels, const LabelVector* ignoredGroup,
                                   const std::string& what) const
{
  // One look-up per label, so that a group of tens of thousands of labels
  // is checked in a moment.
  const std::set<LabelValueType> defined = DefinedValues(ignoredGroup);
  std::set<LabelValueType> values;
  for (const auto& label : labels)
  {
    if (!label)
      vrexThrow() << "Cannot " << what << " with a null label.";
    const LabelValueType value = label->GetValue();
    if (value == Label::UnlabeledValue)
      vrexThrow() << "The label value 0 marks unlabelled pixels and cannot be a label.";
    if (defined.count(value) != 0)
      vrexThrow() << "The label value " << value << " is already defined in the label set.";
    // insert reports false for a value seen before: for 3, 5, 3 the third label is refused.
    if (!values.insert(value).second)
      vrexThrow() << "Cannot " << what << ": the label value " << value << " comes twice.";
  }
}

unsigned int LabelSetImage::GetNumberOfLayers() const
{
  return static_cast<unsigned int>(m_LayerBlocks.size());
}

LabelSetImage::GroupIndex LabelSetImage::AddLayer(ConstLabelVector labels)
{
  if (!IsInitialized())
    vrexThrow() << "Cannot add a layer to an uninitialised label set.";
  // Comes before the value check, since dropping layers that no longer fit also frees their label
  // values and changes the index returned below.
  EnsureLayersFit();
  CheckNewValues(labels, nullptr, "add a layer");
  LabelVector copies;
  for (const auto& label : labels)
    copies.push_back(label->Clone());
  // Slot and group are appended together to keep both vectors the same length; a label set with
  // one layer returns index 1.
  m_LayerBlocks.push_back(NewLayerBlock());
  m_Groups.push_back(copies);
  this->Modified();
  return static_cast<GroupIndex>(m_Groups.size() - 1);
}

void LabelSetImage::SetActiveLayer(unsigned int layer)
{
  EnsureLayersFit();
  CheckLayer(layer);
  if (layer == m_ActiveLayer)
    return;
  const std::size_t bytes = m_LayerPixels * GetLabelPixelType().GetSize();
  // The outgoing pixels are saved before SetVolume overwrites the image's buffer. The slots are
  // exchanged only after all copying, so a failed allocation here leaves the layers as they were.
  ImageDataItem::Pointer previous = NewLayerBlock();
  // Time steps are packed one after another, with offsets in bytes: for 1000 pixels of two bytes,
  // step 2 starts at byte 4000.
  for (std::size_t t = 0; t < m_LayerTimeSteps; ++t)
    std::memcpy(static_cast<char*>(previous->GetData()) + t * bytes,
                GetVolumeData(static_cast<int>(t))->GetData(), bytes);
  const ImageDataItem::Pointer next = m_LayerBlocks[layer];
  for (std::size_t t = 0; t < m_LayerTimeSteps; ++t)
    SetVolume(static_cast<const char*>(next->GetData()) + t * bytes, static_cast<int>(t));
  m_LayerBlocks[m_ActiveLayer] = previous;
  m_LayerBlocks[layer] = nullptr;
  m_ActiveLayer = layer;
  this->Modified();
}

ImageDataItem::Pointer LabelSetImage::GetLayerVolumeData(unsigned int layer, int t) const
{
  CheckLayer(layer);
  if (t < 0 || static_cast<std::size_t>(t) >= GetTimeSteps())
    vrexThrow() << "The label set has no time step " << t << ".";
  // Answered before the fit check, because the active layer is the image's own volume and does not
  // depend on the blocks.
  if (layer == m_ActiveLayer)
    return GetVolumeData(t);
  if (!LayersFit())
    vrexThrow() << "The layer " << layer << " no longer fits the label set, which was initialised as a plain image.";
  // Offset and length are in pixels here, not bytes: step 2 of a 1000-pixel layer starts at pixel
  // 2000. RemoveLabel writes through the returned item, so it has to refer to the block's memory
  // rather than to a copy.
  return ImageDataItem::SubItem(m_LayerBlocks[layer], static_cast<std::size_t>(t) * m_LayerPixels, m_LayerPixels);
}

Image::Pointer LabelSetImage::GetLayerImage(unsigned int layer) const
{
  CheckLayer(layer);
  auto image = Image::New();
  image->Initialize(this);
  for (int t = 0; t < static_cast<int>(GetTimeSteps()); ++t)
    image->SetVolume(GetLayerVolumeData(layer, t)->GetData(), t);
  return image;
}

// A linear search over all groups. The first match is the only one as long as values stay unique
// across groups.
Label* LabelSetImage::GetLabel(LabelValueType value)
{
  for (const auto& group : m_Groups)
    for (const auto& label : group)
      if (label->GetValue() == value)
        return label;
  return nullptr;
}

const Label* LabelSetImage::GetLabel(LabelValueType value) const
{
  return const_cast<LabelSetImage*>(this)->GetLabel(value);
}

LabelSetImage::LabelValueVectorType LabelSetImage::GetAllLabelValues() const
{
  LabelValueVectorType values;
  for (const auto& group : m_Groups)
    for (const auto& label : group)
      values.push_back(label->GetValue());
  // Groups keep the order in which labels were added, so the ascending order has to be made here.
  std::sort(values.begin(), values.end());
  return values;
}

LabelSetImage::LabelValueVectorType LabelSetImage::GetLabelValuesByGroup(GroupIndex group) const
{
  CheckGroup(group);
  LabelValueVectorType values;
  for (const auto& label : m_Groups[group])
    values.push_back(label->GetValue());
  std::sort(values.begin(), values.end());
  return values;
}

LabelSetImage::GroupIndex LabelSetImage::GetGroupIndexOfLabel(LabelValueType value) const
{
  for (std::size_t group = 0; group < m_Groups.size(); ++group)
    for (const auto& label : m_Groups[group])
      if (label->GetValue() == value)
        return static_cast<GroupIndex>(group);
  vrexThrow() << "The label set has no label with the value " << value << ".";
}

LabelSetImage::ConstLabelVector LabelSetImage::GetConstLabelsByGroup(GroupIndex group) const
{
  CheckGroup(group);
  // The vector is new, but its pointers refer to the label set's own label objects, so later edits
  // of those labels show through it.
  return ConstLabelVector(m_Groups[group].begin(), m_Groups[group].end());
}

LabelSetImage::ConstLabelVector LabelSetImage::GetConstLabelsByValue(const LabelValueVectorType& values,
                                                                    bool ignoreMissing) const
{
  ConstLabelVector labels;
  for (const LabelValueType value : values)
  {
    const Label* label = GetLabel(value);
    if (label)
      labels.push_back(label);
    else if (!ignoreMissing)
      vrexThrow() << "The label set has no label with the value " << value << ".";
  }
  return labels;
}

void LabelSetImage::ReplaceGroupLabels(GroupIndex group, const ConstLabelVector& labels)
{
  EnsureLayersFit();
  CheckGroup(group);
  // The group's current values are left out of the check, so a label can be replaced by an edited
  // copy with the same value.
  CheckNewValues(labels, &m_Groups[group], "give group " + std::to_string(group) + " labels");
  LabelVector copies;
  for (const auto& label : labels)
    copies.push_back(label->Clone());
  m_Groups[group] = copies;
  // The active label may have belonged to the replaced group; without this its value would name a
  // label that is gone.
  if (!GetLabel(m_ActiveLabelValue))
    m_ActiveLabelValue = Label::UnlabeledValue;
  this->Modified();
}

void LabelSetImage::AddLabel(Label* label, GroupIndex group)
{
  EnsureLayersFit();
  if (!label)
    vrexThrow() << "Cannot add a null label.";
  CheckGroup(group);
  CheckNewValues({ label }, nullptr, "add a label");
  // Unlike AddLayer and ReplaceGroupLabels, this stores the caller's object, so the caller's later
  // edits act on the label set directly.
  m_Groups[group].push_back(label);
  this->Modified();
}

// Stops after the first group that holds the value, because no other group may define it. Pixels
// of other layers are not touched.
void LabelSetImage::RemoveLabel(LabelValueType value)
{
  EnsureLayersFit();
  for (std::size_t group = 0; group < m_Groups.size(); ++group)
  {
    auto& labels = m_Groups[group];
    const auto it = std::find_if(labels.begin(), labels.end(),
                                 [value](const Label::Pointer& label) { return label->GetValue() == value; });
    if (it == labels.end())
      continue;
    labels.erase(it);
    if (m_ActiveLabelValue == value)
      m_ActiveLabelValue = Label::UnlabeledValue;
    // An uninitialised label set can hold labels but has no pixels to clear.
    if (IsInitialized())
      for (int t = 0; t < static_cast<int>(GetTimeSteps()); ++t)
      {
        // Gives the image's own volume for the active layer and a part of the block for the
        // others, so the same replacement serves both.
        ImageDataItem::Pointer volume = GetLayerVolumeData(static_cast<unsigned int>(group), t);
        auto* pixels = static_cast<LabelValueType*>(volume->GetData());
        std::replace(pixels, pixels + volume->GetNumberOfPixels(), value, Label::UnlabeledValue);
      }
    this->Modified();
    return;
  }
}

Label* LabelSetImage::GetActiveLabel()
{
  return m_ActiveLabelValue == Label::UnlabeledValue ? nullptr : GetLabel(m_ActiveLabelValue);
}

const Label* LabelSetImage::GetActiveLabel() const
{
  return const_cast<LabelSetImage*>(this)->GetActiveLabel();
}

// Value 0 is refused like any other value without a label, so this method cannot be used to clear
// the active label.
void LabelSetImage::SetActiveLabel(LabelValueType value)
{
  if (!GetLabel(value))
    vrexThrow() << "Cannot activate the label value " << value << ": the label set has no such label.";
  if (value != m_ActiveLabelValue)
  {
    m_ActiveLabelValue = value;
    this->Modified();
  }
}

void LabelSetImage::Expand(unsigned int timeSteps)
{
  if (timeSteps <= GetTimeSteps())
    return;
  // Must precede Image::Expand: afterwards the image's step count differs from the recorded one,
  // and the inactive layers would be dropped as unfit.
  EnsureLayersFit();
  const std::size_t oldSteps = m_LayerTimeSteps;
  Image::Expand(timeSteps);
  // Updated before the loop because NewLayerBlock sizes the grown blocks by it, while oldSteps
  // limits the copy. Going from 2 to 5 steps of 1000 two-byte pixels copies 4000 bytes into a
  // block of 10000.
  m_LayerTimeSteps = GetTimeSteps();
  for (auto& block : m_LayerBlocks)
    if (block)
    {
      ImageDataItem::Pointer grown = NewLayerBlock();
      std::memcpy(grown->GetData(), block->GetData(), m_LayerPixels * oldSteps * GetLabelPixelType().GetSize());
      block = grown;
    }
}

void LabelSetImage::PrintSelf(std::ostream& os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Layers: " << m_LayerBlocks.size() << " (active " << m_ActiveLayer << ")\n";
  os << indent << "Labels: " << GetAllLabelValues().size() << "\n";
}
} // namespace vrex
