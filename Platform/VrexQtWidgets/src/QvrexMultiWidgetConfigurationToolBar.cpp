/*
 * Offers layout, synchronisation and interaction choices as tool bar actions and passes them on as
 * signals; apart from its own dialogs it changes nothing itself. The constructor builds the
 * actions, names them so that GetAction can find them, and installs default file and message
 * dialogs that SetFileChooser and SetErrorReporter replace. Saving passes an open stream to the
 * receivers, loading a parsed description. Both are locals of the slot, so a receiver must be
 * connected directly and must not keep the pointer. The multi-widget is only read, for the
 * starting values of controls.
 */
#include "QvrexMultiWidgetConfigurationToolBar.h"

#include "QvrexAbstractMultiWidget.h"
#include "vrexMxNLayoutReader.h"

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QMenu>
#include <QMessageBox>
#include <QSpinBox>
#include <QToolButton>

#include <fstream>
#include <sstream>

// The bar shares the multi-widget's parent instead of becoming its child. Without a multi-widget
// it has no parent, and its creator must delete it.
QvrexMultiWidgetConfigurationToolBar::QvrexMultiWidgetConfigurationToolBar(QvrexAbstractMultiWidget* multiWidget)
  : QToolBar(multiWidget ? multiWidget->parentWidget() : nullptr)
  , m_MultiWidget(multiWidget)
{
  setObjectName("MultiWidgetConfigurationToolBar");
  setOrientation(Qt::Vertical);
  setToolButtonStyle(Qt::ToolButtonTextOnly);

  auto* layoutMenu = new QMenu(this);
  const int presets[][2] = { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 }, { 1, 3 }, { 2, 3 }, { 3, 3 } };
  for (const auto& p : presets)
  {
    QAction* action = layoutMenu->addAction(QString("%1 x %2").arg(p[0]).arg(p[1]));
    action->setObjectName(QString("layout.%1x%2").arg(p[0]).arg(p[1]));
    // Rows and columns are captured by value, because p refers to a local array that is gone when
    // the action fires. The pair { 1, 2 } means one row with two columns.
    connect(action, &QAction::triggered, this, [this, r = p[0], c = p[1]] { Q_EMIT LayoutSet(r, c); });
  }
  layoutMenu->addSeparator();
  QAction* custom = layoutMenu->addAction(tr("Custom layout..."));
  custom->setObjectName("layout.custom");
  connect(custom, &QAction::triggered, this, &QvrexMultiWidgetConfigurationToolBar::OnCustomLayout);
  QAction* layoutAction = addAction(tr("Layout"));
  layoutAction->setObjectName("layout");
  layoutAction->setToolTip(tr("Set the number of rows and columns"));
  layoutAction->setMenu(layoutMenu);
  // The layout action has no slot of its own, so a click on its button opens the menu at once.
  if (auto* button = qobject_cast<QToolButton*>(widgetForAction(layoutAction)))
    button->setPopupMode(QToolButton::InstantPopup);

  QAction* synchronize = addAction(tr("Synchronize"));
  synchronize->setObjectName("synchronize");
  synchronize->setToolTip(tr("One selected position for all render windows"));
  synchronize->setCheckable(true);
  // Set before the connection below, so that the starting state sends no Synchronized signal.
  synchronize->setChecked(!multiWidget || multiWidget->IsSynchronized());
  connect(synchronize, &QAction::toggled, this, &QvrexMultiWidgetConfigurationToolBar::Synchronized);

  auto* schemeMenu = new QMenu(this);
  // An action group is exclusive by default: checking one scheme unchecks the other.
  auto* schemes = new QActionGroup(schemeMenu);
  const struct
  {
    const char* name;
    const char* text;
    vrex::InteractionSchemeSwitcher::InteractionScheme scheme;
  } schemeInfos[] = { { "scheme.standard", "Standard interaction", vrex::InteractionSchemeSwitcher::Standard },
                      { "scheme.pacs", "PACS like interaction", vrex::InteractionSchemeSwitcher::PACS } };
  for (const auto& info : schemeInfos)
  {
    QAction* action = schemeMenu->addAction(tr(info.text));
    action->setObjectName(info.name);
    action->setCheckable(true);
    action->setChecked(info.scheme == vrex::InteractionSchemeSwitcher::Standard);
    schemes->addAction(action);
    // triggered, unlike toggled, does not fire for the setChecked call above, so building the menu
    // announces no scheme.
    connect(action, &QAction::triggered, this, [this, s = info.scheme] { Q_EMIT InteractionSchemeChanged(s); });
  }
  QAction* schemeAction = addAction(tr("Interaction"));
  schemeAction->setObjectName("scheme");
  schemeAction->setMenu(schemeMenu);
  if (auto* button = qobject_cast<QToolButton*>(widgetForAction(schemeAction)))
    button->setPopupMode(QToolButton::InstantPopup);

  QAction* dataBased = addAction(tr("Data-based layout"));
  dataBased->setObjectName("dataBasedLayout");
  dataBased->setToolTip(tr("One render window per data node"));
  // The nodes are collected at the click, so they match the storage at that moment. The signal
  // goes out even with an empty list; refusing it is left to the receiver.
  connect(dataBased, &QAction::triggered, this, [this] { Q_EMIT SetDataBasedLayout(GetDataBasedLayoutNodes()); });

  QAction* save = addAction(tr("Save layout"));
  save->setObjectName("saveLayout");
  connect(save, &QAction::triggered, this, &QvrexMultiWidgetConfigurationToolBar::OnSaveLayout);
  QAction* load = addAction(tr("Load layout"));
  load->setObjectName("loadLayout");
  connect(load, &QAction::triggered, this, &QvrexMultiWidgetConfigurationToolBar::OnLoadLayout);

  // Both dialogs return an empty string when cancelled, which the save and load slots take as the
  // sign to stop.
  m_FileChooser = [this](bool forSaving) {
    const QString filter = tr("Layout files (*.json);;All files (*)");
    return forSaving ? QFileDialog::getSaveFileName(this, tr("Save layout"), QString(), filter)
                     : QFileDialog::getOpenFileName(this, tr("Load layout"), QString(), filter);
  };
  m_ErrorReporter = [this](const QString& message) { QMessageBox::warning(this, tr("Layout"), message); };
}

