/*
 * Registers a view and a preference page by class name when the plug-in starts, so that they can
 * be constructed from that name; each shows just a label.
 */
#include "frameTestPlugin.h"

#include <orvaneExtensionType.h>

#include <QLabel>
#include <QVBoxLayout>

namespace vrex::frametest
{
  void FrameTestView::CreateQtPartControl(QWidget* parent)
  {
    auto* layout = new QVBoxLayout(parent);
    layout->addWidget(new QLabel("frame test view", parent));
  }

  void FrameTestPreferencePage::CreateQtControl(QWidget* parent)
  {
    // The parent owns the label; GetQtControl() returns null until this has run.
    m_Control = new QLabel("frame test page", parent);
  }

  ctkPluginContext* FrameTestActivator::s_Context = nullptr;

  void FrameTestActivator::start(ctkPluginContext* context)
  {
    // className() includes the namespace, so the key here is "vrex::frametest::FrameTestView".
    orvane::ExtensionType::registerType(FrameTestView::staticMetaObject.className(),
                                        &orvane::extensionTypeDeleteHelper<FrameTestView>,
                                        &orvane::extensionTypeConstructHelper<FrameTestView>);
    orvane::ExtensionType::registerType(FrameTestPreferencePage::staticMetaObject.className(),
                                        &orvane::extensionTypeDeleteHelper<FrameTestPreferencePage>,
                                        &orvane::extensionTypeConstructHelper<FrameTestPreferencePage>);
    // Set last: GetContext() answers non-null only after both registrations.
    s_Context = context;
  }

  void FrameTestActivator::stop(ctkPluginContext* /*context*/)
  {
    s_Context = nullptr;
  }

  ctkPluginContext* FrameTestActivator::GetContext()
  {
    return s_Context;
  }
}
