#ifndef CRG_REGISTRATION_FILE_WRITER_TPP
#define CRG_REGISTRATION_FILE_WRITER_TPP

#include "crgRegistrationFileWriter.h"

#include "crgConvert.h"
#include "crgExceptionObject.h"
#include "crgFileDispatch.h"
#include "crgFileSaveStaging.h"
#include "crgKernelWriterStack.h"
#include "crgLogbook.h"
#include "crgMissingProviderException.h"
#include "crgSDXMLFileWriter.h"
#include "crgSDXMLStrWriter.h"

#include <sstream>

namespace crg
{
  namespace io
  {
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    void RegistrationFileWriter<VMovingDimensions, VTargetDimensions>::setExpandLazyKernels(bool expandLazyKernels)
    {
      _expandLazyKernels = expandLazyKernels;
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    bool RegistrationFileWriter<VMovingDimensions, VTargetDimensions>::getExpandLazyKernels() const
    {
      return _expandLazyKernels;
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    bool RegistrationFileWriter<VMovingDimensions, VTargetDimensions>::write(const RegistrationType* registration,
                                                                            const std::string& filePath) const
    {
      using DirectRequestType = RegistrationKernelWriteRequest<VMovingDimensions, VTargetDimensions>;
      using InverseRequestType = RegistrationKernelWriteRequest<VTargetDimensions, VMovingDimensions>;
      using DirectStackType = StaticKernelWriterStack<VMovingDimensions, VTargetDimensions>;
      using InverseStackType = StaticKernelWriterStack<VTargetDimensions, VMovingDimensions>;

      if (registration == nullptr)
      {
        crgDefaultExceptionMacro(<< "Cannot serialize registration. Passed registration object is NULL.");
      }
      // A tag XML cannot carry would make a file that no reader takes; refuse
      // it before anything is written.
      const core::RegistrationBase::TagMapType& tags = registration->getTags();
      for (const auto& tag : tags)
      {
        if (!structuredData::canEncodeForXml(tag.first) || !structuredData::canEncodeForXml(tag.second))
        {
          crgDefaultExceptionMacro(
            << "Cannot serialize registration. A tag holds characters that XML cannot carry. Tag name: "
            << structuredData::encodeForXml(tag.first, structuredData::XMLInvalidCharacterPolicy::Replace));
        }
      }

      const std::string name = core::FileDispatch::getName(filePath);
      const std::string path = core::FileDispatch::getPath(filePath);
      const bool expandLazyKernels = _expandLazyKernels;
      DirectRequestType directRequest(registration->getDirectMapping(), registration->getInverseMapping(), path,
                                      name + "_D", expandLazyKernels);
      InverseRequestType inverseRequest(registration->getInverseMapping(), registration->getDirectMapping(), path,
                                        name + "_I", expandLazyKernels);

      // The writers are held until the save is done, so that a writer removed
      // from its stack meanwhile stays usable.
      const typename DirectStackType::ProviderBasePointer directWriter = DirectStackType::getProvider(directRequest);
      const typename InverseStackType::ProviderBasePointer inverseWriter =
        InverseStackType::getProvider(inverseRequest);

      if (this->GetDebug())
      {
        crgLogbookInfoObjMacro(<< "Write registration. Registration: " << static_cast<const void*>(registration)
                               << "\n");
      }
      if (directWriter.IsNull())
      {
        std::ostringstream request;
        request << directRequest;
        crgExceptionMacro(core::MissingProviderException,
                          << "No responsible writer available for given direct request. Request:" << request.str());
      }
      if (inverseWriter.IsNull())
      {
        std::ostringstream request;
        request << inverseRequest;
        crgExceptionMacro(core::MissingProviderException,
                          << "No responsible writer available for given inverse request. Request:" << request.str());
      }

      const std::string fileName = core::FileDispatch::getFullName(filePath);
      FileSaveStaging staging(path);
      if (!staging.create(fileName))
      {
        crgDefaultExceptionMacro(<< "Cannot open or create specified file to save. File path: " << filePath
                                 << ". Reason: " << staging.getError());
      }
      directRequest.stagingPath = staging.getPath();
      inverseRequest.stagingPath = staging.getPath();

      structuredData::Element::Pointer directElement = directWriter->storeKernel(directRequest);
      structuredData::Element::Pointer inverseElement = inverseWriter->storeKernel(inverseRequest);

      structuredData::Element::Pointer root = structuredData::Element::New();
      root->setTag("Registration");
      // The map is ordered by name: the tags are written in ascending order.
      for (const auto& tag : tags)
      {
        structuredData::Element::Pointer tagElement = structuredData::Element::createElement("Tag", tag.second);
        tagElement->setAttribute("Name", tag.first, false);
        root->addSubElement(tagElement);
      }
      root->addSubElement(
        structuredData::Element::createElement("MovingDimensions", core::convert::toStr(VMovingDimensions)));
      root->addSubElement(
        structuredData::Element::createElement("TargetDimensions", core::convert::toStr(VTargetDimensions)));
      directElement->setAttribute("ID", "direct", false);
      root->addSubElement(directElement);
      inverseElement->setAttribute("ID", "inverse", false);
      root->addSubElement(inverseElement);

      structuredData::XMLFileWriter::Pointer xmlWriter = structuredData::XMLFileWriter::New();
      xmlWriter->write(core::FileDispatch::createFullPath(staging.getPath(), fileName), root);

      if (!staging.commit(fileName))
      {
        crgDefaultExceptionMacro(<< "Cannot open or create specified file to save. File path: " << filePath
                                 << ". Reason: " << staging.getError());
      }
      return true;
    }

    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    void RegistrationFileWriter<VMovingDimensions, VTargetDimensions>::PrintSelf(std::ostream& os,
                                                                                itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "ExpandLazyKernels: " << (_expandLazyKernels.load() ? 1 : 0) << std::endl;
    }
  } // namespace io
} // namespace crg

#endif
