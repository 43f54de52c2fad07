#ifndef QVREXMXNMULTIWIDGET_H
#define QVREXMXNMULTIWIDGET_H

#include "QvrexAbstractMultiWidget.h"
#include "vrexMxNLayoutReader.h"

#include <vrexDataNode.h>

#include <nlohmann/json.hpp>

#include <QList>

#include <iosfwd>

class QGridLayout;

// A grid of rows x columns render windows, each with its own view direction
// and, after a data-based or loaded layout, its own set of shown nodes (the
// nodes' renderer-specific "visible" properties). The windows' ids are
// "<name>.<index>", row by row. The layout file is JSON:
//   { "rows": 2, "columns": 3,
//     "windows": [ { "row": 0, "column": 0, "viewDirection": "axial",
//                    "nodes": [ "image", "mask" ] }, ... ] }
// with the view directions "axial", "sagittal", "coronal" and "3d" (read in
// any case, saved in lower case).
// GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexMxNMultiWidget : public QvrexAbstractMultiWidget
{
  Q_OBJECT

public:
  QvrexMxNMultiWidget(QWidget* parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags(),
                      const QString& name = "mxn");
  ~QvrexMxNMultiWidget() override;

  // A 1 x 1 layout on first use, then the views fitted to the storage's data.
  void InitializeMultiWidget() override;
  int GetRowCount() const override { return m_Rows; }
  int GetColumnCount() const override { return m_Columns; }
  QvrexRenderWindow* GetRenderWindow(int row, int column) const;
  using QvrexAbstractMultiWidget::GetRenderWindow;

  // Rows and columns of at least 1 and at most MaximumExtent; false (and no
  // change) otherwise. Existing windows keep their place in row order.
  bool SetLayout(int rows, int columns);
  static constexpr int MaximumExtent = vrex::MxNLayoutReader::MaximumExtent;

  // The layout as JSON (see the class comment).
  nlohmann::json GetLayoutDescription() const;
  // The last refused layout's reason.
  QString GetLastLayoutError() const { return m_LastError; }

public Q_SLOTS:
  // One window per node (one row), each showing only its node.
  void SetDataBasedLayout(const QList<vrex::DataNode::Pointer>& nodes);
  void SaveLayout(std::ostream* stream);
  // Descriptions that vrex::MxNLayoutReader refuses are refused with its
  // message (LayoutError and the status bar) and change nothing. Node names that
  // are not in the storage are skipped.
  bool LoadLayout(const nlohmann::json* description);

Q_SIGNALS:
  void LayoutError(const QString& message);

private:
  // SetLayout without the signal. A change of many windows shows its
  // progress (a window-modal dialog) and refuses another change meanwhile.
  bool ApplyLayout(int rows, int columns);
  bool Refuse(const QString& message);
  // Gives the heap that removed windows freed back to the system.
  void ReleaseFreedMemory();
  void ShowOnly(QvrexRenderWindow* window, const QStringList& names);
  void ShowOnly(QvrexRenderWindow* window, const vrex::DataNode* node);

  QGridLayout* m_Grid;
  int m_Rows = 0;
  int m_Columns = 0;
  int m_NextIndex = 0;
  QString m_LastError;
  bool m_ReleasePending = false;
  bool m_Changing = false;
};

#endif
