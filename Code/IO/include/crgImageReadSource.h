#ifndef CRG_IMAGE_READ_SOURCE_H
#define CRG_IMAGE_READ_SOURCE_H

#include "crgImageSeriesReadStyle.h"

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
  } // namespace io
} // namespace crg

#endif
