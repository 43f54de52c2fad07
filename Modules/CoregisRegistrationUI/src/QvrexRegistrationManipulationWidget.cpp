/*
 * Lets a user adjust a rigid 3D registration by hand through paired sliders and spin boxes. A
 * slider passes its value to its spin box, whose slot rewrites the direct transform, recomputes
 * the inverse in place, refreshes the controls and emits RegistrationChanged. The interim
 * registration refers to that same inverse object, so it follows the edits, either alone or
 * chained with a pre-registration. An Initialize overload has to run before edits take effect, and
 * m_InternalUpdate keeps the widget's own writes to its controls from being taken for user input.
 */
#include "QvrexRegistrationManipulationWidget.h"

#include "ui_QvrexRegistrationManipulationWidget.h"

#include <crgNullRegistrationKernel.h>
#include <crgPreCachedRegistrationKernel.h>
#include <crgRegistrationCombinator.h>
#include <crgRegistrationKernel.h>

#include <itkCompositeTransform.h>

#include <QDoubleSpinBox>
#include <QSlider>

namespace
{
// The controls work in degrees and the transform in radians, so 90 in a spin box becomes about
// 1.5708. The two factors must stay reciprocal, or the refresh after an edit would show a
// different angle from the one entered.
constexpr double RadToDeg = 57.29577951308232;
constexpr double DegToRad = 0.017453292519943295;

using KernelType = crg::core::RegistrationKernel<3, 3>;
using PreCachedKernelType = crg::core::PreCachedRegistrationKernel<3, 3>;
using NullKernelType = crg::core::NullRegistrationKernel<3, 3>;
using CombinatorType = crg::core::RegistrationCombinator<crg::core::Registration<3, 3>, crg::core::Registration<3, 3>>;
} // namespace

QvrexRegistrationManipulationWidget::QvrexRegistrationManipulationWidget(QWidget* parent)
  : QWidget(parent)
  , m_Controls(new Ui::QvrexRegistrationManipulationWidget)
{
  // setupUi creates the controls, so it has to precede the connections that dereference them.
  m_Controls->setupUi(this);

  connect(m_Controls->slideRotX, &QSlider::valueChanged, this, &QvrexRegistrationManipulationWidget::OnRotXSlideChanged);
  connect(m_Controls->slideRotY, &QSlider::valueChanged, this, &QvrexRegistrationManipulationWidget::OnRotYSlideChanged);
  connect(m_Controls->slideRotZ, &QSlider::valueChanged, this, &QvrexRegistrationManipulationWidget::OnRotZSlideChanged);
  connect(m_Controls->slideTransX, &QSlider::valueChanged, this,
          &QvrexRegistrationManipulationWidget::OnTransXSlideChanged);
  connect(m_Controls->slideTransY, &QSlider::valueChanged, this,
          &QvrexRegistrationManipulationWidget::OnTransYSlideChanged);
  connect(m_Controls->slideTransZ, &QSlider::valueChanged, this,
          &QvrexRegistrationManipulationWidget::OnTransZSlideChanged);
  // In Qt 5 valueChanged also has a QString overload, so the double one is selected explicitly for
  // connect to resolve.
  const auto spinChanged = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
  connect(m_Controls->sbRotX, spinChanged, this, &QvrexRegistrationManipulationWidget::OnRotXChanged);
  connect(m_Controls->sbRotY, spinChanged, this, &QvrexRegistrationManipulationWidget::OnRotYChanged);
  connect(m_Controls->sbRotZ, spinChanged, this, &QvrexRegistrationManipulationWidget::OnRotZChanged);
  connect(m_Controls->sbTransX, spinChanged, this, &QvrexRegistrationManipulationWidget::OnTransXChanged);
  connect(m_Controls->sbTransY, spinChanged, this, &QvrexRegistrationManipulationWidget::OnTransYChanged);
  connect(m_Controls->sbTransZ, spinChanged, this, &QvrexRegistrationManipulationWidget::OnTransZChanged);

  // The transform is rigid: scaling is never offered.
  m_Controls->groupScale->hide();
}

QvrexRegistrationManipulationWidget::~QvrexRegistrationManipulationWidget() = default;

void QvrexRegistrationManipulationWidget::Initialize()
{
  ResetTransforms();
  InitControls();
}

// Starts from a pure translation that aligns two centres: a moving centre of (10, 0, 0) and a
// target centre of (30, 5, 0) give the offset (20, 5, 0).
void QvrexRegistrationManipulationWidget::Initialize(const vrex::Point3D& movingCenter,
                                                     const vrex::Point3D& targetCenter)
{
  ResetTransforms();
  // Rotation is identity, so the offset is the translation that brings the moving centre onto
  // the target centre; SetOffset recomputes the translation.
  m_DirectCurrentTransform->SetOffset(targetCenter - movingCenter);
  m_DirectCurrentTransform->Modified();
  // The inverse is written into the existing object. Assigning a new one would leave the interim
  // kernel pointing at a stale transform.
  m_DirectCurrentTransform->GetInverse(m_InverseCurrentTransform);
  InitControls();
}

