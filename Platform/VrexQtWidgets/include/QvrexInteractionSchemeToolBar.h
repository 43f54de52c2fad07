#ifndef QVREXINTERACTIONSCHEMETOOLBAR_H
#define QVREXINTERACTIONSCHEMETOOLBAR_H

#include "vrexQtWidgetsExports.h"

#include "vrexInteractionEventHandler.h"

#include <QPointer>
#include <QToolBar>

class QAction;

// The left-button action of the PACS interaction scheme: four exclusive
// actions (crosshair, scroll, zoom, pan) that set the handler's
// left-button action and follow it. GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexInteractionSchemeToolBar : public QToolBar
{
  Q_OBJECT

public:
  explicit QvrexInteractionSchemeToolBar(QWidget* parent = nullptr);
  ~QvrexInteractionSchemeToolBar() override;

  void SetInteractionEventHandler(vrex::InteractionEventHandler* handler);
  vrex::InteractionEventHandler* GetInteractionEventHandler() const { return m_Handler; }

  // The tool bar's action for a left-button action (null for others).
  QAction* GetAction(vrex::InteractionEventHandler::MouseAction action) const;

private:
  void ShowHandlerAction();

  QPointer<vrex::InteractionEventHandler> m_Handler;
  QMetaObject::Connection m_Connection;
};

#endif
