/*
 * Scans files and directories for algorithm libraries and builds a DLLInfo record for those that
 * can be peeked. Search locations are added first; update then gathers candidate paths, peeks them
 * one after another and replaces the previous result list in one step. Observers hear of valid and
 * invalid candidates by events while the scan is running, and getLibraryInfos returns the finished
 * list afterwards. The free functions at the end run a scan of one location and filter a list of
 * records by UID.
 */
#include "crgDeploymentDLLDirectoryBrowser.h"

#include <algorithm>
#include <sstream>
#include <type_traits>

#include <itkDirectory.h>
#include <itksys/SystemTools.hxx>

#include "crgDeploymentDLLAccess.h"
#include "crgExceptionObject.h"
#include "crgFileDispatch.h"
#include "crgInvalidDLLEvent.h"
#include "crgLogbook.h"
#include "crgValidDLLEvent.h"

namespace crg
{
  namespace deployment
  {
    DLLDirectoryBrowser::DLLDirectoryBrowser() : _searchBase(itksys::SystemTools::GetCurrentWorkingDirectory()) {}

    DLLDirectoryBrowser::~DLLDirectoryBrowser() = default;

    // Relative locations are resolved when they are added: with the base "/opt/app", "plugins" is
    // stored as "/opt/app/plugins", and a later setSearchBase does not move it. Whether the
    // location exists is tested during update.
    void DLLDirectoryBrowser::addDLLSearchLocation(const std::string& location)
    {
      _searchLocations.push_back(crg::core::FileDispatch::ensureCorrectOSPathSeparator(
        itksys::SystemTools::CollapseFullPath(location, _searchBase)));
    }

    const DLLDirectoryBrowser::LocationListType& DLLDirectoryBrowser::getDLLSearchLocations() const
    {
      return _searchLocations;
    }

    void DLLDirectoryBrowser::clearDLLSearchLocations()
    {
      _searchLocations.clear();
    }

    void DLLDirectoryBrowser::setSearchBase(const std::string& searchBase)
    {
      _searchBase = searchBase;
    }

    const std::string& DLLDirectoryBrowser::getSearchBase() const
    {
      return _searchBase;
    }

    void DLLDirectoryBrowser::update()
    {
      const LocationListType candidates = getCandidates();

      // The results grow in local lists. Observers that call getLibraryInfos during the scan, and
      // callers after an update that threw, therefore still see the previous list.
      DLLInfoListType foundInfos;
      LocationListType processedCandidates;
      for (const auto& candidate : candidates)
      {
        peekLibrary(candidate, foundInfos, processedCandidates);
      }

      _libraryInfos.swap(foundInfos);
    }

    DLLDirectoryBrowser::DLLInfoListType DLLDirectoryBrowser::getLibraryInfos() const
    {
      return _libraryInfos;
    }

    DLLDirectoryBrowser::LocationListType DLLDirectoryBrowser::getCandidates() const
    {
      LocationListType candidates;

      for (const auto& location : _searchLocations)
      {
        // Without a second argument FileExists accepts files and directories alike; the next test
        // separates them. A missing location does not stop the scan of the others, and a file
        // without the library extension is left out without an event.
        if (!itksys::SystemTools::FileExists(location))
        {
          std::ostringstream message;
          message << "Specified dll search location does not exist. Location: " << location;
          // The logbook warning depends on the debug flag, whereas the event is sent either way.
          if (this->GetDebug())
          {
            crgLogbookWarningObjMacro(<< message.str());
          }
          this->InvokeEvent(crg::events::InvalidDLLEvent(nullptr, message.str()));
        }
        else if (itksys::SystemTools::FileExists(location, true))
        {
          // A file given directly needs the extension but not the prefix.
          if (checkNameIsSharedLibrary(location.c_str()))
          {
            candidates.push_back(location);
          }
        }
        else
        {
          const LocationListType pathCandidates = getCandidatesInPath(location);
          candidates.insert(candidates.end(), pathCandidates.begin(), pathCandidates.end());
        }
      }

      return candidates;
    }

