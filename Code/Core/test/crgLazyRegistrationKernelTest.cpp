/*
 * Checks that a registration kernel generates its transform only when a mapping, a model request
 * or precomputeKernel() first needs it, and then keeps that model. A counting functor supplies the
 * transform, so its counter tells whether a call triggered a generation, while its fail and delay
 * settings provoke errors and stretch the time in which threads can collide. Further tests follow
 * the log entries, the exchange of functors, cloning, and eight threads mapping through one
 * registration.
 */
#include "crgLazyRegistrationKernel.h"
#include "crgRegistration.h"

#include "crgLogbookTestSupport.h"

#include "itkTranslationTransform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

using crg::core::LazyRegistrationKernel;
using crg::core::Logbook;

namespace
{
  using Kernel = LazyRegistrationKernel<2, 2>;
  using FunctorBase = crg::core::functors::TransformGenerationFunctor<2, 2>;
  using Descriptor = crg::core::FieldRepresentationDescriptor<2>;

  /** Generates a translation by (shift, -shift), counting the generations;
   * can be told to fail or to take its time. */
  class CountingFunctor : public FunctorBase
  {
  public:
    using Self = CountingFunctor;
    using Pointer = itk::SmartPointer<Self>;
    itkTypeMacro(CountingFunctor, TransformGenerationFunctor);

    // A new ITK object starts with a reference count of one and the smart pointer adds a second.
    // UnRegister() drops the first, which leaves the returned pointer as the sole owner; without
    // it the functor would leak.
    static Pointer New(double shift, const Descriptor* representation = nullptr)
    {
      Pointer functor = new Self(shift, representation);
      functor->UnRegister();
      return functor;
    }

    TransformModelPointer generateTransform() const override
    {
      // Counted before the delay and the failure, so attempts that throw count as well.
      // FailedGenerationIsRetried depends on this.
      ++generations;
      if (delay.count() > 0)
      {
        std::this_thread::sleep_for(delay);
      }
      if (fail)
      {
        throw std::runtime_error("generation failed");
      }
      auto transform = itk::TranslationTransform<double, 2>::New();
      itk::TranslationTransform<double, 2>::OutputVectorType offset;
      offset[0] = _shift;
      // The opposite signs make swapped components show up: with a shift of 2, (1, 1) goes to (3,
      // -1).
      offset[1] = -_shift;
      transform->SetOffset(offset);
      return transform.GetPointer();
    }

    // Mutable because generateTransform() is const, and atomic so that generations running in
    // parallel by mistake would still be counted correctly.
    mutable std::atomic<int> generations{ 0 };
    // This flag and the delay below are plain members without locking, so set them before other
    // threads can reach the functor.
    bool fail = false;
    std::chrono::milliseconds delay{ 0 };

  protected:
    CountingFunctor(double shift, const Descriptor* representation) : FunctorBase(representation), _shift(shift) {}

  private:
    double _shift;
  };

  Kernel::InputPointType p2(double x, double y)
  {
    Kernel::InputPointType p;
    p[0] = x;
    p[1] = y;
    return p;
  }

  // The tests compare the descriptor by address, so its geometry of 10 by 10 with unit spacing
  // carries no meaning for them.
  Descriptor::Pointer someRepresentation()
  {
    auto d = Descriptor::New();
    Descriptor::SizeType size;
    size.Fill(10);
    d->setSize(size);
    Descriptor::SpacingType spacing;
    spacing.Fill(1);
    d->setSpacing(spacing);
    return d;
  }
} // namespace

TEST(TransformGenerationFunctor, DefaultsAndSetters)
{
  auto functor = CountingFunctor::New(1);
  EXPECT_EQ(nullptr, functor->getInFieldRepresentation());
  EXPECT_FALSE(functor->getNullPointUsage());
  // lowest() is the most negative finite double. min() would be the smallest positive normal value
  // instead.
  EXPECT_EQ(std::numeric_limits<double>::lowest(), functor->getNullPoint()[0]);
  EXPECT_EQ(std::numeric_limits<double>::lowest(), functor->getNullPoint()[1]);

  // Setting a value equal to the current one must leave the modification time alone; only a real
  // change may raise it. The time is read again after the first change so that the second setter
  // is judged on its own.
  auto mtime = functor->GetMTime();
  functor->setNullPoint(functor->getNullPoint());
  functor->setNullPointUsage(false);
  EXPECT_EQ(mtime, functor->GetMTime());
  functor->setNullPoint(p2(-1, -1));
  EXPECT_GT(functor->GetMTime(), mtime);
  mtime = functor->GetMTime();
  functor->setNullPointUsage(true);
  EXPECT_GT(functor->GetMTime(), mtime);
  EXPECT_EQ(p2(-1, -1), functor->getNullPoint());

  std::ostringstream print;
  functor->Print(print);
  EXPECT_NE(std::string::npos, print.str().find("In field representation: \n(null)\n")) << print.str();
}

