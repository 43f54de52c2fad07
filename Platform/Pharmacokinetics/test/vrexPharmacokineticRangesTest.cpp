// The models' physical ranges: the preset constraints are built from them,
// and a fit counts (and names) the voxels whose values lie outside. A 2CXM
// series of 8x8x2x60 (5 s frames): sound curves in x < 4, noise around 0
// (a background) in x >= 4.
#include <vrexDescriptivePharmacokineticBrixModel.h>
#include <vrexDescriptivePharmacokineticBrixModelFactory.h>
#include <vrexExtendedToftsModel.h>
#include <vrexExtendedToftsModelFactory.h>
#include <vrexStandardToftsModel.h>
#include <vrexStandardToftsModelFactory.h>
#include <vrexTwoCompartmentExchangeModel.h>
#include <vrexTwoCompartmentExchangeModelFactory.h>
#include <vrexTwoCompartmentExchangeModelParameterizer.h>

#include <vrexIOUtil.h>
#include <vrexImageCast.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexSimpleBarrierConstraintChecker.h>

#include "vrexPharmacokineticsTestHelpers.h"

#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// A named namespace: the unity build joins this file with the other fit tests.
namespace pharmacokinetic_ranges
{
using namespace vrex::testing;
using Series = itk::Image<float, 4>;
using Volume = itk::Image<double, 3>;
constexpr unsigned int Steps = 60;
// Seconds, as the models' time grids use them; the image spacing needs the same value in
// milliseconds.
constexpr double Frame = 5.0;
constexpr itk::IndexValueType Width = 8, Height = 8, Depth = 2;

// The expected form of one single-parameter constraint: the parameter's index, the limit, and
// whether that limit is a maximum (upper) or a minimum.
struct Barrier
{
  unsigned int parameter;
  double barrier;
  bool upper;
};

// One model with its expectations. The smart pointer members take their own reference while the
// temporaries from New() still exist, so the raw pointers passed in the table stay valid.
struct RangeCase
{
  const char* name;
  vrex::ModelBase::Pointer model;
  vrex::ModelFactoryBase::Pointer factory;
  // The ranges written out: (lower, upper) per parameter, in order.
  std::vector<std::pair<double, double>> ranges;
  // Compared by position with the checker's constraints, so the order matters: by parameter, lower
  // limit before upper.
  std::vector<Barrier> barriers;
  // True when one more constraint, over two parameters, is expected after the barriers.
  bool sumOfFractions;
};

// Fractions within 0..1, rates and flows (and Brix's amplitude) at or above
// 0; the preset constraints hold exactly these barriers, in parameter order,
// and the sum of two fractions <= 1.
TEST(PharmacokineticRanges, TheModelsDefineThemAndThePresetConstraintsFollow)
{
  // Infinity means no upper limit, and such a side has no barrier: { 0, none } pairs with a single
  // lower barrier, { 0, 1 } with two.
  const double none = std::numeric_limits<double>::infinity();
  const RangeCase cases[] = {
    { "standard Tofts", vrex::StandardToftsModel::New().GetPointer(),
      vrex::StandardToftsModelFactory::New().GetPointer(), { { 0, none }, { 0, 1 } },
      { { 0, 0, false }, { 1, 0, false }, { 1, 1, true } }, false },
    { "extended Tofts", vrex::ExtendedToftsModel::New().GetPointer(),
      vrex::ExtendedToftsModelFactory::New().GetPointer(), { { 0, none }, { 0, 1 }, { 0, 1 } },
      { { 0, 0, false }, { 1, 0, false }, { 1, 1, true }, { 2, 0, false }, { 2, 1, true } }, true },
    { "2CXM", vrex::TwoCompartmentExchangeModel::New().GetPointer(),
      vrex::TwoCompartmentExchangeModelFactory::New().GetPointer(), { { 0, none }, { 0, none }, { 0, 1 }, { 0, 1 } },
      { { 0, 0, false }, { 1, 0, false }, { 2, 0, false }, { 2, 1, true }, { 3, 0, false }, { 3, 1, true } }, true },
    { "Brix", vrex::DescriptivePharmacokineticBrixModel::New().GetPointer(),
      vrex::DescriptivePharmacokineticBrixModelFactory::New().GetPointer(), { { 0, none }, { 0, none }, { 0, none } },
      { { 0, 0, false }, { 1, 0, false }, { 2, 0, false } }, false },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const auto names = c.model->GetParameterNames();
    const auto ranges = c.model->GetParameterRanges();
    ASSERT_EQ(ranges.size(), c.ranges.size());
    // The ranges are keyed by name, while the table is ordered; the name list supplies the link
    // between index and key.
    for (std::size_t i = 0; i < names.size(); ++i)
    {
      ASSERT_EQ(ranges.count(names[i]), 1u) << names[i];
      EXPECT_EQ(ranges.at(names[i]).lower, c.ranges[i].first) << names[i];
      EXPECT_EQ(ranges.at(names[i]).upper, c.ranges[i].second) << names[i];
    }
    const vrex::ConstraintCheckerBase::Pointer constraints = c.factory->GetDefaultConstraints();
    // The factory returns the base type, and the individual constraints are read through the
    // concrete checker. The smart pointer above must outlive this raw pointer.
    const auto* checker = dynamic_cast<const vrex::SimpleBarrierConstraintChecker*>(constraints.GetPointer());
    ASSERT_NE(checker, nullptr);
    // Fatal on purpose of the loop below, which indexes by the expected count: extended Tofts
    // needs 5 barriers + 1 sum = 6.
    ASSERT_EQ(checker->GetNumberOfConstraints(), c.barriers.size() + (c.sumOfFractions ? 1 : 0));
    for (unsigned int k = 0; k < c.barriers.size(); ++k)
    {
      const auto& constraint = checker->GetConstraint(k);
      ASSERT_EQ(constraint.parameters.size(), 1u);
      EXPECT_EQ(constraint.parameters[0], c.barriers[k].parameter) << k;
      EXPECT_EQ(constraint.barrier, c.barriers[k].barrier) << k;
      EXPECT_EQ(constraint.upperBarrier, c.barriers[k].upper) << k;
      EXPECT_EQ(constraint.width, 0.0) << k;
    }
    if (c.sumOfFractions)
    {
      // The sum follows the barriers, so its index equals their number: 5 for extended Tofts, 6
      // for 2CXM.
      const auto& sum = checker->GetConstraint(static_cast<unsigned int>(c.barriers.size()));
      EXPECT_EQ(sum.parameters.size(), 2u);
      EXPECT_TRUE(sum.upperBarrier);
      EXPECT_EQ(sum.barrier, 1.0);
    }
  }
}

// Splits the volume in half along x: 4 x 8 x 2 = 64 voxels carry model curves, the other 64 noise.
bool Sound(const itk::Index<3>& i) { return i[0] < 4; }

// The 2CXM truth of a sound voxel.
itk::Array<double> Truth(const itk::Index<3>& i)
{
  // Order F, PS, ve, vp. The values vary by voxel yet stay inside the ranges: voxel (3, 7, 1) gets
  // 1.3, 0.16, 0.30 and 0.095, so the two fractions sum to 0.395, well below 1.
  itk::Array<double> p(4);
  p[0] = 0.6 + 0.1 * i[1];
  p[1] = 0.1 + 0.02 * i[0];
  p[2] = 0.25 + 0.05 * i[2];
  p[3] = 0.06 + 0.005 * i[1];
  return p;
}

// SetUp simulates the series and keeps the parameterizer that produced it; Fit then uses that same
// parameterizer, so the sound curves are ones the fitted model can reproduce. SetUp runs anew for
// each test and writes ranges.nrrd again.
class PharmacokineticRangesFit : public ::testing::Test
{
protected:
  void SetUp() override
  {
    const BiExponentialAIF aif;
    const auto grid = Grid(Steps, Frame);
    m_Parameterizer = vrex::TwoCompartmentExchangeModelParameterizer::New();
    m_Parameterizer->SetAIF(aif.Sample(grid));
    m_Parameterizer->SetAIFTimeGrid(grid);
    m_Parameterizer->SetDefaultTimeGrid(grid);
    const auto model = m_Parameterizer->GenerateParameterizedModel();

    auto series = Series::New();
    series->SetRegions(Series::SizeType{ { Width, Height, Depth, Steps } });
    Series::SpacingType spacing;
    spacing.Fill(1.0);
    spacing[3] = Frame * 1000.0;
    series->SetSpacing(spacing);
    series->Allocate();
    for (itk::IndexValueType z = 0; z < Depth; ++z)
      for (itk::IndexValueType y = 0; y < Height; ++y)
        for (itk::IndexValueType x = 0; x < Width; ++x)
        {
          const itk::Index<3> i = { { x, y, z } };
          // Computed for background voxels too, where the result is discarded in favour of the
          // noise.
          const auto curve = model->GetSignal(Truth(i));
          for (unsigned int t = 0; t < Steps; ++t)
          {
            // Noise of a fixed sequence (the same on every machine), within 0.02 of 0.
            const unsigned int k = static_cast<unsigned int>(x + 13 * y + 131 * z + 977 * t);
            // The unsigned product wraps by definition, which makes the sequence repeatable. The
            // remainder 0..2000 maps to -1..1 and then to -0.02..0.02: voxel (4, 0, 0) in frame 0
            // has k = 4, remainder 1055, noise 0.02 * 0.055 = 0.0011.
            const double noise = 0.02 * (static_cast<double>((k * 2654435761u) % 2001u) / 1000.0 - 1.0);
            series->SetPixel({ { x, y, z, t } }, static_cast<float>(Sound(i) ? curve[t] : noise));
          }
        }
    // Through a file, as a series is read: its time steps of 5 s.
    auto writer = itk::ImageFileWriter<Series>::New();
    writer->SetInput(series);
    writer->SetFileName("ranges.nrrd");
    writer->Update();
    // The loaded list is a temporary; m_Image takes its reference before the list is destroyed.
    // Data of another type gives null, which the assertion below turns into a failed set-up.
    m_Image = dynamic_cast<vrex::Image*>(vrex::IOUtil::Load("ranges.nrrd").at(0).GetPointer());
    ASSERT_TRUE(m_Image);
  }

