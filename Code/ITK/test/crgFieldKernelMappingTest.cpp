// A displacement field written to NRRD by ITK, read back through a lazily
// loading field kernel and through a pre-cached kernel, maps exactly as ITK's
// own displacement-field transform with linear interpolation does; voxels
// holding the null vector stay unmappable.

#include "crgFieldByFileLoadFunctor.h"
#include "crgLazyRegistrationKernel.h"
#include "crgPreCachedRegistrationKernel.h"
#include "crgRegistration.h"

#include "itkDisplacementFieldTransform.h"
#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"
#include "itkImageRegionIteratorWithIndex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{
  using MappingField = itk::Image<itk::Vector<double, 3>, 3>;
  using LazyKernel = crg::core::LazyRegistrationKernel<3, 3>;
  using PreCachedKernel = crg::core::PreCachedRegistrationKernel<3, 3>;
  using LoadFunctor = crg::core::functors::FieldByFileLoadFunctor<3, 3>;
  using PointType = LazyKernel::InputPointType;

  // The component value that marks a null voxel. The load functor's null point has the same value
  // unless it is set, so the tests need only switch its use on. Changing this constant alone would
  // turn the null box into ordinary, huge displacements.
  constexpr double lowest = std::numeric_limits<double>::lowest();

  /** Counts how often the field is loaded. */
  class CountingLoadFunctor : public LoadFunctor
  {
  public:
    using Self = CountingLoadFunctor;
    using Pointer = itk::SmartPointer<Self>;
    itkTypeMacro(CountingLoadFunctor, FieldByFileLoadFunctor);

    // A new ITK object starts with a reference count of 1 and the smart pointer adds another.
    // UnRegister takes the first one back, so the object is freed when the last smart pointer
    // goes.
    static Pointer New(const std::string& path, const InFieldRepresentationType* representation)
    {
      Pointer functor = new Self(path, representation);
      functor->UnRegister();
      return functor;
    }

    TransformModelPointer generateTransform() const override
    {
      // Counted before the load, so an attempt that throws would count too.
      ++loads;
      return LoadFunctor::generateTransform();
    }

    // Mutable because generateTransform is const, and atomic because several threads could enter
    // it at once if the kernel did not hold them back.
    mutable std::atomic<int> loads{ 0 };

  protected:
    CountingLoadFunctor(const std::string& path, const InFieldRepresentationType* representation)
      : LoadFunctor(path, representation)
    {
    }
  };

  // The null box in index space (inclusive bounds).
  const itk::Index<3> nullLow = { { 18, 4, 3 } };
  // With both bounds included the box is 7 x 8 x 6 = 336 voxels. It lies inside the 30 x 26 x 20
  // grid without touching its border, so null voxels have valid neighbours on all sides.
  const itk::Index<3> nullHigh = { { 24, 11, 8 } };

  bool inNullBox(const itk::Index<3>& index)
  {
    for (unsigned int d = 0; d < 3; ++d)
    {
      if (index[d] < nullLow[d] || index[d] > nullHigh[d])
      {
        return false;
      }
    }
    return true;
  }

  // The file is written once for the whole suite, while the reference transform and the sample
  // points are rebuilt for each test. The seed is fixed, so every test sees the same points.
  class FieldKernelMapping : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      auto field = MappingField::New();
      MappingField::SizeType size;
      size[0] = 30;
      size[1] = 26;
      size[2] = 20;
      field->SetRegions(size);
      MappingField::SpacingType spacing;
      spacing[0] = 1.2;
      spacing[1] = 0.8;
      spacing[2] = 1.5;
      field->SetSpacing(spacing);
      MappingField::PointType origin;
      origin[0] = -17;
      origin[1] = 4;
      origin[2] = 9.5;
      field->SetOrigin(origin);
      MappingField::DirectionType direction;
      const double a = 0.4;
      direction.SetIdentity();
      // A rotation by 0.4 radians about the second axis. With uneven spacing and a shifted origin,
      // an error in turning points into voxel indexes would change the mapped result.
      direction[0][0] = std::cos(a);
      direction[0][2] = std::sin(a);
      direction[2][0] = -std::sin(a);
      direction[2][2] = std::cos(a);
      field->SetDirection(direction);
      field->Allocate();
      itk::ImageRegionIteratorWithIndex<MappingField> it(field, field->GetLargestPossibleRegion());
      for (; !it.IsAtEnd(); ++it)
      {
        const auto& i = it.GetIndex();
        MappingField::PixelType v;
        if (inNullBox(i))
        {
          v.Fill(lowest);
        }
        else
        {
          // Curved functions that mix the indexes, so neighbouring voxels differ and a wrong
          // weight or a swapped axis shows up. Voxel (0, 0, 0) gets (0, 2, 0.5).
          v[0] = 3 * std::sin(i[0] / 7.0) + 0.1 * i[2];
          v[1] = 2 * std::cos(i[1] / 5.0) - 0.05 * i[0];
          v[2] = std::sin(i[2] / 4.0) + 0.5 * std::cos(i[0] / 3.0 + i[1] / 9.0);
        }
        it.Set(v);
      }
      auto writer = itk::ImageFileWriter<MappingField>::New();
      writer->SetInput(field);
      writer->SetFileName(path());
      writer->Update();
    }

    static std::string path()
    {
      return "displacement.nrrd";
    }

    void SetUp() override
    {
      // ITK's own transform over the same file
      auto reader = itk::ImageFileReader<MappingField>::New();
      reader->SetFileName(path());
      reader->Update();
      // The smart pointer keeps the image after the local reader is gone.
      _field = reader->GetOutput();
      _reference = itk::DisplacementFieldTransform<double, 3>::New();
      _reference->SetDisplacementField(_field);

      // sample points: continuous indexes over the whole grid and a little
      // beyond, classified by the voxels their interpolation reads
      std::mt19937 rng(2024);
      // from just below the first voxel centre to just below the last one + 0.5
      std::uniform_real_distribution<double> dist(0.0, 1.0);
      const auto size = _field->GetLargestPossibleRegion().GetSize();
      for (int n = 0; n < 6000; ++n)
      {
        itk::ContinuousIndex<double, 3> cindex;
        for (unsigned int d = 0; d < 3; ++d)
        {
          // For an axis of 30 voxels this runs from -0.49 to just below 29.49, within the half
          // voxel around the outer centres that ITK still counts as inside the image.
          cindex[d] = -0.49 + dist(rng) * (size[d] - 1.0 + 0.98);
        }
        PointType p;
        _field->TransformContinuousIndexToPhysicalPoint(cindex, p);
        // the voxels linear interpolation may read (clamped to the grid)
        bool touchesNull = false;
        // Starts as true because each corner is and-ed into it; a single valid corner turns it
        // false for good.
        bool allNull = true;
        // The three bits of corner choose the lower or upper neighbour per axis: corner 5 is
        // binary 101, one step up along axes 0 and 2.
        for (unsigned int corner = 0; corner < 8; ++corner)
        {
          itk::Index<3> index;
          for (unsigned int d = 0; d < 3; ++d)
          {
            const auto base = static_cast<itk::IndexValueType>(std::floor(cindex[d]));
            const auto neighbour = base + ((corner >> d) & 1u);
            // At -0.3 the floor is -1 and is clamped to 0; at 29.2 the upper neighbour 30 is
            // clamped to 29. The signed type matters, since -1 compared as unsigned would be a
            // huge number.
            index[d] = std::max<itk::IndexValueType>(0, std::min<itk::IndexValueType>(neighbour, size[d] - 1));
          }
          touchesNull = touchesNull || inNullBox(index);
          allNull = allNull && inNullBox(index);
        }
        // Points whose corners are partly null and partly valid go into neither list, so the tests
        // state nothing about them.
        if (!touchesNull)
        {
          _valid.push_back(p);
        }
        else if (allNull)
        {
          _nullRegion.push_back(p);
        }
      }
      // and points well inside the null box
      std::uniform_real_distribution<double> unit(0.0, 1.0);
      for (int n = 0; n < 500; ++n)
      {
        itk::ContinuousIndex<double, 3> cindex;
        for (unsigned int d = 0; d < 3; ++d)
        {
          // On axis 0 this gives 18.5 up to 23.5, so the voxels read are 18 to 24, all inside the
          // box.
          cindex[d] = nullLow[d] + 0.5 + unit(rng) * (nullHigh[d] - nullLow[d] - 1.0);
        }
        PointType p;
        _field->TransformContinuousIndexToPhysicalPoint(cindex, p);
        _nullRegion.push_back(p);
      }
    }

    LazyKernel::Pointer makeLazyKernel(const LoadFunctor* functor) const
    {
      auto kernel = LazyKernel::New();
      kernel->setTransformFunctor(functor);
      return kernel;
    }

    // The representation comes from the file header alone. No null point is set, so the default
    // one has to match the lowest value stored in the null box.
    static LoadFunctor::Pointer makeFunctor()
    {
      auto functor = LoadFunctor::New(path(), crg::core::createFieldRepresentationOfMetaImageFile<3>(path()));
      functor->setNullPointUsage(true);
      return functor;
    }

    MappingField::Pointer _field;
    itk::DisplacementFieldTransform<double, 3>::Pointer _reference;
    std::vector<PointType> _valid;
    std::vector<PointType> _nullRegion;
  };
} // namespace

