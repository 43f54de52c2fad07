/*
 * Shows a node selection as one button and lets the user change it in a modal dialog. The base
 * class holds the selection; the button's text and icon, or a rich-text label laid over it, are
 * derived from it in UpdateInfo. A click builds a list of the selectable nodes, and the accepted
 * row goes back through SetCurrentSelection as a list of one node or none.
 */
#include "QvrexSingleNodeSelectionWidget.h"

#include "QvrexNodeDescriptorManager.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

QvrexSingleNodeSelectionWidget::QvrexSingleNodeSelectionWidget(QWidget* parent)
  : QvrexAbstractNodeSelectionWidget(parent)
  , m_Button(new QPushButton(this))
{
  m_Button->setObjectName("NodeSelectionButton");
  m_Button->setMinimumHeight(40);
  m_Button->setIconSize(QSize(24, 24));
  m_Button->setStyleSheet("text-align: left; padding-left: 6px;");
  // A button paints its text as it stands, so rich info texts (bold, coloured) are shown by a
  // label laid over the button; clicks go through it to the button.
  auto* info = new QLabel(m_Button);
  info->setObjectName("NodeSelectionInfo");
  info->setTextFormat(Qt::RichText);
  info->setAttribute(Qt::WA_TransparentForMouseEvents);
  info->hide();
  auto* buttonLayout = new QHBoxLayout(m_Button);
  buttonLayout->setContentsMargins(8, 0, 4, 0);
  buttonLayout->addWidget(info);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_Button);
  setMinimumHeight(40);
  connect(m_Button, &QPushButton::clicked, this, &QvrexSingleNodeSelectionWidget::OpenSelectionDialog);
  // Must come after the label is created and named, because UpdateInfo looks it up by object name
  // and uses it unchecked.
  UpdateInfo();
}

QvrexSingleNodeSelectionWidget::~QvrexSingleNodeSelectionWidget() = default;

// Gives the first selected node, or null when nothing is selected; further entries are ignored.
vrex::DataNode::Pointer QvrexSingleNodeSelectionWidget::GetSelectedNode() const
{
  const NodeList nodes = GetSelectedNodes();
  return nodes.isEmpty() ? nullptr : nodes.front();
}

QString QvrexSingleNodeSelectionWidget::GetDisplayedText() const
{
  const auto* info = m_Button->findChild<QLabel*>("NodeSelectionInfo");
  // isHidden() reports the label's own hide state, so the right text is returned even while the
  // whole widget is not yet on screen, when isVisible() would be false.
  return info != nullptr && !info->isHidden() ? info->text() : m_Button->text();
}

QIcon QvrexSingleNodeSelectionWidget::GetDisplayedIcon() const
{
  return m_Button->icon();
}

void QvrexSingleNodeSelectionWidget::UpdateInfo()
{
  if (!m_Button)
    return;
  auto* info = m_Button->findChild<QLabel*>("NodeSelectionInfo");
  const vrex::DataNode::Pointer node = GetSelectedNode();
  if (node)
  {
    m_Button->setText(QString::fromStdString(node->GetName()));
    m_Button->setIcon(QvrexNodeDescriptorManager::GetInstance()->GetDescriptor(node)->GetIcon(node));
    // Hiding the label also makes GetDisplayedText fall back to the button's text, here the node
    // name.
    info->hide();
    return;
  }
  const QString text = GetSelectionIsOptional() ? GetEmptyInfo() : GetInvalidInfo();
  m_Button->setIcon(QIcon());
  // Only one of the two carries the text: "<b>None</b>" empties the button and shows the label,
  // while "None" goes on the button and hides the label.
  const bool rich = Qt::mightBeRichText(text);
  m_Button->setText(rich ? QString() : text);
  info->setText(rich ? text : QString());
  info->setVisible(rich);
}

void QvrexSingleNodeSelectionWidget::OpenSelectionDialog()
{
  QDialog dialog(this);
  dialog.setObjectName("QvrexNodeSelectionDialog");
  dialog.setWindowTitle(GetPopUpTitel());
  auto* layout = new QVBoxLayout(&dialog);
  auto* hint = new QLabel(GetPopUpHint(), &dialog);
  hint->setObjectName("HintLabel");
  hint->setWordWrap(true);
  hint->setVisible(!GetPopUpHint().isEmpty());
  layout->addWidget(hint);
  auto* list = new QListWidget(&dialog);
  list->setObjectName("NodeList");
  const NodeList nodes = GetSelectableNodes();
  const vrex::DataNode::Pointer current = GetSelectedNode();
  // Rows are added in the order of nodes and the list is not sorted, so row i stands for nodes[i];
  // the lookup after exec() relies on this.
  for (const vrex::DataNode::Pointer& node : nodes)
  {
    auto* item = new QListWidgetItem(QvrexNodeDescriptorManager::GetInstance()->GetDescriptor(node)->GetIcon(node),
                                     QString::fromStdString(node->GetName()), list);
    if (node == current)
      list->setCurrentItem(item);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  if (GetSelectionIsOptional())
  {
    // A ResetRole button triggers neither accepted nor rejected, so it needs its own handler to
    // close the dialog.
    QPushButton* clear = buttons->addButton(tr("Clear selection"), QDialogButtonBox::ResetRole);
    clear->setObjectName("ClearButton");
    connect(clear, &QPushButton::clicked, &dialog, [&dialog, list] {
      // With the current row at -1 the row check after exec() fails, and the accepted dialog ends
      // in an empty selection.
      list->setCurrentRow(-1);
      list->clearSelection();
      dialog.accept();
    });
  }
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted)
    return;
  const int row = list->currentRow();
  // A row can be current without being selected, for instance after Ctrl+click deselects it. That
  // counts as no choice: an optional selection is emptied, a mandatory one stays as it was.
  if (row >= 0 && row < nodes.size() && list->currentItem() && list->currentItem()->isSelected())
    SetCurrentSelection({ nodes[row] });
  else if (GetSelectionIsOptional())
    SetCurrentSelection({});
}
