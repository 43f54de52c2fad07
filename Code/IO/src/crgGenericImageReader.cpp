/*
 * Loads a scalar 2D or 3D image whose dimension and pixel type are known only at run time, and
 * keeps it until a setting changes. The setters clear _upToDate, and GetOutput() then calls
 * load(), which takes the type and dimension from the header of one file and checks them.
 * loadScalar() turns the component type into a C++ pixel type. From there a single file goes
 * through readOneFile() with the image IO already prepared, while a series goes through
 * readImage().
 */
#include "crgGenericImageReader.h"

#include "crgImageReadSource.h"
#include "crgImageReader.h"
#include "crgNumericSeriesPattern.h"

#include "crgExceptionObject.h"
#include "crgImageFileGuard.h"

#include <new>
#include <stdexcept>

#include "itkImageFileReader.h"
#include "itkImageIOBase.h"
#include "itkImageIOFactory.h"
#include "itkNumericSeriesFileNames.h"

namespace crg
{
  namespace io
  {
    namespace
    {
      // The image of one file whose header imageIO has read and the guard
      // checked: decoded by the guard's decodeImageData (straight from the
      // file named, non-finite values as stored) or read by ITK's reader with
      // this image IO. The dictionaries change only when the read succeeds.
      template <typename TPixel, unsigned int iDimension>
      typename itk::Image<TPixel, iDimension>::Pointer
      readOneFile(itk::ImageIOBase& imageIO, bool decode, const std::string& fileName,
                  GenericImageReader::MetaDataDictionaryArrayType& dictionaries)
      {
        using ImageType = itk::Image<TPixel, iDimension>;
        // Both branches use this reader: the decoding branch only for the geometry, the other one
        // for the pixels as well.
        auto reader = itk::ImageFileReader<ImageType>::New();
        reader->SetImageIO(&imageIO);
        reader->SetFileName(fileName);
        typename ImageType::Pointer image;
        if (decode)
        {
          // Fetches size, spacing, origin and direction without reading pixels. CopyInformation
          // passes on the geometry, but the buffer gets its size from SetRegions, so both must
          // come before Allocate.
          reader->UpdateOutputInformation();
          image = ImageType::New();
          image->CopyInformation(reader->GetOutput());
          image->SetRegions(reader->GetOutput()->GetLargestPossibleRegion());
          image->Allocate();
          // The last argument is the buffer size in bytes: 256 x 256 x 100 pixels of short are
          // 6553600 pixels, or 13107200 bytes.
          core::decodeImageData(imageIO, fileName, image->GetBufferPointer(),
                                image->GetPixelContainer()->Size() * sizeof(TPixel));
        }
        else
        {
          reader->Update();
          image = reader->GetOutput();
          // Detaches the image from the reader, which ends with this function, so later updates of
          // the image do not go back to it.
          image->DisconnectPipeline();
        }
        // One file gives an array with one entry, replacing the entries of an earlier load. It
        // stands after the reading so that an exception leaves the array as it was.
        dictionaries = { imageIO.GetMetaDataDictionary() };
        return image;
      }
    } // namespace

    // Nothing is read here; _upToDate starts as false, so the first GetOutput() loads.
    GenericImageReader::GenericImageReader()
      : _upperSeriesLimit(255), _upToDate(false), _seriesReadStyle(ImageSeriesReadStyle::Default),
        _loadedDimensions(0), _loadedPixelType(IOPixelType::UNKNOWNPIXELTYPE),
        _loadedComponentType(IOComponentType::UNKNOWNCOMPONENTTYPE)
    {
    }

    GenericImageReader::~GenericImageReader() = default;

    const std::string& GenericImageReader::getFileName() const
    {
      return _fileName;
    }

    void GenericImageReader::setFileName(const std::string& fileName)
    {
      // Setting the same name again keeps the loaded image. A file that changed on disk under the
      // same name is therefore not read again.
      if (fileName != _fileName)
      {
        _fileName = fileName;
        _upToDate = false;
      }
    }

    unsigned int GenericImageReader::getUpperSeriesLimit() const
    {
      return _upperSeriesLimit;
    }

    void GenericImageReader::setUpperSeriesLimit(unsigned int upperLimit)
    {
      // The limit is handed on only when a series is read, yet a new value leads to a reload for
      // single files too.
      if (upperLimit != _upperSeriesLimit)
      {
        _upperSeriesLimit = upperLimit;
        _upToDate = false;
      }
    }

    ImageSeriesReadStyle::Type GenericImageReader::getSeriesReadStyle() const
    {
      return _seriesReadStyle;
    }

