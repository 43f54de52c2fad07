#ifndef VREXABSTRACTFILEWRITER_H
#define VREXABSTRACTFILEWRITER_H

#include "vrexCustomMimeType.h"
#include "vrexIFileWriter.h"

#include <pxGetModuleContext.h>

#include <memory>

namespace vrex
{
class CustomMimeType;
namespace detail
{
class FileIOHalf;
}

// Base of file writers for one base-data class: keeps the input data, the
// output (a location, optionally a stream), mime type, description, ranking
// and options, and the service registration. Subclasses implement Write and
// Clone. Registration rules as for AbstractFileReader.
class VREXCORE_EXPORT AbstractFileWriter : public IFileWriter
{
public:
  ~AbstractFileWriter() override;

  void SetInput(const BaseData* data) override;
  const BaseData* GetInput() const override;
  void SetOutputLocation(const std::string& location) override;
  std::string GetOutputLocation() const override;
  void SetOutputStream(const std::string& location, std::ostream* stream) override;
  std::ostream* GetOutputStream() const override;

  std::string GetBaseDataType() const override { return m_BaseDataType; }

  // GetWriterConfidenceLevel().
  ConfidenceLevel GetConfidenceLevel() const override;
  // Default: Supported when the input's class hierarchy holds the base-data
  // type, Unsupported otherwise (also without input).
  virtual ConfidenceLevel GetWriterConfidenceLevel() const;

  Options GetOptions() const override;
  px::Any GetOption(const std::string& name) const override;
  void SetOptions(const Options& options) override;
  void SetOption(const std::string& name, const px::Any& value) override;

  const CustomMimeType* GetMimeType() const override;
  std::string GetDescription() const override;
  int GetRanking() const override;
  void SetMimeType(const CustomMimeType& mimeType);
  void SetDescription(const std::string& description);
  void SetRanking(int ranking);

  // Registers this writer (px interface "org.vrex.IFileWriter") and its
  // mime type; see AbstractFileReader::RegisterService.
  void RegisterService(px::ModuleContext* context = px::GetModuleContext());
  void UnregisterService();

  AbstractFileWriter* Clone() const override = 0;

protected:
  explicit AbstractFileWriter(const std::string& baseDataType);
  AbstractFileWriter(const std::string& baseDataType, const CustomMimeType& mimeType, const std::string& description);
  AbstractFileWriter(const AbstractFileWriter& other);

private:
  AbstractFileWriter& operator=(const AbstractFileWriter&) = delete;

  std::unique_ptr<detail::FileIOHalf> m_Half;
  std::string m_BaseDataType;
  BaseData::ConstPointer m_Input;
  std::string m_Location;
  std::ostream* m_Stream = nullptr;
};
} // namespace vrex

#endif
