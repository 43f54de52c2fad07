// The render loop of a 2D view against a plain VTK pipeline in the same
// window: a 512 x 512 window steps through 100 axial slices of a 256^3
// unsigned char volume, one render per slice. The plain pipeline is
// vtkImageReslice, then vtkImageMapToColors, then a textured plane. Needs
// a display; run it under xvfb-run (Platform/CMake/vrexXvfbRun.sh).

#include "vrexBaseRenderer.h"
#include "vrexDataNode.h"
#include "vrexImage.h"
#include "vrexSliceNavigationController.h"
#include "vrexStandaloneDataStorage.h"

#include <itkImage.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkImageMapToColors.h>
#include <vtkImageReslice.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPlaneSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTexture.h>

#include <benchmark/benchmark.h>

namespace
{
// Times two ways of showing the same volume in one shared window, which is created on first use
// and kept until the process ends. Each benchmark builds its own pipeline and renders once before
// the timed loop, so the loop measures slice changes and redraws but no set-up. Both walk the same
// slices: the first is (256 - 100) / 2 = 78, the last 78 + 99 = 177, and then the step wraps to 0,
// however many iterations the library asks for.
constexpr int Size = 256;
constexpr int Slices = 100;

vrex::Image::Pointer Volume()
{
  static vrex::Image::Pointer image = [] {
    auto volume = vrex::Image::New();
    const unsigned int dims[3] = { Size, Size, Size };
    volume->Initialize(vrex::MakeScalarPixelType<itk::Image<unsigned char, 3>>(), 3, dims);
    auto* pixels = static_cast<unsigned char*>(volume->GetVolumeData()->GetData());
    // The first factor is widened so that the whole product is computed as std::size_t. Remainders
    // by 251 lie in 0 to 250 and fit an unsigned char; voxels 0, 1 and 2 hold 0, 138 and 25, so
    // neighbours differ strongly.
    for (std::size_t i = 0; i < std::size_t(Size) * Size * Size; ++i)
      pixels[i] = static_cast<unsigned char>((i * 7919) % 251);
    return volume;
  }();
  return image;
}

// The one window both pipelines draw into.
vtkRenderWindow* Window()
{
  static vtkRenderWindow* window = [] {
    vtkRenderWindow* created = vtkRenderWindow::New();
    created->SetSize(512, 512);
    // Zero samples turn multisampling off, for both pipelines since they share the window.
    created->SetMultiSamples(0);
    return created;
  }();
  return window;
}

void BM_RenderLoop2D(benchmark::State& state)
{
  auto storage = vrex::StandaloneDataStorage::New();
  auto node = vrex::DataNode::New();
  node->SetData(Volume());
  storage->Add(node);
  auto renderer = vrex::BaseRenderer::New("axial", Window());
  renderer->SetDataStorage(storage);
  vrex::SliceNavigationController* navigation = renderer->GetSliceNavigationController();
  navigation->SetInputWorldTimeGeometry(Volume()->GetTimeGeometry());
  navigation->Update();
  renderer->ResetCamera();
  // Window creation and shader compilation stay outside the timing.
  renderer->Render();
  const unsigned int first = (Size - Slices) / 2;
  unsigned int step = 0;
  for (auto _ : state)
  {
    navigation->GetSlice()->SetPos(first + step);
    step = (step + 1) % Slices;
    renderer->Render();
  }
  // One item is one render, so the reported item rate is frames per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderLoop2D)->Unit(benchmark::kMillisecond);

void BM_PlainVtkPipeline2D(benchmark::State& state)
{
  vtkNew<vtkImageReslice> reslice;
  reslice->SetInputData(Volume()->GetVtkImageData(0, 0));
  reslice->SetOutputDimensionality(2);
  reslice->SetInterpolationModeToNearestNeighbor();
  vtkNew<vtkMatrix4x4> axes;
  // The filter keeps this matrix by reference and counts its modification time as its own, so
  // changing an element in the loop is enough to make it cut again.
  reslice->SetResliceAxes(axes);
  vtkNew<vtkLookupTable> table;
  table->SetRange(0, 255);
  // Zero saturation leaves only greys, from black at 0 to white at 255.
  table->SetSaturationRange(0, 0);
  table->SetValueRange(0, 1);
  table->Build();
  vtkNew<vtkImageMapToColors> colours;
  colours->SetInputConnection(reslice->GetOutputPort());
  colours->SetLookupTable(table);
  // Colours of unsigned char type go into the texture as they are; other scalars would be mapped a
  // second time by vtkTexture.
  colours->SetOutputFormatToRGBA();
  vtkNew<vtkTexture> texture;
  texture->SetInputConnection(colours->GetOutputPort());
  texture->InterpolateOff();
  vtkNew<vtkPlaneSource> plane;
  // Voxel centres lie on whole numbers, so the plane runs from -0.5 to 255.5 to cover the outer
  // voxels in full, 256 units each way.
  plane->SetOrigin(-0.5, -0.5, 0);
  plane->SetPoint1(Size - 0.5, -0.5, 0);
  plane->SetPoint2(-0.5, Size - 0.5, 0);
  vtkNew<vtkPolyDataMapper> mapper;
  mapper->SetInputConnection(plane->GetOutputPort());
  vtkNew<vtkActor> actor;
  actor->SetMapper(mapper);
  actor->SetTexture(texture);
  vtkNew<vtkRenderer> renderer;
  renderer->AddActor(actor);
  Window()->AddRenderer(renderer);
  renderer->ResetCamera();
  renderer->GetActiveCamera()->ParallelProjectionOn();
  Window()->Render();
  const unsigned int first = (Size - Slices) / 2;
  unsigned int step = 0;
  for (auto _ : state)
  {
    // Element (2, 3) is the z translation of the reslice axes, which selects the slice.
    axes->SetElement(2, 3, first + step);
    axes->Modified();
    plane->SetCenter((Size - 1) / 2.0, (Size - 1) / 2.0, first + step);
    step = (step + 1) % Slices;
    Window()->Render();
  }
  // The library may call this function several times to settle the iteration count, and the window
  // outlives each call. Without the removal, renderers of earlier calls would stay in the window
  // and be drawn too.
  Window()->RemoveRenderer(renderer);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainVtkPipeline2D)->Unit(benchmark::kMillisecond);
} // namespace
