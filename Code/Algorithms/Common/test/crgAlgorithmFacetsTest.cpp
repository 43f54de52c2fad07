/*
 * Checks that the optional abilities of an algorithm can be found at run time from a plain base
 * pointer. One test class inherits several facet interfaces and stores what the setters receive;
 * the tests cast from RegistrationAlgorithmBase to each facet and work through the result. The
 * second test also drives the schedule handling of the multi-resolution base through the setter
 * facets and reads the outcome through its reading interface.
 */
#include "crgAnalyticAlgorithmInterface.h"
#include "crgExceptionObject.h"
#include "crgImageRegistrationAlgorithmInterface.h"
#include "crgMaskedRegistrationAlgorithmInterface.h"
#include "crgMultiResRegistrationAlgorithmBase.h"
#include "crgMultiResRegistrationAlgorithmSetterInterface.h"
#include "crgMultiResScheduleSetterInterface.h"
#include "crgPointSetRegistrationAlgorithmInterface.h"
#include "crgRegistrationAlgorithmBase.h"

#include <gtest/gtest.h>

#include <itkImage.h>
#include <itkImageMaskSpatialObject.h>
#include <itkPointSet.h>

namespace
{
  using namespace crg::algorithm;

  using FloatImage = ::itk::Image<float, 3>;
  using PointSetType = ::itk::PointSet<double, 3, ::itk::DefaultStaticMeshTraits<double, 3, 3, double, float, double>>;

  /** An algorithm offering image, mask, point-set and multi-resolution setter facets, reached by
   * cross-casts from its base pointer as users do. */
  class FacetAlgorithm : public RegistrationAlgorithmBase,
                         public facet::ImageRegistrationAlgorithmInterface<FloatImage, FloatImage>,
                         public facet::MaskedRegistrationAlgorithmInterface<3, 3>,
                         public facet::PointSetRegistrationAlgorithmInterface<PointSetType, PointSetType>,
                         public facet::AnalyticAlgorithmInterface,
                         public MultiResRegistrationAlgorithmBase,
                         public facet::MultiResScheduleSetterInterface,
                         public facet::MultiResRegistrationAlgorithmSetterInterface
  {
  public:
    using Self = FacetAlgorithm;
    using Pointer = ::itk::SmartPointer<Self>;
    itkNewMacro(Self);

    // The const smart pointers share ownership of what the setters receive, so the data lives at
    // least as long as this object refers to it. They are null until set.
    FloatImage::ConstPointer moving, target;
    // One pointer type serves both masks because moving and target space are both
    // three-dimensional here.
    MovingMaskBaseConstPointer movingMask, targetMask;
    PointSetType::ConstPointer movingPoints, targetPoints;

    unsigned int getMovingDimensions() const override { return 3; }
    unsigned int getTargetDimensions() const override { return 3; }
    AlgorithmType getAlgorithmType() const override { return Analytic; }
    bool isReusable() const override { return true; }
    UIDPointer getUID() const override { return nullptr; }
    std::string getAlgorithmProfile() const override { return ""; }
    std::string getAlgorithmDescription() const override { return ""; }
    void configureAlgorithm() override {}

    MovingImageConstPointer getMovingImage() const override { return moving; }
    TargetImageConstPointer getTargetImage() const override { return target; }
    void setMovingImage(const FloatImage* image) override { moving = image; }
    void setTargetImage(const FloatImage* image) override { target = image; }

    MovingMaskBaseConstPointer getMovingMask() const override { return movingMask; }
    TargetMaskBaseConstPointer getTargetMask() const override { return targetMask; }
    void setMovingMask(const MovingMaskBaseType* mask) override { movingMask = mask; }
    void setTargetMask(const TargetMaskBaseType* mask) override { targetMask = mask; }

    MovingPointSetConstPointer getMovingPointSet() const override { return movingPoints; }
    TargetPointSetConstPointer getTargetPointSet() const override { return targetPoints; }
    void setMovingPointSet(const PointSetType* points) override { movingPoints = points; }
    void setTargetPointSet(const PointSetType* points) override { targetPoints = points; }

    // A schedule needs one column per resolution dimension. With 3 here, the schedule of two
    // columns in the test below is refused.
    DimensionCountType getMovingResolutionDimensions() const override { return 3; }
    DimensionCountType getTargetResolutionDimensions() const override { return 3; }
    bool hasLevelCount() const override { return false; }

    // The setter facets publish the protected operations of the multi-resolution base.
    void setSchedule(const ScheduleType& schedule) override { setSchedule(schedule, schedule); }
    // The base class name must stay in the call: an unqualified setSchedule() would find this
    // override again and recurse without end. The one-argument form ends up here too, with the
    // same schedule for both sides.
    void setSchedule(const ScheduleType& movingSchedule, const ScheduleType& targetSchedule) override
    {
      MultiResRegistrationAlgorithmBase::setSchedule(movingSchedule, targetSchedule);
    }
    void setResolutionLevels(LevelCountType levels) override
    {
      // Qualified for the same reason as in setSchedule(): the plain name would call this override
      // itself.
      MultiResRegistrationAlgorithmBase::setResolutionLevels(levels);
    }

  protected:
    bool doDetermineRegistration() override { return true; }
    LevelCountType doGetCurrentLevel() const override { return 0; }
  };

