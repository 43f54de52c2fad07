/*
 * Checks the figures that describe a curve, their computation for every voxel of a dynamic image,
 * and the pixel functors that turn signal and baseline into concentration. A curve functor holds
 * the time grid and the registered parameters, and its Compute returns one array that the tests
 * read by position. The image generator runs such a functor over the voxels, hands out one image
 * per parameter name and reports its progress through ITK events. Expected values are trapezoid
 * sums, closed formulas or the output of ITK filters.
 */
#include <vrexAreaUnderFirstMomentDescriptionParameter.h>
#include <vrexAreaUnderTheCurveDescriptionParameter.h>
#include <vrexConvertToConcentrationFunctors.h>
#include <vrexCurveParameterFunctor.h>
#include <vrexMaximumCurveDescriptionParameter.h>
#include <vrexMeanResidenceTimeDescriptionParameter.h>
#include <vrexPixelBasedDescriptionParameterImageGenerator.h>
#include <vrexTimeToPeakCurveDescriptionParameter.h>

#include <vrexImageCast.h>

#include <itkBinaryFunctorImageFilter.h>
#include <itkCommand.h>
#include <itkDivideImageFilter.h>
#include <itkMultiplyImageFilter.h>
#include <itkSubtractImageFilter.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
itk::Array<double> Array(std::initializer_list<double> values)
{
  // The array gets its full size up front, because writing to an element does not make it grow.
  itk::Array<double> array(static_cast<unsigned int>(values.size()));
  unsigned int i = 0;
  for (const double value : values)
    array[i++] = value;
  return array;
}

vrex::CurveParameterFunctor::Pointer AllParameters(const itk::Array<double>& grid)
{
  auto functor = vrex::CurveParameterFunctor::New();
  functor->SetGrid(grid);
  // The tests read the results by position, 0 for AUC up to 4 for TimeToPeak. Registration order
  // and byte-wise order of the names agree here, as "MRT" sorts before "Maximum", so a renamed or
  // added parameter can shift the positions.
  functor->RegisterDescriptionParameter("AUC", vrex::AreaUnderTheCurveDescriptionParameter::New());
  functor->RegisterDescriptionParameter("AUMC", vrex::AreaUnderFirstMomentDescriptionParameter::New());
  functor->RegisterDescriptionParameter("MRT", vrex::MeanResidenceTimeDescriptionParameter::New());
  functor->RegisterDescriptionParameter("Maximum", vrex::MaximumCurveDescriptionParameter::New());
  functor->RegisterDescriptionParameter("TimeToPeak", vrex::TimeToPeakCurveDescriptionParameter::New());
  return functor;
}

TEST(CurveDescription, PiecewiseLinearCurvesOnUnevenGrids)
{
  // A triangle and a plateau on uneven grids; the exact integrals of the
  // piecewise-linear curves are written here.
  struct Case
  {
    itk::Array<double> x, y;
    // The time to peak counts from the first grid point: a peak at x = 3 on a grid that starts at
    // 1 gives 2. On a plateau the first point counts, hence 0 in the second case.
    double auc, aumc, maximum, timeToPeak;
  };
  // The first case sums to 4 + 3.5 + 4.5 = 12 for the area. Its first moment takes trapezoids over
  // the products x * y, which are 0, 12, 12 and 0, and gives 12 + 12 + 18 = 42, so the mean
  // residence time is 3.5.
  const Case cases[] = {
    // ∫ of the triangle 0 -> 4 at x=3 -> 0 at x=7 (grid 1, 3, 4, 7): trapezoid segments.
    { Array({ 1, 3, 4, 7 }), Array({ 0, 4, 3, 0 }), 0.5 * 4 * 2 + 0.5 * 7 * 1 + 0.5 * 3 * 3,
      0.5 * (0 + 12) * 2 + 0.5 * (12 + 12) * 1 + 0.5 * (12 + 0) * 3, 4, 2 },
    { Array({ 0, 0.5, 2, 2.5 }), Array({ 2, 2, 2, 2 }), 5, 0.5 * 2 * 2.5 * 2.5, 2, 0 },
  };
  for (const auto& entry : cases)
  {
    const auto values = AllParameters(entry.x)->Compute(entry.y);
    EXPECT_DOUBLE_EQ(values[0], entry.auc);
    EXPECT_DOUBLE_EQ(values[1], entry.aumc);
    EXPECT_DOUBLE_EQ(values[2], entry.aumc / entry.auc);
    EXPECT_DOUBLE_EQ(values[3], entry.maximum);
    EXPECT_DOUBLE_EQ(values[4], entry.timeToPeak);
  }
  // MRT of a zero curve is NaN.
  EXPECT_TRUE(std::isnan(AllParameters(Array({ 0, 1 }))->Compute(Array({ 0, 0 }))[2]));
  // One value for a grid of two points has to be refused rather than computed on the part that
  // fits.
  EXPECT_THROW(AllParameters(Array({ 0, 1 }))->Compute(Array({ 1 })), vrex::Exception);
}

