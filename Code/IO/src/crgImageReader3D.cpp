// The typed readers of the ten scalar pixel types in 3D.
#include "crgImageReader.tpp"

namespace crg
{
  namespace io
  {
#define CRG_IMAGE_READER_INSTANTIATE(PixelType)                                                            \
  template class ImageReader<PixelType, PixelType, 3>;                                                   \
  template ImageReader<PixelType, PixelType, 3>::OutputImageType::Pointer                                \
  readImage<PixelType, PixelType, 3>(const std::string&, ImageSeriesReadStyle::Type, bool, PixelType,    \
                                        PixelType, unsigned int,                                           \
                                        ImageReader<PixelType, PixelType, 3>::MetaDataDictionaryArrayType*);

    CRG_IMAGE_READER_INSTANTIATE(unsigned char)
    CRG_IMAGE_READER_INSTANTIATE(char)
    CRG_IMAGE_READER_INSTANTIATE(unsigned short)
    CRG_IMAGE_READER_INSTANTIATE(short)
    CRG_IMAGE_READER_INSTANTIATE(unsigned int)
    CRG_IMAGE_READER_INSTANTIATE(int)
    CRG_IMAGE_READER_INSTANTIATE(unsigned long)
    CRG_IMAGE_READER_INSTANTIATE(long)
    CRG_IMAGE_READER_INSTANTIATE(float)
    CRG_IMAGE_READER_INSTANTIATE(double)

#undef CRG_IMAGE_READER_INSTANTIATE
  } // namespace io
} // namespace crg
