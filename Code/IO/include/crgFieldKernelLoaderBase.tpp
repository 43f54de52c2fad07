#ifndef CRG_FIELD_KERNEL_LOADER_BASE_TPP
#define CRG_FIELD_KERNEL_LOADER_BASE_TPP

#include "crgFieldKernelLoaderBase.h"
#include "crgRegistrationKernelLoaderBase.tpp"

#include "crgConvert.h"
#include "crgFileDispatch.h"
#include "crgSDITKStreamingHelper.h"
#include "crgServiceException.h"

#include "itksys/SystemTools.hxx"

namespace crg
{
  namespace io
  {
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool FieldKernelLoaderBase<VInputDimensions, VOutputDimensions>::canHandleRequest(
      const RequestType& request) const
    {
      return request.kernelElement.IsNotNull() &&
             hasDimensions(*request.kernelElement, VInputDimensions, VOutputDimensions);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    std::string FieldKernelLoaderBase<VInputDimensions, VOutputDimensions>::getFilePath(
      const RequestType& request) const
    {
      const structuredData::Element* element = request.kernelElement.GetPointer();
      const structuredData::Element* pathElement = element != nullptr ? findChild(*element, "FieldPath") : nullptr;
      if (pathElement == nullptr)
      {
        crgExceptionMacro(core::ServiceException, << "Error. Cannot load kernel. Description as no file path element.");
      }

      std::string path = pathElement->getValue();
      if (element->attributeExists("sdInternal:SourceReader") && element->attributeExists("sdInternal:SourceURI") &&
          element->getAttribute("sdInternal:SourceReader") == "file")
      {
        // A field file is stored beside its registration file; relative paths
        // are relative to that file's directory, not to the working directory.
        const std::string directory = core::FileDispatch::getPath(element->getAttribute("sdInternal:SourceURI"));
        path = itksys::SystemTools::CollapseFullPath(path, directory);
      }
      return path;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    bool FieldKernelLoaderBase<VInputDimensions, VOutputDimensions>::hasNullPoint(const RequestType& request,
                                                                                  NullPointType& nullPoint) const
    {
      const structuredData::Element* element = request.kernelElement.GetPointer();
      const structuredData::Element* usageElement = nullptr;
      if (element != nullptr)
      {
        usageElement = findChild(*element, "UseNullPoint");
        if (usageElement == nullptr)
        {
          usageElement = findChild(*element, "UseNullVector");
        }
      }
      if (usageElement == nullptr)
      {
        crgExceptionMacro(core::ServiceException,
                          << "Error. Cannot load kernel. Field kernel description has no null vector usage "
                             "information.");
      }
      const bool useNullPoint = core::convert::toBool(usageElement->getValue());

      const structuredData::Element* pointElement = findChild(*element, "NullPoint");
      if (pointElement == nullptr)
      {
        pointElement = findChild(*element, "NullVector");
      }
      if (pointElement != nullptr)
      {
        try
        {
          nullPoint = structuredData::streamSDToITKFixedArray<NullPointType>(pointElement);
        }
        catch (const core::ExceptionObject& e)
        {
          crgExceptionMacro(core::ServiceException, << e.GetDescription());
        }
      }
      else
      {
        nullPoint.Fill(0.0);
      }
      return useNullPoint;
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void FieldKernelLoaderBase<VInputDimensions, VOutputDimensions>::addAsInverseKernel(
      LoadedKernelBaseType* kernel, RegistrationPointer& registration) const
    {
      this->template addKernelAsInverse<VInputDimensions, VOutputDimensions>(kernel, registration);
    }

    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    void FieldKernelLoaderBase<VInputDimensions, VOutputDimensions>::addAsDirectKernel(
      LoadedKernelBaseType* kernel, RegistrationPointer& registration) const
    {
      this->template addKernelAsDirect<VInputDimensions, VOutputDimensions>(kernel, registration);
    }
  } // namespace io
} // namespace crg

#endif
