#ifndef QVREXDOSEDELEGATESUPPORT_H
#define QVREXDOSEDELEGATESUPPORT_H

#include "vrexColor.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QEvent>
#include <QMouseEvent>

namespace vrex::rtui
{
  // The iso-dose level model's role that tells its delegates whether the dose
  // column shows Gy (true) or percent of the reference dose.
  constexpr int ShowAbsoluteDoseRole = Qt::UserRole + 1;

  // A level's colour as Qt shows it (alpha 1).
  inline QColor ToQColor(const vrex::Color& color)
  {
    return QColor::fromRgbF(color.GetRed(), color.GetGreen(), color.GetBlue());
  }

  // Whether the event is a left-button release on a cell the model lets the
  // user edit: what the colour and flag delegates act on.
  inline bool IsEditingClick(const QEvent* event, const QAbstractItemModel* model, const QModelIndex& index)
  {
    if (event == nullptr || model == nullptr || event->type() != QEvent::MouseButtonRelease)
      return false;
    const Qt::ItemFlags flags = model->flags(index);
    if (!flags.testFlag(Qt::ItemIsEditable) || !flags.testFlag(Qt::ItemIsEnabled))
      return false;
    return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
  }
} // namespace vrex::rtui

#endif
