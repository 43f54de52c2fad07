/*
 * Stores what is known of an algorithm library without needing it open: UID, file path and profile
 * text. The values are set at construction, and a null UID is refused there, so the getters and
 * PrintSelf work on a complete record.
 */
#include "crgDeploymentDLLInfo.h"

#include "crgExceptionObject.h"

namespace crg
{
  namespace deployment
  {
    DLLInfo::Pointer DLLInfo::New(const crg::algorithm::UID* algorithmUID, const std::string& libraryFilePath,
                                  const std::string& profileStr)
    {
      if (!algorithmUID)
      {
        crgGenericDefaultExceptionMacro(<< "Cannot create DLLInfo instance. Passed UID pointer is NULL. Library: "
                                        << libraryFilePath);
      }

      Pointer spInfo = new DLLInfo(algorithmUID, libraryFilePath, profileStr);
      // Drops the reference the object was born with, leaving the one held by spInfo; otherwise
      // the record would never be deleted.
      spInfo->UnRegister();
      return spInfo;
    }

    DLLInfo::DLLInfo(const crg::algorithm::UID* algorithmUID, const std::string& libraryFilePath,
                     const std::string& profileStr)
      : _spAlgorithmUID(algorithmUID), _libraryFilePath(libraryFilePath), _profileStr(profileStr)
    {
      // Also guards records constructed without New, DLLHandle among them.
      if (!algorithmUID)
      {
        crgGenericDefaultExceptionMacro(<< "Cannot create DLLInfo instance. Passed UID pointer is NULL. Library: "
                                        << libraryFilePath);
      }
    }

    DLLInfo::~DLLInfo() = default;

    const crg::algorithm::UID* DLLInfo::getAlgorithmUID() const
    {
      // The caller gets a borrowed pointer, which must be put into a smart pointer if it is to
      // outlive the record.
      return _spAlgorithmUID.GetPointer();
    }

    const std::string& DLLInfo::getLibraryFilePath() const
    {
      return _libraryFilePath;
    }

    const std::string& DLLInfo::getAlgorithmProfileStr() const
    {
      return _profileStr;
    }

    void DLLInfo::PrintSelf(std::ostream& os, itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      // The UID can be used without a test because the constructor throws on null.
      os << indent << "Algorithm UID: " << _spAlgorithmUID->toStr() << std::endl;
      os << indent << "Library file:  " << _libraryFilePath << std::endl;
      os << indent << "Profile:       " << _profileStr << std::endl;
    }
  }
}