    void GenericImageReader::setSeriesReadStyle(ImageSeriesReadStyle::Type readStyle)
    {
      if (readStyle != _seriesReadStyle)
      {
        _seriesReadStyle = readStyle;
        _upToDate = false;
      }
    }

    // Returns the kept image, loading it first when a setting has changed. The reader holds on to
    // the image only until the next load, which resets _spImage, so a caller that needs it longer
    // must take its own reference. If loading throws, the three output arguments stay untouched
    // and the next call tries again.
    GenericImageReader::GenericOutputImageType* GenericImageReader::GetOutput(unsigned int& loadedDimensions,
                                                                             IOPixelType& loadedPixelType,
                                                                             IOComponentType& loadedComponentType)
    {
      if (!_upToDate)
      {
        // Sizes and names in a damaged file can make ITK's readers run out of
        // memory or build impossible strings; the caller gets the framework's
        // exception instead.
        try
        {
          load();
        }
        catch (const std::bad_alloc&)
        {
          crgDefaultExceptionMacro(<< "Cannot read image: it needs more memory than this program may still take "
                                   << core::describeMemoryFigures() << ". File: " << _fileName);
        }
        catch (const std::length_error& e)
        {
          crgDefaultExceptionMacro(<< "Cannot read image: " << e.what() << ". File: " << _fileName);
        }
      }
      loadedDimensions = _loadedDimensions;
      loadedPixelType = _loadedPixelType;
      loadedComponentType = _loadedComponentType;
      return _spImage;
    }

    // Does not load anything: the entries belong to the last successful read, so call GetOutput()
    // first after changing a setting.
    const GenericImageReader::MetaDataDictionaryArrayType& GenericImageReader::getMetaDictionaryArray()
    {
      return _metaDictionaryArray;
    }

    void GenericImageReader::load()
    {
      // Dropping the old image first means that a failed load leaves no image that belongs to
      // earlier settings, and its memory can be released before the new one is allocated.
      _spImage = nullptr;
      _upToDate = false;

      std::string probeName = _fileName;
      if (_seriesReadStyle == ImageSeriesReadStyle::Numeric)
      {
        // The pattern becomes a printf format: anything but one integer field
        // would read arguments that are not there.
        if (!isValidNumericSeriesPattern(_fileName))
        {
          crgDefaultExceptionMacro(<< invalidNumericSeriesPatternMessage(_fileName));
        }
        auto nameGenerator = itk::NumericSeriesFileNames::New();
        // File number 1 stands for the whole series: "slice%03d.png" gives "slice001.png", whose
        // header decides the type and dimension.
        nameGenerator->SetStartIndex(1);
        nameGenerator->SetEndIndex(1);
        nameGenerator->SetSeriesFormat(_fileName);
        const auto& probeNames = nameGenerator->GetFileNames();
        if (!probeNames.empty())
        {
          probeName = probeNames.front();
        }
      }

      // The image IO of the file's family by our own look at it; the guard's
      // checks run once, before it and around this reader's own reading of
      // the header; the image is read with the same image IO.
      if (core::getImageFileFamilyName(probeName) == "unknown")
      {
        crgDefaultExceptionMacro(<< "No ImageIO found for given file. Please check if the file exists and has a "
                                    "supported format. File:"
                                 << probeName);
      }
      itk::ImageIOBase::Pointer imageIO = chooseFrameworkImageIO(probeName);
      core::checkImageFileBeforeHeader(probeName);
      core::confirmImageIO(*imageIO, probeName);
      // The image IO needs the name before its header can be read; the type, component count and
      // dimension queried below are valid only after that.
      imageIO->SetFileName(probeName);
      core::readImageInformation(*imageIO, probeName);

      _loadedComponentType = imageIO->GetComponentType();
      _loadedPixelType = imageIO->GetPixelType();
      const unsigned int numberOfComponents = imageIO->GetNumberOfComponents();
      // Some headers say RGB although there is one value per pixel. Such a file is treated as
      // scalar; otherwise the pixel type check below would refuse it.
      if (_loadedPixelType == IOPixelType::RGB && numberOfComponents == 1)
      {
        _loadedPixelType = IOPixelType::SCALAR;
      }

      // The texts are built after the correction above, so the error messages name the type that
      // was really judged.
      _loadedComponentTypeStr = itk::ImageIOBase::GetComponentTypeAsString(_loadedComponentType);
      _loadedPixelTypeStr = itk::ImageIOBase::GetPixelTypeAsString(_loadedPixelType);

      _loadedDimensions = imageIO->GetNumberOfDimensions();
      // Must come before imageReadSource(), which answers File for dimension 2 and would load one
      // slice instead of the series.
      if (_seriesReadStyle == ImageSeriesReadStyle::Numeric && _loadedDimensions == 2)
      {
        // The numbered 2D files form one volume.
        _loadedDimensions = 3;
      }

      // loadScalar() is called for 2 and 3 only, so a 4D time series, for example, ends here.
      if (_loadedDimensions != 2 && _loadedDimensions != 3)
      {
        crgDefaultExceptionMacro(<< "The file uses a number of dimensions that is not supported in this "
                                    "application. PixelType: "
                                 << _loadedPixelTypeStr << "; ComponentType: " << _loadedComponentTypeStr
                                 << "; Number of dimension: " << _loadedDimensions);
      }

      // The typed readers below take one value per pixel, so colour, vector and complex images are
      // refused before any pixel is read.
      if (_loadedPixelType != IOPixelType::SCALAR)
      {
        crgDefaultExceptionMacro(<< "The file uses a pixel type that is not supported in this application. "
                                    "PixelType: "
                                 << _loadedPixelTypeStr << "; ComponentType: " << _loadedComponentTypeStr
                                 << "; Number of pixel channels: " << numberOfComponents
                                 << "; Number of image dimensions: " << _loadedDimensions);
      }

      // One file is read here, with its image IO and without a second round
      // of checks; series by the typed readers.
      const bool oneFile = imageReadSource(_fileName, _seriesReadStyle, _loadedDimensions) == ImageReadSource::File;
      // For a single file probeName equals _fileName: the Numeric style, which alone changes it,
      // has dimension 3 by now and never yields File. The header checked here thus belongs to the
      // file that readOneFile() opens.
      const bool decode = oneFile && core::canDecodeImageData(*imageIO, probeName);
      // The memory check has to precede the allocation of pixels, and its variant must match the
      // way readOneFile() will read them.
      if (decode)
      {
        core::checkImageIOAllocationDecodedByCaller(*imageIO, probeName);
      }
      else
      {
        core::checkImageIOAllocation(*imageIO, probeName);
      }
      // A null image IO tells loadScalar() to use the series reader.
      itk::ImageIOBase* const fileIO = oneFile ? imageIO.GetPointer() : nullptr;
      if (_loadedDimensions == 2)
      {
        loadScalar<2>(fileIO, decode);
      }
      else
      {
        loadScalar<3>(fileIO, decode);
      }

      // Set last, so an exception anywhere above leaves the reader marked as not loaded.
      _upToDate = true;
    }