  // A facet is found only for the exact template arguments the class inherits, since each instance
  // is an unrelated type to dynamic_cast. Each facet found is then used once, to show that the
  // cast reaches the same object.
  TEST(AlgorithmFacets, CrossCastsFindExactlyTheOfferedInstances)
  {
    FacetAlgorithm::Pointer algorithm = FacetAlgorithm::New();
    // From here on the static type says nothing about the facets, so only the run-time type can
    // answer the casts.
    RegistrationAlgorithmBase* base = algorithm;

    auto* images = dynamic_cast<facet::ImageRegistrationAlgorithmInterface<FloatImage, FloatImage>*>(base);
    ASSERT_NE(images, nullptr);
    // Same dimension but another pixel type must give null. The extra parentheses keep the commas
    // of the template arguments from splitting the macro's arguments.
    EXPECT_EQ((dynamic_cast<facet::ImageRegistrationAlgorithmInterface<::itk::Image<short, 3>, FloatImage>*>(base)),
              nullptr);
    // Here the pixel type fits and the dimension does not.
    EXPECT_EQ((dynamic_cast<facet::ImageRegistrationAlgorithmInterface<::itk::Image<float, 2>,
                                                                     ::itk::Image<float, 2>>*>(base)),
              nullptr);

    FloatImage::Pointer image = FloatImage::New();
    images->setMovingImage(image);
    EXPECT_EQ(images->getMovingImage().GetPointer(), image.GetPointer());
    // Only the moving image was set, so the target must still be null; swapped members would show
    // here.
    EXPECT_EQ(images->getTargetImage().GetPointer(), nullptr);

    auto* masks = dynamic_cast<facet::MaskedRegistrationAlgorithmInterface<3, 3>*>(base);
    ASSERT_NE(masks, nullptr);
    EXPECT_EQ((dynamic_cast<facet::MaskedRegistrationAlgorithmInterface<2, 2>*>(base)), nullptr);
    // The setter takes the mask by its base type; the address must come back unchanged.
    auto mask = ::itk::ImageMaskSpatialObject<3>::New();
    masks->setTargetMask(mask);
    EXPECT_EQ(masks->getTargetMask().GetPointer(), mask.GetPointer());

    auto* points = dynamic_cast<facet::PointSetRegistrationAlgorithmInterface<PointSetType, PointSetType>*>(base);
    ASSERT_NE(points, nullptr);
    PointSetType::Pointer pointSet = PointSetType::New();
    points->setMovingPointSet(pointSet);
    EXPECT_EQ(points->getMovingPointSet().GetPointer(), pointSet.GetPointer());

    EXPECT_NE(dynamic_cast<facet::AnalyticAlgorithmInterface*>(base), nullptr);
  }

  // Level count and schedule depend on each other, so each step sets one of them and reads the
  // other.
  TEST(AlgorithmFacets, SetterFacetsReachTheScheduleChecks)
  {
    FacetAlgorithm::Pointer algorithm = FacetAlgorithm::New();
    RegistrationAlgorithmBase* base = algorithm;
    auto* levels = dynamic_cast<facet::MultiResRegistrationAlgorithmSetterInterface*>(base);
    auto* schedules = dynamic_cast<facet::MultiResScheduleSetterInterface*>(base);
    // This reading interface is not named among the direct bases of FacetAlgorithm; the cast
    // reaches it through one of them.
    auto* multiRes = dynamic_cast<facet::MultiResRegistrationAlgorithmInterface*>(base);
    ASSERT_NE(levels, nullptr);
    ASSERT_NE(schedules, nullptr);
    ASSERT_NE(multiRes, nullptr);

    levels->setResolutionLevels(3);
    EXPECT_EQ(multiRes->getResolutionLevels(), 3u);
    // The first of three levels starts at factor 4, which is 2 to the power of 3 - 1.
    EXPECT_EQ(multiRes->getMovingSchedule()(0, 0), 4u);

    // Rows are levels and columns are dimensions: two levels of three factors each.
    facet::MultiResScheduleSetterInterface::ScheduleType schedule(2, 3);
    schedule.Fill(5);
    schedules->setSchedule(schedule);
    // The schedule's two rows replace the level count of 3 set before.
    EXPECT_EQ(multiRes->getResolutionLevels(), 2u);
    // Only one schedule was passed, yet the target side has it as well, because the one-argument
    // setter forwards it twice.
    EXPECT_EQ(multiRes->getTargetSchedule()(1, 2), 5u);

    // Two columns do not fit three resolution dimensions, so the setter has to throw.
    facet::MultiResScheduleSetterInterface::ScheduleType wrong(2, 2);
    EXPECT_THROW(schedules->setSchedule(wrong), crg::core::ExceptionObject);
    EXPECT_EQ(multiRes->getResolutionLevels(), 2u);
    EXPECT_EQ(multiRes->getCurrentLevel(), 0u);
  }
} // namespace