// A pre-registration is usable when its inverse mapping is a 3D kernel that can deliver a
// transform model. The direct mapping is not checked, because the interim registration chains
// inverse mappings alone.
bool QvrexRegistrationManipulationWidget::IsUsablePreRegistration(const RegistrationType* registration)
{
  if (registration == nullptr)
    return false;
  // The cast yields null both for a missing mapping and for a kernel of another type, so one test
  // covers both.
  const auto* kernel = dynamic_cast<const KernelType*>(registration->getInverseMapping());
  if (kernel == nullptr)
    return false;
  // An exception while the model is fetched counts as "not usable", so the caller falls back
  // instead of failing.
  try
  {
    return kernel->getTransformModel() != nullptr;
  }
  catch (...)
  {
    return false;
  }
}

// Puts the manual correction on top of an existing registration. An unusable one, null included,
// gives the same state as Initialize() without arguments.
void QvrexRegistrationManipulationWidget::Initialize(RegistrationType* preRegistration)
{
  if (!IsUsablePreRegistration(preRegistration))
  {
    Initialize();
    return;
  }

  ResetTransforms();
  // Stored after ResetTransforms, which clears this member. GenerateRegistration later uses it to
  // decide whether to combine.
  m_PreRegistration = preRegistration;

  const auto* preKernel = dynamic_cast<const KernelType*>(preRegistration->getInverseMapping());
  auto composite = itk::CompositeTransform<double, 3>::New();
  // The last transform added is applied first: target points go through the manual inverse,
  // then through the pre-registration's inverse.
  composite->AddTransform(preKernel->getTransformModel()->Clone());
  // Added by pointer, unlike the cloned pre-registration model, so that edits reach the composite.
  // With a manual inverse of -20 and a pre-registration inverse of -5 along x, target 30 maps to
  // 10 and then to 5.
  composite->AddTransform(m_InverseCurrentTransform);

  auto kernel = PreCachedKernelType::New();
  kernel->setTransformModel(composite);
  m_InterimRegistration->setInverseMapping(kernel);
  InitControls();
}

// The widget keeps its own reference, and each Initialize creates a new object, so a pointer
// fetched earlier does not follow later initialisations.
crg::core::RegistrationBase* QvrexRegistrationManipulationWidget::GetInterimRegistration() const
{
  return m_InterimRegistration.GetPointer();
}

// Builds a registration detached from further edits, with both mapping directions filled, whereas
// the interim one has a null kernel as its direct mapping. Returns null before the first
// Initialize.
crg::core::RegistrationBase::Pointer QvrexRegistrationManipulationWidget::GenerateRegistration() const
{
  if (m_InverseCurrentTransform.IsNull())
    return nullptr;

  auto manual = RegistrationType::New();
  // A copy, not the live transform: later edits must not change a generated registration.
  auto inverseKernel = PreCachedKernelType::New();
  inverseKernel->setTransformModel(m_InverseCurrentTransform->Clone());
  auto directKernel = PreCachedKernelType::New();
  // Inverting the inverse gives back the direct mapping as a separate transform object.
  directKernel->setTransformModel(m_InverseCurrentTransform->GetInverseTransform());
  manual->setInverseMapping(inverseKernel);
  manual->setDirectMapping(directKernel);

  if (m_PreRegistration.IsNull())
    return manual.GetPointer();

  // The pre-registration is passed first and the manual step second, matching the order in which a
  // moving point passes through them.
  auto combinator = CombinatorType::New();
  const auto* preDirect = m_PreRegistration->getDirectMapping();
  auto directRepresentation = preDirect != nullptr ? preDirect->getLargestPossibleRepresentation() : nullptr;
  auto inverseRepresentation = inverseKernel->getLargestPossibleRepresentation();
  auto combined = combinator->process(*m_PreRegistration, *manual, directRepresentation.GetPointer(),
                                      inverseRepresentation.GetPointer(),
                                      CombinatorType::InitialisationStyle::NoPrecomputation);
  return combined.GetPointer();
}

// Changes the pivot but not the mapping, so the controls are refreshed without
// RegistrationChanged. A centre set before Initialize is lost, because ResetTransforms zeroes it;
// the target-relative flag survives.
void QvrexRegistrationManipulationWidget::SetCenterOfRotation(const vrex::Point3D& center)
{
  m_CenterOfRotation = center;
  if (m_DirectCurrentTransform.IsNull())
    return;
  ConfigureTransformCenter();
  UpdateTransformWidgets();
}

