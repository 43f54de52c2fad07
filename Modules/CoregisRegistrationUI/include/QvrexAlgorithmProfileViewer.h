#ifndef QVREX_ALGORITHM_PROFILE_VIEWER_H
#define QVREX_ALGORITHM_PROFILE_VIEWER_H

#include "vrexCoregisRegistrationUIExports.h"

#include "ui_QvrexAlgorithmProfileViewer.h"

#include <crgDeploymentDLLInfo.h>

#include <QWidget>

#include <string>
#include <vector>

/** Read-only view of everything known about one deployed algorithm: its identity, the location of
 * its library and its profile (description, keywords, characteristics, contact and terms), shown as
 * one HTML document. The record is only read during a call. GUI thread only. */
class VREXCOREGISREGISTRATIONUI_EXPORT QvrexAlgorithmProfileViewer : public QWidget,
                                                                     private Ui::QvrexAlgorithmProfileViewer
{
  Q_OBJECT

public:
  explicit QvrexAlgorithmProfileViewer(QWidget* parent = nullptr);

  /** Shows the record; a null record empties the view. */
  void updateInfo(const crg::deployment::DLLInfo* newInfo);

public Q_SLOTS:
  void OnInfoChanged(const crg::deployment::DLLInfo* newInfo);
};

/** One row of an HTML table: the label in bold and the values, separated by line breaks; an empty
 * list shows the default text, or a grey "unknown / not defined" when that is empty too. */
VREXCOREGISREGISTRATIONUI_EXPORT std::string AddInfoTableRow(const std::string& label,
                                                             const std::vector<std::string>& values,
                                                             const std::string& defaultText);

#endif