    // Bridges the run-time component type and the compile-time pixel type. For USHORT in 3D the
    // switch passes an unsigned short, decltype makes that PixelType, and the result is an
    // itk::Image<unsigned short, 3>. A new component type needs a case here and a matching
    // instantiation of the typed reader.
    template <unsigned int iDimension>
    void GenericImageReader::loadScalar(itk::ImageIOBase* imageIO, bool decode)
    {
      // Reads in the pixel type of the (unused) argument.
      const auto read = [this, imageIO, decode](auto pixelTag) {
        using PixelType = decltype(pixelTag);
        if (imageIO != nullptr)
        {
          _spImage = readOneFile<PixelType, iDimension>(*imageIO, decode, _fileName, _metaDictionaryArray);
          return;
        }
        // Input and output pixel type are the same, so values keep the type they have in the file.
        _spImage = readImage<PixelType, PixelType, iDimension>(_fileName, _seriesReadStyle, false, 0, 0,
                                                               _upperSeriesLimit, &_metaDictionaryArray);
      };

      switch (_loadedComponentType)
      {
        case IOComponentType::UCHAR:
          read(static_cast<unsigned char>(0));
          break;
        case IOComponentType::CHAR:
          read(static_cast<char>(0));
          break;
        case IOComponentType::USHORT:
          read(static_cast<unsigned short>(0));
          break;
        case IOComponentType::SHORT:
          read(static_cast<short>(0));
          break;
        case IOComponentType::UINT:
          read(static_cast<unsigned int>(0));
          break;
        case IOComponentType::INT:
          read(static_cast<int>(0));
          break;
        case IOComponentType::ULONG:
          read(static_cast<unsigned long>(0));
          break;
        case IOComponentType::LONG:
          read(static_cast<long>(0));
          break;
        case IOComponentType::FLOAT:
          read(static_cast<float>(0));
          break;
        case IOComponentType::DOUBLE:
          read(static_cast<double>(0));
          break;
        // Reached for component types without a case, such as an unknown one. _spImage is still
        // null then.
        default:
          crgDefaultExceptionMacro(<< "The file uses a pixel component type that is not supported in this "
                                      "application. PixelType: "
                                   << _loadedPixelTypeStr << "; ComponentType: " << _loadedComponentTypeStr
                                   << "; Number of dimension: " << _loadedDimensions);
      }
    }
  } // namespace io
} // namespace crg
