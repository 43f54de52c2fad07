#ifndef VREXIOUTIL_H
#define VREXIOUTIL_H

#include "vrexBaseData.h"
#include "vrexDataStorage.h"
#include "vrexException.h"
#include "vrexLoadInfo.h"
#include "vrexReaderOptionsFunctorBase.h"

#include <string>
#include <vector>

namespace vrex
{
// The toolkit's file IO: loading and saving data through the registered
// reader and writer services (px interfaces "org.vrex.IFileReader" and
// "org.vrex.IFileWriter"). Every call first lets Plexel process pending
// auto-loads, so that readers of auto-load modules are known.
//
// Readers are chosen by file type and confidence: every reader whose mime
// type applies to the path is asked for its confidence in the file; those
// that do not support it are dropped, the others are tried best first
// (confidence, then ranking), after the options functor has had its say.
// Writers likewise: those whose base-data type is in the data's class
// hierarchy and whose mime type applies to the path, best first.
//
// IOUtil works on clones of the registered services, so it may be used from
// several threads at once.
class VREXCORE_EXPORT IOUtil
{
public:
  // The data read from path; never empty. Throws vrex::Exception
  // "Unable to load file: <path>" followed by the reasons (one line per
  // reader tried) when no reader succeeds.
  static std::vector<BaseData::Pointer> Load(const std::string& path, const ReaderOptionsFunctorBase* options = nullptr);
  static std::vector<BaseData::Pointer> Load(const std::string& path, const ReaderOptionsFunctorBase& options);
  // The same, with name set to the name a node of the data gets (the file
  // name without the extension of the reader that read it).
  static std::vector<BaseData::Pointer> Load(const std::string& path, const ReaderOptionsFunctorBase* options,
                                             std::string& name);

  // Loads every file, then adds one node per data object to the storage,
  // named after the file name without its extension, and returns the new
  // nodes. When one file fails, nothing is added and the exception of that
  // file is thrown.
  static DataStorage::SetOfObjects::Pointer Load(const std::vector<std::string>& paths,
                                                 DataStorage& storage,
                                                 const ReaderOptionsFunctorBase* options = nullptr);
  static DataStorage::SetOfObjects::Pointer Load(const std::string& path,
                                                 DataStorage& storage,
                                                 const ReaderOptionsFunctorBase* options = nullptr);

  // Writes data to path with the best writer. Throws vrex::Exception
  // "Unable to save data of type <class> to: <path>" (followed by the
  // reasons of writers that failed) when no writer succeeds. With
  // setPathProperty the data's "path" property is set to path afterwards.
  static void Save(const BaseData* data, const std::string& path, bool setPathProperty = false);

  // The readers that would be tried for path, best first, without an
  // options functor (the reader pointers are null).
  static LoadInfo GetReaderCandidates(const std::string& path);
  // Descriptions of the writers that would be tried for data and path,
  // best first.
  static std::vector<std::string> GetWriterCandidates(const BaseData* data, const std::string& path);

  // The file name without directory and without the extension a reader
  // or writer of the toolkit claims for it (else without the last ".ext").
  static std::string GetFileStem(const std::string& path);
};
} // namespace vrex

#endif
