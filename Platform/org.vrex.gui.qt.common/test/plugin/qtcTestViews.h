#ifndef QTCTESTVIEWS_H
#define QTCTESTVIEWS_H

#include "QvrexAbstractView.h"
#include "QvrexSelectionServiceConnector.h"
#include "vrexIRenderWindowPart.h"
#include "vrexIRenderWindowPartListener.h"

#include <string>
#include <vector>

#define QTCTEST_EXPORT __attribute__((visibility("default")))

// What the test views saw, as "<view id> <event> [<detail>]" lines, in
// order; every line also records whether it came in the GUI thread.
struct QTCTEST_EXPORT qtcLogEntry
{
  std::string text;
  bool guiThread;
};
QTCTEST_EXPORT std::vector<qtcLogEntry>& qtcLog();
QTCTEST_EXPORT std::vector<std::string> qtcLogTexts();

// Logs every hook of the base; RemoveOwnNode removes a node and logs
// whether NodeRemoved came during the removal. The destructor removes the
// node given to SetNodeToRemoveOnDestruction.
class QTCTEST_EXPORT qtcRecordingView : public QvrexAbstractView
{
  Q_OBJECT

public:
  qtcRecordingView();
  ~qtcRecordingView() override;

  void SetFocus() override;
  void RemoveOwnNode(vrex::DataNode* node);
  void SetNodeToRemoveOnDestruction(vrex::DataNode* node);

  bool removedDuringOwnRemoval = false;

protected:
  void CreateQtPartControl(QWidget* parent) override;
  void OnPreferencesChanged(const vrex::IPreferences* preferences) override;
  void NodeAdded(const vrex::DataNode* node) override;
  void NodeChanged(const vrex::DataNode* node) override;
  void NodeRemoved(const vrex::DataNode* node) override;
  void Log(const std::string& event, const vrex::DataNode* node = nullptr);

private:
  bool m_InOwnRemoval = false;
  vrex::DataNode::Pointer m_RemoveOnDestruction;
};

// Follows render-window parts and the data manager's selections.
class QTCTEST_EXPORT qtcListeningView : public qtcRecordingView, public vrex::IRenderWindowPartListener
{
  Q_OBJECT

public:
  void RenderWindowPartActivated(vrex::IRenderWindowPart* part) override;
  void RenderWindowPartDeactivated(vrex::IRenderWindowPart* part) override;
  void RenderWindowPartInputChanged(vrex::IRenderWindowPart* part) override;

  QvrexSelectionServiceConnector connector;
  QList<QList<vrex::DataNode::Pointer>> selections;
  vrex::IRenderWindowPart* partAtCreation = nullptr;

protected:
  void CreateQtPartControl(QWidget* parent) override;
};

// Asks for a render-window part with OPEN while its control is built.
class QTCTEST_EXPORT qtcOpeningView : public qtcRecordingView
{
  Q_OBJECT

public:
  vrex::IRenderWindowPart* partAtCreation = nullptr;

protected:
  void CreateQtPartControl(QWidget* parent) override;
};

class ctkPluginContext;
// The test plug-in's context while it runs (null otherwise).
QTCTEST_EXPORT ctkPluginContext* qtcPluginContext();

// The name of a render-window part's editor input ("none" for null).
QTCTEST_EXPORT std::string qtcPartName(vrex::IRenderWindowPart* part);

#endif
