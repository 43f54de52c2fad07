/*
 * Gives a render editor its preferences node and its data storage, and tells it when preferences
 * change. CreatePartControl attaches a listener to the node and then queues a first
 * OnPreferencesChanged, so a subclass gets its initial settings through the same hook as later
 * changes. The destructor takes the listener off again, because the delegate points into the
 * private struct.
 */
#include "QvrexAbstractRenderEditor.h"

#include "vrexDataStorageEditorInput.h"

#include <orvaneIEditorSite.h>
#include <vrexCoreServices.h>
#include <vrexIPreferences.h>
#include <vrexIPreferencesService.h>
#include <vrexMessage.h>

#include <QMetaObject>

struct QvrexAbstractRenderEditor::Impl
{
  explicit Impl(QvrexAbstractRenderEditor* editor)
    : editor(editor)
  {
  }

  void Attach()
  {
    // A second call must not register the delegate twice, so an earlier registration goes first.
    Detach();
    preferences = editor->GetPreferences();
    if (preferences)
      preferences->OnPropertyChanged.AddListener(
        vrex::MessageDelegate1<Impl, const vrex::IPreferences*>(this, &Impl::OnChanged));
    attached = true;
  }

  void Detach()
  {
    if (preferences)
      preferences->OnPropertyChanged.RemoveListener(
        vrex::MessageDelegate1<Impl, const vrex::IPreferences*>(this, &Impl::OnChanged));
    preferences = nullptr;
    attached = false;
  }

  void OnChanged(const vrex::IPreferences*) { Schedule(); }

  // One call per event-loop turn, however many keys changed.
  void Schedule()
  {
    if (pending || !attached)
      return;
    pending = true;
    // The editor is the context object: Qt drops the queued call if the editor is destroyed first,
    // so the captured pointer is not used after that. The flag is cleared before the hook runs, so
    // a preference changed inside the hook queues another call.
    QMetaObject::invokeMethod(
      editor,
      [this] {
        pending = false;
        if (attached)
          editor->OnPreferencesChanged(editor->GetPreferences());
      },
      Qt::QueuedConnection);
  }

  QvrexAbstractRenderEditor* editor;
  vrex::IPreferences* preferences = nullptr;
  bool attached = false;
  bool pending = false;
};

QvrexAbstractRenderEditor::QvrexAbstractRenderEditor()
  : d(new Impl(this))
{
}

QvrexAbstractRenderEditor::~QvrexAbstractRenderEditor()
{
  d->Detach();
}

void QvrexAbstractRenderEditor::CreatePartControl(void* parent)
{
  orvane::QtEditorPart::CreatePartControl(parent);
  d->Attach();
  d->Schedule();
}

vrex::IPreferences* QvrexAbstractRenderEditor::GetPreferences() const
{
  const orvane::IEditorSite::Pointer site = GetEditorSite();
  // Without a site or an id there is no node to name, so callers must handle null. A site with the
  // id "a.b" gets the node "/a.b".
  if (!site || site->GetId().isEmpty())
    return nullptr;
  return vrex::CoreServices::GetPreferencesService()->GetSystemPreferences()->Node("/" + site->GetId().toStdString());
}

vrex::DataStorage::Pointer QvrexAbstractRenderEditor::GetDataStorage() const
{
  const auto input = GetEditorInput().Cast<vrex::DataStorageEditorInput>();
  if (!input)
    return nullptr;
  const vrex::IDataStorageReference::Pointer reference = input->GetDataStorageReference();
  return reference ? reference->GetDataStorage() : vrex::DataStorage::Pointer();
}

void QvrexAbstractRenderEditor::OnPreferencesChanged(const vrex::IPreferences*) {}
