#ifndef VREXCUSTOMMIMETYPE_H
#define VREXCUSTOMMIMETYPE_H

#include "vrexCoreExports.h"

#include <pxServiceInterface.h>

#include <string>
#include <vector>

namespace vrex
{
// A file type of the toolkit's file IO: a name (for example
// "application/vnd.vrex.image"), a category shown in file dialogs, a comment
// and the file-name extensions it claims (without the leading dot, matched
// case-sensitively). Subclasses may also look at a file's content
// (AppliesTo); they override Clone so that readers keep their own type.
// A plain value; copies are independent.
class VREXCORE_EXPORT CustomMimeType
{
public:
  explicit CustomMimeType(const std::string& name = "");
  CustomMimeType(const CustomMimeType& other);
  CustomMimeType& operator=(const CustomMimeType& other);
  virtual ~CustomMimeType();

  std::string GetName() const { return m_Name; }
  void SetName(const std::string& name) { m_Name = name; }
  std::string GetCategory() const { return m_Category; }
  void SetCategory(const std::string& category) { m_Category = category; }
  std::string GetComment() const { return m_Comment; }
  void SetComment(const std::string& comment) { m_Comment = comment; }

  // Extensions in the order added; a repeated one is ignored. The empty
  // extension stands for file names without any extension.
  std::vector<std::string> GetExtensions() const { return m_Extensions; }
  void AddExtension(const std::string& extension);

  // True when the file name ends with one of the extensions ("." + ext).
  virtual bool AppliesTo(const std::string& path) const;
  // The longest extension that the file name ends with (so "crgr.xml" wins
  // over "xml"); false, and extension unchanged, when none fits.
  bool MatchesExtension(const std::string& path, std::string& extension) const;
  // The file name without directory and without the matched extension
  // (the whole file name when no extension matches).
  std::string GetFilenameWithoutExtension(const std::string& path) const;

  virtual CustomMimeType* Clone() const;

  void Swap(CustomMimeType& other);

private:
  std::string m_Name;
  std::string m_Category;
  std::string m_Comment;
  std::vector<std::string> m_Extensions;
};

VREXCORE_EXPORT bool operator==(const CustomMimeType& a, const CustomMimeType& b);
} // namespace vrex

PX_DECLARE_SERVICE_INTERFACE(vrex::CustomMimeType, "org.vrex.CustomMimeType")

#endif
