#ifndef VREXABSTRACTFILEIOHALF_H
#define VREXABSTRACTFILEIOHALF_H

#include "vrexCustomMimeType.h"
#include "vrexIFileReader.h"
#include "vrexIFileWriter.h"

#include <pxGetModuleContext.h>

#include <memory>

namespace vrex
{
namespace detail
{
class FileIOHalf;
}

// What a file reader and a file writer keep alike (TInterface is
// IFileReader or IFileWriter): mime type, description, ranking, options and
// the service registration of the reader or writer and its mime type, which
// is withdrawn by UnregisterService or on destruction. Configure a reader
// or writer before registering it; afterwards other threads may clone it at
// any time (const access only).
template <class TInterface>
class VREXCORE_EXPORT AbstractFileIOHalf : public TInterface
{
public:
  ~AbstractFileIOHalf() override;

  IFileIO::Options GetOptions() const override;
  px::Any GetOption(const std::string& name) const override;
  void SetOptions(const IFileIO::Options& options) override;
  void SetOption(const std::string& name, const px::Any& value) override;

  const CustomMimeType* GetMimeType() const override;
  std::string GetDescription() const override;
  int GetRanking() const override;
  void SetMimeType(const CustomMimeType& mimeType);
  void SetDescription(const std::string& description);
  // Also updates a live registration.
  void SetRanking(int ranking);

  // Registers this object under TInterface's px interface, and its mime
  // type, in the given module context, replacing an earlier registration.
  // Mime types without a name are named
  // "application/vnd.vrex.<module>.<category>.<n>". A null context
  // registers nothing (with a warning).
  void RegisterService(px::ModuleContext* context = px::GetModuleContext());
  void UnregisterService();

protected:
  AbstractFileIOHalf();
  AbstractFileIOHalf(const CustomMimeType& mimeType, const std::string& description);
  // Copies the configuration; registers nothing.
  AbstractFileIOHalf(const AbstractFileIOHalf& other);

  // Service properties besides description, mime type and ranking.
  virtual px::ServiceProperties GetAdditionalServiceProperties() const;

private:
  AbstractFileIOHalf& operator=(const AbstractFileIOHalf&) = delete;
  std::unique_ptr<detail::FileIOHalf> m_Half;
};

extern template class AbstractFileIOHalf<IFileReader>;
extern template class AbstractFileIOHalf<IFileWriter>;
} // namespace vrex

#endif
