#ifndef CRG_IMAGE_FILE_TIFF_IMAGE_IO_H
#define CRG_IMAGE_FILE_TIFF_IMAGE_IO_H

#include "itkTIFFImageIO.h"

#pragma GCC visibility push(hidden)

namespace crg
{
  namespace imagefile
  {
    /** ITK's TIFFImageIO that reads as stored the pages ITK 5.2's reader
     * gives wrong: 32-bit integer samples (it gives zeros), samples in
     * separate planes and JPEG data in YCbCr (it adds an alpha channel;
     * YCbCr is read as RGB), grey with alpha (two components), and as PIL
     * reads them grey of 1, 2 or 4 bits and palettes, by our own decoding
     * with libtiff. Its class name stays ITK's. Not thread-safe (one IO, one
     * reader). */
    class TIFFImageIO : public itk::TIFFImageIO
    {
    public:
      ITK_DISALLOW_COPY_AND_MOVE(TIFFImageIO);

      using Self = TIFFImageIO;
      using Superclass = itk::TIFFImageIO;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);

      void ReadImageInformation() override;
      void Read(void* buffer) override;

    protected:
      TIFFImageIO() = default;
      ~TIFFImageIO() override = default;
    };
  } // namespace imagefile
} // namespace crg

#pragma GCC visibility pop

#endif