void QvrexRegistrationManipulationWidget::SetCenterOfRotationIsRelativeToTarget(bool targetRelative)
{
  m_CenterIsRelativeToTarget = targetRelative;
  if (m_DirectCurrentTransform.IsNull())
    return;
  ConfigureTransformCenter();
  UpdateTransformWidgets();
}

// Creates fresh transforms and a fresh interim registration. InitControls must follow, since the
// controls still show the previous state.
void QvrexRegistrationManipulationWidget::ResetTransforms()
{
  m_CenterOfRotation.Fill(0.0);
  m_PreRegistration = nullptr;

  m_InverseCurrentTransform = TransformType::New();
  m_InverseCurrentTransform->SetIdentity();
  m_DirectCurrentTransform = TransformType::New();
  m_DirectCurrentTransform->SetIdentity();

  m_InterimRegistration = RegistrationType::New();
  // The kernel shares the inverse transform, so every edit shows through at once.
  auto inverseKernel = PreCachedKernelType::New();
  inverseKernel->setTransformModel(m_InverseCurrentTransform);
  m_InterimRegistration->setInverseMapping(inverseKernel);
  m_InterimRegistration->setDirectMapping(NullKernelType::New());
}

// Moves the pivot while the point mapping stays as it is. For a half turn about z with offset 0,
// moving the centre to (10, 0, 0) changes the translation to (-20, 0, 0), yet every point still
// lands where it did.
void QvrexRegistrationManipulationWidget::ConfigureTransformCenter()
{
  const TransformType::OffsetType offset = m_DirectCurrentTransform->GetOffset();
  TransformType::InputPointType center = m_CenterOfRotation;
  // The transform expects its centre in moving space, so a centre given in target space goes back
  // through the current inverse, which must therefore be up to date here.
  if (m_CenterIsRelativeToTarget)
    center = m_InverseCurrentTransform->TransformPoint(m_CenterOfRotation);
  // SetCenter keeps the translation and moves the offset; putting the offset back keeps the
  // mapping and gives the translation that belongs to the new pivot.
  m_DirectCurrentTransform->SetCenter(center);
  m_DirectCurrentTransform->Modified();
  m_DirectCurrentTransform->SetOffset(offset);
  m_DirectCurrentTransform->Modified();
  m_DirectCurrentTransform->GetInverse(m_InverseCurrentTransform);
}

void QvrexRegistrationManipulationWidget::InitControls()
{
  ConfigureTransformCenter();

  // Narrowing a range can clamp a slider and emit valueChanged, which without the guard would edit
  // the transform.
  m_InternalUpdate = true;
  const TransformType::OutputVectorType translation = m_DirectCurrentTransform->GetTranslation();
  QSlider* sliders[3] = { m_Controls->slideTransX, m_Controls->slideTransY, m_Controls->slideTransZ };
  // The sliders span 250 either side of the starting translation: 20 gives -230 to 270. Later
  // edits do not move this window.
  for (int axis = 0; axis < 3; ++axis)
    sliders[axis]->setMinimum(static_cast<int>(translation[axis] - 250.0));
  for (int axis = 0; axis < 3; ++axis)
    sliders[axis]->setMaximum(static_cast<int>(translation[axis] + 250.0));
  m_InternalUpdate = false;

  UpdateTransformWidgets();
}

// Copies the transform into the controls. The flag is cleared at the end rather than restored, so
// a caller cannot count on its own guard still being set afterwards.
void QvrexRegistrationManipulationWidget::UpdateTransformWidgets()
{
  // Unguarded, the first setValue would start an edit that reads the other spin boxes before they
  // are refreshed.
  m_InternalUpdate = true;
  const TransformType::OutputVectorType translation = m_DirectCurrentTransform->GetTranslation();
  m_Controls->sbTransX->setValue(translation[0]);
  m_Controls->sbTransY->setValue(translation[1]);
  m_Controls->sbTransZ->setValue(translation[2]);
  // The cast drops the fraction towards zero, so -3.7 puts the slider at -3 while the spin box
  // keeps the finer value.
  m_Controls->slideTransX->setValue(static_cast<int>(translation[0]));
  m_Controls->slideTransY->setValue(static_cast<int>(translation[1]));
  m_Controls->slideTransZ->setValue(static_cast<int>(translation[2]));

  const double angles[3] = { m_DirectCurrentTransform->GetAngleX() * RadToDeg,
                             m_DirectCurrentTransform->GetAngleY() * RadToDeg,
                             m_DirectCurrentTransform->GetAngleZ() * RadToDeg };
  m_Controls->sbRotX->setValue(angles[0]);
  m_Controls->sbRotY->setValue(angles[1]);
  m_Controls->sbRotZ->setValue(angles[2]);
  m_Controls->slideRotX->setValue(static_cast<int>(angles[0]));
  m_Controls->slideRotY->setValue(static_cast<int>(angles[1]));
  m_Controls->slideRotZ->setValue(static_cast<int>(angles[2]));
  m_InternalUpdate = false;
}

