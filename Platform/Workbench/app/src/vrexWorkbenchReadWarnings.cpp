/*
 * Collects the warnings that file reads gave in one non-modal note per parent window, adding to
 * the note while it is open and making a new one after it was closed.
 */
#include "vrexWorkbenchReadWarnings.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vrex
{
void WorkbenchReadWarnings::Show(QWidget* parent, const QList<QPair<QString, QStringList>>& warnings)
{
  if (parent == nullptr || warnings.isEmpty())
    return;
  // The parent's direct children serve as the record of an open note, so no pointer to it is kept
  // that could outlive it.
  auto* note = parent->findChild<QDialog*>(NoteName, Qt::FindDirectChildrenOnly);
  QPlainTextEdit* text = note ? note->findChild<QPlainTextEdit*>(TextName) : nullptr;
  if (text == nullptr)
  {
    note = new QDialog(parent);
    note->setObjectName(NoteName);
    note->setWindowTitle("Warnings of the read");
    note->setModal(false);
    note->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(note);
    layout->addWidget(new QLabel("Reading these files gave warnings:", note));
    text = new QPlainTextEdit(note);
    text->setObjectName(TextName);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, note);
    QObject::connect(buttons, &QDialogButtonBox::rejected, note, &QDialog::close);
    layout->addWidget(buttons);
    note->resize(640, 280);
  }
  for (const auto& file : warnings)
  {
    // File a.dcm with warnings x and y becomes the line "a.dcm:" followed by x and y, each on its
    // own line indented by two spaces.
    QString block = file.first + ":";
    for (const QString& warning : file.second)
      block += "\n  " + warning;
    text->appendPlainText(block);
  }
  note->show();
  note->raise();
}
} // namespace vrex
