/*
 * Tests a kernel that maps through two source kernels in turn until a displacement field has been
 * generated from them, and through that field afterwards. makeCombined puts two sources and an
 * output grid into a functor and hands it to the kernel; precomputeKernel starts the generation
 * and generatedField gives access to the result. SpyKernel and CountingAffineFunctor serve as
 * sources that record calling threads, fail on demand or count generations. Some tests leave the
 * kernel out and drive the functor or the field source directly, to look at threads, errors and
 * abort.
 */
#include "crgCombinedRegistrationKernel.h"
#include "crgExceptionObject.h"
#include "crgGenericFieldGeneratingCombinationFunctor.h"
#include "crgGenericKernelCombinationFieldSource.h"
#include "crgLazyRegistrationKernel.h"
#include "crgNullRegistrationKernel.h"
#include "crgRepresentationException.h"

#include "common/crgKernelFieldTestHelpers.h"
#include "crgTestHelpers.h"

#include "itkCommand.h"
#include "itkMultiThreaderBase.h"
#include "itkVectorLinearInterpolateImageFunction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace crg::testing;

namespace
{
  using KernelBase = crg::core::RegistrationKernelBase<3, 3>;
  using PreCached = crg::core::PreCachedRegistrationKernel<3, 3>;
  using Lazy = crg::core::LazyRegistrationKernel<3, 3>;
  using NullKernel = crg::core::NullRegistrationKernel<3, 3>;
  using Combined = crg::core::CombinedRegistrationKernel<3, 3, 3>;
  using CombinationFunctor = crg::core::functors::GenericFieldGeneratingCombinationFunctor<3, 3, 3>;
  using Source = crg::core::GenericKernelCombinationFieldSource<3, 3, 3, double>;
  using Point = itk::Point<double, 3>;
  using Field = FieldType<3>;
  using Vector3 = itk::Vector<double, 3>;

  /** Maps like a translation; records the threads it was called from, can
   * refuse or throw at points with x above a limit. */
  class SpyKernel : public KernelBase
  {
  public:
    using Self = SpyKernel;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(SpyKernel, RegistrationKernelBase);

    // Chooses what happens to a point past the limit: Map ignores the limit, Refuse returns false
    // without writing the output, and Throw raises a std::runtime_error.
    enum class Beyond
    {
      Map,
      Refuse,
      Throw
    };

    void precomputeKernel() const override {}
    RepresentationDescriptorConstPointer getLargestPossibleRepresentation() const override
    {
      return nullptr;
    }
    bool doMapPoint(const InputPointType& in, OutputPointType& out) const override
    {
      {
        // The lock covers the insert alone, so worker threads do not wait for each other while
        // mapping. Recording comes before the limit checks, so refused and throwing calls count
        // too.
        std::lock_guard<std::mutex> lock(_mutex);
        _threads.insert(std::this_thread::get_id());
      }
      // The comparison is strict: a coordinate equal to the limit is still mapped.
      if (in[axis] > limit && beyond == Beyond::Refuse)
      {
        return false;
      }
      if (in[axis] > limit && beyond == Beyond::Throw)
      {
        throw std::runtime_error("spy kernel refuses to map");
      }
      for (unsigned int k = 0; k < 3; ++k)
      {
        out[k] = in[k] + shift;
      }
      return true;
    }
    std::size_t threadCount() const
    {
      std::lock_guard<std::mutex> lock(_mutex);
      return _threads.size();
    }

    double shift = 0.5;
    double limit = std::numeric_limits<double>::max();
    // Index of the coordinate compared with the limit: 0 cuts along x, 2 cuts by slices along z.
    unsigned int axis = 0;
    Beyond beyond = Beyond::Map;

  private:
    // Mapping is const in the kernel interface, yet the spy has to record its callers, hence the
    // mutable members.
    mutable std::mutex _mutex;
    mutable std::set<std::thread::id> _threads;
  };

