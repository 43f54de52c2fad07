#ifndef CRG_IMAGE_FILE_BMP_IMAGE_IO_H
#define CRG_IMAGE_FILE_BMP_IMAGE_IO_H

#include "itkBMPImageIO.h"

#pragma GCC visibility push(hidden)

namespace crg
{
  namespace imagefile
  {
    /** ITK's BMPImageIO that also reads the later Windows headers (V4 and
     * V5: ImageMagick writes the V5 header by default), which ITK 5.2's
     * reader does not take, run-length encoded data of any header, which
     * it decodes past its rows, and palettes of the OS/2 header (3-byte
     * entries, which it reads in 4-byte steps), by our own decoding and in the form
     * ITK's reader gives the others. Its class name stays ITK's. Not thread-safe
     * (one IO, one reader). */
    class BMPImageIO : public itk::BMPImageIO
    {
    public:
      ITK_DISALLOW_COPY_AND_MOVE(BMPImageIO);

      using Self = BMPImageIO;
      using Superclass = itk::BMPImageIO;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);

      bool CanReadFile(const char* fileName) override;
      void ReadImageInformation() override;
      void Read(void* buffer) override;

    protected:
      BMPImageIO() = default;
      ~BMPImageIO() override = default;
    };
  } // namespace imagefile
} // namespace crg

#pragma GCC visibility pop

#endif
