#ifndef VREXFILEIOHALF_H
#define VREXFILEIOHALF_H

#include "vrexCustomMimeType.h"
#include "vrexIFileIO.h"

#include <pxModuleContext.h>
#include <pxServiceRegistration.h>

#include <memory>
#include <string>

namespace vrex
{
namespace detail
{
// The configuration and service registration that a file reader and a
// file writer both carry: mime type, description, ranking, options, and
// the registrations of the service and of its mime type.
class FileIOHalf
{
public:
  FileIOHalf();
  // Copies the configuration, not the registrations.
  FileIOHalf(const FileIOHalf& other);
  ~FileIOHalf();
  FileIOHalf& operator=(const FileIOHalf&) = delete;

  const CustomMimeType* GetMimeType() const { return m_MimeType.get(); }
  void SetMimeType(const CustomMimeType& mimeType);

  std::string description;
  int ranking = 0;
  IFileIO::Options options;

  // Registers service under interfaceId together with a copy of the mime
  // type (named "application/vnd.vrex.<module>.<category>.<n>" when it has
  // no name). A previous registration is withdrawn first. Without a context
  // nothing is registered and a warning is reported.
  void Register(px::ModuleContext* context,
                const std::string& interfaceId,
                void* service,
                const px::ServiceProperties& extraProperties);
  void Unregister();
  bool IsRegistered() const { return static_cast<bool>(m_Registration); }
  // Passes a new ranking on to the live registrations.
  void UpdateRanking();

private:
  px::ServiceProperties Properties() const;

  std::unique_ptr<CustomMimeType> m_MimeType;
  std::unique_ptr<CustomMimeType> m_RegisteredMimeType;
  px::ServiceRegistrationU m_Registration;
  px::ServiceRegistrationU m_MimeTypeRegistration;
  px::ServiceProperties m_ExtraProperties;
};
} // namespace detail
} // namespace vrex

#endif