  /** Generates an affine and counts how often. */
  class CountingAffineFunctor : public crg::core::functors::TransformGenerationFunctor<3, 3>
  {
  public:
    using Self = CountingAffineFunctor;
    using Pointer = itk::SmartPointer<Self>;
    static Pointer New()
    {
      // A new ITK object starts with a reference count of one and the smart pointer adds another.
      // UnRegister drops the first, so that the object is deleted with its last smart pointer.
      Pointer functor = new Self;
      functor->UnRegister();
      return functor;
    }
    TransformModelPointer generateTransform() const override
    {
      ++generations;
      // The pause widens the time in which other threads ask for the transform while it is still
      // being generated. A second generation would then show up in the counter.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      TransformModelPointer model = makeAffine<3>(0.5).GetPointer();
      return model;
    }
    mutable std::atomic<int> generations{ 0 };

  protected:
    CountingAffineFunctor()
      : TransformGenerationFunctor<3, 3>(nullptr)
    {
    }
  };

  // Without padding, a voxel that the chain cannot map makes the generation fail; with padding it
  // receives the padding value in every component.
  Combined::Pointer makeCombined(const KernelBase* first, const KernelBase* second,
                                 const crg::core::FieldRepresentationDescriptor<3>* representation,
                                 bool usePadding = false, double padding = std::numeric_limits<double>::lowest())
  {
    auto functor = CombinationFunctor::New(first, second, representation);
    functor->setNullPointUsage(usePadding);
    functor->setNullPoint(Point(padding));
    auto kernel = Combined::New();
    kernel->setTransformFunctor(functor);
    return kernel;
  }

  const Field* generatedField(const Combined& kernel)
  {
    // The cast gives null both when there is no transform yet and when it is not a field
    // transform, so callers get null in either case. The returned pointer is not owning, so the
    // kernel must outlive its use.
    const auto* transform = dynamic_cast<const FieldTransformType<3>*>(kernel.getTransformModel());
    return transform != nullptr ? transform->GetDisplacementField() : nullptr;
  }
} // namespace

TEST(CombinedRegistrationKernel, MapsThroughSourcesUntilPrecomputedThenThroughField)
{
  auto affine = makeAffine<3>(0.8);
  auto field = makeSmoothField<3>(12, 1.0, 0.0, 2.0);
  auto first = makePreCachedKernel<3>(affine);
  auto second = makePreCachedKernel<3>(makeFieldTransform<3>(field));
  auto representation = makeRepresentation<3>(8, 1.0, 1.0);
  auto kernel = makeCombined(first, second, representation);
  EXPECT_STREQ(kernel->GetNameOfClass(), "CombinedRegistrationKernel");

  // The grid has voxel centres at 1 to 8 on every axis, so 3.3 falls between two of them, at
  // continuous index 2.3. The field has to be interpolated there.
  const Point p(3.3);
  Point chained;
  Point q;
  ASSERT_TRUE(first->mapPoint(p, q));
  ASSERT_TRUE(second->mapPoint(q, chained));
  Point mapped;
  ASSERT_TRUE(kernel->mapPoint(p, mapped));
  // Exact equality is right here, because before generation the kernel runs the same two mappings
  // on the same doubles.
  EXPECT_EQ(mapped, chained);
  // Mapping through the chain must not start the generation by itself.
  EXPECT_FALSE(kernel->transformExists());

  kernel->precomputeKernel();
  ASSERT_TRUE(kernel->transformExists());
  const Field* combinedField = generatedField(*kernel);
  ASSERT_NE(combinedField, nullptr);
  // The generated field has to lie on the requested grid, not on the grid of the source field.
  EXPECT_TRUE(*crg::core::createFieldRepresentation(*combinedField) == *representation);

  // Every voxel holds the chain's displacement exactly ...
  itk::ImageRegionConstIteratorWithIndex<Field> it(combinedField, combinedField->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    Point voxel;
    combinedField->TransformIndexToPhysicalPoint(it.GetIndex(), voxel);
    Point r;
    first->mapPoint(voxel, q);
    second->mapPoint(q, r);
    EXPECT_EQ(it.Get(), r - voxel) << it.GetIndex();
  }
  // ... and between voxels the kernel interpolates those values linearly.
  auto linear = itk::VectorLinearInterpolateImageFunction<Field, double>::New();
  // ITK's own interpolator serves as an independent reference. The small tolerance below leaves
  // room for rounding when the displacement is added to the point.
  linear->SetInputImage(combinedField);
  ASSERT_TRUE(kernel->mapPoint(p, mapped));
  const auto displacement = linear->Evaluate(p);
  for (unsigned int k = 0; k < 3; ++k)
  {
    EXPECT_NEAR(mapped[k], p[k] + displacement[k], 1e-12);
  }
}

