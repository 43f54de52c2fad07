/*
 * Reads a registration from an XML file. The root's first child supplies a direct and an inverse
 * kernel entry, and the process-wide loader stack is asked for a loader for each. Either kernel
 * may depend on the other, so the direct one is tried first, the inverse one follows with the
 * direct one as its complement, and a direct kernel still missing gets a second try with the
 * inverse one. Both loaders then put their kernels into one registration, which finally receives
 * the tags. The public entry point wraps all this so that failures name the file.
 */
#include "crgRegistrationFileReader.h"

#include "crgExceptionObject.h"
#include "crgImageFileGuard.h"
#include "crgKernelLoaderStack.h"
#include "crgLogbook.h"
#include "crgMissingProviderException.h"
#include "crgSDXMLFileReader.h"

#include <new>
#include <sstream>
#include <stdexcept>

namespace crg
{
  namespace io
  {
    RegistrationFileReader::RegistrationFileReader() = default;

    RegistrationFileReader::~RegistrationFileReader() = default;

    void RegistrationFileReader::setPreferLazyLoading(bool preferLazyLoading)
    {
      _preferLazyLoading = preferLazyLoading;
    }

    bool RegistrationFileReader::getPreferLazyLoading() const
    {
      return _preferLazyLoading;
    }

    RegistrationFileReader::RegistrationPointer RegistrationFileReader::read(const std::string& filePath) const
    {
      try
      {
        return doRead(filePath);
      }
      catch (itk::ExceptionObject& e)
      {
        // A registration file is outside input: whichever layer refused it,
        // the report names the file. The exception keeps its class and the
        // beginning of its description.
        const std::string description = e.GetDescription();
        // The path is added only if a lower layer has not named it already. "No direct kernel
        // entry found", for example, comes without it and gets it appended here.
        if (description.find(filePath) == std::string::npos)
        {
          e.SetDescription(description + " Registration file: " + filePath);
        }
        // A bare throw passes on the same object, changed description included; throwing e by
        // value would cut it down to the base class.
        throw;
      }
      catch (const std::bad_alloc&)
      {
        // An exception thrown from one handler is not caught by its sibling handlers, so the text
        // has to include the file path itself.
        crgDefaultExceptionMacro(<< "Cannot read registration file: it needs more memory than this program may "
                                    "still take "
                                 << core::describeMemoryFigures() << ". Registration file: " << filePath);
      }
      catch (const std::length_error& e)
      {
        crgDefaultExceptionMacro(<< "Cannot read registration file: " << e.what()
                                 << ". Registration file: " << filePath);
      }
    }

    namespace
    {
      // Why no loader takes a kernel entry, in the user's words: its type and
      // dimensions, which name what is missing (an unknown type, a type of
      // other dimensions, a kernel stored as the inversion of the other).
      std::string describeUnreadKernel(const std::string& role, const structuredData::Element& kernel)
      {
        const auto found = structuredData::findNextSubElement(kernel.getSubElementBegin(), kernel.getSubElementEnd(),
                                                              "KernelType", "", "");
        const structuredData::Element* type = found != kernel.getSubElementEnd() ? found->GetPointer() : nullptr;
        const auto attribute = [&kernel](const char* name) {
          // Present values are quoted and a missing attribute reads as a bare none, so the two
          // cannot be confused: from "2" to none dimensions.
          return kernel.attributeExists(name) ? "\"" + kernel.getAttribute(name) + "\"" : std::string("none");
        };
        std::ostringstream text;
        text << "The " << role << " kernel ";
        if (type == nullptr || type->getValue().empty())
          text << "names no kernel type (KernelType)";
        else
          text << "is of the type \"" << type->getValue() << "\"";
        text << ", from " << attribute("InputDimensions") << " to " << attribute("OutputDimensions")
             << " dimensions: no kernel loader of this build reads such a kernel (known types are read only in the "
                "dimensions they are written for; a kernel stored as the inversion of the other needs that one "
                "readable).";
        return text.str();
      }
    } // namespace

