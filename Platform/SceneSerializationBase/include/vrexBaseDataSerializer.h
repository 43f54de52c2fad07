#ifndef VREXBASEDATASERIALIZER_H
#define VREXBASEDATASERIALIZER_H

#include "vrexSceneSerializationBaseExports.h"

#include <vrexBaseData.h>
#include <vrexCommon.h>

#include <itkObject.h>

#include <cstddef>
#include <string>

namespace vrex
{
// Base of the serialisers that write one data object into a scene's working
// directory. Scene writing finds the serialiser of a data class through
// ITK's object factory under "<class name>Serializer" (walking the data's
// class hierarchy), sets the data, a file-name hint and the working
// directory, and calls Serialize, which returns the name of the written
// file relative to the working directory, or "" when nothing was written.
// One caller at a time.
class VREXSCENESERIALIZATIONBASE_EXPORT BaseDataSerializer : public itk::Object
{
public:
  vrexClassMacro(BaseDataSerializer, itk::Object);

  void SetData(const BaseData* data);
  const BaseData* GetData() const;
  void SetFilenameHint(const std::string& hint);
  std::string GetFilenameHint() const;
  void SetWorkingDirectory(const std::string& directory);
  std::string GetWorkingDirectory() const;

  // A file-name stem (32 hex digits of a fresh UID) such that no entry of
  // the working directory starts with it, so "<stem>_<hint>.<ext>" and any
  // companion files are new. Throws vrex::Exception when the working
  // directory is not set or not a directory.
  std::string GetUniqueFilenameInWorkingDirectory();

  // Writes the data; the base writes nothing, reports that the class has
  // no serialiser and returns "".
  virtual std::string Serialize();

  // The hint as one harmless part of a file name: path separators, control
  // characters and ".." become "_", and it is cut (at a character boundary)
  // to at most MaximumHintLength bytes, so that "<stem>_<hint>.<ext>" always
  // names a new file inside the working directory.
  static std::string SanitizeFilenameHint(const std::string& hint);
  static constexpr std::size_t MaximumHintLength = 160;

protected:
  // Writes m_Data with IOUtil::Save to
  // "<unique stem>_<sanitised hint><extension>" in the working directory and
  // returns that name; reports the failure and returns "" when the data is
  // not a TData or the save fails.
  template <class TData>
  std::string SerializeWithFileIO(const std::string& extension)
  {
    if (!dynamic_cast<const TData*>(m_Data.GetPointer()))
    {
      ReportWrongData(TData::GetStaticNameOfClass());
      return "";
    }
    return WriteWithFileIO(extension);
  }
  void ReportWrongData(const char* expectedClass) const;
  std::string WriteWithFileIO(const std::string& extension);

  BaseDataSerializer();
  ~BaseDataSerializer() override;

  BaseData::ConstPointer m_Data;
  std::string m_FilenameHint;
  std::string m_WorkingDirectory;

private:
  BaseDataSerializer(const BaseDataSerializer&) = delete;
  BaseDataSerializer& operator=(const BaseDataSerializer&) = delete;
};
} // namespace vrex

#endif
