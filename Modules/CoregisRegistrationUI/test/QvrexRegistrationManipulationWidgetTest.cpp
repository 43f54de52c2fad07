// The manual rigid registration editor driven through its real controls:
// the mapping it generates against the analytic rigid transform
// x -> R (x - p) + p + t (R = Rz Rx Ry, ITK's default Euler order), the
// pivot, re-centring, the slider/spin-box coupling, the start ranges, a
// pre-registration stacked below the manual transform (checked against ITK's
// CompositeTransform order) and generated registrations that later edits
// leave alone.
#include "QvrexRegistrationManipulationWidget.h"

#include "../vrexRegVisTestSupport.h"

#include <crgNullRegistrationKernel.h>
#include <crgRegistration.h>

#include <itkCompositeTransform.h>
#include <itkEuler3DTransform.h>
#include <itkTranslationTransform.h>

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSignalSpy>
#include <QSlider>

#include <cmath>
#include <vector>

namespace
{
using Reg3 = crg::core::Registration<3, 3>;
using Point = Reg3::MovingPointType;
using Matrix3 = itk::Matrix<double, 3, 3>;

// Right-handed rotation about x by an angle in radians. A quarter turn takes the y axis to the z
// axis.
Matrix3 RotationX(double a)
{
  Matrix3 m;
  m.SetIdentity();
  m(1, 1) = std::cos(a);
  m(1, 2) = -std::sin(a);
  m(2, 1) = std::sin(a);
  m(2, 2) = std::cos(a);
  return m;
}

// The signs of the two sines are swapped compared with the other axes, because a right-handed
// quarter turn about y takes z to x and x to minus z.
Matrix3 RotationY(double a)
{
  Matrix3 m;
  m.SetIdentity();
  m(0, 0) = std::cos(a);
  m(0, 2) = std::sin(a);
  m(2, 0) = -std::sin(a);
  m(2, 2) = std::cos(a);
  return m;
}

// Right-handed rotation about z in radians. A quarter turn takes the x axis to the y axis.
Matrix3 RotationZ(double a)
{
  Matrix3 m;
  m.SetIdentity();
  m(0, 0) = std::cos(a);
  m(0, 1) = -std::sin(a);
  m(1, 0) = std::sin(a);
  m(1, 1) = std::cos(a);
  return m;
}

// Defined here because M_PI is not part of standard C++.
constexpr double Pi = 3.14159265358979323846;

// The rigid map with angles in degrees: R (x - p) + p + t.
Point Rigid(const double degrees[3], const double t[3], const Point& pivot, const Point& x)
{
  // The product acts from right to left, so a point is turned about y first, then x, then z.
  // Matrix products do not commute, and another order would agree only for rotations about a
  // single axis. With angles (0, 0, 90), a zero pivot and no translation, (1, 0, 0) becomes (0, 1,
  // 0).
  const Matrix3 r =
    RotationZ(degrees[2] * Pi / 180.0) * RotationX(degrees[0] * Pi / 180.0) * RotationY(degrees[1] * Pi / 180.0);
  itk::Vector<double, 3> d = x - pivot;
  const itk::Vector<double, 3> rd = r * d;
  Point y;
  for (int i = 0; i < 3; ++i)
    y[i] = rd[i] + pivot[i] + t[i];
  return y;
}

Point P(double x, double y, double z)
{
  Point p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

// Eighteen points, three by two by three, spread unevenly about the origin. Uneven coordinates
// keep a swapped axis or a flipped sign from cancelling out by symmetry.
std::vector<Point> Grid()
{
  std::vector<Point> points;
  for (double x : { -40.0, 0.0, 35.0 })
    for (double y : { -20.0, 10.0 })
      for (double z : { -30.0, 5.0, 60.0 })
        points.push_back(P(x, y, z));
  return points;
}

const Reg3* AsReg3(const crg::core::RegistrationBase* registration)
{
  return dynamic_cast<const Reg3*>(registration);
}

// The argument has to be a three-dimensional registration. A point the kernel cannot map is
// reported as a failure, and the test goes on with the remaining points.
Point Map(const crg::core::RegistrationBase* registration, const Point& x)
{
  Point y;
  EXPECT_TRUE(AsReg3(registration)->mapPoint(x, y));
  return y;
}

Point MapInverse(const crg::core::RegistrationBase* registration, const Point& x)
{
  Point y;
  EXPECT_TRUE(AsReg3(registration)->mapPointInverse(x, y));
  return y;
}

// Compares per axis, not by distance, so a failure names the axis. The default tolerance suits
// values that come straight from the controls; mappings recomputed through rounded spin boxes need
// a wider one.
void ExpectNear(const Point& a, const Point& b, double tolerance = 1e-6)
{
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(a[i], b[i], tolerance) << "axis " << i;
}

class ManipulationWidgetTest : public ::testing::Test
{
protected:
  template <class T>
  T* Get(const char* name)
  {
    // The search goes by object name and type through all nested children, so the names used in
    // these tests must match those of the widget's controls.
    T* child = widget.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  // Edits the controls one after another, as a user would. A spin box reports a change only when
  // its value differs, so a zero entry on a fresh widget triggers nothing.
  void SetSpins(const double degrees[3], const double t[3])
  {
    Get<QDoubleSpinBox>("sbTransX")->setValue(t[0]);
    Get<QDoubleSpinBox>("sbTransY")->setValue(t[1]);
    Get<QDoubleSpinBox>("sbTransZ")->setValue(t[2]);
    Get<QDoubleSpinBox>("sbRotX")->setValue(degrees[0]);
    Get<QDoubleSpinBox>("sbRotY")->setValue(degrees[1]);
    Get<QDoubleSpinBox>("sbRotZ")->setValue(degrees[2]);
  }

  QvrexRegistrationManipulationWidget widget;
};

// The angles are in degrees, as the spin boxes take them. The flag decides whether the centre is
// read in target space or in moving space.
struct RigidCase
{
  double degrees[3];
  double translation[3];
  double center[3];
  bool targetRelative;
};

class GeneratedMapping : public ::testing::TestWithParam<RigidCase>
{
};

// Cases go from pure translation and a single axis to full rotations about a shifted centre.
// Fractions such as 2.5 and -15.5 lie between the whole steps of the sliders, so a slider that
// wrote its rounded value back into the spin box would show up.
const RigidCase RigidCases[] = {
  { { 0, 0, 0 }, { 5, -3, 2.5 }, { 0, 0, 0 }, false },
  { { 0, 0, 30 }, { 0, 0, 0 }, { 0, 0, 0 }, false },
  { { 10, -20, 35 }, { 4, 5, -6 }, { 0, 0, 0 }, false },
  { { -15.5, 7, 90 }, { -12, 0.5, 3 }, { 20, -10, 5 }, false },
  { { 45, 30, -60 }, { 1, 2, 3 }, { -7, 13, 40 }, false },
  { { 12, -8, 25 }, { 6, -4, 9 }, { 30, 15, -20 }, true },
  { { 0, 90, 0 }, { 0, 0, 0 }, { 10, 10, 10 }, true },
};
} // namespace

TEST_P(GeneratedMapping, AgreesWithTheRigidTransformAndKeepsThePivot)
{
  const RigidCase& c = GetParam();
  QvrexRegistrationManipulationWidget widget;
  widget.Initialize();
  const Point center = P(c.center[0], c.center[1], c.center[2]);
  // The centre and its meaning are set while all values are still zero, so the later edits apply
  // to this pivot and no translation has to be recomputed.
  widget.SetCenterOfRotationIsRelativeToTarget(c.targetRelative);
  widget.SetCenterOfRotation(center);

  auto spin = [&](const char* name, double value) { widget.findChild<QDoubleSpinBox*>(name)->setValue(value); };
  spin("sbTransX", c.translation[0]);
  spin("sbTransY", c.translation[1]);
  spin("sbTransZ", c.translation[2]);

  // A moving-space centre is the pivot itself; a target-space centre pivots about the moving
  // point that maps onto it before the rotation, which is centre - t.
  Point pivot = center;
  // For the case with centre (30, 15, -20) and translation (6, -4, 9) the pivot is (24, 19, -29).
  if (c.targetRelative)
    for (int i = 0; i < 3; ++i)
      pivot[i] = center[i] - c.translation[i];
  // Taken after the translation but before any rotation is entered, so it is the pivot plus t. It
  // is the reference for the check that rotating leaves this image in place.
  const Point pivotImage = Map(widget.GenerateRegistration(), pivot);

  spin("sbRotX", c.degrees[0]);
  spin("sbRotY", c.degrees[1]);
  spin("sbRotZ", c.degrees[2]);

  const auto generated = widget.GenerateRegistration();
  ASSERT_TRUE(generated);
  for (const Point& x : Grid())
  {
    const Point expected = Rigid(c.degrees, c.translation, pivot, x);
    ExpectNear(Map(generated, x), expected);
    // Forward and inverse mapping are checked separately, since an error in one would not show in
    // the other.
    ExpectNear(MapInverse(generated, expected), x);
    // The interim registration follows the edits through its inverse kernel.
    ExpectNear(MapInverse(widget.GetInterimRegistration(), expected), x);
  }
  ExpectNear(Map(generated, pivot), pivotImage);
  // In the example above, (24, 19, -29) plus (6, -4, 9) gives back the centre (30, 15, -20).
  if (c.targetRelative)
    ExpectNear(Map(generated, pivot), center);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeneratedMapping, ::testing::ValuesIn(RigidCases));

TEST_F(ManipulationWidgetTest, InitializeGivesIdentityWithRangesAroundZero)
{
  widget.Initialize();
  for (const char* name : { "sbTransX", "sbTransY", "sbTransZ", "sbRotX", "sbRotY", "sbRotZ" })
    EXPECT_EQ(Get<QDoubleSpinBox>(name)->value(), 0.0) << name;
  for (const char* name : { "slideTransX", "slideTransY", "slideTransZ" })
  {
    EXPECT_EQ(Get<QSlider>(name)->value(), 0) << name;
    EXPECT_EQ(Get<QSlider>(name)->minimum(), -250) << name;
    EXPECT_EQ(Get<QSlider>(name)->maximum(), 250) << name;
  }
  for (const char* name : { "slideRotX", "slideRotY", "slideRotZ" })
  {
    EXPECT_EQ(Get<QSlider>(name)->minimum(), -180) << name;
    EXPECT_EQ(Get<QSlider>(name)->maximum(), 180) << name;
  }
  ExpectNear(Map(widget.GenerateRegistration(), P(3, 4, 5)), P(3, 4, 5));
}

TEST_F(ManipulationWidgetTest, InitializeWithCentresStartsAtTheirDifference)
{
  // The first point is the moving centre and the second the target centre. The start translation
  // is second minus first, here (0 - 10, 20 - 0, 0).
  widget.Initialize(P(10, 0, 0), P(0, 20, 0));
  EXPECT_EQ(Get<QDoubleSpinBox>("sbTransX")->value(), -10.0);
  EXPECT_EQ(Get<QDoubleSpinBox>("sbTransY")->value(), 20.0);
  EXPECT_EQ(Get<QDoubleSpinBox>("sbTransZ")->value(), 0.0);
  for (const char* name : { "sbRotX", "sbRotY", "sbRotZ" })
    EXPECT_EQ(Get<QDoubleSpinBox>(name)->value(), 0.0) << name;
  // Each range reaches 250 to either side of its start value: -10 gives -260 to 240, and 20 gives
  // -230 to 270.
  const struct
  {
    const char* slider;
    int minimum, maximum, value;
  } ranges[] = { { "slideTransX", -260, 240, -10 }, { "slideTransY", -230, 270, 20 }, { "slideTransZ", -250, 250, 0 } };
  for (const auto& r : ranges)
  {
    EXPECT_EQ(Get<QSlider>(r.slider)->minimum(), r.minimum) << r.slider;
    EXPECT_EQ(Get<QSlider>(r.slider)->maximum(), r.maximum) << r.slider;
    EXPECT_EQ(Get<QSlider>(r.slider)->value(), r.value) << r.slider;
  }
  ExpectNear(Map(widget.GenerateRegistration(), P(10, 0, 0)), P(0, 20, 0));
}

TEST_F(ManipulationWidgetTest, ChangingTheCentreKeepsTheMappingAndSendsNothing)
{
  widget.Initialize();
  const double degrees[3] = { 10, 20, 30 };
  const double t[3] = { 5, 6, 7 };
  SetSpins(degrees, t);
  // Kept as the reference for both changes below, which works because a generated registration
  // does not follow later edits.
  const auto before = widget.GenerateRegistration();

  // The spy starts after the spin boxes were filled, so those edits are not counted.
  QSignalSpy spy(&widget, &QvrexRegistrationManipulationWidget::RegistrationChanged);
  // Moving the pivot from q to p leaves the mapping unchanged only if the translation grows by R
  // (p - q) - (p - q). With a rotation present the displayed values must therefore change.
  widget.SetCenterOfRotation(P(50, -40, 30));
  EXPECT_EQ(spy.count(), 0);
  EXPECT_NE(Get<QDoubleSpinBox>("sbTransX")->value(), 5.0) << "the translation belongs to the new pivot";
  const auto after = widget.GenerateRegistration();
  // Rounding a translation to two decimals shifts it by at most 0.005, which stays inside the
  // tolerance of 0.01.
  for (const Point& x : Grid())
    ExpectNear(Map(after, x), Map(before, x), 1e-2); // spin boxes show two decimals

  // Reading the same centre in target space selects another pivot, so the translation is
  // recomputed once more, again without a signal.
  widget.SetCenterOfRotationIsRelativeToTarget(true);
  EXPECT_EQ(spy.count(), 0);
  for (const Point& x : Grid())
    ExpectNear(Map(widget.GenerateRegistration(), x), Map(before, x), 1e-2);
}

TEST_F(ManipulationWidgetTest, SliderDrivesItsSpinBoxAndSignalsOnce)
{
  widget.Initialize();
  QSignalSpy spy(&widget, &QvrexRegistrationManipulationWidget::RegistrationChanged);
  // Collects the raw pointers as sent, to show that the signal carries the widget's own interim
  // registration and not a copy.
  std::vector<crg::core::RegistrationBase*> sent;
  QObject::connect(&widget, &QvrexRegistrationManipulationWidget::RegistrationChanged,
                   [&sent](crg::core::RegistrationBase* registration) { sent.push_back(registration); });
  // Slider and spin box update each other, yet one user action must give one signal. An echo
  // between the two would raise the count.
  Get<QSlider>("slideTransX")->setValue(7);
  EXPECT_EQ(Get<QDoubleSpinBox>("sbTransX")->value(), 7.0);
  ASSERT_EQ(spy.count(), 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], widget.GetInterimRegistration());
  // The translation of 7 along x is undone by the inverse, so x = 7 returns to 0 and the other
  // axes stay.
  ExpectNear(MapInverse(widget.GetInterimRegistration(), P(7, 1, 2)), P(0, 1, 2));

  Get<QSlider>("slideRotZ")->setValue(90);
  EXPECT_EQ(Get<QDoubleSpinBox>("sbRotZ")->value(), 90.0);
  EXPECT_EQ(spy.count(), 2);
}

TEST_F(ManipulationWidgetTest, PreRegistrationIsPassedFirst)
{
  auto pre = vrex::testing::TranslationRegistration(3.0, -4.0, 12.0);
  widget.Initialize(pre.GetPointer());
  // The centre belongs to the manual transform, which sees points already moved by the
  // pre-registration. It is not a position in the original moving space.
  widget.SetCenterOfRotation(P(10, 20, 30));
  const double degrees[3] = { 5, -10, 25 };
  const double t[3] = { 1, 2, -3 };
  SetSpins(degrees, t);

  // The same chain in ITK: a composite applies the transform added last first.
  auto preTransform = itk::TranslationTransform<double, 3>::New();
  itk::TranslationTransform<double, 3>::OutputVectorType offset;
  offset[0] = 3.0;
  offset[1] = -4.0;
  offset[2] = 12.0;
  preTransform->SetOffset(offset);
  auto manual = itk::Euler3DTransform<double>::New();
  manual->SetCenter(P(10, 20, 30));
  // The angles are converted because ITK expects radians. Its default Euler order is the one used
  // by the analytic helper above.
  manual->SetRotation(degrees[0] * Pi / 180.0, degrees[1] * Pi / 180.0, degrees[2] * Pi / 180.0);
  itk::Euler3DTransform<double>::OutputVectorType translation;
  for (int i = 0; i < 3; ++i)
    translation[i] = t[i];
  manual->SetTranslation(translation);
  auto chain = itk::CompositeTransform<double, 3>::New();
  // The manual transform is added first and is therefore applied last, after the pre-registration.
  // Swapping the two calls would rotate before the shift and give other points.
  chain->AddTransform(manual);
  chain->AddTransform(preTransform);

  const auto generated = widget.GenerateRegistration();
  ASSERT_TRUE(generated);
  for (const Point& x : Grid())
  {
    const Point expected = chain->TransformPoint(x);
    ExpectNear(Map(generated, x), expected);
    ExpectNear(MapInverse(generated, expected), x);
    ExpectNear(MapInverse(widget.GetInterimRegistration(), expected), x);
  }
}

TEST_F(ManipulationWidgetTest, GeneratedRegistrationStaysWhenTheControlsMoveOn)
{
  widget.Initialize();
  const double degrees[3] = { 0, 0, 20 };
  const double t[3] = { 4, 0, 0 };
  SetSpins(degrees, t);
  const auto generated = widget.GenerateRegistration();
  const Point x = P(10, -5, 3);
  const Point image = Map(generated, x);

  // One edit goes through a spin box and one through a slider, so both kinds of control are shown
  // to leave the earlier result alone.
  Get<QDoubleSpinBox>("sbRotZ")->setValue(-50.0);
  Get<QSlider>("slideTransY")->setValue(30);
  ExpectNear(Map(generated, x), image);
  ExpectNear(MapInverse(generated, image), x);
  // Without this check the test would also pass if the two edits had no effect at all.
  EXPECT_GT((Map(widget.GenerateRegistration(), x) - image).GetNorm(), 1.0);
}

TEST_F(ManipulationWidgetTest, UnusablePreRegistrationActsAsAFreshStart)
{
  auto modelless = Reg3::New();
  modelless->setInverseMapping(crg::core::NullRegistrationKernel<3, 3>::New());
  auto kernelless = Reg3::New();
  // The cast gives all three entries the same pointer type; a bare nullptr would stop the compiler
  // from deducing the list.
  for (Reg3* registration : { static_cast<Reg3*>(nullptr), modelless.GetPointer(), kernelless.GetPointer() })
  {
    EXPECT_FALSE(QvrexRegistrationManipulationWidget::IsUsablePreRegistration(registration));
    // Starts from a translation of 5 - 1 = 4 per axis, so the zero found below proves that the
    // second call reset the controls.
    widget.Initialize(P(1, 1, 1), P(5, 5, 5));
    widget.Initialize(registration);
    EXPECT_EQ(Get<QDoubleSpinBox>("sbTransX")->value(), 0.0);
    ExpectNear(Map(widget.GenerateRegistration(), P(3, 4, 5)), P(3, 4, 5));
    ExpectNear(MapInverse(widget.GetInterimRegistration(), P(3, 4, 5)), P(3, 4, 5));
  }
  EXPECT_TRUE(QvrexRegistrationManipulationWidget::IsUsablePreRegistration(
    vrex::testing::TranslationRegistration(1, 2, 3).GetPointer()));
}

TEST_F(ManipulationWidgetTest, BeforeInitializeNothingExistsAndControlsAreHarmless)
{
  EXPECT_EQ(widget.GetInterimRegistration(), nullptr);
  EXPECT_FALSE(widget.GenerateRegistration());
  QSignalSpy spy(&widget, &QvrexRegistrationManipulationWidget::RegistrationChanged);
  // The control can be moved at this stage, but there is no registration to announce, so no signal
  // may follow.
  Get<QSlider>("slideTransX")->setValue(5);
  widget.SetCenterOfRotation(P(1, 2, 3));
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(ManipulationWidgetTest, ScalingNeverShows)
{
  // Qt reports a child as visible only when its window is shown. Without this call the check on
  // the scaling group would pass for the wrong reason.
  widget.show();
  EXPECT_TRUE(Get<QGroupBox>("groupBox")->isVisible());
  EXPECT_FALSE(Get<QGroupBox>("groupScale")->isVisible());
  widget.Initialize(P(1, 2, 3), P(4, 5, 6));
  EXPECT_FALSE(Get<QGroupBox>("groupScale")->isVisible());
}
