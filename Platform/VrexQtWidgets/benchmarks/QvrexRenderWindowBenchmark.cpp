// One wheel step in a 512 x 512 axial render window showing the Colin27 head
// of mricron-data, against a plain VTK pipeline doing the same job
// (vtkImageReslice into a vtkImageActor in a vtkGenericOpenGLRenderWindow).
// Needs a display: run it by hand under xvfb-run.
#include "QvrexRenderWindow.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vrexDataNode.h>
#include <vrexImage.h>
#include <vrexImageCast.h>
#include <vrexRenderingManager.h>
#include <vrexStandaloneDataStorage.h>

#include <itkImage.h>
#include <itkImageFileReader.h>

#include <QApplication>
#include <QSurfaceFormat>
#include <QTest>
#include <QWheelEvent>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageActor.h>
#include <vtkImageData.h>
#include <vtkImageMapToColors.h>
#include <vtkImageMapper3D.h>
#include <vtkImageReslice.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkRenderer.h>

#include <benchmark/benchmark.h>

namespace
{
const char* const kColin27 = "/usr/share/mricron/templates/ch2.nii.gz";

// Reads the file through ITK with voxels converted to unsigned char, then casts the result to a
// vrex image. Update() throws when the file can't be read, and nothing here catches that.
vrex::Image::Pointer ReadColin27()
{
  using ImageType = itk::Image<unsigned char, 3>;
  auto reader = itk::ImageFileReader<ImageType>::New();
  reader->SetFileName(kColin27);
  reader->Update();
  vrex::Image::Pointer image;
  vrex::CastToVrexImage(reader->GetOutput(), image);
  return image;
}

// The function-local static reads the head once, on the first call, and keeps it for the rest of
// the process, so both benchmarks share one image and neither reads the file inside its timed
// loop.
vrex::Image* Colin27()
{
  static vrex::Image::Pointer image = ReadColin27();
  return image;
}

// Sends the event synchronously to the widget's centre: its handlers have run when this returns.
// The delta is an angle in eighths of a degree, so 120 is 15 degrees, one notch of a common wheel.
void WheelStep(QWidget* widget, int delta)
{
  const QPoint at(widget->width() / 2, widget->height() / 2);
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
}

void BM_QvrexRenderWindowWheelStep(benchmark::State& state)
{
  auto storage = vrex::StandaloneDataStorage::New();
  auto node = vrex::DataNode::New();
  node->SetData(Colin27());
  node->SetName("Colin27");
  storage->Add(node);
  QvrexRenderWindow window(nullptr, "benchmark.axial", QvrexRenderWindow::Axial);
  window.SetDataStorage(storage);
  window.resize(512, 512);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window))
  {
    state.SkipWithError("no display");
    return;
  }
  vrex::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(storage);
  // Draws once before the loop, so that the first frame's setup is not timed.
  window.ForceImmediateUpdate();
  int direction = 120;
  for (auto _ : state)
  {
    WheelStep(&window, direction);
    window.ForceImmediateUpdate();
    // Alternating +120 and -120 goes back and forth around the starting slice, so the number of
    // iterations can't push the view out of the volume.
    direction = -direction;
  }
}
BENCHMARK(BM_QvrexRenderWindowWheelStep)->Unit(benchmark::kMillisecond);

void BM_PlainVtkResliceStep(benchmark::State& state)
{
  vtkImageData* data = Colin27()->GetVtkImageData();
  QVTKOpenGLNativeWidget widget;
  vtkNew<vtkGenericOpenGLRenderWindow> renderWindow;
  widget.setRenderWindow(renderWindow);
  widget.resize(512, 512);
  widget.show();
  if (!QTest::qWaitForWindowExposed(&widget))
  {
    state.SkipWithError("no display");
    return;
  }
  int extent[6];
  double spacing[3], origin[3];
  data->GetExtent(extent);
  data->GetSpacing(spacing);
  data->GetOrigin(origin);
  vtkNew<vtkImageReslice> reslice;
  reslice->SetInputData(data);
  reslice->SetOutputDimensionality(2);
  reslice->SetInterpolationModeToNearestNeighbor();
  vtkNew<vtkMatrix4x4> axes;
  // The middle slice: an extent of 0 to 180 gives 90.
  int slice = (extent[4] + extent[5]) / 2;
  // Element (2, 3) is the z translation of the reslice axes, in world units: origin -70, spacing 1
  // and slice 90 give z = 20.
  axes->SetElement(2, 3, origin[2] + slice * spacing[2]);
  reslice->SetResliceAxes(axes);
  vtkNew<vtkLookupTable> table;
  table->SetRange(0, 255);
  // No saturation and a value rising from 0 to 1 make a grey ramp over the unsigned char range.
  table->SetSaturationRange(0, 0);
  table->SetValueRange(0, 1);
  table->Build();
  vtkNew<vtkImageMapToColors> colours;
  colours->SetInputConnection(reslice->GetOutputPort());
  colours->SetLookupTable(table);
  vtkNew<vtkImageActor> actor;
  actor->GetMapper()->SetInputConnection(colours->GetOutputPort());
  vtkNew<vtkRenderer> renderer;
  renderer->AddActor(actor);
  renderWindow->AddRenderer(renderer);
  renderer->ResetCamera();
  renderer->GetActiveCamera()->ParallelProjectionOn();
  renderWindow->Render();
  int step = 1;
  for (auto _ : state)
  {
    // Slice 90 becomes 91, then 90 again, so two neighbouring slices take turns, as in the wheel
    // benchmark.
    slice += step;
    step = -step;
    axes->SetElement(2, 3, origin[2] + slice * spacing[2]);
    reslice->Modified();
    renderWindow->Render();
  }
}
BENCHMARK(BM_PlainVtkResliceStep)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
  // Must come before the QApplication and any widget, so that their OpenGL contexts get the format
  // VTK needs.
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
