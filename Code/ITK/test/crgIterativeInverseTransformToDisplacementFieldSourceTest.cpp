/*
 * Checks an image source that searches, voxel by voxel, for the displacement v with T(p + v) = p.
 * It begins with a first guess warped from the forward field and improves it by probing along the
 * axes with a step that shrinks. makeSource sets up small grids, and the tests compare the output
 * with known inverses, an independently built first guess and the remaining residual. Others cover
 * defaults, modification times, a missing transform, NaN results, aborting and printing.
 */
#include "crgIterativeInverseTransformToDisplacementFieldSource.h"

#include <itkAffineTransform.h>
#include <itkCommand.h>
#include <itkIdentityTransform.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkTranslationTransform.h>
#include <itkVectorLinearInterpolateImageFunction.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace
{
  template <unsigned int D>
  using InverseField = itk::Image<itk::Vector<double, D>, D>;

  template <unsigned int D>
  using SourceType = itk::crg::IterativeInverseTransformToDisplacementFieldSource<InverseField<D>, double>;

  // Gives a grid of equal edge length on every axis, starting at -3. Axis 0 has a spacing of its
  // own because the first step of the search is taken from that component; the other axes share
  // spacing1. Direction and stop value keep their defaults.
  template <unsigned int D>
  typename SourceType<D>::Pointer makeSource(const itk::Transform<double, D, D>* transform, unsigned int edge,
                                             double spacing0, double spacing1, uint32_t iterations)
  {
    auto source = SourceType<D>::New();
    source->SetTransform(transform);
    typename SourceType<D>::SizeType size;
    size.Fill(edge);
    source->SetSize(size);
    typename SourceType<D>::SpacingType spacing;
    spacing.Fill(spacing1);
    // Has to follow the Fill, which would otherwise overwrite the value for axis 0.
    spacing[0] = spacing0;
    source->SetSpacing(spacing);
    typename SourceType<D>::OriginPointType origin;
    origin.Fill(-3.0);
    source->SetOrigin(origin);
    source->SetNumberOfIterations(iterations);
    return source;
  }

  /** Maps every voxel with its displacement and returns the largest |T(p + v(p)) - p|. */
  template <unsigned int D>
  double maxResidual(const InverseField<D>* field, const itk::Transform<double, D, D>* transform)
  {
    double worst = 0.0;
    itk::ImageRegionConstIteratorWithIndex<InverseField<D>> it(field, field->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
    {
      typename InverseField<D>::PointType p;
      field->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      // For an exact inverse the displaced point p + v(p) maps back onto p, so the distance left
      // over is the error of this voxel in physical units.
      const auto mapped = transform->TransformPoint(p + it.Get());
      worst = std::max(worst, mapped.EuclideanDistanceTo(p));
    }
    return worst;
  }

  /** A translation whose answers are not numbers everywhere. */
  class NaNTransform : public itk::TranslationTransform<double, 2>
  {
  public:
    using Self = NaNTransform;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);

    // The source holds its transform as a base class pointer, so this override is what it reaches.
    // Every input, on the grid or off it, gives NaN in both components.
    OutputPointType TransformPoint(const InputPointType&) const override
    {
      OutputPointType result;
      result.Fill(std::numeric_limits<double>::quiet_NaN());
      return result;
    }
  };
} // namespace

TEST(IterativeInverseTransformToDisplacementFieldSource, DefaultsAndName)
{
  auto source = SourceType<3>::New();
  EXPECT_STREQ(source->GetNameOfClass(), "IterativeInverseTransformToDisplacementFieldSource");
  EXPECT_EQ(source->GetNumberOfIterations(), 5u);
  EXPECT_EQ(source->GetStopValue(), 0.0);
  EXPECT_EQ(source->GetElapsedTime(), 0.0);
  EXPECT_EQ(source->GetTransform(), nullptr);
  for (unsigned int k = 0; k < 3; ++k)
  {
    EXPECT_EQ(source->GetSize()[k], 64u);
    EXPECT_EQ(source->GetSpacing()[k], 1.0);
    EXPECT_EQ(source->GetOrigin()[k], 0.0);
  }
  typename SourceType<3>::DirectionType identity;
  identity.SetIdentity();
  EXPECT_EQ(source->GetDirection(), identity);

  auto another = SourceType<3>::New();
  another->SetNumberOfIterations(9);
  itk::LightObject::Pointer created = another->CreateAnother();
  auto* copy = dynamic_cast<SourceType<3>*>(created.GetPointer());
  ASSERT_NE(copy, nullptr);
  // CreateAnother builds a fresh object: the 9 set on the original is not carried over and the
  // default 5 is back.
  EXPECT_EQ(copy->GetNumberOfIterations(), 5u);
}

