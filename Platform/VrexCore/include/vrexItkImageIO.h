#ifndef VREXITKIMAGEIO_H
#define VREXITKIMAGEIO_H

#include "vrexAbstractFileIO.h"
#include "vrexImage.h"

#include <map>
#include <string>

namespace vrex
{
// Reads and writes images in the file formats of ITK's image IO (NRRD,
// NIfTI, Analyze, MetaImage, VTK, PNG, JPEG, TIFF, BMP, GIPL): the reader
// "ITK image reader" and the writer "ITK image writer", mime type
// "application/vnd.vrex.image", category "Images".
//
// 2D, 3D and 3D+t images: a file of dimension 4 is a 3D+t image whose
// fourth axis is time. The time bounds of every step are kept in the
// metadata key "vrex.timegeometry.bounds" (space-separated pairs of
// minimum and maximum time point in ms per step; NRRD and MetaImage keep
// it as a key/value field, NIfTI in a comment extension); without it the
// steps are proportional, from the fourth axis's origin and spacing.
// Writing goes to a staging directory first, so a failed write leaves an
// existing file alone.
//
// The writer is only partially suited for label-set images (it writes the
// visible layer as a plain image), so label-set writers win for them.
class VREXCORE_EXPORT ItkImageIO : public AbstractFileIO
{
public:
  using MetaData = std::map<std::string, std::string>;

  ItkImageIO();
  ~ItkImageIO() override;

  // Supported when an ITK image IO can read the input file.
  ConfidenceLevel GetReaderConfidenceLevel() const override;
  // Supported for a one-channel image whose output location ITK can write;
  // PartiallySupported for label-set images; Unsupported for 2D+t images,
  // several channels or uninitialised images.
  ConfidenceLevel GetWriterConfidenceLevel() const override;
  void Write() override;
  ItkImageIO* IOClone() const override;

  static CustomMimeType ImageMimeType();
  static const char* TIME_BOUNDS_KEY(); // "vrex.timegeometry.bounds"

  // Reads the image file at path with ITK, in the reader process (see
  // vrexReaderProcess.h): a file on which ITK or the libraries under it stop
  // or stall is refused by name, and this program goes on. The pixels come
  // back in shared memory, without a copy. The file's string metadata goes
  // into metaData when given (NIfTI: also the comment-extension entries).
  // The data is checked against the file before the image is allocated. A
  // scaled NIfTI file gives scl_slope * stored + scl_inter (as float); the
  // data of single-component NIfTI files and gzip NRRD files is decoded
  // straight into the image, once. Time steps of no length (shorter than
  // the precision of their start) are refused.
  // Throws vrex::Exception with a text naming the file.
  static Image::Pointer ReadImageFile(const std::string& path, MetaData* metaData = nullptr);
  // The same read in this process (the reader process's own work; for
  // comparisons): a damaged file may end this process.
  static Image::Pointer ReadImageFileInThisProcess(const std::string& path, MetaData* metaData = nullptr);
  // The string metadata of the image file's header, without reading the
  // pixels (in the reader process); false when no ITK image IO reads the
  // file's header or the reader process stops on it.
  static bool ReadImageHeader(const std::string& path, MetaData& metaData);
  // The voxels (all axes, time included) and the bytes the image of the file
  // takes in memory, from its header alone; false when no ITK image IO
  // reads the file's header.
  static bool ReadImageSize(const std::string& path, double& voxels, double& bytes);
  // Writes channel 0 of image (all time steps) to path, with the time
  // bounds and the given metadata (a TIME_BOUNDS_KEY entry given there
  // replaces the image's own bounds). Throws vrex::Exception.
  static void WriteImageFile(const Image* image, const std::string& path, const MetaData& metaData = {});

  // Registers ITK's image IO factories for the formats above once (those
  // already registered are not added again).
  static void RegisterItkImageIOFactories();

  // The time geometry for steps step geometries given the bounds text of
  // TIME_BOUNDS_KEY (proportional when the steps are regular). Null when
  // the text does not hold steps increasing pairs.
  static TimeGeometry::Pointer TimeGeometryFromBounds(const std::string& bounds,
                                                      const BaseGeometry* stepGeometry,
                                                      TimeStepType steps);
  static std::string BoundsOfTimeGeometry(const TimeGeometry* timeGeometry);

protected:
  ItkImageIO(const ItkImageIO& other);
  std::vector<BaseData::Pointer> DoRead() override;
};
} // namespace vrex

#endif
