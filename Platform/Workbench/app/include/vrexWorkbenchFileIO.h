#ifndef VREXWORKBENCHFILEIO_H
#define VREXWORKBENCHFILEIO_H

#include "vrexWorkbenchHostExports.h"

#include "vrexBaseData.h"
#include "vrexDataNode.h"
#include "vrexDataStorage.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vrex
{
// The workbench's file handling on top of vrex::IOUtil: file-dialog filters
// from the known file types, loading several files each on its own (one bad
// file keeps no other out), and saving one data object. Nothing here shows
// a dialog. GUI thread.
class VREXWORKBENCHHOST_EXPORT WorkbenchFileIO
{
public:
  struct LoadResult
  {
    // The nodes added, in file order.
    QList<DataNode::Pointer> nodes;
    // One text per file that failed: the file and the reason.
    QStringList errors;
  };

  // Loads every file into storage: one node per data object, named by the
  // file stem, with the factory defaults. A file that fails adds nothing.
  static LoadResult Load(const QStringList& files, DataStorage* storage);

  // Writes data to file with the best writer; an empty text on success,
  // else the reason.
  static QString Save(const BaseData* data, const QString& file);

  // "All supported files (...)", one filter per file-type category, and "All files (*)".
  static QString OpenFilter();
  // One filter per file type with a writer that takes data (the first is
  // the preferred one), and "All files (*)".
  static QString SaveFilter(const BaseData* data);
  // The extensions (without dot) of the file types with a writer for data.
  static QStringList SaveExtensions(const BaseData* data);
};
} // namespace vrex

#endif