QvrexMultiWidgetConfigurationToolBar::~QvrexMultiWidgetConfigurationToolBar() = default;

// Without a storage the data-based node list is empty and MissingNodes reports nothing.
void QvrexMultiWidgetConfigurationToolBar::SetDataStorage(vrex::DataStorage* storage)
{
  m_DataStorage = storage;
}

// An empty chooser acts like a cancelled dialog: saving and loading return without a message.
void QvrexMultiWidgetConfigurationToolBar::SetFileChooser(FileChooser chooser)
{
  m_FileChooser = std::move(chooser);
}

void QvrexMultiWidgetConfigurationToolBar::SetErrorReporter(ErrorReporter reporter)
{
  m_ErrorReporter = std::move(reporter);
}

// The search covers children at any depth, so menu entries such as "layout.2x2" or "scheme.pacs"
// are found as well as the bar's own actions. An unknown name gives null.
QAction* QvrexMultiWidgetConfigurationToolBar::GetAction(const QString& objectName) const
{
  return findChild<QAction*>(objectName);
}

QList<vrex::DataNode::Pointer> QvrexMultiWidgetConfigurationToolBar::GetDataBasedLayoutNodes() const
{
  QList<vrex::DataNode::Pointer> nodes;
  if (m_DataStorage.IsNull())
    return nodes;
  auto all = m_DataStorage->GetAll();
  for (const auto& node : *all)
  {
    // Both flags start as false, so a node for which the calls set nothing counts as an ordinary,
    // visible one.
    bool helper = false, hidden = false;
    node->GetBoolProperty("helper object", helper);
    node->GetBoolProperty("hidden object", hidden);
    if (node->GetData() && !helper && !hidden)
      nodes.append(node);
  }
  return nodes;
}

