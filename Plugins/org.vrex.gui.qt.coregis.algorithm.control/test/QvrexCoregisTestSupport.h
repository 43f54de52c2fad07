#ifndef QVREXCOREGISTESTSUPPORT_H
#define QVREXCOREGISTESTSUPPORT_H

// The algorithm control view as a user meets it: the core helper, browser
// and control plug-ins loaded into the offscreen workbench (the run views'
// shared test support), and the control view's widgets found by their
// object names.

#include "CoregisViewTestSupport.h"

#include <QvrexAlgorithmSettingsConfig.h>
#include <QvrexSingleNodeSelectionWidget.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

namespace coregistest
{
const QString ControlViewId = "org.vrex.views.coregis.algorithm.control";

// The controls of the open control view.
struct ControlView
{
  template <class T>
  static T* W(const char* name)
  {
    return vrex::testing::FormChild<T>(QStringLiteral("CoregisAdvancedControls"), name);
  }
  QLabel* LoadedName() const { return W<QLabel>("m_lbLoadedAlgorithmName"); }
  QLabel* SelectedName() const { return W<QLabel>("m_lbSelectedAlgorithm"); }
  QPushButton* Load() const { return W<QPushButton>("m_pbLoadSelected"); }
  QPushButton* Start() const { return W<QPushButton>("m_pbStartReg"); }
  QPushButton* Stop() const { return W<QPushButton>("m_pbStopReg"); }
  QPushButton* SaveLog() const { return W<QPushButton>("m_pbSaveLog"); }
  QTextEdit* Log() const { return W<QTextEdit>("m_teLog"); }
  QTabWidget* Tabs() const { return W<QTabWidget>("m_tabs"); }
  QWidget* SelectionTab() const { return W<QWidget>("m_tabSelection"); }
  QGroupBox* Masks() const { return W<QGroupBox>("groupMasks"); }
  QLineEdit* JobName() const { return W<QLineEdit>("m_leRegJobName"); }
  QCheckBox* MapEntity() const { return W<QCheckBox>("m_checkMapEntity"); }
  QCheckBox* ClearLog() const { return W<QCheckBox>("m_checkClearLog"); }
  QProgressBar* LevelBar() const { return W<QProgressBar>("m_progBarLevel"); }
  QProgressBar* IterationBar() const { return W<QProgressBar>("m_progBarIteration"); }
  QvrexSingleNodeSelectionWidget* Moving() const { return W<QvrexSingleNodeSelectionWidget>("movingNodeSelector"); }
  QvrexSingleNodeSelectionWidget* Target() const { return W<QvrexSingleNodeSelectionWidget>("targetNodeSelector"); }
  QvrexSingleNodeSelectionWidget* MovingMask() const
  {
    return W<QvrexSingleNodeSelectionWidget>("movingMaskNodeSelector");
  }
  QvrexSingleNodeSelectionWidget* TargetMask() const
  {
    return W<QvrexSingleNodeSelectionWidget>("targetMaskNodeSelector");
  }
  QvrexAlgorithmSettingsConfig* Settings() const { return W<QvrexAlgorithmSettingsConfig>("m_AlgoConfigurator"); }

  // Idle: the view left its working state (the selection tab is usable again).
  bool Idle() const { return SelectionTab()->isEnabled(); }
};

// The harness with the core helper, the browser and the control view.
class CoregisWorkbench : public RunViewWorkbench
{
public:
  explicit CoregisWorkbench(const QString& algorithmFolder) : RunViewWorkbench(algorithmFolder, { CONTROL_LIBRARY }) {}

  bool OpenControl() { return OpenView(ControlViewId); }
};
} // namespace coregistest

#endif
