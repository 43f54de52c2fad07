#ifndef VREX_MODEL_FIT_TABLE_EXPORT_H
#define VREX_MODEL_FIT_TABLE_EXPORT_H

// The comma-separated text of the fit parameter and the plot data tables and their shared copy and
// save flow. Internal to the library.

#include "vrexModelFitUIExports.h"

#include <QAbstractItemModel>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace vrex::modelFitUI
{
  /** The number as printf's "%.<precision>g" writes it in the C locale (ties of the decimal value
   * round as printf rounds them), whatever the global C++ or C locale. */
  VREXMODELFITUI_EXPORT std::string FormatNumber(double value, int precision = 6);

  /** A field of the text: every ",", line feed and carriage return becomes a blank (nothing is
   * quoted, so no field can hold a separator or a line end). */
  VREXMODELFITUI_EXPORT QString CleanCsvField(QString text);

  /** The model's table as text, in UTF-8: the horizontal headers, then the display texts of every
   * root row, each cleaned, joined with "," and ended with "\n". A root row with child rows stops
   * the build with a vrex::Exception carrying childRowsError. */
  VREXMODELFITUI_EXPORT std::string TableToCsv(const QAbstractItemModel& model, const char* childRowsError);

  /** The texts of a table's copy and save actions, translated in the widget's context. */
  struct TableExportTexts
  {
    QString saveDialogTitle;
    QString buildFailedTitle;
    QString noFileTitle;
    QString noFileText;
    QString openFailedTitle;
    QString openFailedText; // followed by the chosen file name
  };

  /** Builds the text, then puts it on the clipboard. A failed build shows a critical message with
   * its reason and leaves the clipboard alone. */
  void CopyTableText(QWidget* widget, const std::function<std::string()>& build, const TableExportTexts& texts);

  /** Builds the text, then asks for a file and writes it there. A failed build shows a critical
   * message with its reason and opens no dialog; no name or a file that cannot be opened shows a
   * critical message. The file is opened (and emptied) only once the text exists. */
  void SaveTableText(QWidget* widget, const std::function<std::string()>& build, const TableExportTexts& texts);
} // namespace vrex::modelFitUI

#endif