    DLLDirectoryBrowser::LocationListType DLLDirectoryBrowser::getCandidatesInPath(const std::string& path) const
    {
      LocationListType candidates;

      itk::Directory::Pointer spDirectory = itk::Directory::New();
      // A directory that cannot be read counts as empty.
      if (!spDirectory->Load(path.c_str()))
      {
        return candidates;
      }

      const auto fileCount = spDirectory->GetNumberOfFiles();
      // fileCount is const, so its type has to lose the const before it can serve as a counter.
      // Taking the type from ITK's return value avoids comparing signed with unsigned numbers.
      for (std::remove_const_t<decltype(fileCount)> index = 0; index < fileCount; ++index)
      {
        const char* fileName = spDirectory->GetFile(index);
        // Subdirectories are not searched. One whose name fits the pattern becomes a candidate,
        // but openDeploymentDLL refuses it because it is not a file, so it ends as an invalid DLL
        // event.
        if (fileName && checkFileNameIsCRGXCompliant(fileName))
        {
          candidates.push_back(crg::core::FileDispatch::createFullPath(path.c_str(), fileName));
        }
      }

      return candidates;
    }

    void DLLDirectoryBrowser::peekLibrary(const std::string& candidate, DLLInfoListType& foundInfos,
                                          LocationListType& processedCandidates) const
    {
      // A library named directly and found again through its directory is peeked once. Paths are
      // compared as text, so two spellings of one file count as two candidates.
      if (libraryIsInList(candidate, processedCandidates))
      {
        return;
      }

      try
      {
        crg::algorithm::UID::ConstPointer spUID;
        std::string profile;
        peekDeploymentDLL(candidate, spUID, profile);

        DLLInfo::Pointer spInfo = DLLInfo::New(spUID, candidate, profile);
        foundInfos.push_back(spInfo);

        // The event carries a raw pointer, so the record goes into the list first; the list then
        // holds it after the local smart pointer is gone.
        this->InvokeEvent(crg::events::ValidDLLEvent(spInfo.GetPointer(), "Valid DLL: " + candidate));
      }
      catch (const crg::core::ExceptionObject& e)
      {
        // Failures become events instead of leaving the method, so one unusable library does not
        // end the scan.
        this->InvokeEvent(crg::events::InvalidDLLEvent(nullptr, e.GetDescription()));
      }
      catch (...)
      {
        this->InvokeEvent(
          crg::events::InvalidDLLEvent(nullptr, "Unkown error while try to peek DLL. File path: " + candidate));
      }

      // Reached after success and failure alike, so a candidate that failed is not tried again in
      // the same scan.
      processedCandidates.push_back(candidate);
    }

    bool DLLDirectoryBrowser::libraryIsInList(const std::string& candidate, const LocationListType& list) const
    {
      return std::find(list.begin(), list.end(), candidate) != list.end();
    }

    void DLLDirectoryBrowser::PrintSelf(std::ostream& os, itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Search base: " << _searchBase << std::endl;
      os << indent << "Search locations:" << std::endl;
      for (const auto& location : _searchLocations)
      {
        os << indent.GetNextIndent() << location << std::endl;
      }
      os << indent << "Library infos: " << _libraryInfos.size() << std::endl;
    }

    // A relative location is resolved against the current working directory, the search base of a
    // new browser. The browser is local and has no observers, so unusable libraries are simply
    // absent from the result.
    DLLDirectoryBrowser::DLLInfoListType peekDeploymentDLLDirectory(const std::string& location)
    {
      DLLDirectoryBrowser::Pointer spBrowser = DLLDirectoryBrowser::New();
      spBrowser->addDLLSearchLocation(location);
      spBrowser->update();
      return spBrowser->getLibraryInfos();
    }

    DLLDirectoryBrowser::DLLInfoListType peekDeploymentDLLDirectory(const char* location)
    {
      if (!location)
      {
        crgGenericDefaultExceptionMacro(<< "Cannot peek dll directory. Passed location pointer is NULL.");
      }
      return peekDeploymentDLLDirectory(std::string(location));
    }

    DLLDirectoryBrowser::DLLInfoListType selectDLLInfosByUID(const DLLDirectoryBrowser::DLLInfoListType& infos,
                                                           const crg::algorithm::UID* pUID, bool wildcardNamespace,
                                                           bool wildcardName, bool wildcardVersion,
                                                           bool wildcardBuildTag)
    {
      if (!pUID)
      {
        crgGenericDefaultExceptionMacro(<< "Cannot select dll info list. Passed uid object is NULL.");
      }

      DLLDirectoryBrowser::DLLInfoListType selection;
      for (const auto& spInfo : infos)
      {
        // Empty pointers in the list are skipped before the UID is read. Matches keep the order
        // they have in infos.
        if (spInfo && crg::algorithm::compareUIDs(*pUID, *(spInfo->getAlgorithmUID()), wildcardNamespace,
                                                  wildcardName, wildcardVersion, wildcardBuildTag))
        {
          selection.push_back(spInfo);
        }
      }
      return selection;
    }
  }
}
