#include "vrexWorkbenchFileIO.h"

#include "vrexCoreServices.h"
#include "vrexIMimeTypeProvider.h"
#include "vrexExceptionText.h"
#include "vrexIOUtil.h"
#include "vrexPlatformDiagnostics.h"

#include <exception>
#include <map>

namespace vrex
{
namespace
{
// The series description of DICOM data, which names its node.
const char* const SeriesDescriptionKey = "DICOM.0008.103E";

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
// blanks of the DICOM value); without one it keeps the file stem.
void nameBySeriesDescription(DataNode* node)
{
  const BaseData* data = node->GetData();
  const BaseProperty::Pointer description = data ? data->GetProperty(SeriesDescriptionKey) : nullptr;
  if (!description)
    return;
  std::string name = description->GetValueAsString();
  name.erase(name.find_last_not_of(" \t\r\n\f\v") + 1);
  if (!name.empty())
    node->SetName(name);
}
} // namespace

WorkbenchFileIO::LoadResult WorkbenchFileIO::Load(const QStringList& files, DataStorage* storage)
{
  LoadResult result;
  if (storage == nullptr)
  {
    for (const QString& file : files)
      result.errors.append(QString("%1: there is no data storage to load into").arg(file));
    return result;
  }
  for (const QString& file : files)
  {
    try
    {
      const auto nodes = IOUtil::Load(file.toStdString(), *storage);
      for (auto it = nodes->Begin(); it != nodes->End(); ++it)
      {
        nameBySeriesDescription(it->Value());
        result.nodes.append(it->Value());
      }
    }
    catch (const std::exception& e)
    {
      platform::Diagnostics::Debug("loading " + file.toStdString() + ": " + e.what());
      result.errors.append(QString::fromLocal8Bit(UserTextOf(e).c_str()));
    }
  }
  return result;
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