  vrex::Image::Pointer Mask(bool soundOnly) const
  {
    auto mask = Volume::New();
    mask->SetRegions(Volume::SizeType{ { Width, Height, Depth } });
    mask->Allocate();
    for (itk::ImageRegionIteratorWithIndex<Volume> it(mask, mask->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      it.Set(!soundOnly || Sound(it.GetIndex()) ? 1.0 : 0.0);
    auto image = vrex::ImportItkImage(mask.GetPointer());
    // The new volume has default geometry, so it takes a copy of the image's first time step to
    // line up with the series voxel by voxel.
    image->SetGeometry(m_Image->GetGeometry(0)->Clone());
    return image;
  }

  // Runs the fit to completion before returning, so callers can read the summary and parameter
  // maps at once. Without constraints the functor gets no checker at all.
  vrex::PixelBasedParameterFitImageGenerator::Pointer Fit(bool soundOnly, bool constrained) const
  {
    auto functor = vrex::LevenbergMarquardtModelFitFunctor::New();
    if (constrained)
      functor->SetConstraintChecker(vrex::TwoCompartmentExchangeModelFactory::New()->GetDefaultConstraints());
    auto generator = vrex::PixelBasedParameterFitImageGenerator::New();
    generator->SetModelParameterizer(m_Parameterizer);
    generator->SetDynamicImage(m_Image);
    generator->SetMask(Mask(soundOnly));
    generator->SetFitFunctor(functor);
    generator->Generate();
    return generator;
  }

  vrex::TwoCompartmentExchangeModelParameterizer::Pointer m_Parameterizer;
  vrex::Image::Pointer m_Image;
};

// Sound curves: every parameter moves and lies within its range; no note.
TEST_F(PharmacokineticRangesFit, ASoundFitNamesNothing)
{
  const auto generator = Fit(true, false);
  const auto& summary = generator->GetFitSummary();
  EXPECT_EQ(summary.fittedCurves, 64u);
  EXPECT_EQ(summary.unmovedFits, 0u);
  EXPECT_EQ(summary.unmovedParameters, (std::vector<std::size_t>(4, 0)));
  EXPECT_EQ(summary.outsideRange, (std::vector<std::size_t>(4, 0)));
  EXPECT_TRUE(vrex::DescribeFitSummary(summary).empty());
}

// Without constraints the background's ve leaves 0..1: the voxels are
// counted (as the map holds them) and the constraints named; the map keeps
// the values. With the preset constraints nothing lies outside.
TEST_F(PharmacokineticRangesFit, VeOutsideItsRangeIsNamedWithTheConstraints)
{
  const auto generator = Fit(false, false);
  const auto& summary = generator->GetFitSummary();
  // Fatal because index 2 is used for ve further down.
  ASSERT_EQ(summary.parameterNames, (std::vector<std::string>{ "F", "PS", "ve", "vp" }));
  Volume::Pointer ve;
  vrex::CastToItkImage(generator->GetParameterImages().at("ve"), ve);
  std::size_t outside = 0;
  // Recounts from the finished map, independently of the summary. Non-finite values are left out,
  // and exactly 0 or 1 counts as inside.
  for (itk::ImageRegionIteratorWithIndex<Volume> it(ve, ve->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    outside += std::isfinite(it.Get()) && (it.Get() < 0.0 || it.Get() > 1.0) ? 1 : 0;
  // With no voxel outside, the count and the note below would have nothing to show, so the test
  // stops here.
  ASSERT_GT(outside, 0u) << "the background's ve stays within 0..1";
  EXPECT_EQ(summary.outsideRange[2], outside);
  const std::string note = "ve lies outside 0..1 in " + std::to_string(outside) + " of " +
                           std::to_string(summary.fittedCurves) +
                           " voxels; the model's constraints keep it there (Enter Constraints for Fit Parameters).";
  const auto notes = vrex::DescribeFitSummary(summary);
  // Searched for rather than compared with the whole list, since other parameters may add notes of
  // their own.
  EXPECT_NE(std::find(notes.begin(), notes.end(), note), notes.end()) << ::testing::PrintToString(notes);

  // Same voxels, background included; the constraints are the one difference from the fit above.
  const auto constrained = Fit(false, true);
  EXPECT_EQ(constrained->GetFitSummary().outsideRange, (std::vector<std::size_t>(4, 0)));
}
} // namespace pharmacokinetic_ranges
