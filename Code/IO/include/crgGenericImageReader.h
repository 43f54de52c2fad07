#ifndef CRG_GENERIC_IMAGE_READER_H
#define CRG_GENERIC_IMAGE_READER_H

#include "crgImageSeriesReadStyle.h"

#include "itkCommonEnums.h"
#include "itkDataObject.h"
#include "itkMetaDataDictionary.h"
#include "itkObject.h"
#include "itkObjectFactory.h"

#include <string>
#include <vector>

namespace itk
{
  class ImageIOBase;
}

namespace crg
{
  namespace io
  {
    /** Reads one scalar 2D or 3D image whose pixel type and dimension are not
     * known in advance, from one file, a DICOM series or a numbered file series:
     * the file header decides which typed reader loads the pixels. The caller
     * casts the result to the itk::Image of the reported component type and
     * dimension. A reader object serves one thread at a time.
     */
    class GenericImageReader : public itk::Object
    {
    public:
      using Self = GenericImageReader;
      using Superclass = itk::Object;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(GenericImageReader, itk::Object);
      itkNewMacro(Self);

      using GenericOutputImageType = itk::DataObject;
      using MetaDataDictionaryArrayType = std::vector<itk::MetaDataDictionary>;
      using IOPixelType = itk::CommonEnums::IOPixel;
      using IOComponentType = itk::CommonEnums::IOComponent;

      /** File to read: an image file, one file of a DICOM series, or the
       * printf-style pattern (one integer field) of a numbered series. */
      const std::string& getFileName() const;
      void setFileName(const std::string& fileName);

      /** Highest index of a numbered series (the first is 1). */
      unsigned int getUpperSeriesLimit() const;
      void setUpperSeriesLimit(unsigned int upperLimit);

      ImageSeriesReadStyle::Type getSeriesReadStyle() const;
      void setSeriesReadStyle(ImageSeriesReadStyle::Type readStyle);

      /** The image; loads first when a setting changed since the last
       * successful load. Reports what was loaded through the three
       * out-parameters (untouched when the load fails). The reader keeps its
       * reference to the image; hold a smart pointer to keep it past the next
       * load. */
      GenericOutputImageType* GetOutput(unsigned int& loadedDimensions, IOPixelType& loadedPixelType,
                                        IOComponentType& loadedComponentType);

      /** Loads now, whatever the state. */
      void load();

      /** The dictionaries of the files read by the last successful load. */
      const MetaDataDictionaryArrayType& getMetaDictionaryArray();

      GenericImageReader(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      GenericImageReader();
      ~GenericImageReader() override;

    private:
      /** Reads the one file with the image IO that read its header (its data
       * from the image file guard's decodeImageData where decode), or without
       * an image IO the series with the typed reader. */
      template <unsigned int iDimension>
      void loadScalar(itk::ImageIOBase* imageIO, bool decode);

      GenericOutputImageType::Pointer _spImage;
      std::string _fileName;
      unsigned int _upperSeriesLimit;
      bool _upToDate;
      ImageSeriesReadStyle::Type _seriesReadStyle;
      unsigned int _loadedDimensions;
      IOPixelType _loadedPixelType;
      IOComponentType _loadedComponentType;
      std::string _loadedComponentTypeStr;
      std::string _loadedPixelTypeStr;
      MetaDataDictionaryArrayType _metaDictionaryArray;
    };
  } // namespace io
} // namespace crg

#endif
