#ifndef QVREX_INSPECTION_POSITION_WIDGET_H
#define QVREX_INSPECTION_POSITION_WIDGET_H

#include "vrexModelFitUIExports.h"

#include <vrexDataNode.h>
#include <vrexPoint.h>
#include <vrexPointSet.h>

#include <QWidget>

#include <memory>

namespace Ui
{
  class QvrexInspectionPositionWidget;
}

/** The fit inspector's position line and bookmarks: shows the inspected world position, lists the
 * bookmark node's point set and adds the position to it ("Add as bookmark", enabled while a node is
 * set). PositionBookmarksChanged() comes once per addition and for every change made elsewhere (the
 * list's remove button, another inspector on the same node). GUI thread only. */
class VREXMODELFITUI_EXPORT QvrexInspectionPositionWidget : public QWidget
{
  Q_OBJECT

public:
  explicit QvrexInspectionPositionWidget(QWidget* parent = nullptr);
  ~QvrexInspectionPositionWidget() override;

  vrex::Point3D GetCurrentPosition() const;
  /** The point set of the bookmark node (null without one). */
  const vrex::PointSet* GetPositionBookmarks() const;
  /** The node whose point set holds the bookmarks; null disables the add button. */
  void SetPositionBookmarkNode(vrex::DataNode* node);
  vrex::DataNode* GetPositionBookmarkNode();

Q_SIGNALS:
  void PositionBookmarksChanged();

public Q_SLOTS:
  void SetCurrentPosition(const vrex::Point3D& currentPos);

private Q_SLOTS:
  void OnPointListChanged();
  void OnAddCurrentPositionClicked();

private:
  std::unique_ptr<Ui::QvrexInspectionPositionWidget> m_Controls;
  vrex::Point3D m_CurrentPosition;
  /** Set while the add button inserts: the list reports that insertion itself. */
  bool m_Adding = false;
};

#endif
