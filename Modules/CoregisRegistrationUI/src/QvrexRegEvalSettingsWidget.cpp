/*
 * Shows and edits the display settings of a registration evaluation, which are stored as
 * properties of the selected node. ConfigureControls carries the properties into the controls; the
 * slots carry changes back to the node and then call Changed(), which emits SettingsChanged. While
 * ConfigureControls runs, m_InternalUpdate holds that signal back, though the slots it triggers
 * still write to the node. With no node selected, the slots that write properties return early.
 */
#include "QvrexRegEvalSettingsWidget.h"

#include "ui_QvrexRegEvalSettingsWidget.h"

#include <vrexRegEvalPropertyTags.h>
#include <vrexRegEvalStyleProperty.h>
#include <vrexRegEvalWipeStyleProperty.h>

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

QvrexRegEvalSettingsWidget::QvrexRegEvalSettingsWidget(QWidget* parent)
  : QWidget(parent)
  , m_Controls(new Ui::QvrexRegEvalSettingsWidget)
{
  m_Controls->setupUi(this);

  // Combo index = style id.
  auto styles = vrex::RegEvalStyleProperty::New();
  // Filled before the signals are connected, because inserting the first item already changes the
  // current index and would call OnComboStyleChanged.
  for (unsigned int id = 0; id < styles->Size(); ++id)
    m_Controls->comboStyle->insertItem(static_cast<int>(id), QString::fromStdString(styles->GetEnumString(id)));

  connect(m_Controls->comboStyle, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &QvrexRegEvalSettingsWidget::OnComboStyleChanged);
  connect(m_Controls->pbBlend50, &QPushButton::clicked, this, &QvrexRegEvalSettingsWidget::OnBlend50Pushed);
  connect(m_Controls->pbBlendTarget, &QPushButton::clicked, this, &QvrexRegEvalSettingsWidget::OnBlendTargetPushed);
  connect(m_Controls->pbBlendMoving, &QPushButton::clicked, this, &QvrexRegEvalSettingsWidget::OnBlendMovingPushed);
  connect(m_Controls->pbBlendToggle, &QPushButton::clicked, this, &QvrexRegEvalSettingsWidget::OnBlendTogglePushed);
  connect(m_Controls->slideBlend, &QSlider::valueChanged, this, &QvrexRegEvalSettingsWidget::OnSlideBlendChanged);
  connect(m_Controls->sbBlend, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &QvrexRegEvalSettingsWidget::OnSpinBlendChanged);
  connect(m_Controls->sbChecker, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &QvrexRegEvalSettingsWidget::OnSpinCheckerChanged);
  // Switching between these buttons toggles two of them, one off and one on, so the slot can run
  // twice per change. It reads the button states itself and does not depend on which one sent the
  // signal.
  connect(m_Controls->radioWipeCross, &QRadioButton::toggled, this, &QvrexRegEvalSettingsWidget::OnWipeStyleChanged);
  connect(m_Controls->radioWipeH, &QRadioButton::toggled, this, &QvrexRegEvalSettingsWidget::OnWipeStyleChanged);
  connect(m_Controls->radioWipeV, &QRadioButton::toggled, this, &QvrexRegEvalSettingsWidget::OnWipeStyleChanged);
  connect(m_Controls->radioTargetContour, &QRadioButton::toggled, this,
          &QvrexRegEvalSettingsWidget::OnContourStyleChanged);

  ConfigureControls();
}

QvrexRegEvalSettingsWidget::~QvrexRegEvalSettingsWidget() = default;

void QvrexRegEvalSettingsWidget::SetNode(vrex::DataNode* node)
{
  // Setting the same node again does not reload the controls, even if its properties have changed
  // in the meantime.
  if (node == m_spSelectedNode.GetPointer())
    return;
  m_spSelectedNode = node;
  ConfigureControls();
}

