/*
 * Stores a label set as one image plus header fields, and rebuilds it from them. Writing lines up
 * the volumes of all layers and time steps along one further axis and puts the counts, labels,
 * active choices and time bounds into the metadata. Reading checks the counts against the image
 * size, restores the geometry, adds the layers, copies the pixels and then sets labels and active
 * choices. Both directions rely on the same volume index and the same label entry format, in which
 * names are percent-encoded to keep separators unambiguous.
 */
#include "vrexLabelSetImageIO.h"

#include <vrexException.h>
#include <vrexItkImageIO.h>
#include <vrexProportionalTimeGeometry.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

namespace vrex
{
namespace
{
// The presence of this field is what marks a file as a label set, both for the reader's confidence
// level and for ReadLabelSetFile. Changing its text would make files already written
// unrecognisable.
const char* const LayersKey = "vrex.labelset.layers";
const char* const TimeStepsKey = "vrex.labelset.timesteps";
const char* const SpatialDimensionKey = "vrex.labelset.spatialdimension";
const char* const ActiveLayerKey = "vrex.labelset.activelayer";
const char* const ActiveLabelKey = "vrex.labelset.activelabel";
const char* const LabelsKey = "vrex.labelset.labels";
const char* const TimeBoundsKey = "vrex.labelset.timebounds";

// Replaces bytes outside a small set by % and two hex digits, so the comma and semicolon that
// separate fields and entries, and % itself, do not appear raw: "a,b" becomes "a%2Cb".
std::string Encode(const std::string& text)
{
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  // Bytes are taken as unsigned char because std::isalnum is undefined for negative values, and c
  // >> 4 has to stay within 0 to 15 to index the digits.
  for (unsigned char c : text)
  {
    if (std::isalnum(c) || std::strchr(" _-.()[]/+", c))
      out += static_cast<char>(c);
    else
    {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Reverses Encode. Returns false at a % that two hex digits do not follow, and out then holds only
// the part decoded so far.
bool Decode(const std::string& text, std::string& out)
{
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i)
  {
    if (text[i] != '%')
    {
      out += text[i];
      continue;
    }
    unsigned int value = 0;
    // For the text "%2" this is 0 + 2 >= 2, which stops before from_chars would be given a range
    // past the end.
    if (i + 2 >= text.size())
      return false;
    const auto result = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
    // The pointer test catches "%2G", where from_chars succeeds but stops after one digit.
    if (result.ec != std::errc() || result.ptr != text.data() + i + 3)
      return false;
    out += static_cast<char>(value);
    // Skips the two digits; the loop's own increment steps past the %.
    i += 2;
  }
  return true;
}

// Nine significant digits are enough to restore a float exactly: 0.1f is written as 0.100000001.
// The classic locale guarantees a decimal point, whereas a decimal comma would split the field in
// two.
std::string Format(double value)
{
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream.precision(9);
  stream << value;
  return stream.str();
}

// Succeeds only if the whole text is consumed, so "", "12x" and " 12" fail, as does "-1" for an
// unsigned T. Like Format, from_chars ignores the user's locale.
template <class T>
bool Parse(const std::string& text, T& value)
{
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Keeps empty parts, so "a,,b" gives three and an empty text gives one. An empty name or tracking
// ID therefore still fills its place among the ten fields of a label entry.
std::vector<std::string> Split(const std::string& text, char separator)
{
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;)
  {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos)
      return parts;
    start = at + 1;
  }
}

// Writes ten fields per label: value, group, name, tracking ID, three colour components, opacity,
// visible and locked, for example "3,0,Liver,,1,0,0,0.5,1,0". DecodeLabels reads them by position,
// so the two must change together.
std::string EncodeLabels(const LabelSetImage* labelSet)
{
  std::string text;
  for (unsigned int group = 0; group < labelSet->GetNumberOfLayers(); ++group)
    for (LabelSetImage::LabelValueType value : labelSet->GetLabelValuesByGroup(group))
    {
      const Label* label = labelSet->GetLabel(value);
      if (!text.empty())
        text += ";";
      const Color& color = label->GetColor();
      text += std::to_string(value) + "," + std::to_string(group) + "," + Encode(label->GetName()) + "," +
              Encode(label->GetTrackingID()) + "," + Format(color[0]) + "," + Format(color[1]) + "," +
              Format(color[2]) + "," + Format(label->GetOpacity()) + "," + (label->GetVisible() ? "1" : "0") + "," +
              (label->GetLocked() ? "1" : "0");
    }
  return text;
}

// Since it never returns, code after a failed check needs no branch of its own and can rely on the
// checked values.
[[noreturn]] void Damaged(const std::string& path, const std::string& reason)
{
  vrexThrow() << "Cannot read the label set \"" << path << "\": " << reason << ".";
}

void DecodeLabels(const std::string& path, const std::string& text, LabelSetImage* labelSet)
{
  // Split would turn the empty text into one empty entry, which would count as damaged, although a
  // label set without labels is valid.
  if (text.empty())
    return;
  // The labels of each group, given to the label set at once (checking one
  // label at a time against all the others would take quadratic time).
  std::vector<LabelSetImage::ConstLabelVector> groups(labelSet->GetNumberOfLayers());
  for (const std::string& entry : Split(text, ';'))
  {
    const std::vector<std::string> fields = Split(entry, ',');
    unsigned int value = 0, group = 0, visible = 0, locked = 0;
    float color[3], opacity;
    std::string name, trackingID;
    // The field count is tested first because the other tests index up to field 9. Numbers are
    // parsed as unsigned int and limited before narrowing, so 70000 is refused and not cut to
    // 4464.
    if (fields.size() != 10 || !Parse(fields[0], value) || !Parse(fields[1], group) || !Decode(fields[2], name) ||
        !Decode(fields[3], trackingID) || !Parse(fields[4], color[0]) || !Parse(fields[5], color[1]) ||
        !Parse(fields[6], color[2]) || !Parse(fields[7], opacity) || !Parse(fields[8], visible) ||
        !Parse(fields[9], locked) || value > 65535 || visible > 1 || locked > 1)
      Damaged(path, "the label entry \"" + entry + "\" is damaged");
    // The group indexes groups below, so it must be smaller than the number of layers already
    // added.
    if (group >= labelSet->GetNumberOfLayers())
      Damaged(path, "the label " + std::to_string(value) + " names the missing layer " + std::to_string(group));
    auto label = Label::New(static_cast<Label::LabelValueType>(value), name);
    label->SetTrackingID(trackingID);
    label->SetColor(Color(color));
    label->SetOpacity(opacity);
    label->SetVisible(visible != 0);
    label->SetLocked(locked != 0);
    groups[group].push_back(label.GetPointer());
  }
  try
  {
    // Groups without entries are passed on too, with an empty list. A refusal by the label set is
    // rethrown with the path of the file.
    for (unsigned int group = 0; group < groups.size(); ++group)
      labelSet->ReplaceGroupLabels(group, groups[group]);
  }
  catch (const vrex::Exception& e)
  {
    Damaged(path, std::string("its labels do not fit: ") + e.what());
  }
}

// A missing field and a malformed one both throw, so a returned number was really in the file.
// Zero is accepted here; the caller decides whether it makes sense.
unsigned int RequiredCount(const std::string& path, const ItkImageIO::MetaData& metaData, const char* key)
{
  const auto it = metaData.find(key);
  unsigned int value = 0;
  if (it == metaData.end())
    Damaged(path, std::string("the field \"") + key + "\" is missing");
  if (!Parse(it->second, value))
    Damaged(path, std::string("the field \"") + key + "\" is no count: \"" + it->second + "\"");
  return value;
}
} // namespace

// Ordinary images use the nrrd extension too, so a match on this type does not yet prove a label
// set; the reader's confidence level also looks into the header.
CustomMimeType LabelSetImageIO::LabelSetImageMimeType()
{
  CustomMimeType mimeType("application/vnd.vrex.labelsetimage");
  mimeType.SetCategory("Segmentations");
  mimeType.SetComment("Multi-label segmentations with layers");
  mimeType.AddExtension("nrrd");
  return mimeType;
}

LabelSetImageIO::LabelSetImageIO()
  : AbstractFileIO("LabelSetImage", LabelSetImageMimeType(), "Multilabel segmentation")
{
  // Above the ITK image reader (ranking 0), which also reads these files.
  SetRanking(10);
}

LabelSetImageIO::LabelSetImageIO(const LabelSetImageIO& other) = default;
LabelSetImageIO::~LabelSetImageIO() = default;

LabelSetImageIO* LabelSetImageIO::IOClone() const
{
  return new LabelSetImageIO(*this);
}

// The file name is tested before the header is read. A readable image without the layers field is
// reported as unsupported and left to other readers.
IFileIO::ConfidenceLevel LabelSetImageIO::GetReaderConfidenceLevel() const
{
  if (!GetReaderMimeType()->AppliesTo(GetInputLocation()))
    return Unsupported;
  const std::string file = GetLocalFileName();
  ItkImageIO::MetaData metaData;
  if (file.empty() || !ItkImageIO::ReadImageHeader(file, metaData))
    return Unsupported;
  return metaData.count(LayersKey) ? Supported : Unsupported;
}

IFileIO::ConfidenceLevel LabelSetImageIO::GetWriterConfidenceLevel() const
{
  // The cast gives null for missing input as well as for data of another type, so one test covers
  // both.
  const auto* labelSet = dynamic_cast<const LabelSetImage*>(GetInput());
  if (!labelSet || !labelSet->IsInitialized() || !GetWriterMimeType()->AppliesTo(GetOutputLocation()))
    return Unsupported;
  return Supported;
}

std::vector<BaseData::Pointer> LabelSetImageIO::DoRead()
{
  return { ReadLabelSetFile(GetRequiredLocalFileName("a label set")).GetPointer() };
}

void LabelSetImageIO::Write()
{
  const LabelSetImage* labelSet = GetInputAs<LabelSetImage>("a label set");
  WriteToOutput([labelSet](const std::string& path) { WriteLabelSetFile(labelSet, path); });
}

// A 3D label set becomes a 3D image whose time steps are the volumes, and a 2D one becomes a
// single 3D volume whose slices are the volumes. ReadLabelSetFile tells the two apart by the
// spatial dimension field.
void LabelSetImageIO::WriteLabelSetFile(const LabelSetImage* labelSet, const std::string& path)
{
  if (!labelSet || !labelSet->IsInitialized())
    vrexThrow() << "Cannot write the label set \"" << path << "\": it is not initialised.";
  const unsigned int layers = labelSet->GetNumberOfLayers();
  const unsigned int steps = static_cast<unsigned int>(labelSet->GetTimeSteps());
  const unsigned int spatial = labelSet->GetSpatialDimension();
  const unsigned int volumes = layers * steps;
  const PixelType pixelType = LabelSetImage::GetLabelPixelType();

  // One image holding every (step, layer) volume along one more axis.
  BaseGeometry::Pointer geometry = labelSet->GetGeometry(0)->Clone();
  auto combined = Image::New();
  auto timeGeometry = ProportionalTimeGeometry::New();
  if (spatial == 3)
  {
    timeGeometry->Initialize(geometry, volumes);
    combined->Initialize(pixelType, *timeGeometry);
  }
  else
  {
    // The third axis is stretched from 0 to the number of volumes, one slice for each. The
    // geometry is a clone, so the label set keeps its own bounds.
    BaseGeometry::BoundsArrayType bounds = geometry->GetBounds();
    bounds[4] = 0;
    bounds[5] = volumes;
    geometry->SetBounds(bounds);
    timeGeometry->Initialize(geometry, 1);
    combined->Initialize(pixelType, *timeGeometry);
  }
  char* target = spatial == 2 ? static_cast<char*>(combined->GetVolumeData(0)->GetData()) : nullptr;
  for (unsigned int t = 0; t < steps; ++t)
    for (unsigned int layer = 0; layer < layers; ++layer)
    {
      ImageDataItem::Pointer volume = labelSet->GetLayerVolumeData(layer, static_cast<int>(t));
      // Layers vary fastest: with 2 layers, layer 1 of time step 2 gets index 2 * 2 + 1 = 5. The
      // reader computes the same index.
      const unsigned int index = t * layers + layer;
      if (spatial == 3)
        combined->SetVolume(volume->GetData(), static_cast<int>(index), 0, volume->GetSize());
      else
        std::memcpy(target + static_cast<std::size_t>(index) * volume->GetSize(), volume->GetData(),
                    volume->GetSize());
    }

  ItkImageIO::MetaData metaData;
  metaData[LayersKey] = std::to_string(layers);
  metaData[TimeStepsKey] = std::to_string(steps);
  metaData[SpatialDimensionKey] = std::to_string(spatial);
  metaData[ActiveLayerKey] = std::to_string(labelSet->GetActiveLayer());
  const Label* active = labelSet->GetActiveLabel();
  // 0 stands for no active label, and the reader then selects none.
  metaData[ActiveLabelKey] = std::to_string(active ? active->GetValue() : 0);
  metaData[LabelsKey] = EncodeLabels(labelSet);
  // The time steps of the combined image count volumes, not the steps of the label set, so the
  // real time bounds need a field of their own.
  const std::string bounds = ItkImageIO::BoundsOfTimeGeometry(labelSet->GetTimeGeometry());
  metaData[TimeBoundsKey] = bounds;
  // With a single layer the index equals the time step, so the same bounds also suit the general
  // time field. With more layers there would be more volumes than bounds describe.
  if (layers == 1)
    metaData[ItkImageIO::TIME_BOUNDS_KEY()] = bounds;
  ItkImageIO::WriteImageFile(combined, path, metaData);
}

// The order matters: layers must exist before pixels and labels can go into them, and labels must
// be defined before one can be made active. Inconsistent fields end in Damaged, so the caller gets
// a complete label set or an exception.
LabelSetImage::Pointer LabelSetImageIO::ReadLabelSetFile(const std::string& path)
{
  ItkImageIO::MetaData metaData;
  Image::Pointer combined = ItkImageIO::ReadImageFile(path, &metaData);
  if (!metaData.count(LayersKey))
    Damaged(path, "the file holds no label set");
  const unsigned int layers = RequiredCount(path, metaData, LayersKey);
  const unsigned int steps = RequiredCount(path, metaData, TimeStepsKey);
  const unsigned int spatial = RequiredCount(path, metaData, SpatialDimensionKey);
  const unsigned int activeLayer = RequiredCount(path, metaData, ActiveLayerKey);
  const unsigned int activeLabel = RequiredCount(path, metaData, ActiveLabelKey);
  if (layers == 0 || steps == 0 || (spatial != 2 && spatial != 3))
    Damaged(path, "its layer, time-step or dimension fields are invalid");
  if (activeLayer >= layers)
    Damaged(path, "the active layer " + std::to_string(activeLayer) + " does not exist");
  // The pixels are later copied as raw bytes without conversion, so the types must be identical.
  if (combined->GetPixelType() != LabelSetImage::GetLabelPixelType())
    Damaged(path, "its pixels are " + combined->GetPixelType().GetTypeAsString() + ", not label values");
  const unsigned int volumes = layers * steps;
  const unsigned int combinedSteps = static_cast<unsigned int>(combined->GetTimeSteps());
  // For 2 layers and 3 time steps, 3D data needs 6 time steps in the file, and 2D data needs one
  // time step with 6 slices. The copy loop relies on this to stay inside the combined image.
  const bool fits = spatial == 3 ? combined->GetSpatialDimension() == 3 && combinedSteps == volumes
                                 : combined->GetSpatialDimension() == 3 && combinedSteps == 1 &&
                                     combined->GetDimension(2) == volumes;
  if (!fits)
    Damaged(path, "its size does not hold " + std::to_string(layers) + " layers of " + std::to_string(steps) +
                    " time steps");

  BaseGeometry::Pointer geometry = combined->GetGeometry(0)->Clone();
  if (spatial == 2)
  {
    // Undoes the stretching done by the writer, giving the third axis zero extent again so that
    // the geometry describes a single 2D slice.
    BaseGeometry::BoundsArrayType bounds = geometry->GetBounds();
    bounds[4] = bounds[5] = 0;
    geometry->SetBounds(bounds);
  }
  TimeGeometry::Pointer timeGeometry;
  const auto bounds = metaData.find(TimeBoundsKey);
  // Bounds that are present but do not fit the step count are an error; only a missing field falls
  // back to a proportional time geometry.
  if (bounds != metaData.end())
  {
    timeGeometry = ItkImageIO::TimeGeometryFromBounds(bounds->second, geometry, steps);
    if (!timeGeometry)
      Damaged(path, "its time bounds do not fit its " + std::to_string(steps) + " time steps");
  }
  else
  {
    auto proportional = ProportionalTimeGeometry::New();
    proportional->Initialize(geometry, steps);
    timeGeometry = proportional.GetPointer();
  }
  // Serves only to hand pixel type and geometry to the label set; its pixels are not used.
  auto reference = Image::New();
  reference->Initialize(LabelSetImage::GetLabelPixelType(), *timeGeometry);
  auto labelSet = LabelSetImage::New();
  labelSet->Initialize(reference);
  // Starts at 1 because the initialised label set already has its first layer.
  for (unsigned int layer = 1; layer < layers; ++layer)
    labelSet->AddLayer();
  const char* source = spatial == 2 ? static_cast<const char*>(combined->GetVolumeData(0)->GetData()) : nullptr;
  for (unsigned int t = 0; t < steps; ++t)
    for (unsigned int layer = 0; layer < layers; ++layer)
    {
      ImageDataItem::Pointer target = labelSet->GetLayerVolumeData(layer, static_cast<int>(t));
      const unsigned int index = t * layers + layer;
      // For 2D data the volumes lie back to back in one buffer, so the byte offset is the index
      // times the size of one slice.
      const void* from = spatial == 3
                           ? combined->GetVolumeData(static_cast<int>(index))->GetData()
                           : static_cast<const void*>(source + static_cast<std::size_t>(index) * target->GetSize());
      std::memcpy(target->GetData(), from, target->GetSize());
    }
  const auto labels = metaData.find(LabelsKey);
  // A missing labels field counts as no labels. The call has to follow AddLayer, because
  // DecodeLabels checks each group against the current number of layers.
  DecodeLabels(path, labels == metaData.end() ? "" : labels->second, labelSet);
  labelSet->SetActiveLayer(activeLayer);
  if (activeLabel != 0)
  {
    // The active label must be among those just decoded; otherwise the file is refused and no
    // label is picked in its place.
    if (!labelSet->ExistLabel(static_cast<Label::LabelValueType>(activeLabel)))
      Damaged(path, "the active label " + std::to_string(activeLabel) + " is not defined");
    labelSet->SetActiveLabel(static_cast<Label::LabelValueType>(activeLabel));
  }
  return labelSet;
}
} // namespace vrex
