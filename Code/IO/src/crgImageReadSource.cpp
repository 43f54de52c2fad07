/*
 * Decides how an image name is to be read and which ITK image IO opens it. imageReadSource() maps
 * read style and dimension to a single file, a DICOM series or a numbered series.
 * chooseFrameworkImageIO() picks the image IO by file family, and chooseCheckedFrameworkImageIO()
 * adds the guard's confirmation.
 */
#include "crgImageReadSource.h"

#include "crgExceptionObject.h"
#include "crgFileDispatch.h"
#include "crgImageFileGuard.h"

#include "itkGDCMImageIO.h"

#include "itksys/SystemTools.hxx"

#include <algorithm>
#include <cctype>

namespace crg
{
  namespace io
  {
    ImageReadSource imageReadSource(const std::string& fileName, ImageSeriesReadStyle::Type readStyle,
                                    unsigned int dimension)
    {
      // Dimension 2 wins over the read style, so callers that want a volume from 2D slices must
      // pass 3.
      if (dimension == 2)
      {
        return ImageReadSource::File;
      }
      switch (readStyle)
      {
        case ImageSeriesReadStyle::Default:
        {
          std::string extension = core::FileDispatch(fileName).getExtension();
          // Makes "scan.IMA" match ".ima". The unsigned char parameter matters because tolower is
          // undefined for negative values.
          std::transform(extension.begin(), extension.end(), extension.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
          // In the Default style a directory counts as a DICOM series, whatever its name.
          const bool dicom =
            itksys::SystemTools::FileIsDirectory(fileName) || extension == ".dcm" || extension == ".ima";
          return dicom ? ImageReadSource::Dicom : ImageReadSource::File;
        }
        case ImageSeriesReadStyle::Dicom:
        case ImageSeriesReadStyle::GDCM:
          return ImageReadSource::Dicom;
        case ImageSeriesReadStyle::Numeric:
          return ImageReadSource::Numeric;
        default:
          return ImageReadSource::File;
      }
    }

    itk::ImageIOBase::Pointer chooseFrameworkImageIO(const std::string& fileName)
    {
      if (!itksys::SystemTools::FileExists(fileName, true))
      {
        return nullptr; // ITK's reader reports the missing file itself
      }
      const std::string family = core::getImageFileFamilyName(fileName);
      if (family == "unknown")
      {
        crgGenericDefaultExceptionMacro(<< "No ImageIO found for given file. Please check if the file exists and has a "
                                    "supported format. File:"
                                 << fileName);
      }
      if (family == "DICOM")
      {
        // DICOM files get GDCM directly, without asking chooseImageIO().
        return itk::GDCMImageIO::New().GetPointer();
      }
      return core::chooseImageIO(fileName);
    }

    itk::ImageIOBase::Pointer chooseCheckedFrameworkImageIO(const std::string& fileName)
    {
      itk::ImageIOBase::Pointer imageIO = chooseFrameworkImageIO(fileName);
      // Null means a missing file and is passed on unconfirmed, so callers must test for it.
      if (imageIO.IsNotNull())
      {
        core::confirmImageIO(*imageIO, fileName);
      }
      return imageIO;
    }
  } // namespace io
} // namespace crg
