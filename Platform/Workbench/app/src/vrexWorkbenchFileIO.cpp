#include "vrexWorkbenchFileIO.h"

#include "vrexCoreServices.h"
#include "vrexDICOMReaderService.h"
#include "vrexIPreferences.h"
#include "vrexIPreferencesService.h"
#include "vrexIFileReader.h"
#include "vrexReaderOptionsFunctorBase.h"
#include "vrexIMimeTypeProvider.h"
#include "vrexExceptionText.h"
#include "vrexIOUtil.h"
#include "vrexImage.h"
#include "vrexItkImageIO.h"
#include "vrexLabelSetImage.h"
#include "vrexLabelSetImageHelper.h"
#include "vrexMemoryLimit.h"
#include "vrexPlatformDiagnostics.h"
#include "vrexReadCancellation.h"
#include "vrexReadableText.h"

#include <algorithm>
#include <exception>
#include <map>

namespace vrex
{
namespace
{
// Where the reader options are kept in the preferences.
const char* const ReaderOptionsNode = "/org.vrex.workbench";
const char* const LeaveOutUnreadableKey = "leaveOutUnreadableSeriesFiles";

// Hands the reader options of the preferences to every reader of a file
// (a reader ignores the options it does not know). Never cancels.
class PreferredReaderOptions : public ReaderOptionsFunctorBase
{
public:
  explicit PreferredReaderOptions(bool leaveOut) : m_LeaveOut(leaveOut) {}
  bool operator()(LoadInfo& loadInfo) const override
  {
    for (LoadInfo::ReaderCandidate& candidate : loadInfo.readers)
      if (candidate.reader)
        candidate.reader->SetOption(DICOMReaderService::LEAVE_OUT_UNREADABLE_FILES(), m_LeaveOut);
    return true;
  }

private:
  bool m_LeaveOut;
};

// The series description of DICOM data, which names its node.
const char* const SeriesDescriptionKey = "DICOM.0008.103E";

// More labels than a mask or a label map usually has: the image converted
// may be a grey-value image.
constexpr std::size_t ManyLabels = 100;
// The file-type category whose filter loads files as segmentations.
const char* const SegmentationCategory = "Segmentations";
// Image file types that commonly hold masks and label images; the
// "Segmentations" filter offers those a reader is known for.
const char* const MaskImageExtensions[] = { "nrrd", "nhdr", "nii", "nii.gz", "mha", "mhd" };

QString patternsOf(const std::vector<std::string>& extensions)
{
  QStringList patterns;
  // A type that takes files without extension (DICOM) is offered every file.
  for (const auto& extension : extensions)
    patterns.append(extension.empty() ? QString("*") : "*." + QString::fromStdString(extension));
  patterns.removeDuplicates();
  return patterns.join(' ');
}

// File types with a writer for data, each with the extensions a writer
// takes (IOUtil picks writers by data class and file name).
std::vector<std::pair<std::string, std::vector<std::string>>> writableTypes(const BaseData* data)
{
  std::vector<std::pair<std::string, std::vector<std::string>>> types;
  if (data == nullptr)
    return types;
  for (const CustomMimeType& type : CoreServices::GetMimeTypeProvider()->GetMimeTypes())
  {
    std::vector<std::string> extensions;
    for (const auto& extension : type.GetExtensions())
    {
      if (!IOUtil::GetWriterCandidates(data, "file." + extension).empty())
        extensions.push_back(extension);
    }
    if (!extensions.empty())
    {
      const std::string label = type.GetComment().empty() ? type.GetCategory() : type.GetComment();
      types.emplace_back(label.empty() ? type.GetName() : label, extensions);
    }
  }
  return types;
}

// A DICOM series is named by its series description (without the trailing
// blanks of the DICOM value), as a name is shown (ReadableText within
// MostReadableNameBytes: a file may hold a description of megabytes);
// without one it keeps the file stem.
void nameBySeriesDescription(DataNode* node)
{
  const BaseData* data = node->GetData();
  const BaseProperty::Pointer description = data ? data->GetProperty(SeriesDescriptionKey) : nullptr;
  if (!description)
    return;
  std::string name = description->GetValueAsString();
  name.erase(name.find_last_not_of(" \t\r\n\f\v") + 1);
  if (!name.empty())
    node->SetName(ReadableText(std::move(name), MostReadableNameBytes));
}

// data as a segmentation: a label set of an image's values, one label per
// non-zero value, on the same grid, with the image's properties (DICOM
// tags, say); a segmentation stays as it is. Else null, with the reason in
// refused. Any thread: it touches no node.
BaseData::Pointer segmentationOf(const BaseData::Pointer& data, const std::string& name, QString& refused)
{
  if (dynamic_cast<const LabelSetImage*>(data.GetPointer()) != nullptr)
    return data;
  const auto* image = dynamic_cast<const Image*>(data.GetPointer());
  if (image == nullptr)
  {
    refused = QString("\"%1\" cannot become a segmentation: it holds no image.").arg(QString::fromStdString(name));
    return nullptr;
  }
  try
  {
    const LabelSetImage::Pointer labelSet = ConvertImageToLabelSetImage(image, name);
    labelSet->SetPropertyList(image->GetPropertyList()->Clone());
    // Masks and label maps have a few labels; a grey-value image of
    // integers becomes one label per value, which looks like coloured noise.
    const std::size_t labels = labelSet->GetAllLabelValues().size();
    if (labels > ManyLabels)
      platform::Diagnostics::Warning("\"" + name + "\" became a segmentation of " + std::to_string(labels) +
                                     " labels, one per distinct value: if it is a grey-value image, open it as an "
                                     "image instead");
    return labelSet.GetPointer();
  }
  catch (const std::exception& e)
  {
    refused = QString::fromLocal8Bit(UserTextOf(e).c_str());
    return nullptr;
  }
}
} // namespace

WorkbenchFileIO::LoadResult WorkbenchFileIO::Load(const QStringList& files, DataStorage* storage,
                                                  bool asSegmentations)
{
  LoadResult result;
  if (storage == nullptr)
  {
    for (const QString& file : files)
      result.errors.append(QString("%1: there is no data storage to load into").arg(file));
    return result;
  }
  const bool leaveOut = LeavesOutUnreadableSeriesFiles();
  for (const QString& file : files)
  {
    const FileRead read = Read(file, asSegmentations, leaveOut);
    if (!read.warnings.isEmpty())
      result.warnings.append({ file, read.warnings });
    if (read.error.isEmpty())
      result.nodes.append(Add(read, storage));
    else
      result.errors.append(read.error);
  }
  return result;
}

WorkbenchFileIO::FileRead WorkbenchFileIO::Read(const QString& file, bool asSegmentations,
                                                bool leaveOutUnreadableSeriesFiles)
{
  FileRead read;
  const PreferredReaderOptions options(leaveOutUnreadableSeriesFiles);
  const platform::Diagnostics::WarningCapture capture;
  const auto keepWarnings = [&read, &capture]() {
    for (const std::string& text : capture.Texts())
      read.warnings.append(QString::fromStdString(text));
  };
  try
  {
    const std::string path = file.toStdString();
    std::string name;
    std::vector<BaseData::Pointer> data;
    // Read as segmentations: the data as the file gave them, whose defaults
    // their nodes take too (as a node converted by ConvertToSegmentation).
    std::vector<BaseData::Pointer> asRead;
    if (asSegmentations)
    {
      // Converted before they join the storage, so that the views see segmentations arrive (mask selectors
      // that take new masks take them). The file is one whole: nothing of it is added when one of its images
      // cannot become a segmentation.
      // The conversion holds the image and its label image at once: where the header tells their size, a file
      // whose segmentation cannot fit is refused before its image is read.
      double voxels = 0.0, imageBytes = 0.0;
      if (ItkImageIO::ReadImageSize(path, voxels, imageBytes))
        CheckMemoryFor(imageBytes + voxels * sizeof(LabelSetImage::LabelValueType),
                       "\"" + path + "\" cannot become a segmentation: its image and label image");
      asRead = IOUtil::Load(path, &options, name);
      data = asRead;
      for (BaseData::Pointer& item : data)
      {
        QString refused;
        item = segmentationOf(item, name, refused);
        if (!refused.isEmpty())
        {
          read.error = QString("%1: %2").arg(file, refused);
          keepWarnings();
          return read;
        }
      }
    }
    else
    {
      data = IOUtil::Load(path, &options, name);
    }
    // The nodes' defaults read every voxel of an image (its first level
    // window): made here, in the reading thread, as long as the read goes on.
    for (std::size_t i = 0; i < data.size(); ++i)
    {
      ReadCancellation::ThrowIfCancelled();
      DataNode::Pointer node = DataNode::New();
      if (i < asRead.size())
        node->SetData(asRead[i]);
      node->SetData(data[i]);
      node->SetName(name);
      nameBySeriesDescription(node);
      read.nodes.append(node);
    }
  }
  catch (const std::exception& e)
  {
    // A cancelled read is no failure: the reads say once, as information,
    // that nothing of the file is loaded.
    if (!ReadCancellation::CurrentIsCancelled())
      platform::Diagnostics::Debug("loading " + file.toStdString() + ": " + e.what());
    read.nodes.clear();
    read.error = QString::fromLocal8Bit(UserTextOf(e).c_str());
  }
  keepWarnings();
  return read;
}

QList<DataNode::Pointer> WorkbenchFileIO::Add(const FileRead& read, DataStorage* storage)
{
  if (storage == nullptr)
    return {};
  for (const DataNode::Pointer& node : read.nodes)
    storage->Add(node);
  return read.nodes;
}

bool WorkbenchFileIO::LeavesOutUnreadableSeriesFiles()
{
  IPreferencesService* preferences = CoreServices::GetPreferencesService();
  return preferences != nullptr &&
         preferences->GetSystemPreferences()->Node(ReaderOptionsNode)->GetBool(LeaveOutUnreadableKey, false);
}

void WorkbenchFileIO::SetLeaveOutUnreadableSeriesFiles(bool leaveOut)
{
  if (IPreferencesService* preferences = CoreServices::GetPreferencesService())
    preferences->GetSystemPreferences()->Node(ReaderOptionsNode)->PutBool(LeaveOutUnreadableKey, leaveOut);
}

bool WorkbenchFileIO::CanConvertToSegmentation(const DataNode* node)
{
  const BaseData* data = node ? node->GetData() : nullptr;
  return dynamic_cast<const Image*>(data) != nullptr && dynamic_cast<const LabelSetImage*>(data) == nullptr;
}

QString WorkbenchFileIO::ConvertToSegmentation(DataNode* node)
{
  if (node == nullptr)
    return "There is no node to convert to a segmentation.";
  QString refused;
  const BaseData::Pointer segmentation = segmentationOf(node->GetData(), node->GetName(), refused);
  if (refused.isEmpty() && segmentation.GetPointer() != node->GetData())
    node->SetData(segmentation);
  return refused;
}

QString WorkbenchFileIO::Save(const BaseData* data, const QString& file)
{
  if (data == nullptr)
    return QString("%1: the node has no data to save").arg(file);
  try
  {
    IOUtil::Save(data, file.toStdString());
  }
  catch (const std::exception& e)
  {
    platform::Diagnostics::Debug("saving " + file.toStdString() + ": " + e.what());
    return QString::fromLocal8Bit(UserTextOf(e).c_str());
  }
  return QString();
}

QString WorkbenchFileIO::OpenFilter()
{
  IMimeTypeProvider* provider = CoreServices::GetMimeTypeProvider();
  QStringList filters;
  std::vector<std::string> all;
  for (const auto& category : provider->GetCategories())
  {
    std::vector<std::string> extensions;
    for (const CustomMimeType& type : provider->GetMimeTypesForCategory(category))
    {
      for (const auto& extension : type.GetExtensions())
        extensions.push_back(extension);
    }
    if (category == SegmentationCategory)
    {
      // Masks and label images come as ordinary image files too.
      for (const char* extension : MaskImageExtensions)
      {
        for (const CustomMimeType& type : provider->GetMimeTypes())
        {
          const auto& known = type.GetExtensions();
          if (std::find(known.begin(), known.end(), extension) != known.end())
          {
            extensions.push_back(extension);
            break;
          }
        }
      }
    }
    if (extensions.empty())
      continue;
    all.insert(all.end(), extensions.begin(), extensions.end());
    filters.append(QString("%1 (%2)").arg(QString::fromStdString(category), patternsOf(extensions)));
  }
  if (!all.empty())
    filters.prepend(QString("All supported files (%1)").arg(patternsOf(all)));
  filters.append("All files (*)");
  return filters.join(";;");
}

bool WorkbenchFileIO::IsSegmentationFilter(const QString& filter)
{
  return filter.startsWith(QString(SegmentationCategory) + " (");
}

QString WorkbenchFileIO::SaveFilter(const BaseData* data)
{
  QStringList filters;
  for (const auto& type : writableTypes(data))
    filters.append(QString("%1 (%2)").arg(QString::fromStdString(type.first), patternsOf(type.second)));
  filters.append("All files (*)");
  return filters.join(";;");
}

QStringList WorkbenchFileIO::SaveExtensions(const BaseData* data)
{
  QStringList extensions;
  for (const auto& type : writableTypes(data))
  {
    for (const auto& extension : type.second)
      extensions.append(QString::fromStdString(extension));
  }
  extensions.removeDuplicates();
  return extensions;
}
} // namespace vrex
