#ifndef VREXWORKBENCHFILEIO_H
#define VREXWORKBENCHFILEIO_H

#include "vrexWorkbenchHostExports.h"

#include "vrexBaseData.h"
#include "vrexDataNode.h"
#include "vrexDataStorage.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace vrex
{
// The workbench's file handling on top of vrex::IOUtil: file-dialog filters
// from the known file types, loading several files each on its own (one bad
// file keeps no other out), and saving one data object. Nothing here shows
// a dialog. GUI thread, but for Read.
class VREXWORKBENCHHOST_EXPORT WorkbenchFileIO
{
public:
  struct LoadResult
  {
    // The nodes added, in file order.
    QList<DataNode::Pointer> nodes;
    // One text per file that failed: the file and the reason.
    QStringList errors;
    // The files whose read was cancelled (nothing of them is loaded).
    QStringList cancelled;
    // The files whose read warned, each with its warnings, in file order.
    QList<QPair<QString, QStringList>> warnings;
  };

  // What Read gives for one file.
  struct FileRead
  {
    // One node per data object read, with its name and the factory
    // defaults (the first level window of an image among them), in no data
    // storage yet; none when the file failed.
    QList<DataNode::Pointer> nodes;
    // The file and the reason when it failed.
    QString error;
    // What the read warned of (the warnings the platform's diagnostics got
    // in its thread), in full.
    QStringList warnings;
  };

  // Loads every file into storage: one node per data object, named by the
  // file stem, with the factory defaults. A file that fails adds nothing.
  // With asSegmentations every image read (a binary mask or an integer
  // label image of any file type) becomes a segmentation, as
  // ConvertToSegmentation does; a file whose image cannot become one fails.
  // The readers get the reader options of the preferences (see
  // LeavesOutUnreadableSeriesFiles).
  static LoadResult Load(const QStringList& files, DataStorage* storage, bool asSegmentations = false);
  // Load in two halves, for a caller that reads in another thread. Read
  // reads one file and makes its nodes in any thread (it touches no data
  // storage); the work over all voxels (the first level window) is done
  // there, and a cancelled read (see vrexReadCancellation.h) stops before
  // each node with ReadCancelled. leaveOutUnreadableSeriesFiles is the
  // reader option of the preferences, taken in the GUI thread. Add, in the
  // GUI thread, adds the nodes of what was read to storage and returns them.
  static FileRead Read(const QString& file, bool asSegmentations, bool leaveOutUnreadableSeriesFiles);
  static QList<DataNode::Pointer> Add(const FileRead& read, DataStorage* storage);

  // The reader option "Leave out unreadable files of the series" of the
  // DICOM reader (File > Leave out unreadable files of DICOM series), kept
  // in the preferences (node /org.vrex.workbench, key
  // leaveOutUnreadableSeriesFiles), off unless set: a series with a file
  // that cannot be opened or read is then read without it, a warning
  // naming the file, instead of being refused.
  static bool LeavesOutUnreadableSeriesFiles();
  static void SetLeaveOutUnreadableSeriesFiles(bool leaveOut);

  // Makes the node's image a segmentation that the mask selectors offer:
  // the data becomes a label set of the image's values, one label per
  // non-zero value, on the same grid; the node keeps its name, place and
  // properties. A node that already holds a segmentation is left as it is.
  // More than 100 labels (likely a grey-value image) convert with a
  // warning in the log that names the node and the number of labels.
  // An empty text on success, else the reason (the node is unchanged).
  static QString ConvertToSegmentation(DataNode* node);
  // Whether ConvertToSegmentation has something to do for the node: it
  // holds an image that is no segmentation.
  static bool CanConvertToSegmentation(const DataNode* node);

  // Writes data to file with the best writer; an empty text on success,
  // else the reason.
  static QString Save(const BaseData* data, const QString& file);

  // "All supported files (...)", one filter per file-type category, and
  // "All files (*)". The category "Segmentations" also lists the image
  // types that hold masks (NIfTI, MetaImage): files opened with it load
  // as segmentations (see IsSegmentationFilter).
  static QString OpenFilter();
  // Whether the filter chosen in the open dialog is the "Segmentations" one.
  static bool IsSegmentationFilter(const QString& filter);
  // One filter per file type with a writer that takes data (the first is
  // the preferred one), and "All files (*)".
  static QString SaveFilter(const BaseData* data);
  // The extensions (without dot) of the file types with a writer for data.
  static QStringList SaveExtensions(const BaseData* data);
};
} // namespace vrex

#endif
