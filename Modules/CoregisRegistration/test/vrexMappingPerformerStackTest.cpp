// The seventeen process-wide performer stacks of the module.
#include "vrexMappingTestSupport.h"

#include "crgTestHelpers.h"

#include <itkAffineTransform.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

using namespace vrex::testing;

namespace
{
  // Returns the performer's address as an untyped pointer, so performers of different template
  // types can be compared and kept in one set. The image is made here because a request without
  // input is refused. Descriptor and interpolator stay null, since acceptance does not depend on
  // them.
  template <class TPixel, unsigned int D>
  const void* lookUp(const RegistrationType<D>* registration)
  {
    auto image = itk::Image<TPixel, D>::New();
    const crg::core::ImageMappingPerformerRequestOf<TPixel, D> request(registration, image, nullptr, nullptr, false,
                                                                       0, false, 0);
    return crg::core::ImageMappingStaticStackOf<TPixel, D>::getProvider(request).GetPointer();
  }

  // A new affine transform is the identity, so one object can serve as both the direct and the
  // inverse mapping.
  template <unsigned int D>
  typename RegistrationType<D>::Pointer makeIdentityRegistration()
  {
    auto transform = itk::AffineTransform<double, D>::New();
    return makeRegistration<D>(transform, transform);
  }

  // The macro turns the pixel type list into one look-up per type, with D fixed by the template. N
  // goes unused.
  template <unsigned int D>
  void collectPerformers(std::set<const void*>& performers)
  {
    auto registration = makeIdentityRegistration<D>();
#define VREX_COLLECT_PERFORMER(T, N) performers.insert(lookUp<T, D>(registration));
    VREX_MAPPED_PIXEL_TYPES(VREX_COLLECT_PERFORMER)
#undef VREX_COLLECT_PERFORMER
  }
} // namespace

TEST(MappingPerformerStackTest, SeventeenDistinctStacksWithOnePerformerEach)
{
  // The set merges equal addresses, so two stacks sharing a performer would lower the count. The
  // same type list runs for 2D and 3D and the point set adds one entry: 2 x 8 + 1 = 17.
  std::set<const void*> performers;
  collectPerformers<2>(performers);
  collectPerformers<3>(performers);
  auto registration = makeIdentityRegistration<3>();
  auto pointSet = crg::core::DefaultPointSetType::New();
  performers.insert(crg::core::PointSetMappingStaticStackType::getProvider(
                      crg::core::PointSetMappingPerformerRequestType(registration, pointSet, false, 0))
                      .GetPointer());
  EXPECT_EQ(performers.count(nullptr), 0u);
  EXPECT_EQ(performers.size(), 17u);

  // A second look-up finds the same performer.
  auto registration2D = makeIdentityRegistration<2>();
  // The inner parentheses keep the commas of the template arguments from splitting the macro
  // arguments.
  EXPECT_EQ((lookUp<short, 2>(registration2D)), (lookUp<short, 2>(registration2D)));
  EXPECT_NE((lookUp<short, 2>(registration2D)), (lookUp<short, 3>(makeIdentityRegistration<3>())));
}

TEST(MappingPerformerStackTest, ConcurrentFirstLookUpsGetOnePerformer)
{
  auto registration = makeIdentityRegistration<3>();
  constexpr int threadCount = 8;
  // Sized before the threads start, so the vector never reallocates and each thread writes only
  // its own element.
  std::vector<const void*> results(threadCount, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < threadCount; ++i)
  {
    // The index is captured by value because the loop variable changes while the threads run.
    threads.emplace_back([&results, &registration, i] { results[i] = lookUp<unsigned short, 3>(registration); });
  }
  for (auto& thread : threads)
  {
    // Joining comes before the results are read, which makes the writes of the threads visible
    // here.
    thread.join();
  }
  EXPECT_NE(results[0], nullptr);
  // One distinct address, together with a first entry that is not null, means that the eight
  // threads got the same performer.
  EXPECT_EQ(std::set<const void*>(results.begin(), results.end()).size(), 1u);
  std::ostringstream text;
  // The printed count shows that the competing look-ups did not register a second performer.
  crg::core::ImageMappingStaticStackOf<unsigned short, 3>::getStack()->Print(text);
  EXPECT_NE(text.str().find("Provider count: 1\n"), std::string::npos) << text.str();
}

TEST(MappingPerformerStackTest, ARefusedRequestYieldsNullAndTheNextAcceptedOneThePerformer)
{
  LogbookCapture logbook;
  // The kernel is the reason for the refusal, as the input image is present. Pixel type and
  // dimension match the next look-up, so both go to the same stack.
  EXPECT_EQ((lookUp<float, 2>(makeNullRegistration<2>())), nullptr);
  EXPECT_NE((lookUp<float, 2>(makeIdentityRegistration<2>())), nullptr);
  // Loading a stack writes no warning.
  EXPECT_TRUE(logbook.entries("WARNING").empty());
}

TEST(MappingPerformerStackTest, PrintOut)
{
  auto registration = makeIdentityRegistration<2>();
  // The result is dropped. The call only makes sure that the stack holds its performer before it
  // is printed.
  lookUp<int, 2>(registration);
  std::ostringstream text;
  crg::core::ImageMappingStaticStackOf<int, 2>::getStack()->Print(text);
  const std::string printed = text.str();
  EXPECT_NE(printed.find("ServiceProvider"), std::string::npos) << printed;
  EXPECT_NE(printed.find("  Provider count: 1\n  Stack content (in descending priority): \n"
                         "    ImageByModelPerformer<Registration<2,2>>\n"),
            std::string::npos)
    << printed;
}