TEST(IterativeInverseTransformToDisplacementFieldSource, SettersMarkModifiedOnlyOnChange)
{
  auto source = SourceType<2>::New();
  auto before = source->GetMTime();
  // These three calls repeat the defaults 5, 0.0 and 64, so the modification time must stand
  // still; otherwise the pipeline would run the source again for nothing.
  source->SetNumberOfIterations(5);
  source->SetStopValue(0.0);
  typename SourceType<2>::SizeType size;
  size.Fill(64);
  source->SetSize(size);
  EXPECT_EQ(source->GetMTime(), before);
  // Changing one component of the size is enough to count as a change.
  size[1] = 3;
  source->SetSize(size);
  EXPECT_GT(source->GetMTime(), before);
  // The reference time is taken anew, since the size change alone would already satisfy the
  // comparison after SetTransform.
  before = source->GetMTime();
  auto transform = itk::IdentityTransform<double, 2>::New();
  source->SetTransform(transform);
  EXPECT_GT(source->GetMTime(), before);
  EXPECT_EQ(source->GetTransform(), transform.GetPointer());
}

TEST(IterativeInverseTransformToDisplacementFieldSource, MissingTransformFailsTheITKWay)
{
  auto source = SourceType<2>::New();
  try
  {
    source->Update();
    FAIL() << "no exception";
  }
  catch (const itk::ExceptionObject& e)
  {
    const std::string description = e.GetDescription();
    // The object's address stands between the parentheses and differs from run to run, so the text
    // before it and the text after it are checked separately. rfind with position 0 tests for a
    // prefix.
    EXPECT_EQ(description.rfind("ITK ERROR: IterativeInverseTransformToDisplacementFieldSource(", 0), 0u)
      << description;
    EXPECT_NE(description.find("): \n Transform is missing."), std::string::npos) << description;
    EXPECT_NE(std::string(e.GetFile()).find("crgIterativeInverseTransformToDisplacementFieldSource"),
              std::string::npos);
  }
  // The update failed before any field was made, so the time still has its initial value.
  EXPECT_EQ(source->GetElapsedTime(), 0.0);
}

TEST(IterativeInverseTransformToDisplacementFieldSource, IdentityGivesZeroField)
{
  auto identity = itk::IdentityTransform<double, 3>::New();
  auto source = makeSource<3>(identity, 6, 1.0, 1.0, 4);
  source->Update();
  const auto* field = source->GetOutput();
  EXPECT_EQ(field->GetLargestPossibleRegion().GetSize()[2], 6u);
  itk::ImageRegionConstIteratorWithIndex<InverseField<3>> it(field, field->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    // With the identity the error is zero at the start, so no probe can improve on it and the four
    // iterations must not move any voxel. Exact zero is expected, without a tolerance.
    EXPECT_EQ(it.Get().GetNorm(), 0.0);
  }
  // A run this short may measure as zero on a coarse clock, hence not strictly greater.
  EXPECT_GE(source->GetElapsedTime(), 0.0);
}

TEST(IterativeInverseTransformToDisplacementFieldSource, TranslationGivesNegatedTranslationInside)
{
  auto translation = itk::TranslationTransform<double, 2>::New();
  itk::Vector<double, 2> t;
  t[0] = 2.0;
  t[1] = -1.0;
  translation->Translate(t);
  auto source = makeSource<2>(translation, 10, 1.0, 1.0, 3);
  source->Update();
  const auto* field = source->GetOutput();

  itk::ImageRegionConstIteratorWithIndex<InverseField<2>> it(field, field->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    const auto index = it.GetIndex();
    // Subtracting t = (2, -1) shifts the index by -2 along x and +1 along y. On the 10 by 10 grid,
    // index (2, 8) looks up (0, 9), the last position that still exists, while (1, 8) would need x
    // = -1.
    const bool inside = index[0] >= 2 && index[1] <= 8; // p - t lies on the grid
    if (inside)
    {
      // Exact equality holds because the forward field is constant and all coordinates are whole
      // numbers, so interpolation adds no rounding.
      EXPECT_EQ(it.Get()[0], -2.0) << index;
      EXPECT_EQ(it.Get()[1], 1.0) << index;
    }
    else
    {
      // The search starts at p (zero padding) and moves at most one step (1 mm,
      // then halved) along one axis per iteration.
      EXPECT_LE(std::abs(it.Get()[0]) + std::abs(it.Get()[1]), 3.0 + 1e-12) << index;
    }
  }
  // Index (0, 5): p - t lies two voxels before the grid, the search runs
  // -1 along x twice, then reaches the exact inverse point in the third
  // iteration only if it moved every time.
  typename InverseField<2>::IndexType corner;
  corner[0] = 0;
  corner[1] = 5;
  // Two steps along x and one along y use up all three iterations. A step wasted or halved too
  // early would leave the voxel short of (-2, 1).
  EXPECT_EQ(field->GetPixel(corner)[0], -2.0);
  EXPECT_EQ(field->GetPixel(corner)[1], 1.0);
}

