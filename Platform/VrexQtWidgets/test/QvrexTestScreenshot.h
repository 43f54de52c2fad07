#ifndef QVREXTESTSCREENSHOT_H
#define QVREXTESTSCREENSHOT_H

// A render window's frame read back through VTK, for the GL tests.

#include "QvrexRenderWindow.h"

#include <QImage>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkWindowToImageFilter.h>

#include <gtest/gtest.h>

namespace vrex::test
{
// Renders the window at once and reads its pixels; with
// $VREX_TEST_SCREENSHOT_DIR set, also writes them there as PNG.
struct Screenshot
{
  explicit Screenshot(QvrexRenderWindow* window)
  {
    window->ForceImmediateUpdate();
    vtkNew<vtkWindowToImageFilter> grab;
    grab->SetInput(window->GetVtkRenderWindow());
    grab->SetInputBufferTypeToRGB();
    grab->ReadFrontBufferOff();
    grab->Update();
    image = grab->GetOutput();
    image->GetDimensions(dims);
    Save(window->GetName());
  }

  // Colour at widget pixel (x, y), y from the top; -1 outside.
  void Pixel(int x, int y, int rgb[3]) const
  {
    const int vy = dims[1] - 1 - y;
    for (int c = 0; c < 3; ++c)
      rgb[c] = x < 0 || x >= dims[0] || vy < 0 || vy >= dims[1]
                 ? -1
                 : static_cast<int>(image->GetScalarComponentAsDouble(x, vy, 0, c));
  }
  // The red channel (grey pictures).
  int Grey(int x, int y) const
  {
    int rgb[3];
    Pixel(x, y, rgb);
    return rgb[0];
  }

  // The frame as a picture, top row first.
  QImage Picture() const
  {
    QImage picture(dims[0], dims[1], QImage::Format_RGB888);
    for (int y = 0; y < dims[1]; ++y)
      for (int x = 0; x < dims[0]; ++x)
      {
        int rgb[3];
        Pixel(x, y, rgb);
        picture.setPixel(x, y, qRgb(rgb[0], rgb[1], rgb[2]));
      }
    return picture;
  }

  void Save(const QString& name) const
  {
    const QString directory = qEnvironmentVariable("VREX_TEST_SCREENSHOT_DIR");
    if (directory.isEmpty())
      return;
    const QString test = QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name());
    static int count = 0;
    Picture().save(QString("%1/%2.%3.%4.png").arg(directory, test, name).arg(++count));
  }

  vtkSmartPointer<vtkImageData> image;
  int dims[3] = { 0, 0, 0 };
};
} // namespace vrex::test

#endif