    RegistrationFileReader::RegistrationPointer RegistrationFileReader::doRead(const std::string& filePath) const
    {
      if (this->GetDebug())
      {
        crgLogbookInfoObjMacro(<< "Read registration file. File: " << filePath);
      }

      structuredData::XMLFileReader::Pointer xmlReader = structuredData::XMLFileReader::New();
      const structuredData::Element::Pointer root = xmlReader->read(filePath);
      // This has to come before the access to child 0 below. Only that first child is read;
      // further children of the root are ignored.
      if (root.IsNull() || root->getSubElementsCount() == 0)
      {
        crgDefaultExceptionMacro(<< "Illegal registration file. No registration stored.");
      }
      const structuredData::Element* registrationElement = root->getSubElement(0);

      const auto begin = registrationElement->getSubElementBegin();
      const auto end = registrationElement->getSubElementEnd();
      const auto directPos = structuredData::findNextSubElement(begin, end, "Kernel", "ID", "direct");
      // Both entries are required, even when one kernel is stored as the inversion of the other,
      // and both are checked before any loader runs.
      if (directPos == end)
      {
        crgDefaultExceptionMacro(<< "Illegal registration file. No direct kernel entry found");
      }
      const auto inversePos = structuredData::findNextSubElement(begin, end, "Kernel", "ID", "inverse");
      if (inversePos == end)
      {
        crgDefaultExceptionMacro(<< "Illegal registration file. No inverse kernel entry found");
      }

      // The preference is read once, so both requests agree even if the setter is called during
      // the read.
      const bool preferLazyLoading = _preferLazyLoading;
      // Both requests start without a complementary kernel; it is filled in below once the other
      // kernel has been loaded.
      RegistrationKernelLoadRequest directRequest(directPos->GetPointer(), preferLazyLoading, nullptr);
      RegistrationKernelLoadRequest inverseRequest(inversePos->GetPointer(), preferLazyLoading, nullptr);

      // The loaders are held until the registration is built, so that a
      // loader removed from the stack meanwhile stays usable.
      using LoaderPointer = StaticKernelLoaderStack::ProviderBasePointer;
      using KernelPointer = RegistrationKernelLoaderBase::LoadedKernelPointer;

      // Having no loader is not an error yet, because the direct kernel may become readable once
      // the inverse one is available.
      LoaderPointer directLoader = StaticKernelLoaderStack::getProvider(directRequest);
      KernelPointer directKernel;
      if (directLoader.IsNotNull())
      {
        directKernel = directLoader->loadKernel(directRequest);
        // The cast yields null if the loaded kernel does not derive from that base, and the
        // inverse request then goes out without a complement.
        inverseRequest.complementaryKernel =
          dynamic_cast<const core::DimensionlessRegistrationKernelBase*>(directKernel.GetPointer());
      }
      else if (this->GetDebug())
      {
        crgLogbookDebugObjMacro(<< "No responsible loader available for given direct request. Try to load inverse "
                                   "request first and retry with additional complementary kernel.");
      }

      const LoaderPointer inverseLoader = StaticKernelLoaderStack::getProvider(inverseRequest);
      // The inverse kernel gets no second try. If each kernel is stored as the inversion of the
      // other, neither can be loaded first, and the read ends here with a message about the
      // inverse one.
      if (inverseLoader.IsNull())
      {
        std::ostringstream request;
        request << inverseRequest;
        crgExceptionMacro(core::MissingProviderException,
                          << "No responsible loader available for given inverse request. "
                          << describeUnreadKernel("inverse", *inverseRequest.kernelElement)
                          << " Request:" << request.str());
      }
      const KernelPointer inverseKernel = inverseLoader->loadKernel(inverseRequest);

      // The test is on the kernel and not on the loader, so a first loader that returned a null
      // kernel also leads to the retry, which then replaces that loader.
      if (directKernel.IsNull())
      {
        // The direct kernel may be stored as the inversion of the inverse one.
        directRequest.complementaryKernel =
          dynamic_cast<const core::DimensionlessRegistrationKernelBase*>(inverseKernel.GetPointer());
        // The lookup is repeated because the request has changed: a loader that needs the
        // complement can accept it only now.
        directLoader = StaticKernelLoaderStack::getProvider(directRequest);
        if (directLoader.IsNull())
        {
          std::ostringstream request;
          request << directRequest;
          crgExceptionMacro(core::MissingProviderException,
                            << "No responsible loader available for given direct request. "
                            << describeUnreadKernel("direct", *directRequest.kernelElement)
                            << " Request:" << request.str());
        }
        directKernel = directLoader->loadKernel(directRequest);
      }

      RegistrationPointer registration;
      // The registration pointer is still null here, and both loaders work on this same variable.
      // One of them has to set it, since it is dereferenced for the tags below. Each kernel must
      // go to the loader that produced it.
      directLoader->addAsDirectKernel(directKernel, registration);
      inverseLoader->addAsInverseKernel(inverseKernel, registration);

      core::RegistrationBase::TagMapType tags;
      for (auto pos = begin; pos != end; ++pos)
      {
        const structuredData::Element& element = **pos;
        // The loop runs over the same children as the kernel search, so the kernel entries turn up
        // again and are skipped.
        if (element.getTag() != "Tag")
        {
          continue;
        }
        // A tag without a name has no key to be stored under; it is dropped, with a log entry in
        // debug mode only, and the read goes on.
        if (element.attributeExists("Name"))
        {
          // emplace keeps an existing entry: the first tag of a name wins.
          tags.emplace(element.getAttribute("Name"), element.getValue());
        }
        else if (this->GetDebug())
        {
          crgLogbookInfoObjMacro(<< "Error when reading registration. Tag is invalid, no tag name. Tag value: "
                                 << element.getValue());
        }
      }
      registration->setTagValues(tags);
      return registration;
    }

    void RegistrationFileReader::PrintSelf(std::ostream& os, itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Prefere lazy loading :" << _preferLazyLoading.load() << std::endl;
    }
  } // namespace io
} // namespace crg
