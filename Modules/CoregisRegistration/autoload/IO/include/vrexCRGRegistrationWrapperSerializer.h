#ifndef VREXCRGREGISTRATIONWRAPPERSERIALIZER_H
#define VREXCRGREGISTRATIONWRAPPERSERIALIZER_H

#include "vrexCRGRegistrationWrapperIOExports.h"

#include <vrexBaseDataSerializer.h>

#include <itkObjectFactoryBase.h>

namespace vrex
{
  /** Writes a registration data object into a scene's working directory as
   * the registration file "<unique name>_<hint>.crgr" (with its field files
   * beside it) through the registration file IO service, and returns that
   * name; "" when nothing could be written (reported in the log as an
   * error). The hint is made a plain file-name part first (no separators,
   * control characters or ".."), so the file always lands in the working
   * directory. */
  class VREXCOREGISREGISTRATIONIO_EXPORT CRGRegistrationWrapperSerializer : public BaseDataSerializer
  {
  public:
    vrexClassMacro(CRGRegistrationWrapperSerializer, BaseDataSerializer);
    itkFactorylessNewMacro(Self);

    std::string Serialize() override;

  protected:
    CRGRegistrationWrapperSerializer();
    ~CRGRegistrationWrapperSerializer() override;
  };

  /** The object factory that creates CRGRegistrationWrapperSerializer under
   * its own class name. */
  class VREXCOREGISREGISTRATIONIO_EXPORT CRGRegistrationWrapperSerializerFactory : public itk::ObjectFactoryBase
  {
  public:
    using Self = CRGRegistrationWrapperSerializerFactory;
    using Superclass = itk::ObjectFactoryBase;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;
    itkTypeMacro(CRGRegistrationWrapperSerializerFactory, itk::ObjectFactoryBase);
    itkFactorylessNewMacro(Self);

    /** The version of the ITK in use, so that ITK registers the factory
     * without a version warning. */
    const char* GetITKSourceVersion() const override;
    const char* GetDescription() const override;

  protected:
    CRGRegistrationWrapperSerializerFactory();
    ~CRGRegistrationWrapperSerializerFactory() override;

  private:
    CRGRegistrationWrapperSerializerFactory(const Self&) = delete;
    void operator=(const Self&) = delete;
  };

  /** Registers the serialiser factory at the back of ITK's factory list for
   * as long as it lives; the module's library holds one static instance. */
  class VREXCOREGISREGISTRATIONIO_EXPORT CRGRegistrationWrapperSerializerRegistrationMethod
  {
  public:
    CRGRegistrationWrapperSerializerRegistrationMethod();
    ~CRGRegistrationWrapperSerializerRegistrationMethod();
    CRGRegistrationWrapperSerializerRegistrationMethod(const CRGRegistrationWrapperSerializerRegistrationMethod&) = delete;
    CRGRegistrationWrapperSerializerRegistrationMethod& operator=(
      const CRGRegistrationWrapperSerializerRegistrationMethod&) = delete;

  private:
    CRGRegistrationWrapperSerializerFactory::Pointer m_Factory;
  };
} // namespace vrex

#endif
