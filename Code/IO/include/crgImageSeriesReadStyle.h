#ifndef CRG_IMAGE_SERIES_READ_STYLE_H
#define CRG_IMAGE_SERIES_READ_STYLE_H

namespace crg
{
  namespace io
  {
    /** How the image readers turn a file name into an image series. The
     * enumeration has a fixed underlying type, so any stored value is valid;
     * values not listed read one file. */
    struct ImageSeriesReadStyle
    {
      enum Type : int
      {
        /** Decided from the file name: a directory or a ".dcm"/".ima" file is a DICOM series. */
        Default = 0,
        /** One image file. */
        None = 1,
        /** The DICOM series of the named file (or of the named directory). */
        Dicom = 2,
        /** Numbered files from a printf-style pattern with one integer field. */
        Numeric = 3,
        /** As Dicom. */
        GDCM = 4
      };
    };
  } // namespace io
} // namespace crg

#endif