TEST(CombinedRegistrationKernel, ChainFailuresBeforeGeneration)
{
  auto representation = makeRepresentation<3>(4, 1.0, 0.0);
  auto mapping = makePreCachedKernel<3>(makeAffine<3>(0.2));
  auto null = NullKernel::New();

  // The first kernel fails: false, the output untouched.
  auto firstFails = makeCombined(null, mapping, representation);
  // The value 42 is a marker that shows whether a failed mapping wrote to the output. The
  // doMapPoint calls show what the kernel itself leaves there.
  Point out(42.0);
  EXPECT_FALSE(firstFails->doMapPoint(Point(1.0), out));
  EXPECT_EQ(out, Point(42.0));

  // Only the second fails: false, the output zeroed.
  auto secondFails = makeCombined(mapping, null, representation);
  // The output still holds 42 from the first case, so finding zero proves that this call wrote it.
  EXPECT_FALSE(secondFails->doMapPoint(Point(1.0), out));
  EXPECT_EQ(out, Point(0.0));
  EXPECT_FALSE(secondFails->transformExists());
}

TEST(CombinedRegistrationKernel, NullFunctorIsRefusedWithoutChangingTheKernel)
{
  auto first = makePreCachedKernel<3>(makeAffine<3>(0.2));
  auto second = makePreCachedKernel<3>(makeAffine<3>(-0.3));
  auto kernel = makeCombined(first, second, makeRepresentation<3>(4, 1.0, 0.0));
  const auto* functor = kernel->getTransformFunctor();
  // The functor has to be checked before it is stored: the failed call must leave the old one in
  // place, as the pointer comparison and the mapping below show.
  const std::string text = thrownDescription<crg::core::ExceptionObject>([&] { kernel->setTransformFunctor(nullptr); });
  EXPECT_NE(text.find("Error. Cannot set functor. Functor points to NULL."), std::string::npos) << text;
  EXPECT_EQ(kernel->getTransformFunctor(), functor);

  // Still maps through its chain without generating.
  Point q;
  Point expected;
  first->mapPoint(Point(2.0), q);
  second->mapPoint(q, expected);
  Point mapped;
  ASSERT_TRUE(kernel->mapPoint(Point(2.0), mapped));
  EXPECT_EQ(mapped, expected);
  EXPECT_FALSE(kernel->transformExists());
}