TEST(CurveDescription, GammaVariateMatchesItsAnalyticIntegrals)
{
  // y = t^a e^{-t/b}: AUC = Γ(a+1) b^{a+1}, AUMC = Γ(a+2) b^{a+2}, peak at a·b.
  const double a = 2.0, b = 3.0;
  // The grid runs from 0 to 200 in steps of 0.01. At its end the exponential is about e^-67, so
  // the cut-off tail does not matter to the tolerances.
  const unsigned int n = 20001;
  itk::Array<double> x(n), y(n);
  for (unsigned int i = 0; i < n; ++i)
  {
    x[i] = i * 0.01;
    y[i] = std::pow(x[i], a) * std::exp(-x[i] / b);
  }
  // For a = 2 and b = 3 the area is 2 * 27 = 54, the first moment 6 * 81 = 486, their quotient 9,
  // and the maximum 36 * e^-2, about 4.87, at time 6.
  const auto values = AllParameters(x)->Compute(y);
  EXPECT_NEAR(values[0], std::tgamma(a + 1) * std::pow(b, a + 1), 1e-4);
  EXPECT_NEAR(values[1], std::tgamma(a + 2) * std::pow(b, a + 2), 1e-3);
  EXPECT_NEAR(values[2], (a + 1) * b, 1e-4);
  EXPECT_NEAR(values[3], std::pow(a * b, a) * std::exp(-a), 1e-6);
  // The peak can only be found on a grid point, so the tolerance is one grid step.
  EXPECT_NEAR(values[4], a * b, 0.01);
}

TEST(CurveDescription, GeneratorImagesAndEvents)
{
  auto image = vrex::Image::New();
  const unsigned int size[4] = { 4, 3, 2, 5 };
  image->Initialize(vrex::MakePixelTypeOfPixel<short>(), 4, size);
  for (unsigned int t = 0; t < 5; ++t)
  {
    auto* data = static_cast<short*>(image->GetVolumeData(static_cast<int>(t))->GetData());
    // Voxel v holds v in each step except step 2, where it holds 2 * v. Voxel 5 thus runs 5, 5,
    // 10, 5, 5, and voxel 0 stays at zero.
    for (unsigned int v = 0; v < 24; ++v)
      data[v] = static_cast<short>(v * (t == 2 ? 2 : 1));
  }
  auto generator = vrex::PixelBasedDescriptionParameterImageGenerator::New();
  std::vector<std::string> events;
  auto command = itk::CStyleCommand::New();
  command->SetClientData(&events);
  // The callback is a plain function pointer and cannot capture anything, so the list of events
  // reaches it as client data.
  command->SetCallback([](itk::Object*, const itk::EventObject& event, void* client) {
    // Setters announce changes with this event; recording it would put entries before and between
    // the events that are checked.
    if (std::string(event.GetEventName()) != "ModifiedEvent")
      static_cast<std::vector<std::string>*>(client)->push_back(event.GetEventName());
  });
  const auto tag = generator->AddObserver(itk::AnyEvent(), command);
  // The image's own grid (proportional: 0, 1, 2, 3, 4 ms = 0.001 s steps).
  auto functor = AllParameters(itk::Array<double>());
  generator->SetFunctor(functor);
  generator->SetDynamicImage(image);
  generator->Generate();
  EXPECT_EQ(events.front(), "InitializeEvent");
  EXPECT_EQ(events[1], "StartEvent");
  EXPECT_EQ(events.back(), "EndEvent");
  EXPECT_EQ(generator->GetProgress(), 1.0);
  const auto images = generator->GetParameterImages();
  ASSERT_EQ(images.size(), 5u);
  using Volume = itk::Image<double, 3>;
  Volume::Pointer maximum, peak;
  vrex::CastToItkImage(images.at("Maximum").GetPointer(), maximum);
  vrex::CastToItkImage(images.at("TimeToPeak").GetPointer(), peak);
  EXPECT_EQ(maximum->GetBufferPointer()[5], 10.0);
  // The doubled step 2 lies at 2 ms, and the result is in seconds.
  EXPECT_NEAR(peak->GetBufferPointer()[5], 0.002, 1e-12);
  EXPECT_EQ(peak->GetBufferPointer()[0], 0.0);
  // Without a functor the run stops after its first event and before the start event. The images
  // of the earlier run stay available.
  generator->SetFunctor(nullptr);
  events.clear();
  EXPECT_THROW(generator->Generate(), vrex::Exception);
  EXPECT_EQ(events, (std::vector<std::string>{ "InitializeEvent" }));
  EXPECT_EQ(generator->GetParameterImages().size(), 5u);
  // The command holds the bare address of the event list, which is destroyed before the generator,
  // so the observer is taken off first.
  generator->RemoveObserver(tag);
}

