// Slice extraction and colouring of the core against a plain VTK pipeline
// (vtkImageReslice, then vtkImageMapToColors) doing the same job: a 512 x 512
// slice of a 256^3 short volume, axial and oblique.

#include "vrexExtractSliceFilter.h"
#include "vrexImage.h"
#include "vrexLookupTable.h"
#include "vtkVrexLevelWindowFilter.h"

#include <itkImage.h>

#include <vtkImageData.h>
#include <vtkImageMapToColors.h>
#include <vtkImageReslice.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// Times two jobs separately, cutting a slice out of a volume and turning a slice into colours,
// each once with the core's classes and once with the stock VTK filter. The two cutting benchmarks
// build their plane with the same helper and take the same argument pairs, so their results
// compare pair by pair. The two colouring benchmarks start from an axial slice that is extracted
// and copied before the timing. The volume is filled on the first call and shared from then on.
vrex::Image::Pointer Volume()
{
  static vrex::Image::Pointer image = [] {
    auto volume = vrex::Image::New();
    const unsigned int dims[3] = { 256, 256, 256 };
    volume->Initialize(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), 3, dims);
    auto* pixels = static_cast<short*>(volume->GetVolumeData()->GetData());
    // The arithmetic is unsigned, so a remainder below 1000 wraps around in the subtraction and
    // the cast to short brings it back as a negative value: voxel 0 becomes -1000. The values span
    // -1000 to 2999.
    for (std::size_t i = 0; i < 256u * 256u * 256u; ++i)
      pixels[i] = static_cast<short>((i * 7919) % 4000 - 1000);
    return volume;
  }();
  return image;
}

// A 512 x 512 plane of 0.5 mm pixels through the volume centre, tilted by
// the angle about x.
vrex::PlaneGeometry::Pointer Plane(double degrees)
{
  const double angle = degrees * M_PI / 180.0;
  // At 0 degrees the normal is (0, 0, 1), at 30 degrees about (0, -0.5, 0.866).
  const vrex::Vector3D normal(0, -std::sin(angle), std::cos(angle));
  auto plane = vrex::PlaneGeometry::New();
  plane->InitializePlane(vrex::Point3D(127.5, 127.5, 127.5), normal);
  itk::Matrix<double, 3, 3> matrix = plane->GetIndexToWorldTransform()->GetMatrix();
  vrex::Point3D origin = plane->GetOrigin();
  for (int r = 0; r < 3; ++r)
  {
    // Half the plane's width is 512 * 0.5 / 2 = 128, so the origin moves back by that much along
    // both in-plane axes. This has to come before the columns are halved; afterwards the same
    // factor would move it only half as far.
    origin[r] -= 128 * (matrix[r][0] + matrix[r][1]);
    matrix[r][0] *= 0.5;
    matrix[r][1] *= 0.5;
  }
  plane->SetIndexToWorldTransformByMatrix(matrix, origin);
  // The bounds count pixels, not millimetres: 512 pixels of 0.5 mm make 256 mm.
  const double bounds[6] = { 0, 512, 0, 512, 0, 1 };
  plane->SetBounds(bounds);
  return plane;
}

void ExtractSlice(benchmark::State& state)
{
  auto extractor = vrex::ExtractSliceFilter::New();
  extractor->SetInput(Volume());
  extractor->SetInPlaneResampleExtentByGeometry(true);
  extractor->SetInterpolationMode(static_cast<int>(state.range(1)));
  auto plane = Plane(static_cast<double>(state.range(0)));
  for (auto _ : state)
  {
    extractor->SetWorldGeometry(plane);
    extractor->Modified();
    extractor->Update();
    benchmark::DoNotOptimize(extractor->GetOutput());
  }
}
// Each pair is the tilt in degrees and the interpolation mode. PlainReslice has to keep the same
// pairs, and there VTK reads mode 0 as nearest neighbour and 1 as linear.
BENCHMARK(ExtractSlice)->Args({ 0, 0 })->Args({ 30, 0 })->Args({ 30, 1 })->Unit(benchmark::kMillisecond);