TEST(LazyRegistrationKernel, AnswersWithoutGenerating)
{
  auto representation = someRepresentation();
  auto functor = CountingFunctor::New(2, representation);
  functor->setNullPointUsage(true);
  functor->setNullPoint(p2(-5, -5));
  auto kernel = Kernel::New();
  EXPECT_STREQ("LazyRegistrationKernel", kernel->GetNameOfClass());
  // Without a functor these queries answer with false and a null representation; they do not
  // throw.
  EXPECT_FALSE(kernel->usesNullPoint()) << "no functor yet";
  EXPECT_TRUE(kernel->getLargestPossibleRepresentation().IsNull());
  kernel->setTransformFunctor(functor);

  // Everything from here to the check for zero generations has to be answered from the functor
  // alone or with a placeholder. A query that built the transform would raise the counter.
  EXPECT_EQ(functor.GetPointer(), kernel->getTransformFunctor());
  EXPECT_EQ(representation.GetPointer(), kernel->getLargestPossibleRepresentation().GetPointer());
  EXPECT_TRUE(kernel->hasLimitedRepresentation());
  EXPECT_TRUE(kernel->usesNullPoint());
  EXPECT_EQ(p2(-5, -5), kernel->getNullPoint());
  EXPECT_FALSE(kernel->transformExists());
  // The spelling is part of the compared string, so it has to change together with the kernel's
  // text or not at all.
  EXPECT_EQ("Unkown", kernel->getModelName());
  Kernel::MatrixType matrix;
  Kernel::OffsetType offset;
  EXPECT_FALSE(kernel->getAffineMatrixDecomposition(matrix, offset));
  std::ostringstream print;
  kernel->Print(print);
  EXPECT_NE(std::string::npos, print.str().find("Transform : NULL\n")) << print.str();
  EXPECT_NE(std::string::npos, print.str().find("Generation functor : \n"));
  EXPECT_NE(std::string::npos, print.str().find("Use null vector: 1\n"));
  EXPECT_EQ(0, functor->generations);

  Kernel::OutputPointType out;
  // The first mapping triggers the generation. The shift of 2 takes (1, 1) to (1 + 2, 1 - 2) = (3,
  // -1).
  EXPECT_TRUE(kernel->mapPoint(p2(1, 1), out));
  EXPECT_EQ(p2(3, -1), out);
  EXPECT_EQ(1, functor->generations);
  EXPECT_TRUE(kernel->transformExists());
  EXPECT_EQ("TranslationTransform", kernel->getModelName());
  // The same call returned false before the generation. Now it succeeds, and the first offset
  // component is the functor's shift.
  EXPECT_TRUE(kernel->getAffineMatrixDecomposition(matrix, offset));
  EXPECT_EQ(2.0, offset[0]);
  // Both calls find the finished model and reuse it, so the counter stays at 1.
  kernel->precomputeKernel();
  kernel->getTransformModel();
  EXPECT_EQ(1, functor->generations) << "generated once";
}

TEST(LazyRegistrationKernel, GenerationLogsTwoInfoEntries)
{
  Logbook::swapImplementations(nullptr);
  Logbook::setDefaultLogFileName("lazy.log");
  auto capture = crg::testing::CapturingLogOutput::New();
  Logbook::addAdditionalLogOutput(capture);

  auto kernel = Kernel::New();
  kernel->setTransformFunctor(CountingFunctor::New(1));
  kernel->precomputeKernel();
  // The second call finds the model in place and must not log again, hence exactly two INFO
  // entries below.
  kernel->precomputeKernel();
  Logbook::flush();
  std::vector<std::string> texts;
  for (const auto& entry : capture->entries())
  {
    if (entry.attributes.at("priorityLevel") == "INFO")
    {
      texts.push_back(entry.text);
    }
  }
  std::ostringstream address;
  // The text form of a pointer depends on the standard library, so the expected address is
  // streamed here and not written as a literal.
  address << " (& " << static_cast<const void*>(kernel.GetPointer()) << "): ";
  ASSERT_EQ(2u, texts.size());
  EXPECT_NE(std::string::npos, texts[0].find(", sig unkown\n" + address.str() + "Lazy field kernel needs to generate the field"))
    << texts[0];
  EXPECT_NE(std::string::npos, texts[1].find(address.str() + "Lazy field kernel has generated the field")) << texts[1];
  Logbook::swapImplementations(nullptr);
}