void QvrexRegEvalSettingsWidget::ConfigureControls()
{
  // Must be set back to false on each way out, including the early return below; otherwise
  // SettingsChanged would stay silent for good.
  m_InternalUpdate = true;
  m_Controls->comboStyle->setEnabled(m_spSelectedNode.IsNotNull());

  if (m_spSelectedNode.IsNull())
  {
    m_Controls->groupBlend->setVisible(false);
    m_Controls->groupCheck->setVisible(false);
    m_Controls->groupWipe->setVisible(false);
    m_Controls->groupContour->setVisible(false);
    m_InternalUpdate = false;
    return;
  }

  // A style property of another class is ignored: the combo box keeps its choice.
  if (auto* style = dynamic_cast<vrex::RegEvalStyleProperty*>(
        m_spSelectedNode->GetProperty(vrex::nodeProp_RegEvalStyle, nullptr, true)))
  {
    // Copied out first, because OnComboStyleChanged puts a new style property on the node and the
    // old one may not survive that.
    const int id = static_cast<int>(style->GetValueAsId());
    // Called directly because setCurrentIndex emits nothing when the index stays the same: for a
    // node of style 0 with the box already at 0, the group boxes would otherwise keep their old
    // visibility.
    OnComboStyleChanged(id);
    m_Controls->comboStyle->setCurrentIndex(id);
  }

  // The starting value 50 applies when the node yields no blend factor. If the spin box changes as
  // a result, its slot writes that value to the node.
  int blendFactor = 50;
  m_spSelectedNode->GetIntProperty(vrex::nodeProp_RegEvalBlendFactor, blendFactor);
  m_Controls->sbBlend->setValue(blendFactor);

  int checkerCount = 3;
  m_spSelectedNode->GetIntProperty(vrex::nodeProp_RegEvalCheckerCount, checkerCount);
  m_Controls->sbChecker->setValue(checkerCount);

  bool targetContour = true;
  m_spSelectedNode->GetBoolProperty(vrex::nodeProp_RegEvalTargetContour, targetContour);
  m_Controls->radioTargetContour->setChecked(targetContour);
  m_Controls->radioMappedContour->setChecked(!targetContour);

  m_InternalUpdate = false;
}

void QvrexRegEvalSettingsWidget::Changed()
{
  if (!m_InternalUpdate)
    emit SettingsChanged(m_spSelectedNode.GetPointer());
}

void QvrexRegEvalSettingsWidget::OnComboStyleChanged(int style)
{
  // Styles without settings of their own, such as 1 and 4, hide all four groups. The visibility is
  // updated before the node check, so it follows the style even without a node.
  m_Controls->groupBlend->setVisible(style == 0);
  m_Controls->groupCheck->setVisible(style == 2);
  m_Controls->groupWipe->setVisible(style == 3);
  m_Controls->groupContour->setVisible(style == 5);

  if (m_spSelectedNode.IsNull())
    return;
  m_spSelectedNode->SetProperty(vrex::nodeProp_RegEvalStyle, vrex::RegEvalStyleProperty::New(style), nullptr);
  Changed();
}

void QvrexRegEvalSettingsWidget::OnBlend50Pushed()
{
  m_Controls->sbBlend->setValue(50);
}

void QvrexRegEvalSettingsWidget::OnBlendTargetPushed()
{
  m_Controls->sbBlend->setValue(0);
}

void QvrexRegEvalSettingsWidget::OnBlendMovingPushed()
{
  m_Controls->sbBlend->setValue(100);
}

void QvrexRegEvalSettingsWidget::OnBlendTogglePushed()
{
  // Mirrors the factor around the middle: 30 becomes 70 and 70 becomes 30, while 50 stays.
  m_Controls->sbBlend->setValue(100 - m_Controls->sbBlend->value());
}

void QvrexRegEvalSettingsWidget::OnSlideBlendChanged(int value)
{
  // The spin box is the one place through which blend changes reach the node. The flag tells its
  // slot, which runs inside setValue, not to set the slider that is just reporting its move.
  m_InternalBlendUpdate = true;
  m_Controls->sbBlend->setValue(value);
  m_InternalBlendUpdate = false;
}

void QvrexRegEvalSettingsWidget::OnSpinBlendChanged(int value)
{
  if (m_spSelectedNode.IsNull())
    return;
  m_spSelectedNode->SetIntProperty(vrex::nodeProp_RegEvalBlendFactor, value, nullptr);
  // For a change made in the spin box, say to 70, the slider is moved too. Its slot sets the spin
  // box to 70 again, which changes nothing and emits nothing, so the exchange ends there with a
  // single write to the node.
  if (!m_InternalBlendUpdate)
    m_Controls->slideBlend->setValue(value);
  Changed();
}

void QvrexRegEvalSettingsWidget::OnSpinCheckerChanged(int value)
{
  if (m_spSelectedNode.IsNull())
    return;
  m_spSelectedNode->SetIntProperty(vrex::nodeProp_RegEvalCheckerCount, value, nullptr);
  Changed();
}

void QvrexRegEvalSettingsWidget::OnWipeStyleChanged()
{
  if (m_spSelectedNode.IsNull())
    return;
  // Starts at 2, the id kept when neither the cross nor the H button is checked.
  int id = 2;
  if (m_Controls->radioWipeCross->isChecked())
    id = 0;
  else if (m_Controls->radioWipeH->isChecked())
    id = 1;
  m_spSelectedNode->SetProperty(vrex::nodeProp_RegEvalWipeStyle, vrex::RegEvalWipeStyleProperty::New(id), nullptr);
  Changed();
}

void QvrexRegEvalSettingsWidget::OnContourStyleChanged()
{
  if (m_spSelectedNode.IsNull())
    return;
  m_spSelectedNode->SetBoolProperty(vrex::nodeProp_RegEvalTargetContour,
                                    m_Controls->radioTargetContour->isChecked(), nullptr);
  Changed();
}
