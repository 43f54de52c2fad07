/*
 * Publishes a selection provider as a ctk service and gives it a one-element selection at start.
 * The activator owns the provider, sets its selection and then registers it, so whoever looks up
 * the service finds a selection in place. Later calls to SetSelection reach listeners through the
 * event list.
 */
#include "orvaneTestElement.h"

#include "orvaneISelectionChangedListener.h"
#include "orvaneISelectionProvider.h"
#include "orvaneStructuredSelection.h"

#include "ctkPluginActivator.h"
#include "ctkPluginContext.h"

// A selection provider, registered as a service, whose selection holds an
// element made here of a class from the model plug-in.
class orvaneTestConsumerProvider : public QObject, public orvane::ISelectionProvider
{
  Q_OBJECT
public:
  void AddSelectionChangedListener(orvane::ISelectionChangedListener* listener) override
  {
    m_Events.AddListener(listener);
  }
  void RemoveSelectionChangedListener(orvane::ISelectionChangedListener* listener) override
  {
    m_Events.RemoveListener(listener);
  }
  orvane::ISelection::ConstPointer GetSelection() const override { return m_Selection; }
  void SetSelection(orvane::ISelection::ConstPointer selection) override
  {
    // Stored before the event goes out, so a listener that calls GetSelection already gets the new
    // selection. Setting an equal selection again still notifies.
    m_Selection = selection;
    m_Events.selectionChanged(orvane::SelectionChangedEvent::Pointer(
      new orvane::SelectionChangedEvent(orvane::ISelectionProvider::Pointer(this), selection)));
  }

private:
  orvane::ISelectionChangedListener::Events m_Events;
  orvane::ISelection::ConstPointer m_Selection;
};

class orvaneTestConsumerPlugin : public QObject, public ctkPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.commontk.pluginfw.pluginactivator")
  Q_INTERFACES(ctkPluginActivator)

public:
  void start(ctkPluginContext* context) override
  {
    m_Provider.reset(new orvaneTestConsumerProvider);
    // Must precede SetSelection, whose event wraps this object in a temporary smart pointer;
    // without a reference held here, releasing that pointer could delete the provider.
    m_Provider->Register(); // owned here, not by the pointers handed out
    m_Provider->SetSelection(orvane::ISelection::ConstPointer(
      new orvane::StructuredSelection(orvane::Object::Pointer(new orvaneTestElement("made by the consumer")))));
    context->registerService("org.vrex.test.ISelectionProvider", m_Provider.get());
  }
  void stop(ctkPluginContext*) override {}

private:
  std::unique_ptr<orvaneTestConsumerProvider> m_Provider;
};

#include "orvaneTestConsumerPlugin.moc"
