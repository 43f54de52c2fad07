#ifndef CRG_IMAGE_READER_TPP
#define CRG_IMAGE_READER_TPP

#include "crgImageReadSource.h"
#include "crgImageReader.h"
#include "crgNumericSeriesPattern.h"

#include "crgExceptionObject.h"
#include "crgFileDispatch.h"
#include "crgImageFileGuard.h"
#include "crgLogbook.h"

#include "itkCastImageFilter.h"
#include "itkGDCMSeriesFileNames.h"
#include "itkImageFileReader.h"
#include "itkImageSeriesReader.h"
#include "itkNumericSeriesFileNames.h"
#include "itkRescaleIntensityImageFilter.h"
#include "itksys/SystemTools.hxx"

#include <algorithm>
#include <cctype>
#include <new>
#include <stdexcept>
#include <limits>
#include <sstream>
#include <utility>

namespace crg
{
  namespace io
  {
    namespace detail
    {
      /** The default upper rescale bound, 255, clamped to what the pixel type holds. */
      template <typename TValue>
      TValue defaultRescaleMaximum()
      {
        if constexpr (std::numeric_limits<TValue>::is_integer)
        {
          return static_cast<TValue>(std::min<long double>(255, std::numeric_limits<TValue>::max()));
        }
        else
        {
          return static_cast<TValue>(255);
        }
      }
    } // namespace detail

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    const char* ImageReader<TInputPixel, TOutputPixel, iDimension>::GetNameOfClass() const
    {
      return "ImageReader";
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    ImageReader<TInputPixel, TOutputPixel, iDimension>::ImageReader()
      : _upperSeriesLimit(255), _upToDate(false), _rescaleImage(false), _rescaleMin(0),
        _rescaleMax(detail::defaultRescaleMaximum<RescaleValueType>()),
        _seriesReadStyle(ImageSeriesReadStyle::Default)
    {
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    ImageReader<TInputPixel, TOutputPixel, iDimension>::~ImageReader() = default;

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    const std::string& ImageReader<TInputPixel, TOutputPixel, iDimension>::getFileName() const
    {
      return _fileName;
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    void ImageReader<TInputPixel, TOutputPixel, iDimension>::setFileName(const std::string& fileName)
    {
      if (fileName != _fileName)
      {
        _upToDate = false;
        _fileName = fileName;
      }
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    ImageSeriesReadStyle::Type ImageReader<TInputPixel, TOutputPixel, iDimension>::getSeriesReadStyle() const
    {
      return _seriesReadStyle;
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    void ImageReader<TInputPixel, TOutputPixel, iDimension>::setSeriesReadStyle(ImageSeriesReadStyle::Type readStyle)
    {
      if (readStyle != _seriesReadStyle)
      {
        _upToDate = false;
        _seriesReadStyle = readStyle;
      }
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    unsigned int ImageReader<TInputPixel, TOutputPixel, iDimension>::getUpperSeriesLimit() const
    {
      return _upperSeriesLimit;
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    void ImageReader<TInputPixel, TOutputPixel, iDimension>::setUpperSeriesLimit(unsigned int upperLimit)
    {
      if (upperLimit != _upperSeriesLimit)
      {
        _upToDate = false;
        _upperSeriesLimit = upperLimit;
      }
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    bool ImageReader<TInputPixel, TOutputPixel, iDimension>::getRescaleImage() const
    {
      return _rescaleImage;
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    void ImageReader<TInputPixel, TOutputPixel, iDimension>::setRescaleImage(bool rescaleImage)
    {
      if (rescaleImage != _rescaleImage)
      {
        _upToDate = false;
        _rescaleImage = rescaleImage;
      }
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    typename ImageReader<TInputPixel, TOutputPixel, iDimension>::RescaleValueType
    ImageReader<TInputPixel, TOutputPixel, iDimension>::getRescaleMinimum() const
    {
      return _rescaleMin;
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    void ImageReader<TInputPixel, TOutputPixel, iDimension>::setRescaleMinimum(RescaleValueType minimum)
    {
      if (minimum != _rescaleMin)
      {
        _upToDate = false;
        _rescaleMin = minimum;
      }
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    typename ImageReader<TInputPixel, TOutputPixel, iDimension>::RescaleValueType
    ImageReader<TInputPixel, TOutputPixel, iDimension>::getRescaleMaximum() const
    {
      return _rescaleMax;
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    void ImageReader<TInputPixel, TOutputPixel, iDimension>::setRescaleMaximum(RescaleValueType maximum)
    {
      if (maximum != _rescaleMax)
      {
        _upToDate = false;
        _rescaleMax = maximum;
      }
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    typename ImageReader<TInputPixel, TOutputPixel, iDimension>::OutputImageType::Pointer
    ImageReader<TInputPixel, TOutputPixel, iDimension>::GetOutput()
    {
      if (!_upToDate)
      {
        load();
      }
      return _spImage;
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    void ImageReader<TInputPixel, TOutputPixel, iDimension>::load()
    {
      // Sizes and names in a damaged file can make ITK's readers run out of
      // memory or build impossible strings; the caller gets the framework's
      // exception instead.
      try
      {
        if constexpr (iDimension == 2)
        {
          load2D();
        }
        else
        {
          load3D();
        }
      }
      catch (const std::bad_alloc&)
      {
        crgDefaultExceptionMacro(<< "Cannot read image: not enough memory for what the file claims. File: "
                                 << _fileName);
      }
      catch (const std::length_error& e)
      {
        crgDefaultExceptionMacro(<< "Cannot read image: " << e.what() << ". File: " << _fileName);
      }
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    const typename ImageReader<TInputPixel, TOutputPixel, iDimension>::MetaDataDictionaryArrayType&
    ImageReader<TInputPixel, TOutputPixel, iDimension>::getMetaDictionaryArray() const
    {
      return _metaDictionaryArray;
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    typename ImageReader<TInputPixel, TOutputPixel, iDimension>::OutputImageType::Pointer
    ImageReader<TInputPixel, TOutputPixel, iDimension>::rescaleAndCast(ImageSourceType* source) const
    {
      using RescaleFilterType = itk::RescaleIntensityImageFilter<InputImageType, InputImageType>;
      using CastFilterType = itk::CastImageFilter<InputImageType, OutputImageType>;

      source->UpdateOutputInformation();
      const auto size = source->GetOutput()->GetLargestPossibleRegion().GetSize();
      double bytes = sizeof(TInputPixel);
      for (unsigned int i = 0; i < iDimension; ++i)
      {
        bytes *= static_cast<double>(size[i]);
      }
      core::checkFileDataFitsMemory(bytes, _fileName, "The image");

      auto caster = CastFilterType::New();
      auto rescaler = RescaleFilterType::New();
      rescaler->SetOutputMinimum(_rescaleMin);
      rescaler->SetOutputMaximum(_rescaleMax);

      if (_rescaleImage)
      {
        rescaler->SetInput(source->GetOutput());
        caster->SetInput(rescaler->GetOutput());
      }
      else
      {
        caster->SetInput(source->GetOutput());
      }

      caster->Update();

      typename OutputImageType::Pointer image = caster->GetOutput();
      image->DisconnectPipeline();
      return image;
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    void ImageReader<TInputPixel, TOutputPixel, iDimension>::takeOver(typename OutputImageType::Pointer image,
                                                                      MetaDataDictionaryArrayType&& dictionaries)
    {
      _spImage = image;
      _metaDictionaryArray = std::move(dictionaries);
      _upToDate = true;
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    void ImageReader<TInputPixel, TOutputPixel, iDimension>::load2D()
    {
      // Until this load succeeds the reader is stale, so a failure is retried.
      _upToDate = false;
      core::checkImageFileBeforeReading(_fileName);
      auto fileReader = itk::ImageFileReader<InputImageType>::New();
      if (const itk::ImageIOBase::Pointer imageIO = chooseCheckedFrameworkImageIO(_fileName))
      {
        fileReader->SetImageIO(imageIO);
      }
      fileReader->SetFileName(_fileName);

      auto image = rescaleAndCast(fileReader);

      MetaDataDictionaryArrayType dictionaries;
      dictionaries.push_back(fileReader->GetImageIO()->GetMetaDataDictionary());
      takeOver(image, std::move(dictionaries));
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    void ImageReader<TInputPixel, TOutputPixel, iDimension>::load3D()
    {
      // Until this load succeeds the reader is stale, so a failure is retried.
      _upToDate = false;
      // The file's own dimension is not known before it is read: the name
      // and the series style decide, as for a 3D image.
      const ImageReadSource kind = imageReadSource(_fileName, _seriesReadStyle, 3);

      MetaDataDictionaryArrayType dictionaries;
      typename OutputImageType::Pointer image;

      if (kind == ImageReadSource::File)
      {
        core::checkImageFileBeforeReading(_fileName);
        auto fileReader = itk::ImageFileReader<InputImageType>::New();
        if (const itk::ImageIOBase::Pointer imageIO = chooseCheckedFrameworkImageIO(_fileName))
        {
          fileReader->SetImageIO(imageIO);
        }
        fileReader->SetFileName(_fileName);
        image = rescaleAndCast(fileReader);
        dictionaries.push_back(fileReader->GetImageIO()->GetMetaDataDictionary());
      }
      else
      {
        const typename ImageSeriesReaderType::Pointer seriesReader =
          kind == ImageReadSource::Dicom ? prepareGDCMSource() : prepareNumericSource();
        image = rescaleAndCast(seriesReader);
        const auto* dictionaryArray = seriesReader->GetMetaDataDictionaryArray();
        if (dictionaryArray != nullptr)
        {
          dictionaries.reserve(dictionaryArray->size());
          for (const auto* dictionary : *dictionaryArray)
          {
            dictionaries.push_back(*dictionary);
          }
        }
      }

      takeOver(image, std::move(dictionaries));
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    itk::SmartPointer<typename ImageReader<TInputPixel, TOutputPixel, iDimension>::ImageSeriesReaderType>
    ImageReader<TInputPixel, TOutputPixel, iDimension>::prepareNumericSource() const
    {
      // The pattern becomes a printf format: anything but one integer field
      // would read arguments that are not there.
      if (!isValidNumericSeriesPattern(_fileName))
      {
        crgDefaultExceptionMacro(<< invalidNumericSeriesPatternMessage(_fileName));
      }

      auto nameGenerator = itk::NumericSeriesFileNames::New();
      nameGenerator->SetStartIndex(1);
      nameGenerator->SetEndIndex(_upperSeriesLimit);
      nameGenerator->SetSeriesFormat(_fileName);

      auto seriesReader = ImageSeriesReaderType::New();
      seriesReader->SetFileNames(nameGenerator->GetFileNames());

      if (seriesReader->GetFileNames().empty())
      {
        crgDefaultExceptionMacro(<< "Image reader is not correctly configured. Preparing a series reading of a "
                                    "numeric source no(!) files were found. Pattern: "
                                 << _fileName << "; upperSeriesLimit: " << _upperSeriesLimit);
      }
      // Every file is checked, and all are read by the image IO of the first
      // one's family (chosen by our own look, not by ITK's CanReadFile).
      // (A missing file is left to ITK's reader, which reports it.)
      const auto& names = seriesReader->GetFileNames();
      const auto firstPresent = std::find_if(names.begin(), names.end(), [](const std::string& name) {
        return itksys::SystemTools::FileExists(name, true);
      });
      const std::string first = firstPresent != names.end() ? *firstPresent : names.front();
      for (const std::string& name : seriesReader->GetFileNames())
      {
        core::checkImageFileBeforeReading(name);
        if (itksys::SystemTools::FileExists(name, true) &&
            core::getImageFileFamilyName(name) != core::getImageFileFamilyName(first))
        {
          crgDefaultExceptionMacro(<< "Cannot read the numbered series: \"" << name
                                   << "\" is not of the format of its first file \"" << first << "\".");
        }
      }
      if (const itk::ImageIOBase::Pointer imageIO = chooseCheckedFrameworkImageIO(first))
      {
        seriesReader->SetImageIO(imageIO);
      }
      return seriesReader;
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    itk::SmartPointer<typename ImageReader<TInputPixel, TOutputPixel, iDimension>::ImageSeriesReaderType>
    ImageReader<TInputPixel, TOutputPixel, iDimension>::prepareGDCMSource() const
    {
      const core::FileDispatch dispatch(_fileName);
      const std::string nameToFind = dispatch.getFullName();
      std::string directory;
      if (nameToFind.empty())
      {
        // A name ending in a separator names the directory to scan itself
        // (its directory part would be the parent).
        directory = core::FileDispatch::ensureCorrectOSPathSeparator(_fileName);
      }
      else
      {
        directory = dispatch.getPath();
        // A name without directory part lies in the working directory, as for
        // every other file the reader opens.
        if (directory.empty())
        {
          directory = ".";
        }
      }

      auto nameGenerator = itk::GDCMSeriesFileNames::New();
      // Set before the directory is scanned, so that the scan already tells
      // series apart by their details.
      nameGenerator->SetUseSeriesDetails(true);
      nameGenerator->SetInputDirectory(directory);

      std::vector<std::string> fileNames;

      if (nameToFind.empty())
      {
        crgLogbookDebugMacro(<< "No file name specified. Use first DICOM series found in directory.");
        fileNames = nameGenerator->GetInputFileNames();
      }
      else
      {
        std::vector<std::string> seriesUIDs = nameGenerator->GetSeriesUIDs();
        const std::size_t seriesCount = seriesUIDs.size();
        crgLogbookDebugMacro(<< "Checking found DICOM series");

        // Walk from the last series to the first. A series holding a file of
        // exactly the given name wins at once; otherwise the first series
        // (in walking order) with a file path containing the name is taken.
        bool exactHit = false;
        bool partialHit = false;
        std::vector<std::string> partialHitFiles;
        while (!seriesUIDs.empty() && !exactHit)
        {
          const std::string seriesUID = seriesUIDs.back();
          seriesUIDs.pop_back();
          // GetFileNames hands out a buffer that the next call overwrites.
          const std::vector<std::string> seriesFiles = nameGenerator->GetFileNames(seriesUID);
          crgLogbookDebugMacro(<< "Checking series: " << seriesUID << " (file count: " << seriesFiles.size() << ")");

          for (const auto& seriesFile : seriesFiles)
          {
            if (core::FileDispatch(seriesFile).getFullName() == nameToFind)
            {
              exactHit = true;
              fileNames = seriesFiles;
              break;
            }
            if (!partialHit && seriesFile.find(nameToFind) != std::string::npos)
            {
              partialHit = true;
              partialHitFiles = seriesFiles;
            }
          }
        }

        if (!exactHit && partialHit)
        {
          fileNames = std::move(partialHitFiles);
        }

        if (exactHit || partialHit)
        {
          crgLogbookDebugMacro(<< "Found right series!");
        }
        else if (seriesCount > 0)
        {
          // Loading some other series in place of the requested one would
          // hand the caller the wrong image as if it were the right one.
          crgDefaultExceptionMacro(<< "Image reader is not correctly configured. Preparing a series reading of a "
                                      "DICOM source the named file was not found in any of the "
                                   << seriesCount << " DICOM series of the search location. File name: "
                                   << nameToFind << "; search location: " << directory);
        }
      }

      auto seriesReader = ImageSeriesReaderType::New();
      seriesReader->SetFileNames(fileNames);

      if (seriesReader->GetFileNames().empty())
      {
        crgDefaultExceptionMacro(<< "Image reader is not correctly configured. Preparing a series reading of a "
                                    "DICOM source no(!) dicom files were found. search location: "
                                 << _fileName);
      }
      return seriesReader;
    }

    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    typename ImageReader<TInputPixel, TOutputPixel, iDimension>::OutputImageType::Pointer
    readImage(const std::string& fileName, ImageSeriesReadStyle::Type readStyle, bool rescaleImage,
              typename ImageReader<TInputPixel, TOutputPixel, iDimension>::RescaleValueType rescaleMin,
              typename ImageReader<TInputPixel, TOutputPixel, iDimension>::RescaleValueType rescaleMax,
              unsigned int upperSeriesLimit,
              typename ImageReader<TInputPixel, TOutputPixel, iDimension>::MetaDataDictionaryArrayType*
                loadedDictArray)
    {
      ImageReader<TInputPixel, TOutputPixel, iDimension> reader;
      reader.setFileName(fileName);
      reader.setSeriesReadStyle(readStyle);
      reader.setRescaleImage(rescaleImage);
      reader.setRescaleMinimum(rescaleMin);
      reader.setRescaleMaximum(rescaleMax);
      reader.setUpperSeriesLimit(upperSeriesLimit);

      typename ImageReader<TInputPixel, TOutputPixel, iDimension>::OutputImageType::Pointer image =
        reader.GetOutput();

      if (loadedDictArray != nullptr)
      {
        *loadedDictArray = reader.getMetaDictionaryArray();
      }
      return image;
    }
  } // namespace io
} // namespace crg

/** Explicit instantiation of the reader and readImage for the ten scalar
 * pixel types (input type equal to output type) in the given dimension. */
#define CRG_IMAGE_READER_INSTANTIATE(PixelType, Dimension)                                                 \
  template class crg::io::ImageReader<PixelType, PixelType, Dimension>;                                   \
  template crg::io::ImageReader<PixelType, PixelType, Dimension>::OutputImageType::Pointer                \
  crg::io::readImage<PixelType, PixelType, Dimension>(                                                     \
    const std::string&, crg::io::ImageSeriesReadStyle::Type, bool, PixelType, PixelType, unsigned int,    \
    crg::io::ImageReader<PixelType, PixelType, Dimension>::MetaDataDictionaryArrayType*);

#define CRG_IMAGE_READER_INSTANTIATE_SCALAR_TYPES(Dimension)                                               \
  CRG_IMAGE_READER_INSTANTIATE(unsigned char, Dimension)                                                   \
  CRG_IMAGE_READER_INSTANTIATE(char, Dimension)                                                            \
  CRG_IMAGE_READER_INSTANTIATE(unsigned short, Dimension)                                                  \
  CRG_IMAGE_READER_INSTANTIATE(short, Dimension)                                                           \
  CRG_IMAGE_READER_INSTANTIATE(unsigned int, Dimension)                                                    \
  CRG_IMAGE_READER_INSTANTIATE(int, Dimension)                                                             \
  CRG_IMAGE_READER_INSTANTIATE(unsigned long, Dimension)                                                   \
  CRG_IMAGE_READER_INSTANTIATE(long, Dimension)                                                            \
  CRG_IMAGE_READER_INSTANTIATE(float, Dimension)                                                           \
  CRG_IMAGE_READER_INSTANTIATE(double, Dimension)

#endif