TEST(CombinedRegistrationKernel, PaddingMarksUnmappableVoxels)
{
  // The source field covers x in [0, 5]; with its null point in use the
  // kernel cannot map beyond it. The representation reaches to x = 9.
  auto field = makeSmoothField<3>(6, 1.0, 0.0, 0.5);
  // The source marks invalid places with -1 and the combined field with -5, so the two cannot be
  // confused. Real displacements stay within 0.5 and can equal neither.
  auto fieldKernel = makePreCachedKernel<3>(makeFieldTransform<3>(field, true, -1.0));
  // Seed 0 gives the identity, so points reach the second kernel unchanged and it alone decides
  // what can be mapped.
  auto identity = makePreCachedKernel<3>(makeAffine<3>(0.0));
  auto representation = makeRepresentation<3>(10, 1.0, 0.0);

  auto padded = makeCombined(identity, fieldKernel, representation, true, -5.0);
  padded->precomputeKernel();
  const Field* combinedField = generatedField(*padded);
  Field::IndexType inside;
  inside.Fill(2);
  Field::IndexType beyond = inside;
  // Index 8 on the first axis is x = 8, beyond the source field's end at 5, while the other two
  // coordinates stay inside at 2.
  beyond[0] = 8;
  EXPECT_NE(combinedField->GetPixel(inside)[0], -5.0);
  EXPECT_EQ(combinedField->GetPixel(beyond), Vector3(-5.0));
  EXPECT_TRUE(padded->usesNullPoint());
  Point p;
  combinedField->TransformIndexToPhysicalPoint(beyond, p);
  Point mapped;
  // The padding value is also the null point of the generated transform, so a padded voxel is
  // reported as not mappable and not as a displacement of -5.
  EXPECT_FALSE(padded->mapPoint(p, mapped));
  p[0] = 7.6; // between a padded voxel and its padded neighbour
  // Voxels 7 and 8 enter with weights 0.4 and 0.6. Both hold the null vector, and one with a
  // non-zero weight would already be enough for the refusal.
  EXPECT_FALSE(padded->mapPoint(p, mapped));

  // Without padding the generation fails at the first such voxel: the first
  // kernel could map it, the second not.
  auto unpadded = makeCombined(identity, fieldKernel, representation, false);
  const std::string text =
    thrownDescription<crg::core::RepresentationException>([&] { unpadded->precomputeKernel(); });
  EXPECT_NE(text.find("Error. Cannot generate combined kernel. At least one source kernel was not able to map "
                      "points. valid source kernel 1: 1; valid source kernel 2:0"),
            std::string::npos)
    << text;
  // A failed generation must not leave a partly filled field behind as the kernel's transform.
  EXPECT_FALSE(unpadded->transformExists());
}

TEST(CombinedRegistrationKernel, FunctorCopyHasDefaultNullPointSettings)
{
  auto first = makePreCachedKernel<3>(makeAffine<3>(0.2));
  auto representation = makeRepresentation<3>(4, 1.0, 0.0);
  auto functor = CombinationFunctor::New(first, first, representation);
  functor->setNullPointUsage(true);
  functor->setNullPoint(Point(-3.0));
  // The copy shares the source kernels and the grid descriptor, but its null point settings return
  // to the defaults: usage off and the lowest double. Code that copies a functor has to set them
  // again.
  itk::LightObject::Pointer created = functor->CreateAnother();
  const auto* copy = dynamic_cast<const CombinationFunctor*>(created.GetPointer());
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->getNullPointUsage());
  EXPECT_EQ(copy->getNullPoint(), Point(std::numeric_limits<double>::lowest()));
  EXPECT_EQ(copy->get1stSourceKernelBase(), functor->get1stSourceKernelBase());
  EXPECT_EQ(copy->getInFieldRepresentation(), representation.GetPointer());
  EXPECT_STREQ(copy->GetNameOfClass(), "GenericFieldGeneratingCombinationFunctor");

  std::ostringstream os;
  // The functor accepts a missing kernel at construction and prints it as (null); the field source
  // is what rejects it, when it is updated.
  CombinationFunctor::New(first, nullptr, representation)->Print(os);
  EXPECT_NE(os.str().find("Source 1st kernel: PreCachedRegistrationKernel"), std::string::npos) << os.str();
  EXPECT_NE(os.str().find("Source 2nd kernel: (null)"), std::string::npos) << os.str();
}

