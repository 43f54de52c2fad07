#ifndef QVREX_REGISTRATION_MANIPULATION_WIDGET_H
#define QVREX_REGISTRATION_MANIPULATION_WIDGET_H

#include "vrexCoregisRegistrationUIExports.h"

#include <crgRegistration.h>

#include <vrexPoint.h>

#include <itkEuler3DTransform.h>

#include <QWidget>

#include <memory>

namespace Ui
{
class QvrexRegistrationManipulationWidget;
}

/** Builds or corrects a rigid 3D registration by hand: three translations (mm) and three
 * rotations (degrees), each with a slider and a spin box, edit a direct Euler transform (moving
 * to target) about a centre of rotation. An interim registration whose inverse kernel holds the
 * live inverse transform follows every edit and is signalled, so that a view can redraw at once.
 * An optional pre-registration is stacked below the manual transform. Until one of the
 * Initialize operations ran there is no transform: the controls change nothing, the interim
 * registration and GenerateRegistration are null. GUI thread only. */
class VREXCOREGISREGISTRATIONUI_EXPORT QvrexRegistrationManipulationWidget : public QWidget
{
  Q_OBJECT

public:
  using RegistrationType = crg::core::Registration<3, 3>;
  using TransformType = itk::Euler3DTransform<double>;

  explicit QvrexRegistrationManipulationWidget(QWidget* parent = nullptr);
  ~QvrexRegistrationManipulationWidget() override;

  /** Identity, no pre-registration. */
  void Initialize();
  /** The pure translation that brings the moving centre onto the target centre. */
  void Initialize(const vrex::Point3D& movingCenter, const vrex::Point3D& targetCenter);
  /** Identity on top of the pre-registration. A registration that cannot serve as one (see
   * IsUsablePreRegistration) makes this act as Initialize(). */
  void Initialize(RegistrationType* preRegistration);

  /** Whether the registration can be a pre-registration: not null, and its inverse kernel is
   * transform based with a transform model (a lazy kernel makes it here; a failure counts as
   * none). */
  static bool IsUsablePreRegistration(const RegistrationType* registration);

  /** The registration that follows the edits (inverse kernel only); replaced by every
   * Initialize. Null before the first one. */
  crg::core::RegistrationBase* GetInterimRegistration() const;

  /** A new registration of the current state: pre-cached kernels holding a copy of the inverse
   * transform and its inverse, combined after the pre-registration when there is one. Later
   * edits leave it unchanged. Null before the first Initialize. Errors of the combinator pass
   * through. */
  crg::core::RegistrationBase::Pointer GenerateRegistration() const;

public slots:
  /** Moves the pivot; the mapping stays, the shown translation may change. No signal. */
  void SetCenterOfRotation(const vrex::Point3D& center);
  /** Whether the centre is a target-space point (carried into moving space by the current
   * inverse transform); re-centres as SetCenterOfRotation does. No signal. */
  void SetCenterOfRotationIsRelativeToTarget(bool targetRelative);

signals:
  void RegistrationChanged(crg::core::RegistrationBase* registration);

protected slots:
  void OnRotXChanged(double value);
  void OnRotYChanged(double value);
  void OnRotZChanged(double value);
  void OnTransXChanged(double value);
  void OnTransYChanged(double value);
  void OnTransZChanged(double value);
  void OnRotXSlideChanged(int value);
  void OnRotYSlideChanged(int value);
  void OnRotZSlideChanged(int value);
  void OnTransXSlideChanged(int value);
  void OnTransYSlideChanged(int value);
  void OnTransZSlideChanged(int value);

protected:
  void ResetTransforms();
  void InitControls();
  void ConfigureTransformCenter();
  void UpdateTransformWidgets();
  /** true: a rotation changed; false: a translation changed. */
  void UpdateTransform(bool rotationChanged);

private:
  void OnSpinChanged(bool rotation, int axis, double value);

  std::unique_ptr<Ui::QvrexRegistrationManipulationWidget> m_Controls;
  RegistrationType::Pointer m_PreRegistration;
  TransformType::Pointer m_InverseCurrentTransform;
  TransformType::Pointer m_DirectCurrentTransform;
  RegistrationType::Pointer m_InterimRegistration;
  vrex::Point3D m_CenterOfRotation;
  bool m_CenterIsRelativeToTarget = false;
  bool m_InternalUpdate = false;
};

#endif