TEST_F(FieldKernelMapping, LazyAndPreCachedKernelsMapExactlyAsItk)
{
  // Without these checks an empty list would let the loops below pass without testing anything.
  // SetUp adds 500 null points on purpose, so more than 500 means the random sampling hit the box
  // as well.
  ASSERT_GT(_valid.size(), 3000u);
  ASSERT_GT(_nullRegion.size(), 500u);

  // The functor's own smart pointer ends with this statement; from here on the kernel has to keep
  // the functor alive for the later load.
  auto lazy = makeLazyKernel(makeFunctor());
  EXPECT_TRUE(*lazy->getLargestPossibleRepresentation() == *crg::core::createFieldRepresentation(*_field))
    << "the header-only representation is the field's grid";
  // Asking for the representation must not load the field, so this has to be checked before the
  // first point is mapped.
  EXPECT_FALSE(lazy->transformExists());

  auto preCached = PreCachedKernel::New();
  // The field is loaded right here, from a second functor, and the kernel receives the finished
  // transform.
  preCached->setTransformModel(makeFunctor()->generateTransform());
  ASSERT_TRUE(preCached->transformExists());
  EXPECT_TRUE(preCached->usesNullPoint());

  // The casts give both pointers one common type, which the braced list needs.
  for (const LazyKernel::RegistrationKernelBase* kernel :
       { static_cast<const LazyKernel::RegistrationKernelBase*>(lazy.GetPointer()),
         static_cast<const LazyKernel::RegistrationKernelBase*>(preCached.GetPointer()) })
  {
    SCOPED_TRACE(kernel->GetNameOfClass());
    for (const auto& p : _valid)
    {
      LazyKernel::OutputPointType mapped;
      ASSERT_TRUE(kernel->mapPoint(p, mapped)) << p;
      const auto expected = _reference->TransformPoint(p);
      for (unsigned int d = 0; d < 3; ++d)
      {
        // Compared without tolerance: the kernels have to yield the same doubles as ITK, not just
        // close ones.
        ASSERT_EQ(expected[d], mapped[d]) << "point " << p;
      }
    }
    for (const auto& p : _nullRegion)
    {
      LazyKernel::OutputPointType mapped;
      ASSERT_FALSE(kernel->mapPoint(p, mapped)) << p;
      ASSERT_EQ(0.0, mapped[0]);
    }
    // outside the field the null point is in use: not mappable either
    PointType far;
    far.Fill(1000);
    LazyKernel::OutputPointType mapped;
    EXPECT_FALSE(kernel->mapPoint(far, mapped));
  }
}