// Applies one group of spin boxes to the direct transform, then brings inverse, controls and
// listeners up to date in that order, so a receiver of the signal sees the finished state.
void QvrexRegistrationManipulationWidget::UpdateTransform(bool rotationChanged)
{
  if (rotationChanged)
  {
    // A translation edit moves the image of the old pivot away from the chosen target point. The
    // pivot is derived again before turning, so that the rotation leaves that target point fixed.
    if (m_CenterIsRelativeToTarget)
      ConfigureTransformCenter();
    m_DirectCurrentTransform->SetRotation(m_Controls->sbRotX->value() * DegToRad,
                                          m_Controls->sbRotY->value() * DegToRad,
                                          m_Controls->sbRotZ->value() * DegToRad);
  }
  else
  {
    TransformType::OutputVectorType translation;
    translation[0] = m_Controls->sbTransX->value();
    translation[1] = m_Controls->sbTransY->value();
    translation[2] = m_Controls->sbTransZ->value();
    m_DirectCurrentTransform->SetTranslation(translation);
    m_DirectCurrentTransform->Modified();
  }

  m_DirectCurrentTransform->GetInverse(m_InverseCurrentTransform);
  UpdateTransformWidgets();
  emit RegistrationChanged(m_InterimRegistration.GetPointer());
}

// Common path of the six spin-box slots; axis must be 0, 1 or 2 for X, Y or Z. Returns at once
// during internal updates and before Initialize.
void QvrexRegistrationManipulationWidget::OnSpinChanged(bool rotation, int axis, double value)
{
  if (m_InternalUpdate || m_DirectCurrentTransform.IsNull())
    return;
  QSlider* rotationSliders[3] = { m_Controls->slideRotX, m_Controls->slideRotY, m_Controls->slideRotZ };
  QSlider* translationSliders[3] = { m_Controls->slideTransX, m_Controls->slideTransY, m_Controls->slideTransZ };
  // Without the guard the slider would send its truncated value back, turning an entered 3.7 into
  // 3.
  m_InternalUpdate = true;
  (rotation ? rotationSliders : translationSliders)[axis]->setValue(static_cast<int>(value));
  m_InternalUpdate = false;
  UpdateTransform(rotation);
}

void QvrexRegistrationManipulationWidget::OnRotXChanged(double value)
{
  OnSpinChanged(true, 0, value);
}

void QvrexRegistrationManipulationWidget::OnRotYChanged(double value)
{
  OnSpinChanged(true, 1, value);
}

void QvrexRegistrationManipulationWidget::OnRotZChanged(double value)
{
  OnSpinChanged(true, 2, value);
}

void QvrexRegistrationManipulationWidget::OnTransXChanged(double value)
{
  OnSpinChanged(false, 0, value);
}

void QvrexRegistrationManipulationWidget::OnTransYChanged(double value)
{
  OnSpinChanged(false, 1, value);
}

void QvrexRegistrationManipulationWidget::OnTransZChanged(double value)
{
  OnSpinChanged(false, 2, value);
}

// A slider hands its value to its spin box, whose change runs the spin-box slot.
void QvrexRegistrationManipulationWidget::OnRotXSlideChanged(int value)
{
  // Moving the slider from 12 to 13 while the box shows 12.4 sets the box to 13, so the fraction
  // is dropped. A box that already holds the value emits nothing, and no update follows.
  if (!m_InternalUpdate)
    m_Controls->sbRotX->setValue(value);
}

void QvrexRegistrationManipulationWidget::OnRotYSlideChanged(int value)
{
  if (!m_InternalUpdate)
    m_Controls->sbRotY->setValue(value);
}

void QvrexRegistrationManipulationWidget::OnRotZSlideChanged(int value)
{
  if (!m_InternalUpdate)
    m_Controls->sbRotZ->setValue(value);
}

void QvrexRegistrationManipulationWidget::OnTransXSlideChanged(int value)
{
  if (!m_InternalUpdate)
    m_Controls->sbTransX->setValue(value);
}

void QvrexRegistrationManipulationWidget::OnTransYSlideChanged(int value)
{
  if (!m_InternalUpdate)
    m_Controls->sbTransY->setValue(value);
}

void QvrexRegistrationManipulationWidget::OnTransZSlideChanged(int value)
{
  if (!m_InternalUpdate)
    m_Controls->sbTransZ->setValue(value);
}
