#include "QvrexStdMultiWidgetEditor.h"

#include <QvrexStdMultiWidget.h>
#include <orvaneExtensionType.h>
#include <vrexMessage.h>
#include <vrexRenderingManager.h>
#include <vrexTimeNavigationController.h>

#include <itkCommand.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

const char* const QvrexStdMultiWidgetEditor::EDITOR_ID = "org.vrex.editors.stdmultiwidget";

// The editor's observers of the time navigation controller and the storage.
struct QvrexStdMultiWidgetEditor::Observers
{
  explicit Observers(QvrexStdMultiWidgetEditor* editor)
    : editor(editor)
  {
  }

  ~Observers()
  {
    if (controller)
      for (unsigned long tag : tags)
        controller->RemoveObserver(tag);
    if (storage)
      storage->AddNodeEvent.RemoveListener(
        vrex::MessageDelegate1<Observers, const vrex::DataNode*>(this, &Observers::OnNodeAdded));
  }

  void Observe(vrex::TimeNavigationController* timeController, vrex::DataStorage* dataStorage)
  {
    controller = timeController;
    auto command = itk::SimpleMemberCommand<Observers>::New();
    command->SetCallbackFunction(this, &Observers::OnTime);
    tags.push_back(controller->AddObserver(vrex::TimeEvent(), command));
    tags.push_back(controller->AddObserver(itk::ModifiedEvent(), command));
    storage = dataStorage;
    if (storage)
      storage->AddNodeEvent.AddListener(
        vrex::MessageDelegate1<Observers, const vrex::DataNode*>(this, &Observers::OnNodeAdded));
  }

  void OnTime() { editor->OnTimeChanged(); }
  void OnNodeAdded(const vrex::DataNode*) { editor->OnNodeAdded(); }

  QvrexStdMultiWidgetEditor* editor;
  vrex::TimeNavigationController::Pointer controller;
  std::vector<unsigned long> tags;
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
  parent = control;
  auto* layout = new QVBoxLayout(parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* multiWidget = new QvrexStdMultiWidget(parent, Qt::WindowFlags(), "stdmulti");
  layout->addWidget(multiWidget, 1);

  m_TimeRow = new QWidget(parent);
  auto* row = new QHBoxLayout(m_TimeRow);
  row->setContentsMargins(4, 0, 4, 2);
  row->addWidget(new QLabel(tr("Time"), m_TimeRow));
  m_TimeSlider = new QSlider(Qt::Horizontal, m_TimeRow);
  m_TimeSlider->setObjectName("timeSlider");
  m_TimeSlider->setPageStep(1);
  row->addWidget(m_TimeSlider, 1);
  m_TimeLabel = new QLabel(m_TimeRow);
  m_TimeLabel->setMinimumWidth(120);
  row->addWidget(m_TimeLabel);
  layout->addWidget(m_TimeRow);
  connect(m_TimeSlider, &QSlider::valueChanged, this, [](int value) {
    vrex::RenderingManager::GetInstance()->GetTimeNavigationController()->SetSelectedTimeStep(
      static_cast<vrex::TimeStepType>(std::max(0, value)));
  });

  multiWidget->SetDataStorage(GetDataStorage());
  multiWidget->InitializeMultiWidget();
  SetMultiWidget(multiWidget);

  m_Observers = std::make_unique<Observers>(this);
  m_Observers->Observe(GetTimeNavigationController(), GetDataStorage());
  OnTimeChanged();
}

void QvrexStdMultiWidgetEditor::SetFocus()
{
  if (GetMultiWidget())
    GetMultiWidget()->setFocus(Qt::OtherFocusReason);
}

QvrexRenderWindow* QvrexStdMultiWidgetEditor::GetQvrexRenderWindow(int row, int column) const
{
  static const char* const ids[2][2] = { { "axial", "sagittal" }, { "coronal", "3d" } };
  if (row < 0 || row > 1 || column < 0 || column > 1)
    return nullptr;
  return GetQvrexRenderWindow(QString::fromLatin1(ids[row][column]));
}

QvrexStdMultiWidget* QvrexStdMultiWidgetEditor::GetStdMultiWidget() const
{
  return qobject_cast<QvrexStdMultiWidget*>(GetMultiWidget());
}

void QvrexStdMultiWidgetEditor::OnTimeChanged()
{
  if (!m_TimeSlider || !m_TimeLabel || !m_TimeRow)
    return;
  vrex::TimeNavigationController* controller = GetTimeNavigationController();
  const unsigned int steps = controller->GetTime()->GetSteps();
  const QSignalBlocker blocker(m_TimeSlider);
  m_TimeSlider->setRange(0, static_cast<int>(steps) - 1);
  m_TimeSlider->setValue(static_cast<int>(controller->GetSelectedTimeStep()));
  m_TimeLabel->setText(tr("%1 / %2 (%3 ms)")
                         .arg(controller->GetSelectedTimeStep() + 1)
                         .arg(steps)
                         .arg(controller->GetSelectedTimePoint()));
  m_TimeRow->setVisible(steps > 1);
}

void QvrexStdMultiWidgetEditor::OnNodeAdded()
{
  // Later in the event loop, when the node is complete and the storage's
  // lock is free.
  if (m_InitializePending)
    return;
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
  QvrexRenderWindow* axial = GetQvrexRenderWindow("axial");
  if (!axial || axial->GetRenderer()->GetCurrentWorldPlaneGeometry())
    return;
  vrex::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(GetDataStorage());
}

namespace
{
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
