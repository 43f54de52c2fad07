/*
 * Shows six values of the editor's preferences node in a form and writes them back on OK. Update
 * and PerformOk mirror each other, key by key and widget by widget, so a new setting needs a line
 * in both. Each looks the node up through EditorNode and does nothing until CreateQtControl has
 * built the form.
 */
#include "QvrexMxNMultiWidgetEditorPreferencePage.h"

#include "QvrexMxNMultiWidgetEditor.h"
#include "ui_QvrexMxNMultiWidgetEditorPreferencePage.h"
#include "vrexMxNMultiWidgetEditorPreferenceKeys.h"

#include <pxGetModuleContext.h>
#include <vrexCoreServices.h>
#include <vrexIPreferences.h>
#include <vrexIPreferencesService.h>

using vrex::mxneditor::ColormapKey;
using vrex::mxneditor::ConstrainedKey;
using vrex::mxneditor::CrosshairGapKey;
using vrex::mxneditor::DecorationsKey;
using vrex::mxneditor::LevelWindowKey;
using vrex::mxneditor::PacsKey;

namespace
{
// The editor's node, looked up anew each time: the tree may have been
// replaced (a preferences file read) since the last call.
vrex::IPreferences* EditorNode()
{
  // Callers use the result within one call and do not keep it, since a replaced tree would make it
  // stale.
  vrex::IPreferencesService* service = vrex::CoreServices::GetPreferencesService(px::GetModuleContext());
  return service->GetSystemPreferences()->Node(QvrexMxNMultiWidgetEditor::EDITOR_ID);
}
} // namespace

// Defined here, like the destructor, because the unique_ptr to the form needs the complete Ui
// class, which the header only declares.
QvrexMxNMultiWidgetEditorPreferencePage::QvrexMxNMultiWidgetEditorPreferencePage() = default;

QvrexMxNMultiWidgetEditorPreferencePage::~QvrexMxNMultiWidgetEditorPreferencePage() = default;

void QvrexMxNMultiWidgetEditorPreferencePage::Init(orvane::IWorkbench::Pointer) {}

void QvrexMxNMultiWidgetEditorPreferencePage::CreateQtControl(QWidget* parent)
{
  m_Control = new QWidget(parent);
  m_Ui = std::make_unique<Ui::QvrexMxNMultiWidgetEditorPreferencePage>();
  m_Ui->setupUi(m_Control);
  // The signal activated fires only when the user picks an entry, so setCurrentIndex in Update
  // does not trigger the slot.
  connect(m_Ui->m_ColormapComboBox, QOverload<int>::of(&QComboBox::activated), this,
          &QvrexMxNMultiWidgetEditorPreferencePage::ChangeColormap);
  connect(m_Ui->m_ResetButton, &QPushButton::clicked, this,
          &QvrexMxNMultiWidgetEditorPreferencePage::ResetPreferencesAndGUI);
  Update();
}

QWidget* QvrexMxNMultiWidgetEditorPreferencePage::GetQtControl() const
{
  return m_Control;
}

bool QvrexMxNMultiWidgetEditorPreferencePage::PerformOk()
{
  if (!m_Ui)
    return true; // no control, nothing edited
  vrex::IPreferences* node = EditorNode();
  // Despite the widget's name, checked means constrained, so the state is stored without
  // inversion.
  node->PutBool(ConstrainedKey, m_Ui->m_EnableFlexibleZooming->isChecked());
  node->PutBool(LevelWindowKey, m_Ui->m_ShowLevelWindowWidget->isChecked());
  node->PutBool(PacsKey, m_Ui->m_PACSLikeMouseMode->isChecked());
  // Stores the position and not the text, so reordering the entries would change what stored
  // values mean.
  node->PutInt(ColormapKey, m_Ui->m_ColormapComboBox->currentIndex());
  node->PutBool(DecorationsKey, m_Ui->m_IndividualDecorations->isChecked());
  node->PutInt(CrosshairGapKey, m_Ui->m_CrosshairGapSize->value());
  return true;
}

void QvrexMxNMultiWidgetEditorPreferencePage::PerformCancel() {}

void QvrexMxNMultiWidgetEditorPreferencePage::Update()
{
  if (!m_Ui)
    return;
  // Reads with fallbacks and stores none of them, so a missing key stays missing until OK.
  const vrex::IPreferences* node = EditorNode();
  m_Ui->m_EnableFlexibleZooming->setChecked(node->GetBool(ConstrainedKey, true));
  m_Ui->m_ShowLevelWindowWidget->setChecked(node->GetBool(LevelWindowKey, true));
  m_Ui->m_PACSLikeMouseMode->setChecked(node->GetBool(PacsKey, false));
  // An index the box does not have (a hand-edited file) shows the first map.
  const int colormap = node->GetInt(ColormapKey, 0);
  m_Ui->m_ColormapComboBox->setCurrentIndex(colormap >= 0 && colormap < m_Ui->m_ColormapComboBox->count() ? colormap : 0);
  m_Ui->m_IndividualDecorations->setChecked(node->GetBool(DecorationsKey, false));
  // The spin box clamps to its range: a stored 500 shows as its maximum, and a following OK stores
  // that number.
  m_Ui->m_CrosshairGapSize->setValue(node->GetInt(CrosshairGapKey, 32));
}

void QvrexMxNMultiWidgetEditorPreferencePage::ResetPreferencesAndGUI()
{
  // Cleared before Update, so that each read there falls back to its default.
  EditorNode()->Clear();
  Update();
}

void QvrexMxNMultiWidgetEditorPreferencePage::ChangeColormap(int) {}
