// One pass of the evaluation display's paths for a 512 x 512 slice of a
// 256^3 pair (re-slice with re-map, re-map only, style only), against a
// plain pipeline doing the same job: an ITK resample of the moving image onto
// the slice grid and the VTK blend of the two slices.

#include "vrexCRGRegistrationWrapper.h"
#include "vrexRegEvaluationMapper2D.h"
#include "vrexRegEvaluationObject.h"
#include "vrexRegEvalPropertyTags.h"

#include <crgPreCachedRegistrationKernel.h>
#include <crgRegistration.h>

#include <vrexBaseRenderer.h>
#include <vrexDataNode.h>
#include <vrexGeometry3D.h>
#include <vrexImageCast.h>
#include <vrexPlaneGeometry.h>

#include <itkImage.h>
#include <itkResampleImageFilter.h>
#include <itkTranslationTransform.h>

#include <vtkImageData.h>
#include <vtkImageWeightedSum.h>

#include <benchmark/benchmark.h>

namespace
{
  using Volume = itk::Image<unsigned char, 3>;
  constexpr unsigned int N = 256;

  // Fills a cube of N voxels per side with a wrapping ramp, leaving ITK's default geometry of 1 mm
  // spacing and origin 0. For x = 10, y = 20, z = 100 and offset 7 the sum is 357, and masking
  // with 0xff stores 101.
  Volume::Pointer MakeVolume(int offset)
  {
    auto volume = Volume::New();
    volume->SetRegions(Volume::SizeType{ { N, N, N } });
    volume->Allocate();
    unsigned char* buffer = volume->GetBufferPointer();
    // x must stay the innermost loop: ITK stores x fastest, and the single advancing pointer
    // relies on that order.
    for (unsigned int z = 0; z < N; ++z)
      for (unsigned int y = 0; y < N; ++y)
        for (unsigned int x = 0; x < N; ++x)
          *buffer++ = static_cast<unsigned char>((x + 2 * y + 3 * z + offset) & 0xff);
    return volume;
  }

  // Builds a registration that shifts by dx along x. The direct kernel gets +dx and the inverse
  // kernel -dx, so the two mappings are exact inverses and no numerical inversion is involved.
  crg::core::Registration<3, 3>::Pointer Translation(double dx)
  {
    auto registration = crg::core::Registration<3, 3>::New();
    auto direct = crg::core::PreCachedRegistrationKernel<3, 3>::New();
    auto inverse = crg::core::PreCachedRegistrationKernel<3, 3>::New();
    auto forward = itk::TranslationTransform<double, 3>::New();
    auto backward = itk::TranslationTransform<double, 3>::New();
    itk::TranslationTransform<double, 3>::OutputVectorType offset(0.0);
    offset[0] = dx;
    forward->SetOffset(offset);
    backward->SetOffset(-offset);
    direct->setTransformModel(forward);
    inverse->setTransformModel(backward);
    registration->setDirectMapping(direct);
    registration->setInverseMapping(inverse);
    return registration;
  }

  // The pair, the evaluation node and a headless renderer on a 512^2 plane
  // (0.5 mm pixels over the 256 mm volume).
  struct Scene
  {
    // Builds the whole display chain: volumes, nodes, evaluation object, mapper, then renderer and
    // plane. It is constructed before each timing loop, so none of this is measured.
    Scene()
    {
      target = vrex::ImportItkImage(MakeVolume(0).GetPointer());
      moving = vrex::ImportItkImage(MakeVolume(7).GetPointer());
      auto object = vrex::RegEvaluationObject::New();
      auto targetNode = vrex::DataNode::New();
      targetNode->SetData(target);
      auto movingNode = vrex::DataNode::New();
      movingNode->SetData(moving);
      object->SetTargetNode(targetNode);
      object->SetMovingNode(movingNode);
      registration = vrex::CRGRegistrationWrapper::New(Translation(3.0));
      object->SetRegistration(registration);
      node = vrex::DataNode::New();
      node->SetData(object);
      vrex::RegEvaluationMapper2D::SetDefaultProperties(node);
      // Set after the defaults, so that this value is the one that stands.
      node->SetBoolProperty("in plane resample extent by geometry", true);
      mapper = vrex::RegEvaluationMapper2D::New();
      mapper->SetDataNode(node);
      renderer = vrex::BaseRenderer::New("axial");
      fine = vrex::Geometry3D::New();
      // The bounds count pixels, not millimetres: 512 pixels at 0.5 mm cover the 256 mm of the
      // volume.
      const vrex::ScalarType bounds[6] = { 0, 2 * N, 0, 2 * N, 0, 2 * N };
      fine->SetBounds(bounds);
      fine->SetSpacing(vrex::Vector3D(0.5, 0.5, 0.5));
      // The volume's first 1 mm voxel is centred on 0 and spans -0.5 to 0.5 mm. The two 0.5 mm
      // pixels that fit into it have their centres at -0.25 and 0.25, hence this origin.
      fine->SetOrigin(vrex::Point3D(-0.25, -0.25, -0.25));
      fine->SetImageGeometry(true);
      SetSlice(256.0);
      // The first update runs here, once the renderer has its plane, so that the timed loops
      // measure repeated passes and not the first one.
      mapper->Update(renderer);
    }

    // Hands the renderer a newly built plane on each call instead of altering the current one.
    void SetSlice(double slice)
    {
      auto plane = vrex::PlaneGeometry::New();
      plane->InitializeStandardPlane(fine, vrex::PlaneGeometry::Axial, slice);
      renderer->SetCurrentWorldPlaneGeometry(plane);
    }

