#ifndef HOSTTESTPLUGIN_H
#define HOSTTESTPLUGIN_H

#include "orvaneIQtPreferencePage.h"
#include "orvaneQtEditorPart.h"
#include "orvaneQtIntroPart.h"
#include "orvaneQtViewPart.h"

#include <QColor>

#include <QPointer>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#define HOSTTEST_EXPORT __attribute__((visibility("default")))

// What the test plug-in's parts and pages did, in order ("ok <page class>",
// "cancel <page class>", "created <page class>", "intro destroyed").
HOSTTEST_EXPORT std::vector<std::string>& hostTestEvents();

// A view that fills itself with one colour (a screenshot finds it by it).
class HOSTTEST_EXPORT hostTestColorView : public orvane::QtViewPart
{
  Q_OBJECT

public:
  static QColor Color() { return QColor(255, 0, 255); }
  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override {}

  // Counts the job results that reached a view.
  static std::atomic<int> resultsReceived;

public slots:
  void OnJobResult();
};

class QLabel;
class QvrexSelectionServiceConnector;

// Shows the names of the nodes the data manager selects, ", "-separated,
// in its label "selectionNames".
class HOSTTEST_EXPORT hostTestSelectionView : public orvane::QtViewPart
{
  Q_OBJECT

public:
  hostTestSelectionView();
  ~hostTestSelectionView() override;
  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override {}

private:
  std::unique_ptr<QvrexSelectionServiceConnector> m_Connector;
};

// Shows the page resources/page.html of the plug-in (a #ff00ff block over
// the whole view) in a QWebEngineView "page".
class HOSTTEST_EXPORT hostTestWebView : public orvane::QtViewPart
{
  Q_OBJECT

public:
  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override {}
};

// Logs an Info record through the system's log when it opens and starts a
// pool job of JobMs milliseconds (or as many as the variable
// VREX_TEST_HOST_JOB_MS says), which then writes "done" into its label
// "jobState" ("running" before).
class HOSTTEST_EXPORT hostTestJobView : public orvane::QtViewPart
{
  Q_OBJECT

public:
  static constexpr int JobMs = 2000;
  static const char* LogText() { return "the job view opened"; }
  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override {}

private:
  QPointer<QLabel> m_State;
};

class HOSTTEST_EXPORT hostTestPlainView : public orvane::QtViewPart
{
  Q_OBJECT

public:
  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override {}
};

class HOSTTEST_EXPORT hostTestEditor : public orvane::QtEditorPart
{
  Q_OBJECT

public:
  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override {}
};

class HOSTTEST_EXPORT hostTestIntroPart : public orvane::QtIntroPart
{
  Q_OBJECT

public:
  ~hostTestIntroPart() override;
  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override {}
  void StandbyStateChanged(bool) override {}
};

// A page with one line edit, stored in the preferences node "org.vrex.test.host"
// under the key Key().
class HOSTTEST_EXPORT hostTestPreferencePage : public QObject, public orvane::IQtPreferencePage
{
  Q_OBJECT
  Q_INTERFACES(orvane::IQtPreferencePage)

public:
  void Init(orvane::IWorkbench::Pointer) override {}
  void CreateQtControl(QWidget* parent) override;
  QWidget* GetQtControl() const override { return m_Control; }
  bool PerformOk() override;
  void PerformCancel() override;
  void Update() override;

protected:
  virtual std::string Key() const { return "editorValue"; }

private:
  QWidget* m_Control = nullptr;
};

class HOSTTEST_EXPORT hostTestSecondPreferencePage : public hostTestPreferencePage
{
  Q_OBJECT
  Q_INTERFACES(orvane::IQtPreferencePage)

protected:
  std::string Key() const override { return "topValue"; }
};

#endif
