// The program's wheel rule in every view the system's plug-ins offer (and in
// the editor area), opened in the workbench on the offscreen platform: a
// wheel turned over an unfocused combo box, spin box, slider or tab bar
// changes nothing, over a focused one it changes the value.
#include "vrexWorkbenchHostTestSupport.h"

#include "QvrexWheelGuard.h"

#include "orvaneExtensionRegistry.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QMainWindow>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using namespace vrex::hosttest;
using vrex::testing::TurnWheel;

// What the wheel changes: the text of a spin box (whatever it counts), the
// index of a combo box or tab bar, the value of a slider.
QString ValueOf(const QWidget* widget)
{
  if (const auto* spinBox = qobject_cast<const QAbstractSpinBox*>(widget))
    return spinBox->text();
  if (const auto* comboBox = qobject_cast<const QComboBox*>(widget))
    return QString::number(comboBox->currentIndex());
  if (const auto* tabBar = qobject_cast<const QTabBar*>(widget))
    return QString::number(tabBar->currentIndex());
  if (const auto* slider = qobject_cast<const QAbstractSlider*>(widget))
    return QString::number(slider->value());
  return QString();
}

const char* KindOf(const QWidget* widget)
{
  if (qobject_cast<const QAbstractSpinBox*>(widget))
    return "spin box";
  if (qobject_cast<const QComboBox*>(widget))
    return "combo box";
  if (qobject_cast<const QTabBar*>(widget))
    return "tab bar";
  return "slider";
}

// Whether the widget has another value for a wheel to go to (hidden or not:
// a hidden widget takes the wheel as well), and is enabled.
bool CanChange(const QWidget* widget)
{
  if (!widget->isEnabled())
    return false;
  if (const auto* spinBox = qobject_cast<const QAbstractSpinBox*>(widget))
  {
    // Spin boxes of numbers have a range; others (dates, say) always step.
    const QVariant minimum = spinBox->property("minimum");
    const QVariant maximum = spinBox->property("maximum");
    return !spinBox->isReadOnly() &&
           (!minimum.isValid() || !maximum.isValid() || minimum.toDouble() < maximum.toDouble());
  }
  if (const auto* comboBox = qobject_cast<const QComboBox*>(widget))
    return comboBox->count() > 1;
  if (const auto* tabBar = qobject_cast<const QTabBar*>(widget))
    return tabBar->count() > 1;
  if (const auto* slider = qobject_cast<const QAbstractSlider*>(widget))
    return slider->maximum() > slider->minimum();
  return false;
}

void Settle()
{
  for (int i = 0; i < 3; ++i)
    QApplication::processEvents();
}

// One notch each way, the widget's value afterwards.
QString TurnBothWays(QWidget* widget, const QString& before)
{
  TurnWheel(widget, -120);
  Settle();
  if (ValueOf(widget) != before)
    return ValueOf(widget);
  TurnWheel(widget, 120);
  Settle();
  return ValueOf(widget);
}