// The dialog starts on the present grid size and emits LayoutSet only when accepted. The range is
// set before the values, because a spin box clamps to the range it has at that moment.
void QvrexMultiWidgetConfigurationToolBar::OnCustomLayout()
{
  QDialog dialog(this);
  dialog.setWindowTitle(tr("Layout"));
  auto* form = new QFormLayout(&dialog);
  auto* rows = new QSpinBox(&dialog);
  auto* columns = new QSpinBox(&dialog);
  for (QSpinBox* box : { rows, columns })
    box->setRange(1, 16);
  rows->setValue(m_MultiWidget ? m_MultiWidget->GetRowCount() : 1);
  columns->setValue(m_MultiWidget ? m_MultiWidget->GetColumnCount() : 1);
  form->addRow(tr("Rows"), rows);
  form->addRow(tr("Columns"), columns);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() == QDialog::Accepted)
    Q_EMIT LayoutSet(rows->value(), columns->value());
}

// The receivers do the writing; this slot learns of a failure only through the state of the
// stream.
void QvrexMultiWidgetConfigurationToolBar::OnSaveLayout()
{
  QString file = m_FileChooser ? m_FileChooser(true) : QString();
  if (file.isEmpty())
    return;
  // A name typed without extension still makes a file that the load dialog's filter shows.
  if (QFileInfo(file).suffix().isEmpty())
    file += ".json";
  std::ofstream stream(file.toStdString());
  if (!stream)
  {
    ReportError(tr("The layout file \"%1\" cannot be written.").arg(file));
    return;
  }
  Q_EMIT SaveLayout(&stream);
  // Buffered data may reach the disk only on closing, so the state is tested after it; a full disk
  // can show up as late as here.
  stream.close();
  if (!stream)
    ReportError(tr("The layout file \"%1\" could not be written completely.").arg(file));
}

// One read yields the JSON, which the signal carries, and its interpretation, which serves only to
// look for missing nodes. A refused file emits no LoadLayout, so the present layout stays.
void QvrexMultiWidgetConfigurationToolBar::OnLoadLayout()
{
  const QString file = m_FileChooser ? m_FileChooser(false) : QString();
  if (file.isEmpty())
    return;
  // Checked here, so that a refusal names the file.
  nlohmann::json description;
  vrex::MxNLayoutReader::Layout layout;
  std::string error;
  if (!vrex::MxNLayoutReader::ReadFile(file.toStdString(), description, layout, error))
  {
    ReportError(QString::fromStdString(error));
    return;
  }
  Q_EMIT LoadLayout(&description);
  // The layout holds without them, but a window that stays empty must not go unexplained.
  const QString missing = MissingNodes(layout);
  if (!missing.isEmpty())
    ReportError(tr("The layout file \"%1\" names nodes that are not in the data storage: %2. The windows show "
                   "the layout's other nodes.")
                  .arg(file, missing));
}

// Windows are counted row by row: with 3 columns, index 4 is row 1, column 1, both from zero. A
// name missing in two windows is listed for both. The layout must have at least one column when it
// has windows.
QString QvrexMultiWidgetConfigurationToolBar::MissingNodes(const vrex::MxNLayoutReader::Layout& layout) const
{
  QStringList missing;
  if (m_DataStorage.IsNull())
    return QString();
  for (std::size_t i = 0; i < layout.windows.size(); ++i)
    for (const std::string& name : layout.windows[i].nodes)
      if (m_DataStorage->GetNamedNode(name).IsNull())
        missing << tr("\"%1\" (window at row %2, column %3)")
                     .arg(QString::fromStdString(name))
                     .arg(static_cast<int>(i) / layout.columns)
                     .arg(static_cast<int>(i) % layout.columns);
  return missing.join(", ");
}

void QvrexMultiWidgetConfigurationToolBar::ReportError(const QString& message)
{
  if (m_ErrorReporter)
    m_ErrorReporter(message);
}
