/*
 * Checks how mouse input becomes an interaction: a button, the 3D flag, the scheme and the
 * configurable left button action together select a MouseAction. The handler holds the scheme and
 * that left button action, refuses values it does not support and signals changes. Static helpers
 * turn drag distances into zoom factors and slice steps. The tool bar is tested as a second view
 * of the handler's left button action, so the two must agree whichever side changes it.
 */
#include "QvrexInteractionSchemeToolBar.h"
#include "vrexInteractionEventHandler.h"

#include <QAction>
#include <QSignalSpy>

#include <gtest/gtest.h>

using Handler = vrex::InteractionEventHandler;
using Scheme = vrex::InteractionSchemeSwitcher;

TEST(InteractionEventHandler, ButtonsStartTheActionsOfTheScheme)
{
  struct Case
  {
    Scheme::InteractionScheme scheme;
    Handler::MouseAction pacsLeft;
    Qt::MouseButton button;
    bool threeD;
    Handler::MouseAction expected;
  };
  // The configured left action counts only for the left button under PACS outside 3D: Standard
  // with Zoom still gives SelectPosition, and in 3D the left button rotates under both schemes.
  const Case cases[] = {
    { Scheme::Standard, Handler::Zoom, Qt::LeftButton, false, Handler::SelectPosition },
    { Scheme::Standard, Handler::Zoom, Qt::RightButton, false, Handler::Zoom },
    { Scheme::Standard, Handler::Zoom, Qt::MiddleButton, false, Handler::Pan },
    { Scheme::Standard, Handler::Zoom, Qt::LeftButton, true, Handler::Rotate },
    { Scheme::Standard, Handler::Zoom, Qt::BackButton, false, Handler::NoAction },
    { Scheme::PACS, Handler::SelectPosition, Qt::LeftButton, false, Handler::SelectPosition },
    { Scheme::PACS, Handler::Scroll, Qt::LeftButton, false, Handler::Scroll },
    { Scheme::PACS, Handler::Zoom, Qt::LeftButton, false, Handler::Zoom },
    { Scheme::PACS, Handler::Pan, Qt::LeftButton, false, Handler::Pan },
    { Scheme::PACS, Handler::Pan, Qt::LeftButton, true, Handler::Rotate },
    { Scheme::PACS, Handler::Scroll, Qt::RightButton, false, Handler::Zoom },
    { Scheme::PACS, Handler::Zoom, Qt::MiddleButton, false, Handler::Pan },
  };
  for (const Case& c : cases)
  {
    Handler handler;
    ASSERT_TRUE(handler.SetInteractionScheme(c.scheme));
    ASSERT_TRUE(handler.SetPACSLeftButtonAction(c.pacsLeft));
    EXPECT_EQ(handler.GetAction(c.button, c.threeD), c.expected)
      << "scheme " << c.scheme << ", left " << c.pacsLeft << ", button " << c.button << ", 3D " << c.threeD;
  }
}

TEST(InteractionEventHandler, RefusesUnknownSchemesAndActionsAndSignalsChanges)
{
  Handler handler;
  // The spies are attached before the refused calls, so the counts of 1 below also prove that a
  // refusal emits nothing.
  QSignalSpy schemes(&handler, &Handler::InteractionSchemeChanged);
  QSignalSpy actions(&handler, &Handler::PACSLeftButtonActionChanged);
  EXPECT_FALSE(handler.SetInteractionScheme(static_cast<Scheme::InteractionScheme>(2)));
  EXPECT_FALSE(handler.SetPACSLeftButtonAction(Handler::Rotate));
  EXPECT_FALSE(handler.SetPACSLeftButtonAction(Handler::NoAction));
  EXPECT_EQ(handler.GetInteractionScheme(), Scheme::Standard);
  EXPECT_EQ(handler.GetPACSLeftButtonAction(), Handler::SelectPosition);
  handler.SetInteractionScheme(Scheme::PACS);
  // Setting the scheme already in force must not signal again.
  handler.SetInteractionScheme(Scheme::PACS);
  handler.SetPACSLeftButtonAction(Handler::Pan);
  EXPECT_EQ(schemes.count(), 1);
  EXPECT_EQ(actions.count(), 1);
}

TEST(InteractionEventHandler, DragsTranslateIntoZoomFactorsAndSlices)
{
  EXPECT_DOUBLE_EQ(Handler::ZoomFactorForDrag(0), 1.0);
  EXPECT_DOUBLE_EQ(Handler::ZoomFactorForDrag(-100), 2.0);
  EXPECT_DOUBLE_EQ(Handler::ZoomFactorForDrag(100), 0.5);
  // Equal drags in opposite directions cancel out, which an exponential factor gives and a linear
  // one would not.
  EXPECT_DOUBLE_EQ(Handler::ZoomFactorForDrag(-30) * Handler::ZoomFactorForDrag(30), 1.0);
  struct Case
  {
    int pixels, slices, rest;
  };
  const Case cases[] = { { 0, 0, 0 }, { -3, 0, -3 }, { -4, 1, 0 }, { -9, 2, -1 }, { 8, -2, 0 }, { 5, -1, 1 } };
  for (const Case& c : cases)
  {
    // SlicesForDrag takes the accumulated pixels by reference and leaves the unused remainder for
    // the next move. At four pixels a slice, -9 gives 2 slices and leaves -1.
    int accumulated = c.pixels;
    EXPECT_EQ(Handler::SlicesForDrag(accumulated), c.slices) << c.pixels;
    EXPECT_EQ(accumulated, c.rest) << c.pixels;
  }
}

TEST(InteractionSchemeToolBar, ActionsSetAndFollowTheLeftButtonAction)
{
  Handler handler;
  QvrexInteractionSchemeToolBar toolBar;
  toolBar.SetInteractionEventHandler(&handler);
  // SelectPosition, the handler's initial action, comes last so that the first trigger is a real
  // change.
  for (const Handler::MouseAction action : { Handler::Scroll, Handler::Zoom, Handler::Pan, Handler::SelectPosition })
  {
    QAction* a = toolBar.GetAction(action);
    ASSERT_NE(a, nullptr);
    a->trigger();
    EXPECT_EQ(handler.GetPACSLeftButtonAction(), action);
    EXPECT_TRUE(a->isChecked());
  }
  // Now the other direction: the handler changes and the tool bar must follow without a click.
  handler.SetPACSLeftButtonAction(Handler::Pan);
  EXPECT_TRUE(toolBar.GetAction(Handler::Pan)->isChecked());
  EXPECT_FALSE(toolBar.GetAction(Handler::SelectPosition)->isChecked());
  EXPECT_EQ(toolBar.GetAction(Handler::Rotate), nullptr);
}
