#ifndef VREXWORKBENCHREADWARNINGS_H
#define VREXWORKBENCHREADWARNINGS_H

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace vrex
{
// Where the user looks for what a read of files warned of (time steps
// assumed, a tilted series stacked along its normal, times taken modulo
// 24 h): a note beside the main window, not modal, that names each file
// and gives its warnings in full (the Log's lines, which its dock may cut).
// It stays until it is closed; the warnings of later reads join an open
// note. GUI thread.
class WorkbenchReadWarnings
{
public:
  static constexpr const char* NoteName = "org.vrex.workbench.readwarnings";
  // The note's text widget (a QPlainTextEdit).
  static constexpr const char* TextName = "org.vrex.workbench.readwarnings.text";

  // Shows the warnings (each file with those of its read) in the note of
  // parent; nothing where there are none.
  static void Show(QWidget* parent, const QList<QPair<QString, QStringList>>& warnings);
};
} // namespace vrex

#endif
