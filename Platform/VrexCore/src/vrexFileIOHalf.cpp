/*
 * Holds the settings of a file reader or writer and publishes it as a service together with its
 * mime type. Register first withdraws an earlier registration, then registers the mime type and
 * after it the service, whose properties refer to the type by name. Unregister goes the opposite
 * way and also runs on destruction.
 */
#include "vrexFileIOHalf.h"

#include "vrexPlatformDiagnostics.h"

#include <pxModule.h>
#include <pxServiceReference.h>

#include <atomic>
#include <cctype>

namespace vrex
{
namespace detail
{
namespace
{
// Letters and digits are lowercased and the rest become underscores: "My Type" gives "my_type".
std::string NamePart(const std::string& text)
{
  std::string part;
  for (char c : text)
    part += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
  return part.empty() ? "unnamed" : part;
}

std::string GenerateMimeTypeName(px::ModuleContext* context, const CustomMimeType& mimeType)
{
  // Shared by all callers in the process and atomic, so generated names differ even for equal
  // categories.
  static std::atomic<unsigned long> counter{ 0 };
  const std::string module = context->GetModule() ? context->GetModule()->GetName() : "unknown";
  return "application/vnd.vrex." + module + "." + NamePart(mimeType.GetCategory()) + "." +
         std::to_string(++counter);
}
} // namespace

FileIOHalf::FileIOHalf()
  : m_MimeType(new CustomMimeType())
{
}

FileIOHalf::FileIOHalf(const FileIOHalf& other)
  : description(other.description)
  , ranking(other.ranking)
  , options(other.options)
  , m_MimeType(other.m_MimeType->Clone())
{
}

FileIOHalf::~FileIOHalf()
{
  Unregister();
}

void FileIOHalf::SetMimeType(const CustomMimeType& mimeType)
{
  m_MimeType.reset(mimeType.Clone());
}

px::ServiceProperties FileIOHalf::Properties() const
{
  // The extra properties go in first, so the three set below win over equal keys.
  px::ServiceProperties properties = m_ExtraProperties;
  properties[IFileIO::PROP_DESCRIPTION()] = description;
  properties[IFileIO::PROP_MIMETYPE()] = m_MimeType->GetName();
  properties[px::SERVICE_RANKING] = ranking;
  return properties;
}

void FileIOHalf::Register(px::ModuleContext* context,
                          const std::string& interfaceId,
                          void* service,
                          const px::ServiceProperties& extraProperties)
{
  Unregister();
  if (!context)
  {
    vrex::platform::Diagnostics::Warning("The file IO service \"" + description +
                                         "\" has no module context and is not registered.");
    return;
  }
  // The generated name is stored in m_MimeType, so registering again keeps it.
  if (m_MimeType->GetName().empty())
    m_MimeType->SetName(GenerateMimeTypeName(context, *m_MimeType));
  m_ExtraProperties = extraProperties;
  // The registry gets its own clone, so SetMimeType can replace m_MimeType without freeing the
  // registered object.
  m_RegisteredMimeType.reset(m_MimeType->Clone());
  px::ServiceProperties mimeProperties;
  mimeProperties["org.vrex.CustomMimeType.name"] = m_MimeType->GetName();
  mimeProperties[px::SERVICE_RANKING] = ranking;
  m_MimeTypeRegistration = context->RegisterService<CustomMimeType>(m_RegisteredMimeType.get(), mimeProperties);
  m_Registration = context->RegisterService(std::vector<std::string>{ interfaceId }, service, Properties());
}

void FileIOHalf::Unregister()
{
  m_Registration.Unregister();
  m_MimeTypeRegistration.Unregister();
  m_Registration = px::ServiceRegistrationU();
  m_MimeTypeRegistration = px::ServiceRegistrationU();
}

void FileIOHalf::UpdateRanking()
{
  if (m_Registration)
    m_Registration.SetProperties(Properties());
}
} // namespace detail
} // namespace vrex
