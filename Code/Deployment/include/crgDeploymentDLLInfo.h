#ifndef CRG_DEPLOYMENT_DLL_INFO_H
#define CRG_DEPLOYMENT_DLL_INFO_H

#include <string>

#include <itkLightObject.h>

#include "crgUID.h"

namespace crg
{
  namespace deployment
  {
    /** Record of a valid algorithm library: the identity of its algorithm,
     * the path of its file and its profile text. Immutable after creation,
     * so it may be shared between threads. */
    class DLLInfo : public itk::LightObject
    {
    public:
      using Self = DLLInfo;
      using Superclass = itk::LightObject;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(DLLInfo, itk::LightObject);

      /** A new record holding a reference to the UID and copies of path and
       * profile; a null UID throws crg::core::ExceptionObject. */
      static Pointer New(const crg::algorithm::UID* algorithmUID, const std::string& libraryFilePath,
                         const std::string& profileStr);

      const crg::algorithm::UID* getAlgorithmUID() const;
      const std::string& getLibraryFilePath() const;
      const std::string& getAlgorithmProfileStr() const;

      DLLInfo(const Self&) = delete;
      void operator=(const Self&) = delete;

    protected:
      DLLInfo(const crg::algorithm::UID* algorithmUID, const std::string& libraryFilePath,
              const std::string& profileStr);
      ~DLLInfo() override;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      crg::algorithm::UID::ConstPointer _spAlgorithmUID;
      std::string _libraryFilePath;
      std::string _profileStr;
    };
  }
}

#endif
