#ifndef CRG_DEPLOYMENT_DLL_DIRECTORY_BROWSER_H
#define CRG_DEPLOYMENT_DLL_DIRECTORY_BROWSER_H

#include <string>
#include <vector>

#include <itkObject.h>

#include "crgDeploymentDLLInfo.h"

namespace crg
{
  namespace deployment
  {
    /** Finds the algorithm libraries in a list of search locations
     * (directories and single files), peeks into each candidate and keeps a
     * record per valid library. Every candidate, and every location that does
     * not exist, is reported by a crg::events::ValidDLLEvent or
     * crg::events::InvalidDLLEvent sent synchronously during update().
     * No locks: one thread uses a browser at a time. */
    class DLLDirectoryBrowser : public itk::Object
    {
    public:
      using Self = DLLDirectoryBrowser;
      using Superclass = itk::Object;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      using DLLInfoListType = std::vector<DLLInfo::Pointer>;
      using LocationListType = std::vector<std::string>;

      itkTypeMacro(DLLDirectoryBrowser, itk::Object);
      itkFactorylessNewMacro(Self);

      /** Appends the location, made absolute against the search base and
       * written with "/" separators; no test of existence or duplicates. */
      void addDLLSearchLocation(const std::string& location);
      const LocationListType& getDLLSearchLocations() const;
      void clearDLLSearchLocations();

      /** Directory against which relative locations are made absolute; the
       * working directory at construction. Affects later additions only. */
      void setSearchBase(const std::string& searchBase);
      const std::string& getSearchBase() const;

      /** Rescans every search location and replaces the library records. */
      void update();

      /** The records found by the last update, in the order found. */
      DLLInfoListType getLibraryInfos() const;

      // The steps of update(), public so that callers can run them one by one.
      /** The candidate library paths of all search locations, in order. */
      LocationListType getCandidates() const;
      /** The compliant entries of one directory, not recursive. */
      LocationListType getCandidatesInPath(const std::string& path) const;
      /** Peeks one candidate not yet processed and reports it by an event. */
      void peekLibrary(const std::string& candidate, DLLInfoListType& foundInfos,
                       LocationListType& processedCandidates) const;
      bool libraryIsInList(const std::string& candidate, const LocationListType& list) const;

      DLLDirectoryBrowser(const Self&) = delete;
      void operator=(const Self&) = delete;

    protected:
      DLLDirectoryBrowser();
      ~DLLDirectoryBrowser() override;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      DLLInfoListType _libraryInfos;
      LocationListType _searchLocations;
      std::string _searchBase;
    };

    /** Scans one location (made absolute against the working directory)
     * with a browser without observers and returns its records. */
    DLLDirectoryBrowser::DLLInfoListType peekDeploymentDLLDirectory(const std::string& location);
    DLLDirectoryBrowser::DLLInfoListType peekDeploymentDLLDirectory(const char* location);

    /** The records, in input order, whose UID matches the given UID; a set
     * wildcard flag skips the comparison of that part. A null UID throws. */
    DLLDirectoryBrowser::DLLInfoListType selectDLLInfosByUID(const DLLDirectoryBrowser::DLLInfoListType& infos,
                                                           const crg::algorithm::UID* pUID, bool wildcardNamespace,
                                                           bool wildcardName, bool wildcardVersion,
                                                           bool wildcardBuildTag);
  }
}

#endif
