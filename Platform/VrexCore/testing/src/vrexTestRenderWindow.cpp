/*
 * Renders into a real window, keeps the last picture in memory and saves it as PNG, so that tests
 * can compare single pixels. Capture draws and then reads the window, CaptureWithoutRender only
 * reads it, and the pixel getters work on the stored copy, so one of the two must run first. World
 * points are converted with the renderer's current camera, which should therefore be unchanged
 * since the capture.
 */
#include "vrexTestRenderWindow.h"

#include <vrexBaseRenderer.h>

#include <vtkImageData.h>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vrex
{
namespace testing
{
int Pixel::Distance(const Pixel& other) const
{
  // For example, (10, 20, 30) and (12, 15, 30) differ by 2, 5 and 0, so the distance is 5.
  return std::max({ std::abs(r - other.r), std::abs(g - other.g), std::abs(b - other.b) });
}

std::ostream& operator<<(std::ostream& stream, const Pixel& pixel)
{
  return stream << "(" << pixel.r << ", " << pixel.g << ", " << pixel.b << ")";
}

std::array<double, 3> WorldToDisplay(vtkRenderer* renderer, const Point3D& world)
{
  // Goes through the renderer's own world and display point, so values stored there before are
  // overwritten.
  renderer->SetWorldPoint(world[0], world[1], world[2], 1.0);
  renderer->WorldToDisplay();
  double display[3];
  renderer->GetDisplayPoint(display);
  return { display[0], display[1], display[2] };
}

std::string ScreenshotDirectory()
{
  const char* configured = std::getenv("VREX_TEST_SCREENSHOT_DIR");
  // A variable that is set but empty counts as not set.
  std::string directory = configured && *configured ? configured : VREX_DEFAULT_SCREENSHOT_DIR;
  std::filesystem::create_directories(directory);
  return directory;
}

TestRenderWindow::TestRenderWindow(int width, int height)
  : m_Width(width)
  , m_Height(height)
  , m_Window(vtkSmartPointer<vtkRenderWindow>::New())
{
  m_Window->SetSize(width, height);
  // Without multisampling, edge pixels are not blended with their surroundings and can be compared
  // with exact colours.
  m_Window->SetMultiSamples(0);
  m_Window->SetAlphaBitPlanes(0);
  m_Window->SetWindowName("vrex test window");
}

TestRenderWindow::~TestRenderWindow()
{
  m_Window->Finalize();
}

vtkRenderWindow* TestRenderWindow::GetRenderWindow() const
{
  return m_Window;
}

std::string TestRenderWindow::Capture(const std::string& name)
{
  m_Window->Render();
  return CaptureWithoutRender(name);
}

std::string TestRenderWindow::CaptureWithoutRender(const std::string& name)
{
  auto grabber = vtkSmartPointer<vtkWindowToImageFilter>::New();
  grabber->SetInput(m_Window);
  grabber->SetInputBufferTypeToRGB();
  grabber->ReadFrontBufferOff();
  // The filter would otherwise render again by itself, and the picture might not be the one the
  // caller drew.
  grabber->ShouldRerenderOff();
  grabber->Update();
  m_Capture = vtkSmartPointer<vtkImageData>::New();
  // A deep copy, because the grabber ends with this method while GetPixel reads the capture later.
  m_Capture->DeepCopy(grabber->GetOutput());

  const std::string path = ScreenshotDirectory() + "/" + name + ".png";
  auto writer = vtkSmartPointer<vtkPNGWriter>::New();
  writer->SetInputData(m_Capture);
  writer->SetFileName(path.c_str());
  writer->Write();
  return path;
}

Pixel TestRenderWindow::GetPixel(int x, int y) const
{
  if (!m_Capture)
    throw std::out_of_range("no capture yet");
  int dims[3];
  m_Capture->GetDimensions(dims);
  if (x < 0 || y < 0 || x >= dims[0] || y >= dims[1])
    throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the window");
  // The grabber was set to RGB, so three bytes per pixel are there to read.
  const auto* rgb = static_cast<const unsigned char*>(m_Capture->GetScalarPointer(x, y, 0));
  return Pixel{ rgb[0], rgb[1], rgb[2] };
}

Pixel TestRenderWindow::GetPixelAt(vtkRenderer* renderer, const Point3D& world) const
{
  const auto display = WorldToDisplay(renderer, world);
  // floor instead of a plain cast: -0.3 becomes -1 and is rejected by GetPixel, whereas a cast
  // would turn it into the valid column 0.
  return GetPixel(static_cast<int>(std::floor(display[0])), static_cast<int>(std::floor(display[1])));
}

Pixel TestRenderWindow::GetClosestPixelAround(vtkRenderer* renderer, const Point3D& world, const Pixel& expected) const
{
  const auto display = WorldToDisplay(renderer, world);
  const int cx = static_cast<int>(std::floor(display[0]));
  const int cy = static_cast<int>(std::floor(display[1]));
  // The centre itself must lie inside the window or this throws; only its neighbours are cut off
  // at the border, so cx = 0 searches columns 0 and 1.
  Pixel best = GetPixel(cx, cy);
  for (int y = std::max(0, cy - 1); y <= std::min(m_Height - 1, cy + 1); ++y)
    for (int x = std::max(0, cx - 1); x <= std::min(m_Width - 1, cx + 1); ++x)
    {
      const Pixel candidate = GetPixel(x, y);
      // Strictly smaller, so the centre pixel wins a tie.
      if (candidate.Distance(expected) < best.Distance(expected))
        best = candidate;
    }
  return best;
}

void TestRenderWindow::FitParallelCamera(vtkRenderer* renderer, const BaseGeometry* geometry, double margin)
{
  BaseRenderer::FitParallelCamera(renderer, geometry, margin);
}
} // namespace testing
} // namespace vrex