TEST(CombinedRegistrationKernel, SourceWithoutKernelsFailsBeforeAnyVoxel)
{
  auto spy = SpyKernel::New();
  auto source = Source::New();
  EXPECT_STREQ(source->GetNameOfClass(), "GenericKernelCombinationFieldSource");
  Source::SizeType size;
  size.Fill(4);
  source->SetSize(size);
  std::string text = thrownDescription<crg::core::ExceptionObject>([&] { source->Update(); });
  EXPECT_NE(text.find("Error. Cannot generate field. Source kernel 1 is not set."), std::string::npos) << text;
  // With the first kernel in place, the next update gets past the first check and stops at the
  // second.
  source->SetSourceKernel1(spy);
  text = thrownDescription<crg::core::ExceptionObject>([&] { source->Update(); });
  EXPECT_NE(text.find("Error. Cannot generate field. Source kernel 2 is not set."), std::string::npos) << text;
  // The spy records every call, so a count of zero shows that the checks ran before any voxel was
  // mapped.
  EXPECT_EQ(spy->threadCount(), 0u);
}

TEST(CombinedRegistrationKernel, CloneIsALazyKernelThatGeneratesOnFirstMapping)
{
  auto first = makePreCachedKernel<3>(makeAffine<3>(0.2));
  auto kernel = makeCombined(first, first, makeRepresentation<3>(4, 1.0, 0.0));
  // Cloning gives the plain lazy type, which differs from its origin: it generates the field on
  // the first mapping, where the combined kernel would go through the chain.
  Lazy::Pointer clone = kernel->Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_STREQ(clone->GetNameOfClass(), "LazyRegistrationKernel");
  Point mapped;
  ASSERT_TRUE(clone->mapPoint(Point(1.0), mapped));
  EXPECT_TRUE(clone->transformExists());
  // Generating in the clone must not give the original a transform as well.
  EXPECT_FALSE(kernel->transformExists());
}

TEST(CombinedRegistrationKernel, FieldIsGeneratedOverAllThreads)
{
  auto first = SpyKernel::New();
  auto second = SpyKernel::New();
  second->shift = -0.25;
  // The grid has 24^3 = 13824 voxels, which leaves enough work to split over several threads.
  auto representation = makeRepresentation<3>(24, 1.0, 0.0);
  auto functor = CombinationFunctor::New(first, second, representation);

  const auto threads = itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads();
  const auto transform = functor->generateTransform();
  const auto* field = dynamic_cast<const FieldTransformType<3>*>(transform.GetPointer())->GetDisplacementField();
  itk::ImageRegionConstIteratorWithIndex<Field> it(field, field->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    // The shifts 0.5 and -0.25 add up to 0.25. Voxel positions are whole numbers from 0 to 23, so
    // these sums are exact in binary and can be compared without a tolerance.
    EXPECT_EQ(it.Get(), Vector3(0.25));
  }
  // With a single default thread there is nothing to split, so the thread counts are checked only
  // when there are more.
  if (threads > 1)
  {
    EXPECT_GT(first->threadCount(), 1u);
    EXPECT_GT(second->threadCount(), 1u);
  }
}

TEST(CombinedRegistrationKernel, WorkerErrorsReachTheCallerUnchanged)
{
  auto first = SpyKernel::New();
  auto second = SpyKernel::New();
  // The first kernel adds 0.5, so the second sees 10.5 for voxel x = 10 and throws there, while x
  // = 9 arrives as 9.5 and is mapped.
  second->limit = 10.0;
  second->beyond = SpyKernel::Beyond::Throw;
  auto functor = CombinationFunctor::New(first, second, makeRepresentation<3>(16, 1.0, 0.0));
  // The type matters: an error raised in a worker thread must arrive as it was thrown, not wrapped
  // in an exception of ITK or the framework.
  EXPECT_THROW(functor->generateTransform(), std::runtime_error);

  // The first refused voxel in index order is reported, whichever thread met
  // another one first: kernel 1 refuses from z = 9 on (every voxel of the
  // last slices), kernel 2 from x = 4 on (in every row).
  auto refusing1 = SpyKernel::New();
  refusing1->axis = 2;
  refusing1->limit = 8.5;
  refusing1->beyond = SpyKernel::Beyond::Refuse;
  auto refusing2 = SpyKernel::New();
  refusing2->shift = 0.0;
  // The first kernel's shift counts here too: voxel x = 3 arrives as 3.5, which is not above the
  // limit, and x = 4 arrives as 4.5 and is refused.
  refusing2->limit = 3.5;
  refusing2->beyond = SpyKernel::Beyond::Refuse;
  auto refusing = CombinationFunctor::New(refusing1, refusing2, makeRepresentation<3>(16, 1.0, 0.0));
  const std::string text =
    thrownDescription<crg::core::RepresentationException>([&] { refusing->generateTransform(); });
  // In index order the first refused voxel is (4, 0, 0), which kernel 1 maps and kernel 2 refuses.
  // Reporting a voxel from the slices at z = 9 and above would name kernel 1 as the failing one.
  EXPECT_NE(text.find("valid source kernel 1: 1; valid source kernel 2:0"), std::string::npos) << text;
}

