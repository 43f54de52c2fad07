// The cost of mapping the full-resolution Colin27 head (181 x 217 x 181) through a rigid
// registration with the mapping job, started on the application-wide pool and awaited in the
// event loop, against a plain ITK resample pipeline of the same transform, interpolator and grid.
// The difference is the job's hand-over: thread start, the blocking result delivery and the
// toolkit image around the resampled buffer.
#include "QvrexMappingJob.h"

#include <crgPreCachedRegistrationKernel.h>
#include <crgRegistration.h>
#include <vrexCRGRegistrationWrapper.h>
#include <vrexImageCast.h>

#include <itkEuler3DTransform.h>
#include <itkImageFileReader.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>
#include <itksys/SystemTools.hxx>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>

namespace
{
  using FloatImage = itk::Image<float, 3>;
  const char* const HeadPath = "/usr/share/mricron/templates/ch2.nii.gz";

  // Both benchmarks share this one instance, so they work on the same voxels and the same rigid
  // transform. Loading happens outside the timed loops.
  struct Fixture
  {
    FloatImage::Pointer head;
    vrex::Image::Pointer image;
    itk::Euler3DTransform<double>::Pointer direct;
    itk::Euler3DTransform<double>::Pointer inverse;
    vrex::DataNode::Pointer regNode;
  };

  // Loads on the first call and returns the same object afterwards. The flag is set before the
  // file check, so with the file missing every later call skips loading, finds head still null and
  // again returns null.
  const Fixture* fixture()
  {
    static Fixture f;
    static bool loaded = false;
    if (!loaded)
    {
      loaded = true;
      if (!itksys::SystemTools::FileExists(HeadPath, true))
      {
        return nullptr;
      }
      auto reader = itk::ImageFileReader<FloatImage>::New();
      reader->SetFileName(HeadPath);
      reader->Update();
      f.head = reader->GetOutput();
      f.image = vrex::ImportItkImage(f.head.GetPointer());

      f.direct = itk::Euler3DTransform<double>::New();
      // Angles are in radians, about 5.7, -4.0 and 11.5 degrees, so the resampled positions fall
      // off the voxel grid and the interpolator has real work to do.
      f.direct->SetRotation(0.1, -0.07, 0.2);
      itk::Euler3DTransform<double>::OutputVectorType translation;
      translation[0] = 9.0;
      translation[1] = -6.0;
      translation[2] = 4.0;
      f.direct->SetTranslation(translation);
      f.inverse = itk::Euler3DTransform<double>::New();
      // Resampling walks the output grid and asks where each point lies in the input, so the
      // inverse is the transform handed to the plain filter below.
      f.direct->GetInverse(f.inverse);

      auto directKernel = crg::core::PreCachedRegistrationKernel<3, 3>::New();
      directKernel->setTransformModel(f.direct);
      auto inverseKernel = crg::core::PreCachedRegistrationKernel<3, 3>::New();
      inverseKernel->setTransformModel(f.inverse);
      auto registration = crg::core::Registration<3, 3>::New();
      registration->setDirectMapping(directKernel);
      registration->setInverseMapping(inverseKernel);
      f.regNode = vrex::DataNode::New();
      f.regNode->SetData(vrex::CRGRegistrationWrapper::New(registration));
    }
    return f.head.IsNotNull() ? &f : nullptr;
  }

  void BM_QvrexMappingJobRigidHead(benchmark::State& state)
  {
    const Fixture* f = fixture();
    if (f == nullptr)
    {
      state.SkipWithError("mricron-data is not installed");
      return;
    }
    for (auto _ : state)
    {
      // Not deleted here: the pool owns the job once it is started and deletes it when run()
      // returns. The reference geometry stays null, which keeps the result on the input's grid as
      // in the plain pipeline.
      auto* job = new QvrexMappingJob;
      job->m_spInputData = f->image;
      job->m_spRegNode = f->regNode;
      job->m_InterpolatorType = vrex::ImageMappingInterpolator::Linear;
      QEventLoop loop;
      vrex::BaseData::Pointer result;
      // The loop is the context object, so the lambda runs in this thread while the worker waits
      // for it to return. A result that arrives before exec() stays queued until the loop runs, so
      // starting the job first loses nothing.
      QObject::connect(
        job, &QvrexMappingJob::MapResultIsAvailable, &loop,
        [&](vrex::BaseData::Pointer mapped, const QvrexMappingJob*) {
          result = mapped;
          loop.quit();
        },
        Qt::BlockingQueuedConnection);
      QObject::connect(job, &QvrexMappingJob::Error, &loop, [&](QString) { loop.quit(); });
      QThreadPool::globalInstance()->start(job);
      loop.exec();
      // Still null only when the loop was ended by the Error signal. SkipWithError does not leave
      // the loop by itself, hence the break.
      if (result.IsNull())
      {
        state.SkipWithError("the mapping job failed");
        break;
      }
      benchmark::DoNotOptimize(result.GetPointer());
    }
    // The result is delivered before run() returns, so the last job may still be finishing;
    // waiting keeps it out of the next benchmark.
    QThreadPool::globalInstance()->waitForDone();
  }

  void BM_PlainITKResampleRigidHead(benchmark::State& state)
  {
    const Fixture* f = fixture();
    if (f == nullptr)
    {
      state.SkipWithError("mricron-data is not installed");
      return;
    }
    for (auto _ : state)
    {
      // Built anew in each iteration, because Update() on an unchanged pipeline would not resample
      // again.
      auto filter = itk::ResampleImageFilter<FloatImage, FloatImage, double, double>::New();
      filter->SetInput(f->head);
      filter->SetTransform(f->inverse);
      filter->SetInterpolator(itk::LinearInterpolateImageFunction<FloatImage, double>::New());
      filter->UseReferenceImageOn();
      filter->SetReferenceImage(f->head);
      filter->Update();
      benchmark::DoNotOptimize(filter->GetOutput()->GetBufferPointer());
    }
  }
} // namespace

// Wall-clock time is what counts: the resampling runs in other threads, and the waiting main
// thread's CPU time would miss it.
BENCHMARK(BM_QvrexMappingJobRigidHead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainITKResampleRigidHead)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
  // The event loop in the job benchmark needs an application object, so it is created before any
  // benchmark runs.
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
