#ifndef CRG_DEPLOYMENT_DLL_HANDLE_H
#define CRG_DEPLOYMENT_DLL_HANDLE_H

#include <itksys/DynamicLoader.hxx>

#include "crgDeploymentDLLInfo.h"

namespace crg
{
  namespace deployment
  {
    /** Record of an open algorithm library: the library record plus the
     * operating system's handle of the open library. Destroying the record
     * does not close the library (closeDeploymentDLL does). */
    class DLLHandle : public DLLInfo
    {
    public:
      using Self = DLLHandle;
      using Superclass = DLLInfo;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;
      using LibraryHandleType = itksys::DynamicLoader::LibraryHandle;

      itkTypeMacro(DLLHandle, DLLInfo);

      /** A new record; a null UID throws crg::core::ExceptionObject. */
      static Pointer New(const LibraryHandleType& libraryHandle, const crg::algorithm::UID* algorithmUID,
                         const std::string& libraryFilePath, const std::string& profileStr);

      const LibraryHandleType& getLibraryHandle() const;

      DLLHandle(const Self&) = delete;
      void operator=(const Self&) = delete;

    protected:
      DLLHandle(const LibraryHandleType& libraryHandle, const crg::algorithm::UID* algorithmUID,
                const std::string& libraryFilePath, const std::string& profileStr);
      ~DLLHandle() override;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      LibraryHandleType _libraryHandle;
    };
  }
}

#endif
