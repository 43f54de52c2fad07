/*
 * Adds the loader's handle of an opened library to the DLLInfo record. New refuses a null UID and
 * returns a reference-counted record. The record does not own the library, so whoever opened it
 * has to call closeDeploymentDLL.
 */
#include "crgDeploymentDLLHandle.h"

#include "crgExceptionObject.h"

namespace crg
{
  namespace deployment
  {
    DLLHandle::Pointer DLLHandle::New(const LibraryHandleType& libraryHandle, const crg::algorithm::UID* algorithmUID,
                                      const std::string& libraryFilePath, const std::string& profileStr)
    {
      if (!algorithmUID)
      {
        crgGenericDefaultExceptionMacro(<< "Cannot create DLLHandle instance. Passed UID pointer is NULL. Library: "
                                        << libraryFilePath);
      }

      Pointer spHandle = new DLLHandle(libraryHandle, algorithmUID, libraryFilePath, profileStr);
      // An ITK object starts with a reference count of 1 and the smart pointer raises it to 2.
      // UnRegister brings it back to 1, so the last smart pointer deletes the record.
      spHandle->UnRegister();
      return spHandle;
    }

    DLLHandle::DLLHandle(const LibraryHandleType& libraryHandle, const crg::algorithm::UID* algorithmUID,
                         const std::string& libraryFilePath, const std::string& profileStr)
      : DLLInfo(algorithmUID, libraryFilePath, profileStr), _libraryHandle(libraryHandle)
    {
    }

    // Closing is closeDeploymentDLL's job: algorithms created from the library
    // may outlive the record.
    DLLHandle::~DLLHandle() = default;

    const DLLHandle::LibraryHandleType& DLLHandle::getLibraryHandle() const
    {
      return _libraryHandle;
    }

    void DLLHandle::PrintSelf(std::ostream& os, itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Library handle: " << static_cast<const void*>(_libraryHandle) << std::endl;
    }
  }
}
