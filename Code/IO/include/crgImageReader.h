#ifndef CRG_IMAGE_READER_H
#define CRG_IMAGE_READER_H

#include "crgImageSeriesReadStyle.h"

#include "itkImage.h"
#include "itkMetaDataDictionary.h"
#include "itkSmartPointer.h"

#include <string>
#include <vector>

namespace itk
{
  template <typename TOutputImage>
  class ImageSeriesReader;
  template <typename TOutputImage>
  class ImageSource;
} // namespace itk

namespace crg
{
  namespace io
  {
    /** Reads an image of a pixel type and dimension fixed at compile time from
     * one file, a DICOM series or a numbered file series, optionally rescales
     * the intensities and casts to the output pixel type; keeps the meta-data
     * dictionaries of the files it read. A reader object serves one thread at
     * a time.
     *
     * Instantiated in libCRGIO for the ten scalar pixel types (input type equal
     * to output type) in 2D and 3D; other combinations need crgImageReader.tpp.
     */
    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    class ImageReader
    {
    public:
      static_assert(iDimension == 2 || iDimension == 3, "ImageReader reads 2D or 3D images");

      using InputPixelType = TInputPixel;
      using OutputPixelType = TOutputPixel;
      using InputImageType = itk::Image<TInputPixel, iDimension>;
      using OutputImageType = itk::Image<TOutputPixel, iDimension>;
      using RescaleValueType = TInputPixel;
      using MetaDataDictionaryArrayType = std::vector<itk::MetaDataDictionary>;

      virtual const char* GetNameOfClass() const;

      ImageReader();
      virtual ~ImageReader();
      ImageReader(const ImageReader&) = delete;
      ImageReader& operator=(const ImageReader&) = delete;

      const std::string& getFileName() const;
      void setFileName(const std::string& fileName);

      ImageSeriesReadStyle::Type getSeriesReadStyle() const;
      void setSeriesReadStyle(ImageSeriesReadStyle::Type readStyle);

      unsigned int getUpperSeriesLimit() const;
      void setUpperSeriesLimit(unsigned int upperLimit);

      bool getRescaleImage() const;
      void setRescaleImage(bool rescaleImage);

      RescaleValueType getRescaleMinimum() const;
      void setRescaleMinimum(RescaleValueType minimum);

      RescaleValueType getRescaleMaximum() const;
      void setRescaleMaximum(RescaleValueType maximum);

      /** The image; loads first when a setting changed since the last load. */
      typename OutputImageType::Pointer GetOutput();

      /** Loads now, whatever the state: load2D or load3D by the dimension. */
      void load();

      /** Reads one 2D image file; the series settings do not apply. */
      void load2D();

      /** Reads a 3D image from one file, a DICOM series or a numbered series,
       * as the series read style and the file name say. */
      void load3D();

      /** The dictionaries of the files read by the last successful load. */
      const MetaDataDictionaryArrayType& getMetaDictionaryArray() const;

      using ImageSeriesReaderType = itk::ImageSeriesReader<InputImageType>;

      /** Series reader over the numbered file names 1 to the upper series limit. */
      itk::SmartPointer<ImageSeriesReaderType> prepareNumericSource() const;

      /** Series reader over the files of the DICOM series named by the file name. */
      itk::SmartPointer<ImageSeriesReaderType> prepareGDCMSource() const;

    private:
      using ImageSourceType = itk::ImageSource<InputImageType>;

      /** Rescales (when asked) and casts the output of the source and runs the
       * pipeline; returns the cast image, detached from the pipeline. */
      typename OutputImageType::Pointer rescaleAndCast(ImageSourceType* source) const;

      /** Takes over the result of a load that succeeded. */
      void takeOver(typename OutputImageType::Pointer image, MetaDataDictionaryArrayType&& dictionaries);

      typename OutputImageType::Pointer _spImage;
      std::string _fileName;
      unsigned int _upperSeriesLimit;
      bool _upToDate;
      bool _rescaleImage;
      RescaleValueType _rescaleMin;
      RescaleValueType _rescaleMax;
      ImageSeriesReadStyle::Type _seriesReadStyle;
      MetaDataDictionaryArrayType _metaDictionaryArray;
    };

    /** Reads an image with a fresh reader (so always from the files) and the
     * given settings. When loadedDictArray is not null it receives the
     * dictionaries of the files read; on failure it is left unchanged. */
    template <typename TInputPixel, typename TOutputPixel, unsigned int iDimension>
    typename ImageReader<TInputPixel, TOutputPixel, iDimension>::OutputImageType::Pointer
    readImage(const std::string& fileName, ImageSeriesReadStyle::Type readStyle, bool rescaleImage,
              typename ImageReader<TInputPixel, TOutputPixel, iDimension>::RescaleValueType rescaleMin,
              typename ImageReader<TInputPixel, TOutputPixel, iDimension>::RescaleValueType rescaleMax,
              unsigned int upperSeriesLimit,
              typename ImageReader<TInputPixel, TOutputPixel, iDimension>::MetaDataDictionaryArrayType*
                loadedDictArray);

#define CRG_IMAGE_READER_DECLARE_INSTANCE(PixelType, Dimension)                                            \
  extern template class ImageReader<PixelType, PixelType, Dimension>;                                     \
  extern template ImageReader<PixelType, PixelType, Dimension>::OutputImageType::Pointer                  \
  readImage<PixelType, PixelType, Dimension>(                                                               \
    const std::string&, ImageSeriesReadStyle::Type, bool, PixelType, PixelType, unsigned int,             \
    ImageReader<PixelType, PixelType, Dimension>::MetaDataDictionaryArrayType*);

#define CRG_IMAGE_READER_DECLARE_PIXEL(PixelType)                                                          \
  CRG_IMAGE_READER_DECLARE_INSTANCE(PixelType, 2)                                                          \
  CRG_IMAGE_READER_DECLARE_INSTANCE(PixelType, 3)

    CRG_IMAGE_READER_DECLARE_PIXEL(unsigned char)
    CRG_IMAGE_READER_DECLARE_PIXEL(char)
    CRG_IMAGE_READER_DECLARE_PIXEL(unsigned short)
    CRG_IMAGE_READER_DECLARE_PIXEL(short)
    CRG_IMAGE_READER_DECLARE_PIXEL(unsigned int)
    CRG_IMAGE_READER_DECLARE_PIXEL(int)
    CRG_IMAGE_READER_DECLARE_PIXEL(unsigned long)
    CRG_IMAGE_READER_DECLARE_PIXEL(long)
    CRG_IMAGE_READER_DECLARE_PIXEL(float)
    CRG_IMAGE_READER_DECLARE_PIXEL(double)

#undef CRG_IMAGE_READER_DECLARE_PIXEL
#undef CRG_IMAGE_READER_DECLARE_INSTANCE
  } // namespace io
} // namespace crg

#endif
