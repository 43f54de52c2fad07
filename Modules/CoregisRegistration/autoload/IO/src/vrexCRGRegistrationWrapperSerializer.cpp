/*
 * Saves a registration as a crgr file in the working directory while a scene is written, and makes
 * the serializer creatable by its class name. Serialize hands the wrapper to
 * CRGRegistrationWrapperIO and returns the file name for the scene to record. A static object at
 * the end of the code registers the ITK factory when the library is loaded and removes it at
 * unloading, so no explicit call is needed.
 */
#include "vrexCRGRegistrationWrapperSerializer.h"

#include "vrexCRGRegistrationWrapperIO.h"

#include <vrexCRGRegistrationWrapper.h>
#include <vrexPseudoLogStream.h>

#include <itkCreateObjectFunction.h>
#include <itkVersion.h>

namespace vrex
{
  namespace
  {
    const char* const FactoryDescription = "Generated factory for CRGRegistrationWrapperSerializer";
  }

  CRGRegistrationWrapperSerializer::CRGRegistrationWrapperSerializer() = default;
  CRGRegistrationWrapperSerializer::~CRGRegistrationWrapperSerializer() = default;

  std::string CRGRegistrationWrapperSerializer::Serialize()
  {
    const auto* wrapper = dynamic_cast<const CRGRegistrationWrapper*>(m_Data.GetPointer());
    if (!wrapper)
    {
      VREX_ERROR << " Object at " << static_cast<const void*>(m_Data.GetPointer())
                 << " is not an vrex::CRGRegistrationWrapper. Cannot serialize as CRGRegistrationWrapper for Coregis "
                    "registration objects.";
      return "";
    }

    // The working directory and the name are joined plainly, so the name
    // written is the name the scene records (no escaping of blanks).
    const std::string fileName =
      GetUniqueFilenameInWorkingDirectory() + "_" + SanitizeFilenameHint(m_FilenameHint) + ".crgr";
    const std::string fullPath = m_WorkingDirectory + "/" + fileName;
    try
    {
      CRGRegistrationWrapperIO writer;
      writer.SetOutputLocation(fullPath);
      writer.SetInput(wrapper);
      writer.Write();
    }
    catch (const std::exception& exception)
    {
      VREX_ERROR << " Error serializing object at " << static_cast<const void*>(wrapper) << " to " << fullPath << ": "
                 << exception.what();
      // Failures are logged and reported as an empty name; no exception from the writer reaches
      // the caller, which has to test for the empty string.
      return "";
    }
    // The name goes back without the working directory, so the scene does not depend on where that
    // directory lies.
    return fileName;
  }

  CRGRegistrationWrapperSerializerFactory::CRGRegistrationWrapperSerializerFactory()
  {
    // The class name stands for both the overridden class and its replacement: a request for that
    // name through ITK's object factories then yields a new serializer.
    RegisterOverride("CRGRegistrationWrapperSerializer", "CRGRegistrationWrapperSerializer", FactoryDescription, true,
                     itk::CreateObjectFunction<CRGRegistrationWrapperSerializer>::New());
  }

  CRGRegistrationWrapperSerializerFactory::~CRGRegistrationWrapperSerializerFactory() = default;

  const char* CRGRegistrationWrapperSerializerFactory::GetITKSourceVersion() const
  {
    // ITK compares this with its own version when the factory is registered, so it has to be the
    // version this module was compiled against.
    return ITK_SOURCE_VERSION;
  }

  const char* CRGRegistrationWrapperSerializerFactory::GetDescription() const
  {
    return FactoryDescription;
  }

  CRGRegistrationWrapperSerializerRegistrationMethod::CRGRegistrationWrapperSerializerRegistrationMethod()
    : m_Factory(CRGRegistrationWrapperSerializerFactory::New())
  {
    itk::ObjectFactoryBase::RegisterFactory(m_Factory, itk::ObjectFactoryEnums::InsertionPosition::INSERT_AT_BACK, 0);
  }

  CRGRegistrationWrapperSerializerRegistrationMethod::~CRGRegistrationWrapperSerializerRegistrationMethod()
  {
    itk::ObjectFactoryBase::UnRegisterFactory(m_Factory);
  }

  namespace
  {
    const CRGRegistrationWrapperSerializerRegistrationMethod serializerRegistration;
  }
} // namespace vrex