TEST(LazyRegistrationKernel, FunctorHandling)
{
  auto first = CountingFunctor::New(1);
  auto kernel = Kernel::New();
  std::ostringstream prefix;
  // Exception texts carry the address of the kernel, so the prefix is built at run time from this
  // very object.
  prefix << "Exception: LazyRegistrationKernel(" << static_cast<const void*>(kernel.GetPointer()) << "): ";
  try
  {
    kernel->precomputeKernel();
    // FAIL() records the failure and returns from the test; it does not throw, so the catch block
    // below cannot swallow it.
    FAIL() << "no functor: no model";
  }
  catch (const crg::core::ExceptionObject& e)
  {
    // Position 0 means that the description starts with the prefix; the rest of the text is left
    // open.
    EXPECT_EQ(0u, std::string(e.GetDescription()).find(prefix.str())) << e.GetDescription();
  }

  kernel->setTransformFunctor(first);
  try
  {
    kernel->setTransformFunctor(nullptr);
    FAIL() << "null functor accepted";
  }
  catch (const crg::core::ExceptionObject& e)
  {
    EXPECT_EQ(prefix.str() + "Error. Cannot set functor. Functor points to NULL.", e.GetDescription());
  }
  // The rejected null must not have displaced the functor set before.
  EXPECT_EQ(first.GetPointer(), kernel->getTransformFunctor());

  kernel->precomputeKernel();
  auto second = CountingFunctor::New(10);
  // Exchanging the functor after the generation does not discard the model. The point (0, 0) still
  // goes to (1, -1) by the first shift; the second functor would give (10, -10).
  kernel->setTransformFunctor(second);
  Kernel::OutputPointType out;
  kernel->mapPoint(p2(0, 0), out);
  EXPECT_EQ(p2(1, -1), out) << "the first functor's model stays";
  EXPECT_EQ(0, second->generations);
  EXPECT_EQ(second.GetPointer(), kernel->getTransformFunctor());
}

TEST(LazyRegistrationKernel, FailedGenerationIsRetried)
{
  auto functor = CountingFunctor::New(1);
  functor->fail = true;
  auto kernel = Kernel::New();
  kernel->setTransformFunctor(functor);
  // The functor's exception reaches the caller as a std::runtime_error and leaves the kernel
  // without a model, so the next use tries again.
  EXPECT_THROW(kernel->precomputeKernel(), std::runtime_error);
  EXPECT_FALSE(kernel->transformExists());
  Kernel::OutputPointType out;
  EXPECT_THROW(kernel->mapPoint(p2(0, 0), out), std::runtime_error);
  // One failed attempt came from precomputeKernel() and one from mapPoint(). The successful
  // mapping below makes it three.
  EXPECT_EQ(2, functor->generations);
  functor->fail = false;
  EXPECT_TRUE(kernel->mapPoint(p2(0, 0), out));
  EXPECT_EQ(3, functor->generations);
}

TEST(LazyRegistrationKernel, ClonesShareFunctorAndGeneratedModel)
{
  auto functor = CountingFunctor::New(1);
  auto kernel = Kernel::New();
  kernel->setTransformFunctor(functor);

  // Cloned before any generation, so the clone shares the functor but has to build a model of its
  // own.
  auto early = kernel->Clone();
  EXPECT_EQ(functor.GetPointer(), early->getTransformFunctor());
  early->precomputeKernel();
  EXPECT_TRUE(early->transformExists());
  EXPECT_FALSE(kernel->transformExists()) << "the original stays ungenerated";

  kernel->precomputeKernel();
  // Cloned after the generation, so the clone takes over the same model object, which the pointer
  // comparison below proves.
  auto late = kernel->Clone();
  EXPECT_TRUE(late->transformExists());
  EXPECT_EQ(kernel->getTransformModel(), late->getTransformModel());
  // One generation belongs to the early clone and one to the original; the late clone added none.
  EXPECT_EQ(2, functor->generations);

  // Unlike Clone(), CreateAnother() yields a kernel without the generated model.
  EXPECT_FALSE(dynamic_cast<Kernel*>(kernel->CreateAnother().GetPointer())->transformExists());
}

// Several threads hitting a fresh kernel at once generate its model once, and
// every thread maps through the finished model.
TEST(LazyRegistrationKernel, ConcurrentFirstUseGeneratesOnce)
{
  // Only the first use of a kernel can collide, so each round starts with a fresh functor and
  // kernel.
  for (int round = 0; round < 5; ++round)
  {
    auto functor = CountingFunctor::New(0.5);
    // Keeps the generation running long enough for the other threads to arrive while it is
    // unfinished.
    functor->delay = std::chrono::milliseconds(20);
    auto kernel = Kernel::New();
    kernel->setTransformFunctor(functor);
    auto registration = crg::core::Registration<2, 2>::New();
    registration->setDirectMapping(kernel);

    std::atomic<bool> go{ false };
    std::atomic<int> wrong{ 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
      // The loop counter is captured by value because it moves on while the threads run; the other
      // variables are shared by reference.
      threads.emplace_back([&, t] {
        // Spins until all threads have been started, so that their first mappings fall close
        // together.
        while (!go.load())
        {
        }
        for (int n = 0; n < 2000; ++n)
        {
          crg::core::Registration<2, 2>::MovingPointType in = p2(t, n);
          crg::core::Registration<2, 2>::TargetPointType out;
          // With the shift of 0.5, thread 3 expects (3, 7) to become (3.5, 6.5). Halves of this
          // size are exact in a double, so comparing for equality is sound.
          if (!registration->mapPoint(in, out) || out != p2(t + 0.5, n - 0.5))
          {
            ++wrong;
          }
        }
      });
    }
    go = true;
    for (auto& thread : threads)
    {
      // The threads refer to locals of this round, so they have to end before the counters are
      // read and the locals go out of scope.
      thread.join();
    }
    EXPECT_EQ(1, functor->generations);
    EXPECT_EQ(0, wrong);
  }
}