TEST(CombinedRegistrationKernel, AbortEndsTheGeneration)
{
  auto first = SpyKernel::New();
  auto source = Source::New();
  Source::SizeType size;
  // With 64000 voxels the generation has plenty left to do when progress is reported, so an abort
  // can take effect before the end.
  size.Fill(40);
  source->SetSize(size);
  source->SetSourceKernel1(first);
  source->SetSourceKernel2(first);
  auto abort = itk::CStyleCommand::New();
  abort->SetCallback([](itk::Object* caller, const itk::EventObject&, void*) {
    // The cast holds because the command is attached to the source alone, which is a process
    // object. The callback merely sets a flag; the generation has to look at it and stop.
    static_cast<itk::ProcessObject*>(caller)->AbortGenerateDataOn();
  });
  source->AddObserver(itk::ProgressEvent(), abort);
  EXPECT_THROW(source->Update(), itk::ProcessAborted);
}

TEST(CombinedRegistrationKernel, LazySourceIsGeneratedOnceWhileThreadsMapConcurrently)
{
  auto lazy = Lazy::New();
  auto counting = CountingAffineFunctor::New();
  lazy->setTransformFunctor(counting);
  auto second = makePreCachedKernel<3>(makeAffine<3>(-0.2));
  // The grid spans -2 to 13 on every axis and the mappers draw points from 0 to 10, so each point
  // lies inside the generated field.
  auto kernel = makeCombined(lazy, second, makeRepresentation<3>(16, 1.0, -2.0));

  // The chain of two affines is affine, so mapping through the chain and
  // through the generated (linearly interpolated) field agree to rounding:
  // mappers racing with the generation see the same answer either way.
  std::atomic<bool> failed{ false };
  std::vector<std::thread> mappers;
  for (int t = 0; t < 6; ++t)
  {
    mappers.emplace_back([&, t] {
      // Seeding with the thread number gives every mapper its own points, and the same ones on
      // every run.
      std::mt19937 rng(t);
      std::uniform_real_distribution<double> dist(0.0, 10.0);
      for (int i = 0; i < 2000; ++i)
      {
        Point p;
        for (unsigned int k = 0; k < 3; ++k)
        {
          p[k] = dist(rng);
        }
        Point q;
        Point expected;
        Point mapped;
        // The mappers also call the lazy source directly, so its first use can come from any of
        // them, from the combined kernel's chain or from the field generation.
        lazy->mapPoint(p, q);
        second->mapPoint(q, expected);
        if (!kernel->mapPoint(p, mapped) || mapped.EuclideanDistanceTo(expected) > 1e-9)
        {
          failed = true;
        }
      }
    });
  }
  // Runs while the mappers are at work, so the kernel switches from the chain to the field under
  // concurrent calls.
  kernel->precomputeKernel();
  for (auto& mapper : mappers)
  {
    mapper.join();
  }
  // Read after the joins, when no mapper can change the result any more.
  EXPECT_FALSE(failed);
  // Six mappers and the field generation compete for the lazy source, yet its transform may be
  // generated just once.
  EXPECT_EQ(counting->generations.load(), 1);
  EXPECT_TRUE(kernel->transformExists());
}
