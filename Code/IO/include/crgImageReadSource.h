#ifndef CRG_IMAGE_READ_SOURCE_H
#define CRG_IMAGE_READ_SOURCE_H

#include "crgImageSeriesReadStyle.h"

#include "itkImageIOBase.h"

#include <string>

namespace crg
{
  namespace io
  {
    /** What the image readers read for a file name. */
    enum class ImageReadSource
    {
      /** The one image file. */
      File,
      /** The DICOM series of the named file or directory. */
      Dicom,
      /** The numbered files of a printf-style pattern. */
      Numeric
    };

    /** What the image readers read for this name in this style, for an image
     * of this dimension: 2D images always come from the one file; in 3D a
     * directory or a ".dcm"/".ima" file is a DICOM series by default. */
    ImageReadSource imageReadSource(const std::string& fileName, ImageSeriesReadStyle::Type readStyle,
                                    unsigned int dimension);

    /** The image IO that reads one file for the framework's image readers,
     * chosen by our own look at the file's name and first bytes (no image
     * IO's CanReadFile runs before the file's checks): the IO of the file's
     * format family, GDCM's for a DICOM file (the framework reads DICOM in
     * its own process); null for a file that does not exist (which ITK's
     * reader reports itself, without an IO having seen anything). Throws
     * crg::core::ExceptionObject naming the file for a file of no known
     * family. */
    itk::ImageIOBase::Pointer chooseFrameworkImageIO(const std::string& fileName);

    /** chooseFrameworkImageIO with the IO's own test (crg::core::
     * confirmImageIO), for a reader that has made the file's checks. */
    itk::ImageIOBase::Pointer chooseCheckedFrameworkImageIO(const std::string& fileName);
  } // namespace io
} // namespace crg

#endif