TEST(WorkbenchWheelRule, InEveryViewAValueChangesUnderTheWheelOnlyWithTheKeyboardFocus)
{
  vrex::WorkbenchHost::Options options = TestOptions();
  options.pluginPaths = QStringList(PRODUCT_PLUGIN_DIR);
  // A value a plug-in refuses may be said in a message box.
  const auto boxes = CloseMessageBoxes();
  auto host = StartHost(options);
  QMainWindow* window = host->GetMainWindow();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));

  // An image loaded and chosen in the data manager, so that the views
  // enable what works on a selected image.
  ASSERT_EQ(OpenAndWait(*host, { HeadImage }).errors, QStringList());
  EXPECT_TRUE(host->SelectNodes({ "ch2" }).isEmpty());
  Settle();

  QStringList views;
  for (const auto& element :
       host->GetWorkbench()->GetExtensionRegistry()->GetConfigurationElementsFor(orvane::ExtensionPoints::Views))
  {
    if (element->GetName() == "view")
      views.append(element->GetAttribute("id"));
  }
  ASSERT_GE(views.size(), 15) << host->Problems().join('\n').toStdString();

  // The value widgets checked unfocused and focused, by kind.
  std::map<std::string, int> unfocused;
  std::map<std::string, int> focused;
  // The views one after the other, then the editor area (the display).
  QList<QPair<QString, QWidget*>> parts;
  for (const QString& id : views)
  {
    ASSERT_TRUE(host->ShowView(id)) << id.toStdString() << "\n" << host->Problems().join('\n').toStdString();
    // Laid out: the events that showing it posted (layout requests,
    // resizes) delivered until its dock's place stays.
    QRect before;
    EXPECT_TRUE(QTest::qWaitFor(
      [&]() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QDockWidget* shown = window->findChild<QDockWidget*>(id);
        const QRect at = shown && shown->isVisible() ? shown->geometry() : QRect();
        const bool same = at.isValid() && at == before;
        before = at;
        return same;
      },
      5000))
      << id.toStdString() << ": its dock did not settle within 5 s";
    QDockWidget* dock = window->findChild<QDockWidget*>(id);
    ASSERT_NE(dock, nullptr) << id.toStdString();
    parts.append({ id, dock });
  }
  parts.append({ "the editor area", window->centralWidget() });

  // A wheel over each value widget of the part, unfocused and focused.
  std::set<const QWidget*> done;
  const auto walk = [&](const QString& id, QWidget* part)
  {
    for (QWidget* widget : part->findChildren<QWidget*>())
    {
      if (!QvrexWheelGuard::IsValueWidget(widget) || !CanChange(widget) || done.count(widget) > 0)
        continue;
      done.insert(widget);
      const std::string name = id.toStdString() + " " + KindOf(widget) + " " +
                               (widget->objectName().isEmpty() ? "(unnamed)" : widget->objectName().toStdString());
      SCOPED_TRACE(name);
      window->activateWindow();
      if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
      Settle();
      ASSERT_FALSE(widget->hasFocus());
      const QString before = ValueOf(widget);
      EXPECT_EQ(TurnBothWays(widget, before), before) << "unfocused, the value stays";
      EXPECT_NE(widget->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << "the wheel gives no focus";

      ++unfocused[KindOf(widget)];

      // A shown widget takes the focus (a hidden one cannot).
      if (!widget->isVisible())
        continue;
      widget->setFocus(Qt::TabFocusReason);
      Settle();
      EXPECT_TRUE(widget->hasFocus());
      if (widget->hasFocus())
      {
        EXPECT_NE(TurnBothWays(widget, before), before) << "focused, the value changes";
        ++focused[KindOf(widget)];
      }
      widget->clearFocus();
    }
  };
  for (const auto& [id, part] : parts)
  {
    if (auto* dock = qobject_cast<QDockWidget*>(part))
      dock->raise();
    Settle();
    walk(id, part);
    // The widgets of the other pages of the part's tab widgets too (the
    // page chosen as a click on its tab does).
    for (QTabWidget* tabs : part->findChildren<QTabWidget*>())
    {
      for (int page = 0; page < tabs->count(); ++page)
      {
        if (!tabs->isTabEnabled(page))
          continue;
        tabs->setCurrentIndex(page);
        Settle();
        walk(id, part);
      }
    }
  }
  // Every kind of value widget was met, and those the views show were
  // focused (the sliders of the views are shown only with a registration
  // or a movie: the wheel guard's own test focuses them).
  for (const char* kind : { "spin box", "combo box", "slider", "tab bar" })
  {
    EXPECT_GT(unfocused[kind], 0) << kind;
    std::printf("wheel rule: %d %s(es) unfocused, %d focused\n", unfocused[kind], kind, focused[kind]);
  }
  for (const char* kind : { "spin box", "combo box", "tab bar" })
    EXPECT_GT(focused[kind], 0) << kind;
  EXPECT_TRUE(host->Shutdown());
}
} // namespace