TEST(ConvertToConcentrationFunctors, AgreeWithITKFilters)
{
  using Volume = itk::Image<double, 3>;
  auto signal = Volume::New();
  auto baseline = Volume::New();
  Volume::SizeType size = { { 3, 1, 1 } };
  for (auto* image : { signal.GetPointer(), baseline.GetPointer() })
  {
    image->SetRegions(size);
    image->Allocate();
  }
  // Pixel 0 gives 2 * 50 = 100 absolute and 1.0 relative, pixel 2 gives 44 and 2.2. Pixel 1 has a
  // baseline of 0.
  const double s[] = { 150, 80, 42 }, b[] = { 100, 0, 20 };
  for (unsigned int i = 0; i < 3; ++i)
    signal->GetBufferPointer()[i] = s[i], baseline->GetBufferPointer()[i] = b[i];

  using Absolute = vrex::ConvertToConcentrationAbsoluteFunctor<double, double, double>;
  using Relative = vrex::ConvertToConcentrationRelativeFunctor<double, double, double>;
  auto absolute = itk::BinaryFunctorImageFilter<Volume, Volume, Volume, Absolute>::New();
  auto relative = itk::BinaryFunctorImageFilter<Volume, Volume, Volume, Relative>::New();
  Absolute absoluteFunctor;
  absoluteFunctor.SetFactor(2.0);
  Relative relativeFunctor;
  relativeFunctor.SetFactor(2.0);
  absolute->SetFunctor(absoluteFunctor);
  relative->SetFunctor(relativeFunctor);
  // The two filters have different types; the cast to their common base lets one loop set up both.
  for (auto filter : { static_cast<itk::ImageToImageFilter<Volume, Volume>*>(absolute.GetPointer()),
                       static_cast<itk::ImageToImageFilter<Volume, Volume>*>(relative.GetPointer()) })
  {
    filter->SetInput(0, signal);
    filter->SetInput(1, baseline);
    filter->Update();
  }
  auto subtract = itk::SubtractImageFilter<Volume, Volume, Volume>::New();
  subtract->SetInput1(signal);
  subtract->SetInput2(baseline);
  auto multiply = itk::MultiplyImageFilter<Volume, Volume, Volume>::New();
  multiply->SetInput(subtract->GetOutput());
  multiply->SetConstant(2.0);
  auto divide = itk::DivideImageFilter<Volume, Volume, Volume>::New();
  divide->SetInput1(multiply->GetOutput());
  divide->SetInput2(baseline);
  divide->Update();
  EXPECT_DOUBLE_EQ(relative->GetOutput()->GetBufferPointer()[0], 1.0);
  EXPECT_DOUBLE_EQ(absolute->GetOutput()->GetBufferPointer()[0], 100.0);
  EXPECT_DOUBLE_EQ(relative->GetOutput()->GetBufferPointer()[1], 0.0);
  // Pixel 1 is left out because ITK's division by 0 does not give the 0 that the relative functor
  // returns.
  for (const unsigned int i : { 0u, 2u })
  {
    EXPECT_DOUBLE_EQ(relative->GetOutput()->GetBufferPointer()[i], divide->GetOutput()->GetBufferPointer()[i]);
    EXPECT_DOUBLE_EQ(absolute->GetOutput()->GetBufferPointer()[i], multiply->GetOutput()->GetBufferPointer()[i]);
  }
  // Only a baseline of 0 is turned into 0; a NaN baseline must remain visible in the result.
  EXPECT_TRUE(std::isnan(relativeFunctor(1.0, std::nan(""))));
  Relative other;
  // Equality has to follow the factor, since ITK's functor filters compare functors to decide
  // whether a new one changes the filter.
  EXPECT_FALSE(other == relativeFunctor);
  other.SetFactor(2.0);
  EXPECT_TRUE(other == relativeFunctor);
}
} // namespace
