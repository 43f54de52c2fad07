/*
 * Turns a Qt item model into comma-separated UTF-8 text and hands that text to the clipboard or to
 * a file. TableToCsv reads headers and cells through the model's display role, and WriteLine sends
 * each field through CleanCsvField before joining it. The copy and save functions take the text as
 * a callback that BuildOrTell runs first, so a failed build ends in a message box before the
 * clipboard or a file is touched.
 */
#include "vrexModelFitTableExport.h"

#include <vrexException.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include <locale>
#include <optional>
#include <sstream>

namespace vrex::modelFitUI
{
  std::string FormatNumber(double value, int precision)
  {
    // A stream in the classic locale formats through the C library's own conversion, so the text
    // equals printf's "%g" in the C locale; QString::number rounds ties differently.
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    // With precision 6, 1234567.0 gives "1.23457e+06" and 0.5 gives "0.5", because the default
    // float format drops trailing zeros.
    stream.precision(precision);
    stream << value;
    return stream.str();
  }

  QString CleanCsvField(QString text)
  {
    // Characters are replaced one for one, so "a,b\r\nc" becomes "a b  c" with two blanks for the
    // line end.
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
  }

  namespace
  {
    template <class TText>
    void WriteLine(std::ostream& stream, int columns, const TText& textOf)
    {
      for (int column = 0; column < columns; ++column)
      {
        if (column > 0)
        {
          stream << ',';
        }
        // The temporary byte array lives until the end of this statement, so the pointer stays
        // valid while it is streamed.
        stream << CleanCsvField(textOf(column)).toUtf8().constData();
      }
      stream << '\n';
    }

    /** The built text, or nothing after a failure shown to the user. */
    std::optional<std::string> BuildOrTell(QWidget* widget, const std::function<std::string()>& build,
                                           const TableExportTexts& texts)
    {
      try
      {
        return build();
      }
      catch (const std::exception& e)
      {
        QMessageBox::critical(widget, texts.buildFailedTitle, QString::fromUtf8(e.what()), QMessageBox::Ok);
      }
      return std::nullopt;
    }
  } // namespace

  std::string TableToCsv(const QAbstractItemModel& model, const char* childRowsError)
  {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    const int columns = model.columnCount();
    WriteLine(stream, columns,
              [&model](int column) { return model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(); });
    for (int row = 0; row < model.rowCount(); ++row)
    {
      // Children are looked for below column 0 only. A throw here discards the rows collected so
      // far, as they exist only in the local stream.
      if (model.rowCount(model.index(row, 0)) > 0)
      {
        vrexThrow() << childRowsError;
      }
      WriteLine(stream, columns, [&model, row](int column) { return model.index(row, column).data().toString(); });
    }
    return stream.str();
  }

  void CopyTableText(QWidget* widget, const std::function<std::string()>& build, const TableExportTexts& texts)
  {
    if (const auto text = BuildOrTell(widget, build, texts))
    {
      QApplication::clipboard()->setText(QString::fromUtf8(text->c_str()), QClipboard::Clipboard);
    }
  }

  void SaveTableText(QWidget* widget, const std::function<std::string()>& build, const TableExportTexts& texts)
  {
    const auto text = BuildOrTell(widget, build, texts);
    if (!text)
    {
      // BuildOrTell has already told the user why.
      return;
    }
    const QString fileName = QFileDialog::getSaveFileName(nullptr, texts.saveDialogTitle);
    // Cancelling the dialog also returns an empty name, so it ends in this message too.
    if (fileName.isEmpty())
    {
      QMessageBox::critical(widget, texts.noFileTitle, texts.noFileText, QMessageBox::Ok);
      return;
    }
    QFile file(fileName);
    // Without the Text flag the "\n" line ends reach the file unchanged on every platform.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
      QMessageBox::critical(widget, texts.openFailedTitle, texts.openFailedText + fileName, QMessageBox::Ok);
      return;
    }
    file.write(text->data(), static_cast<qint64>(text->size()));
    file.close();
  }
} // namespace vrex::modelFitUI
