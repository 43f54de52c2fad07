#ifndef VREXABSTRACTFILEWRITER_H
#define VREXABSTRACTFILEWRITER_H

#include "vrexAbstractFileIOHalf.h"
#include "vrexException.h"

#include <functional>

namespace vrex
{
// Base of file writers for one base-data class: keeps the input data and
// the output (a location, optionally a stream) besides the configuration
// and registration of AbstractFileIOHalf. Subclasses implement Write and
// Clone.
class VREXCORE_EXPORT AbstractFileWriter : public AbstractFileIOHalf<IFileWriter>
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

  AbstractFileWriter* Clone() const override = 0;

protected:
  explicit AbstractFileWriter(const std::string& baseDataType);
  AbstractFileWriter(const std::string& baseDataType, const CustomMimeType& mimeType, const std::string& description);
  AbstractFileWriter(const AbstractFileWriter& other);

  // The input as a T; throws vrex::Exception ("Cannot write ... as <kind>")
  // when there is none or it is of another class.
  template <class T>
  const T* GetInputAs(const std::string& kind) const
  {
    const BaseData* data = GetInput();
    if (!data)
      vrexThrow() << "Cannot write " << kind << ": no input data is set.";
    const T* typed = dynamic_cast<const T*>(data);
    if (!typed)
      vrexThrow() << "Cannot write data of type " << data->GetNameOfClass() << " as " << kind << ".";
    return typed;
  }

  // For writers of files: writeFile(path) writes the output location, or,
  // with an output stream, a temporary file (with the output location's
  // mime-type extension) whose bytes then go into the stream.
  void WriteToOutput(const std::function<void(const std::string& path)>& writeFile) const;

  px::ServiceProperties GetAdditionalServiceProperties() const override;

private:
  AbstractFileWriter& operator=(const AbstractFileWriter&) = delete;

  std::string m_BaseDataType;
  BaseData::ConstPointer m_Input;
  std::string m_Location;
  std::ostream* m_Stream = nullptr;
};
} // namespace vrex

#endif
