/*
 * Edits one iso-dose level through several controls that show the same dose. The level stores the
 * dose relative to the reference dose; each control's slot converts its input to that fraction and
 * calls updateValue, which stores it, rewrites all three dose controls and emits ValueChanged.
 * m_InternalUpdate is set during such rewriting, and every slot returns at once while it is set.
 * Colour and visibility go straight to the level with signals of their own.
 */
#include "QvrexFreeIsoDoseLevelWidget.h"

#include "QvrexDoseDelegateSupport.h"
#include "vrexException.h"
#include "vrexRTUIConstants.h"

using vrex::rtui::ToQColor;

namespace
{
  // Sets m_InternalUpdate for one scope, so that the controls written there
  // do not feed back into the level.
  class InternalUpdateScope
  {
  public:
    // Scopes on the same flag must not be nested: the destructor sets it to false instead of
    // restoring the earlier value, so an inner scope would end the protection of the outer one.
    explicit InternalUpdateScope(bool& flag)
      : m_Flag(flag)
    {
      m_Flag = true;
    }
    ~InternalUpdateScope() { m_Flag = false; }
    InternalUpdateScope(const InternalUpdateScope&) = delete;
    InternalUpdateScope& operator=(const InternalUpdateScope&) = delete;

  private:
    bool& m_Flag;
  };
} // namespace

QvrexFreeIsoDoseLevelWidget::QvrexFreeIsoDoseLevelWidget(QWidget* parent)
  : QWidget(parent)
  , m_ReferenceDose(vrex::RTUIConstants::DEFAULT_REFERENCE_DOSE_VALUE)
  , m_IsoDoseLevel(vrex::IsoDoseLevel::New())
{
  m_Controls.setupUi(this);
  m_Controls.colorBtn->setDisplayColorName(false);

  connect(m_Controls.sbAbsValue, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
          &QvrexFreeIsoDoseLevelWidget::OnAbsValueChanged);
  connect(m_Controls.sbRelValue, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
          &QvrexFreeIsoDoseLevelWidget::OnRelValueChanged);
  connect(m_Controls.doseSlider, &QSlider::valueChanged, this, &QvrexFreeIsoDoseLevelWidget::OnSliderChanged);
  // clicked is emitted for user action only, not by setChecked.
  connect(m_Controls.checkVisibleIso, &QCheckBox::clicked, this, &QvrexFreeIsoDoseLevelWidget::OnVisibleClicked);
  connect(m_Controls.colorBtn, &ctkColorPickerButton::colorChanged, this,
          &QvrexFreeIsoDoseLevelWidget::OnColorChanged);
}

QvrexFreeIsoDoseLevelWidget::~QvrexFreeIsoDoseLevelWidget() = default;

double QvrexFreeIsoDoseLevelWidget::getReferenceDose() const
{
  return m_ReferenceDose;
}

vrex::IsoDoseLevel* QvrexFreeIsoDoseLevelWidget::getIsoDoseLevel() const
{
  return m_IsoDoseLevel;
}

// The negated comparison also refuses NaN. A new reference leaves the relative dose as it is and
// moves the absolute one: at 0.5, going from 60 to 50 changes the absolute box from 30 to 25.
void QvrexFreeIsoDoseLevelWidget::setReferenceDose(double newReferenceDose)
{
  // The absolute spin box divides by the reference dose.
  if (!(newReferenceDose > 0))
    vrexThrow() << "Error. Passed prescribed dose is negative or equals 0.";
  if (newReferenceDose != m_ReferenceDose)
  {
    m_ReferenceDose = newReferenceDose;
    this->update();
  }
}

void QvrexFreeIsoDoseLevelWidget::setIsoDoseLevel(vrex::IsoDoseLevel* level)
{
  // The member is set from construction on, so a null argument never matches here and reaches the
  // throw below.
  if (level == m_IsoDoseLevel.GetPointer())
    return;
  if (level == nullptr)
    vrexThrow() << "Error. Cannot set iso dose level for widget to nullptr pointer.";
  m_IsoDoseLevel = level;
  this->update();
}

void QvrexFreeIsoDoseLevelWidget::OnRelValueChanged(double newValue)
{
  if (m_InternalUpdate)
    return;
  this->updateValue(newValue / 100.0);
}

void QvrexFreeIsoDoseLevelWidget::OnAbsValueChanged(double newValue)
{
  if (m_InternalUpdate)
    return;
  // With a reference dose of 60, an input of 30 becomes the fraction 0.5.
  this->updateValue(newValue / m_ReferenceDose);
}

void QvrexFreeIsoDoseLevelWidget::OnSliderChanged(int newValue)
{
  if (m_InternalUpdate)
    return;
  this->updateValue(newValue / 100.0);
}

void QvrexFreeIsoDoseLevelWidget::OnVisibleClicked(bool checked)
{
  if (m_InternalUpdate)
    return;
  m_IsoDoseLevel->SetVisibleIsoLine(checked);
  emit VisualizationStyleChanged(m_IsoDoseLevel);
}

void QvrexFreeIsoDoseLevelWidget::OnColorChanged(QColor color)
{
  if (m_InternalUpdate)
    return;
  vrex::Color levelColor;
  levelColor.Set(static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                 static_cast<float>(color.blueF()));
  m_IsoDoseLevel->SetColor(levelColor);
  emit ColorChanged(m_IsoDoseLevel);
}

// The common path of the three dose controls and of update(). A fraction of 0.456 with reference
// 50 shows 22.8 absolute, 45.6 percent and slider position 45.
void QvrexFreeIsoDoseLevelWidget::updateValue(vrex::DoseValueRel newValue)
{
  vrex::DoseValueRel oldValue;
  {
    // Without the flag, setValue would call the slots again, and the rounded value of a spin box
    // or the slider would overwrite the level's exact dose.
    InternalUpdateScope internalUpdate(m_InternalUpdate);
    oldValue = m_IsoDoseLevel->GetDoseValue();
    m_IsoDoseLevel->SetDoseValue(newValue);
    m_Controls.sbAbsValue->setValue(m_ReferenceDose * newValue);
    m_Controls.sbRelValue->setValue(newValue * 100);
    // Truncated, not rounded: the slider shows the whole percents reached.
    m_Controls.doseSlider->setValue(static_cast<int>(newValue * 100));
  }
  // Emitted after the scope has closed, so a listener that changes a control is handled like user
  // input.
  emit ValueChanged(m_IsoDoseLevel, oldValue);
}

// Hides QWidget::update(), which would only schedule a repaint. It passes the level's own dose
// through updateValue, so ValueChanged is emitted even though old and new dose are equal.
void QvrexFreeIsoDoseLevelWidget::update()
{
  this->updateValue(m_IsoDoseLevel->GetDoseValue());
  // The colour button announces the colour it is given; written back, the
  // level's floats would come back rounded to Qt's 16 bits per channel.
  InternalUpdateScope internalUpdate(m_InternalUpdate);
  m_Controls.checkVisibleIso->setChecked(m_IsoDoseLevel->GetVisibleIsoLine());
  m_Controls.colorBtn->setColor(ToQColor(m_IsoDoseLevel->GetColor()));
}
