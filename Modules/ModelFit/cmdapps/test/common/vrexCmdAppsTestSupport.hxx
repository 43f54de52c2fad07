/*
 * Reads and writes whole image files through ITK pipelines, which do their work, and throw on
 * failure, in Update.
 */
#ifndef VREX_CMD_APPS_TEST_SUPPORT_HXX
#define VREX_CMD_APPS_TEST_SUPPORT_HXX

#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>

namespace vrex::testing
{
  template <class TImage>
  typename TImage::Pointer ReadImage(const std::string& path)
  {
    auto reader = itk::ImageFileReader<TImage>::New();
    reader->SetFileName(path);
    reader->Update();
    // The returned smart pointer keeps the image alive after the reader is gone.
    return reader->GetOutput();
  }

  template <class TImage>
  void WriteImage(const TImage* image, const std::string& path)
  {
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(image);
    writer->SetFileName(path);
    writer->Update();
  }
}

#endif
