// Grid generation of the registration display against a plain loop that maps
// the same lattice points through the kernel's ITK transform into vtkPoints.

#include "vrexRegVisHelper.h"

#include <crgGenericVectorFieldTransform.h>
#include <crgPreCachedRegistrationKernel.h>

#include <vrexGeometry3D.h>

#include <itkImageRegionIteratorWithIndex.h>

#include <vtkPoints.h>

#include <benchmark/benchmark.h>

namespace
{
  using KernelType = crg::core::PreCachedRegistrationKernel<3, 3>;
  using FieldTransformType = itk::GenericVectorFieldTransform<double, 3, 3>;

  // A smooth analytic displacement sampled on 4 mm voxels over 0..512 mm in
  // plane and 0..128 mm in depth.
  KernelType::Pointer FieldKernel()
  {
    using FieldType = FieldTransformType::DisplacementFieldType;
    auto field = FieldType::New();
    FieldType::RegionType region;
    // 130 points at 4 mm reach 516 mm and 34 points reach 132 mm, a little past the ranges named
    // above, so the lattice points of both benchmark cases fall inside the field.
    region.SetSize(0, 130);
    region.SetSize(1, 130);
    region.SetSize(2, 34);
    field->SetRegions(region);
    FieldType::SpacingType spacing;
    spacing.Fill(4.0);
    field->SetSpacing(spacing);
    field->Allocate();
    itk::ImageRegionIteratorWithIndex<FieldType> it(field, region);
    for (; !it.IsAtEnd(); ++it)
    {
      FieldType::PointType p;
      field->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      FieldType::PixelType v;
      // The in-plane components are waves of 2 and 1.5 mm amplitude that each depend on the other
      // axis; the third stretches z by 1 percent, so it is 0 at z = 0 and 1 mm at z = 100 mm.
      v[0] = 2.0 * std::sin(p[1] / 40.0);
      v[1] = 1.5 * std::cos(p[0] / 30.0);
      v[2] = 0.01 * p[2];
      it.Set(v);
    }
    auto transform = FieldTransformType::New();
    transform->SetDisplacementField(field);
    auto kernel = KernelType::New();
    kernel->setTransformModel(transform);
    return kernel;
  }

  // Takes the number of intervals per axis, not of points. The bounds are in index units, so 20
  // intervals at 5 mm span 100 mm and carry 21 points.
  vrex::Geometry3D::Pointer Lattice(double nx, double ny, double nz, double spacing)
  {
    auto geometry = vrex::Geometry3D::New();
    const vrex::ScalarType bounds[6] = { 0, nx, 0, ny, 0, nz };
    geometry->SetBounds(bounds);
    geometry->SetSpacing(vrex::Vector3D(spacing, spacing, spacing));
    return geometry;
  }

  // 21^3 lattice (FOV 100 mm at 5 mm) and a 512^2 slice lattice at 1 mm.
  vrex::Geometry3D::Pointer LatticeOf(int which)
  {
    // The cube has 21 * 21 * 21 = 9261 points, the slice 512 * 512 = 262144. A z bound of 0 still
    // leaves one layer of points, and every argument other than 0 selects the slice.
    return which == 0 ? Lattice(20, 20, 20, 5.0) : Lattice(511, 511, 0, 1.0);
  }

  void BM_GenerateGrid(benchmark::State& state)
  {
    const KernelType::Pointer kernel = FieldKernel();
    const vrex::Geometry3D::Pointer geometry = LatticeOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
      vtkSmartPointer<vtkPolyData> grid = vrex::Generate3DDeformationGrid(geometry, 1, kernel);
      benchmark::DoNotOptimize(grid.GetPointer());
    }
  }

  void BM_PlainLoop(benchmark::State& state)
  {
    const KernelType::Pointer kernel = FieldKernel();
    const vrex::Geometry3D::Pointer geometry = LatticeOf(static_cast<int>(state.range(0)));
    // A plain pointer into the kernel, usable because the kernel is held for the whole function.
    const auto* transform = kernel->getTransformModel();
    const auto& b = geometry->GetBounds();
    // The upper bound is the last index, so one is added to get the point count: 20 becomes 21,
    // and 0 becomes 1.
    const long long n[3] = { static_cast<long long>(b[1]) + 1, static_cast<long long>(b[3]) + 1,
                             static_cast<long long>(b[5]) + 1 };
    for (auto _ : state)
    {
      auto points = vtkSmartPointer<vtkPoints>::New();
      // Sizes the array up front, since SetPoint() does no range check and does not grow it.
      points->SetNumberOfPoints(n[0] * n[1] * n[2]);
      vtkIdType id = 0;
      // id advances together with i, so the points are stored with x fastest. In the cube, point
      // (1, 2, 3) gets the id 1 + 2 * 21 + 3 * 441 = 1366.
      for (long long k = 0; k < n[2]; ++k)
        for (long long j = 0; j < n[1]; ++j)
          for (long long i = 0; i < n[0]; ++i, ++id)
          {
            vrex::Point3D world;
            geometry->IndexToWorld(vrex::Point3D(std::array<double, 3>{ double(i), double(j), double(k) }.data()), world);
            FieldTransformType::InputPointType in;
            in[0] = world[0];
            in[1] = world[1];
            in[2] = world[2];
            const auto out = transform->TransformPoint(in);
            points->SetPoint(id, out[0], out[1], out[2]);
          }
      benchmark::DoNotOptimize(points.GetPointer());
    }
  }
} // namespace

// Both benchmarks take the same arguments, so rows with equal numbers cover the same lattice and
// can be compared.
BENCHMARK(BM_GenerateGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
