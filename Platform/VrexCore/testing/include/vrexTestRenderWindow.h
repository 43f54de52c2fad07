#ifndef VREXTESTRENDERWINDOW_H
#define VREXTESTRENDERWINDOW_H

#include <vrexBaseGeometry.h>
#include <vrexPoint.h>

#include <vtkSmartPointer.h>

#include <array>
#include <ostream>
#include <string>

class vtkImageData;
class vtkRenderWindow;
class vtkRenderer;

namespace vrex
{
namespace testing
{
// One pixel read back from a window (0 to 255 per channel).
struct Pixel
{
  int r = 0;
  int g = 0;
  int b = 0;

  bool operator==(const Pixel& other) const { return r == other.r && g == other.g && b == other.b; }
  bool operator!=(const Pixel& other) const { return !(*this == other); }
  // The largest channel difference.
  int Distance(const Pixel& other) const;
};
std::ostream& operator<<(std::ostream& stream, const Pixel& pixel);

// The display position of a world point in the renderer's viewport, as
// VTK computes it (x to the right, y upwards from the lower left corner,
// pixel centres at integer + 0.5 bounds, i.e. pixel (i, j) covers
// [i, i + 1) x [j, j + 1)); z is the depth.
std::array<double, 3> WorldToDisplay(vtkRenderer* renderer, const Point3D& world);

// The folder screenshots go to: $VREX_TEST_SCREENSHOT_DIR, else
// Testing/screenshots/ of the build tree. Created on first use.
std::string ScreenshotDirectory();

// A real (virtual-display) window of a fixed size for rendering checks.
// Capture reads the pixels back with vtkWindowToImageFilter and writes them
// as PNG into the screenshot folder, so every checked picture can be
// looked at afterwards. GUI thread only.
class TestRenderWindow
{
public:
  TestRenderWindow(int width, int height);
  ~TestRenderWindow();
  TestRenderWindow(const TestRenderWindow&) = delete;
  TestRenderWindow& operator=(const TestRenderWindow&) = delete;

  vtkRenderWindow* GetRenderWindow() const;
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }

  // Renders the window, reads its pixels and writes "<name>.png"; returns
  // the file's path.
  std::string Capture(const std::string& name);
  // Reads the pixels of what the window shows now (after a render of
  // one's own) and writes "<name>.png".
  std::string CaptureWithoutRender(const std::string& name);
  // A pixel of the last capture (x to the right, y upwards); throws
  // std::out_of_range outside the window or before the first capture.
  Pixel GetPixel(int x, int y) const;
  // The pixel that covers the display position of the world point.
  Pixel GetPixelAt(vtkRenderer* renderer, const Point3D& world) const;
  // The pixel of the display position's 3 x 3 neighbourhood (within the
  // window) closest to the expected colour, for lines and crosses one or
  // two pixels wide.
  Pixel GetClosestPixelAround(vtkRenderer* renderer, const Point3D& world, const Pixel& expected) const;

  // BaseRenderer::FitParallelCamera for a renderer of a test window.
  static void FitParallelCamera(vtkRenderer* renderer, const BaseGeometry* geometry, double margin = 1.0);

private:
  int m_Width;
  int m_Height;
  vtkSmartPointer<vtkRenderWindow> m_Window;
  vtkSmartPointer<vtkImageData> m_Capture;
};
} // namespace testing
} // namespace vrex

#endif
