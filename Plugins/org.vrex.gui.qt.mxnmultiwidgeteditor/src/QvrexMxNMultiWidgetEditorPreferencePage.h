#ifndef QVREXMXNMULTIWIDGETEDITORPREFERENCEPAGE_H
#define QVREXMXNMULTIWIDGETEDITORPREFERENCEPAGE_H

#include <orvaneIQtPreferencePage.h>

#include <QObject>

#include <memory>

namespace Ui
{
class QvrexMxNMultiWidgetEditorPreferencePage;
}

// The preference page "MxN Multi Widget Editor": six values of the MxN
// editor's node "org.vrex.editors.mxnmultiwidget". The widgets stay as
// edited until PerformOk stores all six (not flushed) or Update shows the
// stored values again; PerformCancel stores nothing. "Reset preferences"
// removes the node's keys at once (Cancel does not bring them back) and
// shows the defaults. GUI thread only.
class QvrexMxNMultiWidgetEditorPreferencePage : public QObject, public orvane::IQtPreferencePage
{
  Q_OBJECT
  Q_INTERFACES(orvane::IQtPreferencePage)

public:
  orvaneObjectMacro(QvrexMxNMultiWidgetEditorPreferencePage, orvane::IQtPreferencePage)

  QvrexMxNMultiWidgetEditorPreferencePage();
  ~QvrexMxNMultiWidgetEditorPreferencePage() override;

  void Init(orvane::IWorkbench::Pointer workbench) override;
  void CreateQtControl(QWidget* parent) override;
  QWidget* GetQtControl() const override;
  bool PerformOk() override;
  void PerformCancel() override;
  void Update() override;

public Q_SLOTS:
  void ResetPreferencesAndGUI();
  // The choice is stored by PerformOk only.
  void ChangeColormap(int index);

private:
  std::unique_ptr<Ui::QvrexMxNMultiWidgetEditorPreferencePage> m_Ui;
  QWidget* m_Control = nullptr;
};

#endif