TEST_F(FieldKernelMapping, EightThreadsGenerateTheLazyFieldOnce)
{
  // Made here and not by makeFunctor, because the test reads the load counter afterwards.
  auto functor = CountingLoadFunctor::New(path(), crg::core::createFieldRepresentationOfMetaImageFile<3>(path()));
  functor->setNullPointUsage(true);
  auto kernel = makeLazyKernel(functor);
  auto registration = crg::core::Registration<3, 3>::New();
  registration->setDirectMapping(kernel);

  // Holds the threads back until all are started, so that they reach the first mapPoint close
  // together, while the field is still not loaded.
  std::atomic<bool> go{ false };
  std::atomic<int> mismatches{ 0 };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
  {
    // Captures by reference, which holds because the threads are joined before the locals go out
    // of scope. Failures are only counted in the threads and asserted after the join.
    threads.emplace_back([&] {
      while (!go.load())
      {
        std::this_thread::yield();
      }
      for (const auto& p : _valid)
      {
        crg::core::Registration<3, 3>::TargetPointType mapped;
        // The point is compared only if the mapping succeeded, so a refused point counts as one
        // mismatch.
        if (!registration->mapPoint(p, mapped) || mapped != _reference->TransformPoint(p))
        {
          ++mismatches;
        }
      }
      for (const auto& p : _nullRegion)
      {
        crg::core::Registration<3, 3>::TargetPointType mapped;
        if (registration->mapPoint(p, mapped))
        {
          ++mismatches;
        }
      }
    });
  }
  go = true;
  for (auto& thread : threads)
  {
    thread.join();
  }
  // One load for eight threads: those that arrive during the load have to wait for its result and
  // not start their own.
  EXPECT_EQ(1, functor->loads);
  EXPECT_EQ(0, mismatches);
}
