#ifndef CRG_IMAGE_FILE_TIFF_IMAGE_IO_H
#define CRG_IMAGE_FILE_TIFF_IMAGE_IO_H

#include "crgImageFileCheckRules.h"

#include "itkImageIOBase.h"

#pragma GCC visibility push(hidden)

namespace crg
{
  namespace imagefile
  {
    /** The reader of TIFF files: every page decoded by our own decoder on
     * libtiff's strip and tile reads, from the file's own tags
     * (rules::readTIFFInformation); ITK's TIFFImageIO reads none of its
     * pixels or tags. Its class name stays ITK's. Reads only. Not
     * thread-safe (one IO, one reader). */
    class TIFFImageIO : public itk::ImageIOBase
    {
    public:
      ITK_DISALLOW_COPY_AND_MOVE(TIFFImageIO);

      using Self = TIFFImageIO;
      using Superclass = itk::ImageIOBase;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(TIFFImageIO, ImageIOBase);

      bool CanReadFile(const char* fileName) override;
      void ReadImageInformation() override;
      void Read(void* buffer) override;
      bool CanWriteFile(const char*) override { return false; }
      void WriteImageInformation() override {}
      void Write(const void* buffer) override;

      /** The stack of the file, after ReadImageInformation. */
      const rules::TIFFStack& GetStack() const { return m_Stack; }

    protected:
      TIFFImageIO();
      ~TIFFImageIO() override = default;

    private:
      rules::TIFFStack m_Stack;
    };
  } // namespace imagefile
} // namespace crg

#pragma GCC visibility pop

#endif
