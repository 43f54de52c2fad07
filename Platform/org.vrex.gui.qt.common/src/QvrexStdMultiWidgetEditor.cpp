/*
 * Provides the editor with the standard multi-widget and a time control below it, and registers
 * its class for construction by name. CreateQtPartControl builds the widgets on the editor's
 * storage and starts an observer for added nodes. An added node queues a check that sets up the
 * views, but only while they have no geometry, so later additions leave the user's view as it is.
 */
#include "QvrexStdMultiWidgetEditor.h"

#include "QvrexTimeControl.h"

#include <QvrexStdMultiWidget.h>
#include <orvaneExtensionType.h>
#include <vrexMessage.h>
#include <vrexRenderingManager.h>

#include <QCoreApplication>
#include <QVBoxLayout>

const char* const QvrexStdMultiWidgetEditor::EDITOR_ID = "org.vrex.editors.stdmultiwidget";

// The editor's observer of the storage.
struct QvrexStdMultiWidgetEditor::Observers
{
  explicit Observers(QvrexStdMultiWidgetEditor* editor)
    : editor(editor)
  {
  }

  ~Observers()
  {
    // The delegate points to this object and must leave the storage before it does. The smart
    // pointer keeps the storage alive until then.
    if (storage)
      storage->AddNodeEvent.RemoveListener(
        vrex::MessageDelegate1<Observers, const vrex::DataNode*>(this, &Observers::OnNodeAdded));
  }

  // Meant to be called once per object: a second call would replace the storage pointer without
  // removing the listener from the first storage.
  void Observe(vrex::DataStorage* dataStorage)
  {
    storage = dataStorage;
    if (storage)
      storage->AddNodeEvent.AddListener(
        vrex::MessageDelegate1<Observers, const vrex::DataNode*>(this, &Observers::OnNodeAdded));
  }

  void OnNodeAdded(const vrex::DataNode*) { editor->OnNodeAdded(); }

  QvrexStdMultiWidgetEditor* editor;
  vrex::DataStorage::Pointer storage;
};

QvrexStdMultiWidgetEditor::QvrexStdMultiWidgetEditor() = default;

QvrexStdMultiWidgetEditor::~QvrexStdMultiWidgetEditor() = default;

void QvrexStdMultiWidgetEditor::CreateQtPartControl(QWidget* parent)
{
  // The control goes into the part's widget, whose layout the presentation
  // may already have set.
  auto* control = new QWidget(parent);
  if (parent->layout())
    parent->layout()->addWidget(control);
  else
    (new QVBoxLayout(parent))->addWidget(control);
  // From here on the parent is the new control, so the widgets and the layout below belong to it
  // and not to the part's widget.
  parent = control;
  auto* layout = new QVBoxLayout(parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* multiWidget = new QvrexStdMultiWidget(parent, Qt::WindowFlags(), "stdmulti");
  // The stretch factor gives the multi-widget all spare height; the time control keeps its own.
  layout->addWidget(multiWidget, 1);

  // The control is passed as the key scope too, so the time shortcuts also work while a render
  // window has the focus.
  m_TimeControl = new QvrexTimeControl(GetTimeNavigationController(), GetDataStorage(), control, parent);
  layout->addWidget(m_TimeControl);

  multiWidget->SetDataStorage(GetDataStorage());
  multiWidget->InitializeMultiWidget();
  SetMultiWidget(multiWidget);

  // If the part control is created again, the assignment destroys the former observer, which
  // removes its listener.
  m_Observers = std::make_unique<Observers>(this);
  m_Observers->Observe(GetDataStorage());
}

void QvrexStdMultiWidgetEditor::SetFocus()
{
  if (GetMultiWidget())
    GetMultiWidget()->setFocus(Qt::OtherFocusReason);
}

QvrexRenderWindow* QvrexStdMultiWidgetEditor::GetQvrexRenderWindow(int row, int column) const
{
  // Row and column follow the two-by-two layout: (0, 1) is "sagittal" and (1, 0) is "coronal".
  // Anything outside 0 to 1 returns null before the table is read.
  static const char* const ids[2][2] = { { "axial", "sagittal" }, { "coronal", "3d" } };
  if (row < 0 || row > 1 || column < 0 || column > 1)
    return nullptr;
  return GetQvrexRenderWindow(QString::fromLatin1(ids[row][column]));
}

QvrexStdMultiWidget* QvrexStdMultiWidgetEditor::GetStdMultiWidget() const
{
  // Null when no multi-widget is set or when it is of another type.
  return qobject_cast<QvrexStdMultiWidget*>(GetMultiWidget());
}

QSlider* QvrexStdMultiWidgetEditor::GetTimeSlider() const
{
  return m_TimeControl ? m_TimeControl->GetSlider() : nullptr;
}

void QvrexStdMultiWidgetEditor::OnNodeAdded()
{
  // Later in the event loop, when the node is complete and the storage's
  // lock is free.
  if (m_InitializePending)
    return;
  // Loading many nodes at once leads to a single check. The flag is cleared before the check, so a
  // node added during it queues the next one.
  m_InitializePending = true;
  QMetaObject::invokeMethod(
    this,
    [this] {
      m_InitializePending = false;
      InitializeViewsIfEmpty();
    },
    Qt::QueuedConnection);
}

void QvrexStdMultiWidgetEditor::InitializeViewsIfEmpty()
{
  // The axial window stands for all of them: once its renderer has a plane geometry, the views
  // count as set up and are left alone. Otherwise they are fitted to the bounding objects of the
  // whole storage.
  QvrexRenderWindow* axial = GetQvrexRenderWindow("axial");
  if (!axial || axial->GetRenderer()->GetCurrentWorldPlaneGeometry())
    return;
  vrex::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(GetDataStorage());
}

namespace
{
// Qt runs this when the application object is constructed, or on loading the library if the
// application already exists.
void RegisterEditor()
{
  orvane::ExtensionType::registerType("QvrexStdMultiWidgetEditor",
                                      &orvane::extensionTypeConstructHelper<QvrexStdMultiWidgetEditor>,
                                      &orvane::extensionTypeDeleteHelper<QvrexStdMultiWidgetEditor>);
}
} // namespace

// The workbench constructs the editor by its class name from plugin.xml of
// the built-in plug-in this library stands for.
Q_COREAPP_STARTUP_FUNCTION(RegisterEditor)
