#ifndef VREXLABELSETIMAGEIO_H
#define VREXLABELSETIMAGEIO_H

#include "vrexLabelSetImage.h"
#include "vrexMultilabelExports.h"

#include <vrexAbstractFileIO.h>

namespace vrex
{
// Reads and writes label-set images as NRRD files (reader and writer
// "Multilabel segmentation", mime type "application/vnd.vrex.labelsetimage",
// category "Segmentations", extension "nrrd").
//
// One file holds every layer of every time step as one more axis: a 3D
// label set with L layers and T steps is a 4D image whose fourth axis runs
// over t * L + l (a single layer of a single step stays a 3D image); a 2D
// label set puts them on the third axis. The header's key/value fields hold
//   "vrex.labelset.layers"             L
//   "vrex.labelset.timesteps"          T
//   "vrex.labelset.spatialdimension"   2 or 3
//   "vrex.labelset.activelayer"        the active layer
//   "vrex.labelset.activelabel"        the active label value (0: none)
//   "vrex.labelset.labels"             per label, ";"-separated: value,
//                                      group, name, tracking id, red, green,
//                                      blue, opacity, visible, locked
//                                      (","-separated; name and tracking id
//                                      percent-encoded)
//   "vrex.labelset.timebounds"         the T steps' time bounds (as
//                                      "vrex.timegeometry.bounds")
//
// The reader is only sure of files with these fields (Supported), declines
// other NRRD files, and ranks above the ITK image reader, so label sets come
// back as label sets and plain NRRD images stay images. The writer takes
// label-set images only (where the ITK image writer is partial).
class VREXMULTILABEL_EXPORT LabelSetImageIO : public AbstractFileIO
{
public:
  LabelSetImageIO();
  ~LabelSetImageIO() override;

  ConfidenceLevel GetReaderConfidenceLevel() const override;
  ConfidenceLevel GetWriterConfidenceLevel() const override;
  void Write() override;
  LabelSetImageIO* IOClone() const override;

  static CustomMimeType LabelSetImageMimeType();

  // The file's label set; throws vrex::Exception naming the file when it
  // is no label-set file or its fields do not fit its pixels.
  static LabelSetImage::Pointer ReadLabelSetFile(const std::string& path);
  // Throws vrex::Exception; an existing file is only replaced on success.
  static void WriteLabelSetFile(const LabelSetImage* labelSet, const std::string& path);

protected:
  LabelSetImageIO(const LabelSetImageIO& other);
  std::vector<BaseData::Pointer> DoRead() override;
};
} // namespace vrex

#endif