TEST(IterativeInverseTransformToDisplacementFieldSource, ZeroIterationsKeepTheWarpedFirstGuess)
{
  auto affine = itk::AffineTransform<double, 2>::New();
  // GetMatrix is copied here, so the edits take effect only through SetMatrix below.
  auto matrix = affine->GetMatrix();
  matrix(0, 0) = 1.1;
  matrix(0, 1) = 0.2;
  matrix(1, 0) = -0.1;
  matrix(1, 1) = 0.9;
  affine->SetMatrix(matrix);
  itk::Vector<double, 2> offset;
  offset[0] = 0.3;
  offset[1] = -0.2;
  affine->SetOffset(offset);

  // With zero iterations the output is the first guess alone, which lets the warping be checked
  // apart from the search.
  auto source = makeSource<2>(affine, 12, 0.8, 0.8, 0);
  source->Update();
  const auto* field = source->GetOutput();

  // Independent first guess: F(q) = q - T(q) sampled on the grid, read back
  // with ITK's linear interpolator at p + F(p).
  auto forward = InverseField<2>::New();
  // Origin and spacing must be copied before the loop below turns indices into physical points;
  // otherwise the samples would be taken at the wrong places.
  forward->CopyInformation(field);
  forward->SetRegions(field->GetLargestPossibleRegion());
  forward->Allocate();
  itk::ImageRegionIteratorWithIndex<InverseField<2>> fit(forward, forward->GetLargestPossibleRegion());
  for (; !fit.IsAtEnd(); ++fit)
  {
    InverseField<2>::PointType q;
    forward->TransformIndexToPhysicalPoint(fit.GetIndex(), q);
    // For q = (1, 0) the transform gives (1.1 + 0.3, -0.1 - 0.2) = (1.4, -0.3), so F(q) = (-0.4,
    // 0.3), the forward displacement with its sign turned.
    fit.Set(q - affine->TransformPoint(q));
  }
  auto interpolator = itk::VectorLinearInterpolateImageFunction<InverseField<2>, double>::New();
  interpolator->SetInputImage(forward);

  itk::ImageRegionConstIteratorWithIndex<InverseField<2>> it(field, field->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    InverseField<2>::PointType p;
    field->TransformIndexToPhysicalPoint(it.GetIndex(), p);
    const InverseField<2>::PointType lookup = p + forward->GetPixel(it.GetIndex());
    itk::Vector<double, 2> expected;
    // Zero stays in place when the lookup falls off the grid, which is the zero padding the source
    // is expected to use.
    expected.Fill(0.0);
    // The interpolator does no bounds check of its own in Evaluate, so the point has to be tested
    // first.
    if (interpolator->IsInsideBuffer(lookup))
    {
      const auto value = interpolator->Evaluate(lookup);
      expected[0] = value[0];
      expected[1] = value[1];
    }
    // The two computations may round differently, so a tiny tolerance is allowed here, unlike in
    // the whole-number cases.
    EXPECT_NEAR(it.Get()[0], expected[0], 1e-12) << it.GetIndex();
    EXPECT_NEAR(it.Get()[1], expected[1], 1e-12) << it.GetIndex();
  }
}

TEST(IterativeInverseTransformToDisplacementFieldSource, AffineResidualFallsWithIterations)
{
  auto affine = itk::AffineTransform<double, 3>::New();
  affine->Scale(1.15);
  affine->Rotate(0, 1, 0.2);
  itk::Vector<double, 3> translation;
  translation[0] = 0.4;
  translation[1] = -0.3;
  translation[2] = 0.25;
  affine->Translate(translation);

  const uint32_t counts[] = { 0, 4, 20 };
  // Infinity lets the first residual pass whatever its size; from then on each count must beat the
  // one before it strictly.
  double previous = std::numeric_limits<double>::infinity();
  for (const uint32_t count : counts)
  {
    // A new source for each count, so that no result of a shorter run is reused.
    auto source = makeSource<3>(affine, 8, 0.5, 0.5, count);
    source->Update();
    const double residual = maxResidual<3>(source->GetOutput(), affine);
    EXPECT_LT(residual, previous) << count << " iterations";
    previous = residual;
  }
  // 20 iterations end well below a fiftieth of the 0.5 mm voxel.
  EXPECT_LT(previous, 0.01);
}

