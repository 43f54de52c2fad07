#ifndef FRAMETESTPLUGIN_H
#define FRAMETESTPLUGIN_H

// The frame's test plug-in: a view and a preference page, and an activator
// written by hand (in a namespace, with a static context) that registers
// both.

#include <ctkPluginActivator.h>
#include <orvaneIQtPreferencePage.h>
#include <orvaneQtViewPart.h>

#include <QObject>

#define FRAMETEST_EXPORT __attribute__((visibility("default")))

namespace vrex::frametest
{
  class FRAMETEST_EXPORT FrameTestView : public orvane::QtViewPart
  {
    Q_OBJECT

  public:
    void CreateQtPartControl(QWidget* parent) override;
    void SetFocus() override {}
  };

  class FRAMETEST_EXPORT FrameTestPreferencePage : public QObject, public orvane::IQtPreferencePage
  {
    Q_OBJECT
    Q_INTERFACES(orvane::IQtPreferencePage)

  public:
    void Init(orvane::IWorkbench::Pointer) override {}
    void CreateQtControl(QWidget* parent) override;
    QWidget* GetQtControl() const override { return m_Control; }
    bool PerformOk() override { return true; }
    void PerformCancel() override {}
    void Update() override {}

  private:
    QWidget* m_Control = nullptr;
  };

  class FRAMETEST_EXPORT FrameTestActivator : public QObject, public ctkPluginActivator
  {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.vrex.test.frame.activator")
    Q_INTERFACES(ctkPluginActivator)

  public:
    void start(ctkPluginContext* context) override;
    void stop(ctkPluginContext* context) override;

    // The context while the plug-in runs; null before start and after stop.
    static ctkPluginContext* GetContext();

  private:
    static ctkPluginContext* s_Context;
  };
}

#endif
