#ifndef CRG_REGISTRATION_KERNEL_WRITER_BASE_TPP
#define CRG_REGISTRATION_KERNEL_WRITER_BASE_TPP

#include "crgRegistrationKernelWriterBase.h"

#include "crgConvert.h"
#include "crgFileDispatch.h"
#include "crgLogbook.h"
#include "crgSDITKStreamingHelper.h"

#include <sstream>

namespace crg
{
  namespace io
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>::buildProviderName(
      const char* className)
    {
      return std::string(className) + "<" + std::to_string(VInputDimensions) + "," +
             std::to_string(VOutputDimensions) + ">";
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>::buildDescription(
      const char* className)
    {
      return std::string(className) + ", InputDimension: " + std::to_string(VInputDimensions) +
             ", OutputDimension: " + std::to_string(VOutputDimensions) + ".";
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    structuredData::Element::Pointer
    RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>::createKernelElement(
      const std::string& kernelType) const
    {
      structuredData::Element::Pointer kernelElement = structuredData::Element::New();
      kernelElement->setTag("Kernel");
      kernelElement->setAttribute("InputDimensions", core::convert::toStr(VInputDimensions), false);
      kernelElement->setAttribute("OutputDimensions", core::convert::toStr(VOutputDimensions), false);
      kernelElement->addSubElement(structuredData::Element::createElement("StreamProvider", this->getProviderName()));
      kernelElement->addSubElement(structuredData::Element::createElement("KernelType", kernelType));
      return kernelElement;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>::getFieldFileName(
      const RequestType& request)
    {
      return request.name + "_field.nrrd";
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>::getFinalFieldFilePath(
      const RequestType& request)
    {
      return core::FileDispatch::createFullPath(request.path, getFieldFileName(request));
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>::getFieldFileWritePath(
      const RequestType& request)
    {
      if (request.stagingPath.empty())
      {
        return getFinalFieldFilePath(request);
      }
      return core::FileDispatch::createFullPath(request.stagingPath, getFieldFileName(request));
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>::warnAboutFieldFileName(
      const RequestType& request)
    {
      if (!crgLogbookIsNotCriticalModeMacro)
      {
        return;
      }
      if (request.path.empty())
      {
        core::Logbook::write(itk::LoggerBaseEnums::PriorityLevel::WARNING,
                             "No request path set for field storing. Will be stored to current directory.");
      }
      if (request.name.empty())
      {
        core::Logbook::write(itk::LoggerBaseEnums::PriorityLevel::WARNING,
                             "No request name specified. Field will be stored to unspecified file '_field.nrrd'.");
      }
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void RegistrationKernelWriterBase<VInputDimensions, VOutputDimensions>::appendNullPoint(
      structuredData::Element& kernelElement, bool useNullPoint, const NullPointType& nullPoint)
    {
      kernelElement.addSubElement(
        structuredData::Element::createElement("UseNullPoint", core::convert::toStr(useNullPoint)));
      if (useNullPoint)
      {
        structuredData::Element::Pointer nullPointElement = structuredData::streamITKFixedArrayToSD(nullPoint);
        nullPointElement->setTag("NullPoint");
        kernelElement.addSubElement(nullPointElement);
      }
    }
  } // namespace io
} // namespace crg

#endif
