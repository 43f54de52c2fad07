/*
 * Gives the concrete kernel loaders their shared helpers: tests on an XML kernel entry for its
 * type and dimensions, and the texts that identify a loader for given dimensions. The tests only
 * read the entry.
 */
#include "crgRegistrationKernelLoaderBase.h"

#include "crgConvert.h"

#include <sstream>

namespace crg
{
  namespace io
  {
    RegistrationKernelLoaderBase::RegistrationKernelLoaderBase() = default;

    RegistrationKernelLoaderBase::~RegistrationKernelLoaderBase() = default;

    const structuredData::Element* RegistrationKernelLoaderBase::findChild(const structuredData::Element& element,
                                                                           const std::string& tag)
    {
      const auto pos =
        structuredData::findNextSubElement(element.getSubElementBegin(), element.getSubElementEnd(), tag, "", "");
      // The pointer is not an owning one and stays valid only as long as the parent element keeps
      // the child. Null means that there is no such child.
      return pos != element.getSubElementEnd() ? pos->GetPointer() : nullptr;
    }

    bool RegistrationKernelLoaderBase::hasKernelType(const structuredData::Element& kernelElement,
                                                     const std::string& kernelType)
    {
      const structuredData::Element* typeElement = findChild(kernelElement, "KernelType");
      // The comparison is exact, including case and surrounding blanks. An entry without a type
      // element matches no type, not even an empty one.
      return typeElement != nullptr && typeElement->getValue() == kernelType;
    }

    bool RegistrationKernelLoaderBase::hasDimensions(const structuredData::Element& kernelElement,
                                                     unsigned int inputDimensions, unsigned int outputDimensions)
    {
      // An entry lacking either attribute counts as not matching instead of raising an error, and
      // nothing is converted.
      if (!kernelElement.attributeExists("InputDimensions") || !kernelElement.attributeExists("OutputDimensions"))
      {
        return false;
      }
      // The values are compared as numbers, and the output dimension is converted only if the
      // input dimension matches.
      return core::convert::toUInt(kernelElement.getAttribute("InputDimensions")) == inputDimensions &&
             core::convert::toUInt(kernelElement.getAttribute("OutputDimensions")) == outputDimensions;
    }

    std::string RegistrationKernelLoaderBase::buildProviderName(const char* className, unsigned int inputDimensions,
                                                                unsigned int outputDimensions)
    {
      std::ostringstream name;
      // For a class name "Loader" with dimensions 3 and 2 this gives "Loader<3,2>".
      name << className << "<" << inputDimensions << "," << outputDimensions << ">";
      return name.str();
    }

    std::string RegistrationKernelLoaderBase::buildDescription(const char* className, unsigned int inputDimensions,
                                                               unsigned int outputDimensions)
    {
      std::ostringstream description;
      description << className << ", InputDimension: " << inputDimensions << ", OutputDimension: " << outputDimensions
                  << ".";
      return description.str();
    }
  } // namespace io
} // namespace crg