void PlainReslice(benchmark::State& state)
{
  auto plane = Plane(static_cast<double>(state.range(0)));
  vtkNew<vtkMatrix4x4> axes;
  const auto& matrix = plane->GetIndexToWorldTransform()->GetMatrix();
  for (int r = 0; r < 3; ++r)
  {
    // The plane's columns carry the pixel size, while reslice axes should be pure directions.
    // Dividing by the spacing takes it out (0.5 / 0.5 = 1), and the 0.5 goes to the filter as
    // output spacing instead.
    for (int c = 0; c < 3; ++c)
      axes->SetElement(r, c, matrix[r][c] / plane->GetSpacing()[c]);
    axes->SetElement(r, 3, plane->GetOrigin()[r]);
  }
  vtkNew<vtkImageReslice> reslice;
  reslice->SetInputData(Volume()->GetVtkImageData());
  reslice->SetResliceAxes(axes);
  reslice->SetOutputDimensionality(2);
  reslice->SetOutputSpacing(0.5, 0.5, 1);
  // The plane's origin is already the translation in the axes, so an output origin other than zero
  // would shift the slice a second time.
  reslice->SetOutputOrigin(0, 0, 0);
  // Extents include both ends, so 0 to 511 gives 512 pixels.
  reslice->SetOutputExtent(0, 511, 0, 511, 0, 0);
  reslice->SetInterpolationMode(static_cast<int>(state.range(1)));
  for (auto _ : state)
  {
    // Without this the VTK pipeline would find its output up to date after the first pass, and
    // Update would return without reslicing.
    reslice->Modified();
    reslice->Update();
    benchmark::DoNotOptimize(reslice->GetOutput());
  }
}
BENCHMARK(PlainReslice)->Args({ 0, 0 })->Args({ 30, 0 })->Args({ 30, 1 })->Unit(benchmark::kMillisecond);

vtkSmartPointer<vtkImageData> Slice()
{
  auto extractor = vrex::ExtractSliceFilter::New();
  extractor->SetInput(Volume());
  extractor->SetInPlaneResampleExtentByGeometry(true);
  extractor->SetWorldGeometry(Plane(0));
  extractor->Update();
  auto slice = vtkSmartPointer<vtkImageData>::New();
  // The deep copy gives the caller pixels of its own, independent of the extractor, which is
  // released on return.
  slice->DeepCopy(extractor->GetVtkOutput());
  return slice;
}

void LevelWindowFilter(benchmark::State& state)
{
  auto table = vrex::LookupTable::New();
  table->GetVtkLookupTable()->SetTableRange(-200, 800);
  vtkNew<vtkVrexLevelWindowFilter> filter;
  filter->SetInputData(Slice());
  filter->SetLookupTable(table->GetVtkLookupTable());
  // The opacity limits and the clipping bounds are set only here; PlainMapToColors shares the
  // slice and the table range but has no counterpart for them.
  filter->SetMinOpacity(-500);
  filter->SetMaxOpacity(0);
  const double clip[6] = { 10, 500, 10, 500, 0, 0 };
  filter->SetClippingBounds(clip);
  for (auto _ : state)
  {
    filter->Modified();
    filter->Update();
    benchmark::DoNotOptimize(filter->GetOutput());
  }
}
BENCHMARK(LevelWindowFilter)->Unit(benchmark::kMillisecond);

void PlainMapToColors(benchmark::State& state)
{
  auto table = vrex::LookupTable::New();
  table->GetVtkLookupTable()->SetTableRange(-200, 800);
  vtkNew<vtkImageMapToColors> map;
  map->SetInputData(Slice());
  // With the range -200 to 800, VTK's table gives values outside it the colour of the nearer end
  // by default, so -1000 is coloured like -200 and 2999 like 800.
  map->SetLookupTable(table->GetVtkLookupTable());
  map->SetOutputFormatToRGBA();
  for (auto _ : state)
  {
    map->Modified();
    map->Update();
    benchmark::DoNotOptimize(map->GetOutput());
  }
}
BENCHMARK(PlainMapToColors)->Unit(benchmark::kMillisecond);
} // namespace