TEST(IterativeInverseTransformToDisplacementFieldSource, StopValueAboveErrorStillRunsOneIteration)
{
  auto affine = itk::AffineTransform<double, 2>::New();
  affine->Scale(1.3);
  auto once = makeSource<2>(affine, 8, 1.0, 1.0, 1);
  once->Update();
  auto stopped = makeSource<2>(affine, 8, 1.0, 1.0, 30);
  // The limit lies far above any error on this small grid, so the search may stop as soon as it
  // compares. That the result equals a single iteration shows that the comparison comes after the
  // first step, not before it.
  stopped->SetStopValue(1e9);
  stopped->Update();
  auto none = makeSource<2>(affine, 8, 1.0, 1.0, 0);
  none->Update();

  bool differsFromGuess = false;
  itk::ImageRegionConstIteratorWithIndex<InverseField<2>> it(once->GetOutput(),
                                                          once->GetOutput()->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    EXPECT_EQ(it.Get(), stopped->GetOutput()->GetPixel(it.GetIndex())) << it.GetIndex();
    // Guards the comparison above: if one iteration changed nothing, equal fields would say
    // nothing about when the search stopped. One differing voxel is enough.
    differsFromGuess = differsFromGuess || it.Get() != none->GetOutput()->GetPixel(it.GetIndex());
  }
  EXPECT_TRUE(differsFromGuess);
}

TEST(IterativeInverseTransformToDisplacementFieldSource, StepStartsAtFirstSpacingComponent)
{
  // At index 0 along x the first guess falls off the grid (zero padding), so
  // the search starts at p; one probe of -spacing[0] = -0.5 along x is exact.
  auto translation = itk::TranslationTransform<double, 2>::New();
  itk::Vector<double, 2> t;
  t[0] = 0.5;
  t[1] = 0.0;
  translation->Translate(t);
  // Spacing 0.5 by 2.0 tells the two components apart. Starting from 2.0, the probe at -2 would
  // leave an error of 1.5, worse than the 0.5 at the start, and the voxel would stay at 0 instead
  // of reaching -0.5.
  auto source = makeSource<2>(translation, 6, 0.5, 2.0, 1);
  source->Update();
  typename InverseField<2>::IndexType index;
  index[0] = 0;
  index[1] = 3;
  EXPECT_EQ(source->GetOutput()->GetPixel(index)[0], -0.5);
  EXPECT_EQ(source->GetOutput()->GetPixel(index)[1], 0.0);
}

TEST(IterativeInverseTransformToDisplacementFieldSource, NotANumberNeverWins)
{
  auto transform = NaNTransform::New();
  auto source = makeSource<2>(transform, 5, 1.0, 1.0, 6);
  source->Update();
  itk::ImageRegionConstIteratorWithIndex<InverseField<2>> it(source->GetOutput(),
                                                          source->GetOutput()->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    // Comparisons with NaN are false, so no probe may count as better than what is already held,
    // and the displacement has to stay zero through all six iterations. A NaN that slipped into
    // the field would fail here too, as it equals nothing.
    EXPECT_EQ(it.Get()[0], 0.0);
    EXPECT_EQ(it.Get()[1], 0.0);
  }
}

TEST(IterativeInverseTransformToDisplacementFieldSource, AbortEndsTheSearch)
{
  auto affine = itk::AffineTransform<double, 2>::New();
  affine->Scale(1.2);
  auto source = makeSource<2>(affine, 40, 1.0, 1.0, 3);
  auto abortOnProgress = itk::CStyleCommand::New();
  abortOnProgress->SetClientData(source.GetPointer());
  // The lambda captures nothing because SetCallback takes a plain function pointer; the source
  // arrives as the caller argument.
  abortOnProgress->SetCallback([](itk::Object* caller, const itk::EventObject&, void*) {
    auto* process = static_cast<itk::ProcessObject*>(caller);
    if (process->GetProgress() > 0.1f)
    {
      // Only sets a flag. The running search has to look at it and throw, which is what the test
      // waits for.
      process->AbortGenerateDataOn();
    }
  });
  // The observer must be in place before Update, since progress is reported only while the search
  // runs.
  source->AddObserver(itk::ProgressEvent(), abortOnProgress);
  EXPECT_THROW(source->Update(), itk::ProcessAborted);
}

TEST(IterativeInverseTransformToDisplacementFieldSource, PrintSelfLabels)
{
  auto source = SourceType<2>::New();
  std::ostringstream os;
  source->Print(os);
  const std::string text = os.str();
  for (const char* label :
       { "Number of iterations: 5", "Stop value:           0 mm", "Elapsed time:         0 sec",
         "Output spacing:       [1, 1]", "Output size:          [64, 64]", "Output origin:        [0, 0]",
         "Output direction:     ", "Transform:            (null)" })
  {
    // Labels are matched together with their padding and default values. For the direction only
    // the label is checked, not the matrix.
    EXPECT_NE(text.find(label), std::string::npos) << label << "\n" << text;
  }
}
