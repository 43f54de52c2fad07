#ifndef VREXREFERENCEREADERS_H
#define VREXREFERENCEREADERS_H

// Independent readers of image files for differential tests (target
// VrexReferenceReaders): ITK 5.2's own image IO, as a plain
// itk::ImageFileReader uses it, without any code of this project in the way,
// and Debian's python3 libraries (nibabel, pydicom, PIL) in a child process.
// Each gives what it reads as one ReferenceImage, so that a test compares the
// project's reader with any of them in the same way.

#include <itkIOCommon.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vrex::testing
{
  /** A file as one reference reader reads it. */
  struct ReferenceImage
  {
    /** Whether the reader read the file without an error. */
    bool read = false;
    /** Why it did not (the reader's own message). */
    std::string error;
    /** Messages the reader printed while it read (ITK's warnings, MetaIO's
     *  "file stream is fail after read"): a read that printed one did not
     *  read cleanly, although it gave an image. */
    std::string warnings;
    /** The name of the reader's image IO class or library ("NiftiImageIO",
     *  "nibabel", "pydicom", "PIL"). */
    std::string reader;
    /** The sizes of the axes, first axis first (x, y, z, t, ...). */
    std::vector<std::size_t> size;
    /** Spacing and origin per axis; empty where the reader has none. */
    std::vector<double> spacing;
    std::vector<double> origin;
    /** The direction matrix, row by row (size() x size()); empty where the
     *  reader has none. */
    std::vector<double> direction;
    /** Components per pixel. */
    unsigned components = 1;
    /** The values as doubles, components innermost, then the first axis. */
    std::vector<double> values;
    /** The unit of the time axis where the file names one (nibabel: the
     *  time unit of xyzt_units, "sec", "msec", "usec", "unknown", ...). */
    std::string timeUnit;
  };

  /** Appends count values of this component type at buffer to values as
   *  doubles; false for a type that has no double form here. */
  bool AppendAsDoubles(itk::IOComponentEnum type, const void* buffer, std::size_t count, std::vector<double>& values);

  /** The file as ITK 5.2's image IO reads it: the IO that ITK's factory
   *  chooses for the file (GDCM's included), ReadImageInformation, then Read
   *  into a buffer of the file's component type, exactly what a plain
   *  itk::ImageFileReader does before any pixel conversion. Exceptions and
   *  what ITK printed to its output window or to std::cerr are caught into
   *  error and warnings. Runs in this process: call it only with files that
   *  ITK is known to survive. */
  ReferenceImage ReadWithPlainItk(const std::string& path);

  /** The same read in a child process (the program vrexPlainItkRead of the
   *  build), for files that may end the process that reads them (fuzz
   *  mutations): a crash or a timeout is a read that failed, with error
   *  saying so. */
  ReferenceImage ReadWithPlainItkInChild(const std::string& path);

  /** The child's side of ReadWithPlainItkInChild (vrexPlainItkRead's main):
   *  reads path with ReadWithPlainItk and hands the result over (header lines
   *  on standard output, warnings on standard error, values into
   *  valuesFile). Returns the exit code. */
  int WritePlainItkReadForParent(const std::string& path, const std::string& valuesFile);

  /** nibabel's get_fdata() with the shape, zooms as spacing (time step in
   *  the units of xyzt_units, not converted; the unit in timeUnit) and no
   *  direction. */
  ReferenceImage ReadWithNibabelReference(const std::string& path);

  /** The same for many files in one python3 run, in their order. */
  std::vector<ReferenceImage> ReadWithNibabelReference(const std::vector<std::string>& paths);

  /** pydicom's pixel_array (frames as the last axis: columns, rows, frames,
   *  samples as components) in the modality's units (apply_modality_lut:
   *  rescale slope and intercept; a PALETTE COLOR image through its colour
   *  LUT as three components; YBR_FULL and YBR_FULL_422 colours converted
   *  to RGB; an RT dose times its Dose Grid Scaling) with
   *  PixelSpacing as spacing where present. Decoded by pydicom's own
   *  handlers alone (native, deflated and RLE pixel data), whatever plug-ins
   *  (GDCM's python module, pylibjpeg, pillow) the machine has: a file of
   *  another codec is not read. */
  ReferenceImage ReadWithPydicom(const std::string& path);

  /** PIL's Image.open: columns, rows; bands as components; palette images as
   *  their colours (RGB, RGBA with transparency), 1-bit images as 0 and 255. */
  ReferenceImage ReadWithPil(const std::string& path);

  /** tifffile's pages (one page: columns, rows; more: pages as the third
   *  axis), samples as components, as stored: whatever their planar
   *  configuration, 32-bit integers included. LZW, which tifffile decodes
   *  only with a package Debian does not have, through libtiff's tiffcp's
   *  uncompressed copy. */
  ReferenceImage ReadWithTifffile(const std::string& path);

  /** A reader's hand-over (header lines "read", "reader", "error", "size",
   *  "spacing", "origin", "direction", "components", "timeunit") with the
   *  values as float64 in valuesFile, which is removed. */
  ReferenceImage ParseReferenceHandOver(const std::string& out, const std::string& valuesFile);

  /** Where two readers disagree: the first difference in words ("value 17:
   *  3 against 0", "size: 4 3 2 against 4 3"), empty where they agree bit
   *  for bit on everything both have (axes of size 1 at the end are ignored;
   *  spacing, origin and direction only where both give them, within
   *  tolerance relative to their size). */
  std::string FirstDifference(const ReferenceImage& a, const ReferenceImage& b, double geometryTolerance = 1e-6);
}

#endif