    vrex::Image::Pointer target, moving;
    // Kept as a member so that the remap benchmark can mark it as modified without going through
    // the evaluation object.
    vrex::CRGRegistrationWrapper::Pointer registration;
    vrex::DataNode::Pointer node;
    vrex::RegEvaluationMapper2D::Pointer mapper;
    vrex::BaseRenderer::Pointer renderer;
    vrex::Geometry3D::Pointer fine;
  };

  void BM_EvaluationResliceAndRemap(benchmark::State& state)
  {
    Scene scene;
    double slice = 256.0;
    for (auto _ : state)
    {
      // The constructor has already drawn slice 256, so the first pass moves to 258 and the next
      // one back. The plane thus differs from the previous pass every time, which forces a new
      // slice.
      slice = slice == 256.0 ? 258.0 : 256.0;
      scene.SetSlice(slice);
      scene.mapper->Update(scene.renderer);
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
  }
  BENCHMARK(BM_EvaluationResliceAndRemap)->Unit(benchmark::kMillisecond);

  void BM_EvaluationRemapOnly(benchmark::State& state)
  {
    Scene scene;
    for (auto _ : state)
    {
      // Raises the registration's modification time while plane and images stay as they are. The
      // mapping itself keeps its values, so each pass does the same work.
      scene.registration->Modified();
      scene.mapper->Update(scene.renderer);
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
  }
  BENCHMARK(BM_EvaluationRemapOnly)->Unit(benchmark::kMillisecond);

  void BM_EvaluationStyleOnly(benchmark::State& state)
  {
    Scene scene;
    int factor = 0;
    for (auto _ : state)
    {
      // The factor runs 10, 20, up to 90, then 0 and round again. It always differs from the value
      // of the pass before, so the property really changes each time.
      factor = (factor + 10) % 100;
      scene.node->SetIntProperty(vrex::nodeProp_RegEvalBlendFactor, factor);
      scene.mapper->Update(scene.renderer);
    }
    // Counted in pixels of the 512 x 512 slice, as in the other benchmarks here, so that their
    // rates can be compared directly.
    state.SetItemsProcessed(state.iterations() * 512 * 512);
  }
  BENCHMARK(BM_EvaluationStyleOnly)->Unit(benchmark::kMillisecond);

  // The same job without the display: ITK resamples both images onto the
  // 512^2 slice grid and VTK blends them.
  void BM_PlainResampleAndBlend(benchmark::State& state)
  {
    auto target = MakeVolume(0);
    auto moving = MakeVolume(7);
    auto transform = itk::TranslationTransform<double, 3>::New();
    itk::TranslationTransform<double, 3>::OutputVectorType offset(0.0);
    // A resample filter maps output points to input points, so this is the inverse of the 3 mm
    // shift used in Scene. Output x = 0 mm reads the moving image at -3 mm, which is outside, and
    // gets the filter's default pixel value 0.
    offset[0] = -3.0;
    transform->SetOffset(offset);
    Volume::SpacingType spacing;
    spacing.Fill(0.5);
    Volume::PointType origin;
    origin[0] = origin[1] = 0.0;
    origin[2] = 128.0;
    auto resample = [&](const Volume* image, const itk::Transform<double, 3, 3>* mapping) {
      auto filter = itk::ResampleImageFilter<Volume, Volume>::New();
      filter->SetInput(image);
      filter->SetTransform(mapping);
      // The output remains a 3D image, one slice thick, lying at the z = 128 mm of the origin; the
      // z spacing has no effect with a single slice.
      filter->SetSize(Volume::SizeType{ { 512, 512, 1 } });
      filter->SetOutputSpacing(spacing);
      filter->SetOutputOrigin(origin);
      filter->Update();
      // Taking a smart pointer before the return keeps the image alive when the local filter is
      // destroyed.
      Volume::Pointer result = filter->GetOutput();
      return result;
    };
    // A new translation transform has a zero offset, so the target is resampled at its own
    // positions but still pays for a full filter run.
    auto identity = itk::TranslationTransform<double, 3>::New();
    for (auto _ : state)
    {
      Volume::Pointer targetSlice = resample(target, identity);
      Volume::Pointer movingSlice = resample(moving, transform);
      vtkSmartPointer<vtkImageData> inputs[2];
      const Volume* slices[2] = { targetSlice, movingSlice };
      for (int i = 0; i < 2; ++i)
      {
        inputs[i] = vtkSmartPointer<vtkImageData>::New();
        inputs[i]->SetDimensions(512, 512, 1);
        inputs[i]->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
        // Both buffers are contiguous, hold one byte per pixel and store x fastest, so a flat copy
        // of 512 * 512 bytes keeps every pixel in place.
        std::copy(slices[i]->GetBufferPointer(), slices[i]->GetBufferPointer() + 512 * 512,
                  static_cast<unsigned char*>(inputs[i]->GetScalarPointer()));
      }
      auto blend = vtkSmartPointer<vtkImageWeightedSum>::New();
      blend->AddInputData(inputs[0]);
      blend->AddInputData(inputs[1]);
      // Weights go by the order in which the inputs were added: 0 is the target slice, 1 the
      // moving slice. Equal weights give their average.
      blend->SetWeight(0, 0.5);
      blend->SetWeight(1, 0.5);
      blend->Update();
      benchmark::DoNotOptimize(blend->GetOutput()->GetScalarPointer());
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
  }
  BENCHMARK(BM_PlainResampleAndBlend)->Unit(benchmark::kMillisecond);
} // namespace
