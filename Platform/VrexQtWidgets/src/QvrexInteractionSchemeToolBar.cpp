/*
 * Offers the left mouse button's actions as an exclusive group of text buttons and keeps them in
 * step with an interaction event handler. A triggered button sets the action on the handler; the
 * handler's change signal comes back to ShowHandlerAction, which checks the matching button.
 */
#include "QvrexInteractionSchemeToolBar.h"

#include <QAction>
#include <QActionGroup>

namespace
{
struct ActionInfo
{
  vrex::InteractionEventHandler::MouseAction action;
  const char* text;
  const char* toolTip;
};

// One button is made per row, in this order. The action value is also stored as the button's data,
// by which GetAction finds it.
const ActionInfo kActions[] = {
  { vrex::InteractionEventHandler::SelectPosition, "Crosshair", "The left mouse button sets the crosshair position" },
  { vrex::InteractionEventHandler::Scroll, "Scroll", "The left mouse button scrolls through the slices" },
  { vrex::InteractionEventHandler::Zoom, "Zoom", "The left mouse button zooms" },
  { vrex::InteractionEventHandler::Pan, "Pan", "The left mouse button pans" },
};
} // namespace

QvrexInteractionSchemeToolBar::QvrexInteractionSchemeToolBar(QWidget* parent)
  : QToolBar(parent)
{
  setObjectName("InteractionSchemeToolBar");
  setOrientation(Qt::Vertical);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* group = new QActionGroup(this);
  group->setExclusive(true);
  for (const ActionInfo& info : kActions)
  {
    QAction* action = addAction(tr(info.text));
    action->setToolTip(tr(info.toolTip));
    action->setCheckable(true);
    action->setData(static_cast<int>(info.action));
    action->setChecked(info.action == vrex::InteractionEventHandler::SelectPosition);
    group->addAction(action);
    // Connected to triggered, which setChecked does not emit, so showing the handler's action does
    // not set it again.
    connect(action, &QAction::triggered, this, [this, a = info.action] {
      if (m_Handler)
        m_Handler->SetPACSLeftButtonAction(a);
    });
  }
}

QvrexInteractionSchemeToolBar::~QvrexInteractionSchemeToolBar() = default;

void QvrexInteractionSchemeToolBar::SetInteractionEventHandler(vrex::InteractionEventHandler* handler)
{
  // Otherwise the previous handler would go on changing the buttons.
  disconnect(m_Connection);
  m_Handler = handler;
  if (handler)
    m_Connection = connect(handler, &vrex::InteractionEventHandler::PACSLeftButtonActionChanged, this,
                           &QvrexInteractionSchemeToolBar::ShowHandlerAction);
  ShowHandlerAction();
}

QAction* QvrexInteractionSchemeToolBar::GetAction(vrex::InteractionEventHandler::MouseAction action) const
{
  for (QAction* a : actions())
    if (a->data().toInt() == action)
      return a;
  // For an action without a button; the checked button then stays as it is.
  return nullptr;
}

void QvrexInteractionSchemeToolBar::ShowHandlerAction()
{
  if (!m_Handler)
    return;
  if (QAction* action = GetAction(m_Handler->GetPACSLeftButtonAction()))
    action->setChecked(true);
}
