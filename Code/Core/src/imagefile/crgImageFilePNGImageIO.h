#ifndef CRG_IMAGE_FILE_PNG_IMAGE_IO_H
#define CRG_IMAGE_FILE_PNG_IMAGE_IO_H

#include "itkPNGImageIO.h"

#pragma GCC visibility push(hidden)

namespace crg
{
  namespace imagefile
  {
    /** ITK's PNGImageIO that reads the stored values of a file with an sBIT
     * chunk (its significant bits), which ITK 5.2's reader shifts down to
     * those bits, by our own decoding with libpng in the form ITK's reader
     * gives the others. Its class name stays ITK's. Not thread-safe (one IO,
     * one reader). */
    class PNGImageIO : public itk::PNGImageIO
    {
    public:
      ITK_DISALLOW_COPY_AND_MOVE(PNGImageIO);

      using Self = PNGImageIO;
      using Superclass = itk::PNGImageIO;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);

      void Read(void* buffer) override;

    protected:
      PNGImageIO() = default;
      ~PNGImageIO() override = default;
    };
  } // namespace imagefile
} // namespace crg

#pragma GCC visibility pop

#endif
