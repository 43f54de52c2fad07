// The application's wheel rule on the offscreen platform: over an unfocused
// slider, spin box, combo box (plain or editable) or tab bar of a scrolled
// form the wheel scrolls the form and leaves the value; a focused one takes
// the wheel; widgets made later and in other windows follow the same rule;
// scroll bars are left alone.
#include "QvrexWheelGuard.h"

#include <vrexViewTestSupport.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using vrex::testing::TurnWheel;

// A form taller than its scroll area: a slider, a spin box, a double spin
// box, two combo boxes (one editable) and a tab widget between fillers.
class WheelGuard : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_NE(QvrexWheelGuard::InstallOnApplication(), nullptr);
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    const auto filler = [layout] {
      auto* label = new QLabel("filler");
      label->setMinimumHeight(300);
      layout->addWidget(label);
    };
    filler();
    slider = new QSlider(Qt::Horizontal);
    slider->setRange(-180, 180);
    layout->addWidget(slider);
    spinBox = new QSpinBox;
    spinBox->setRange(-100, 100);
    layout->addWidget(spinBox);
    doubleSpinBox = new QDoubleSpinBox;
    doubleSpinBox->setRange(-100.0, 100.0);
    layout->addWidget(doubleSpinBox);
    comboBox = new QComboBox;
    comboBox->addItems({ "first", "second", "third" });
    comboBox->setCurrentIndex(1);
    layout->addWidget(comboBox);
    editableComboBox = new QComboBox;
    editableComboBox->setEditable(true);
    editableComboBox->addItems({ "first", "second", "third" });
    editableComboBox->setCurrentIndex(1);
    layout->addWidget(editableComboBox);
    tabs = new QTabWidget;
    for (const char* page : { "first", "second", "third" })
      tabs->addTab(new QLabel(page), page);
    tabs->setCurrentIndex(1);
    layout->addWidget(tabs);
    filler();
    area.setWidget(form);
    area.setWidgetResizable(true);
    area.resize(300, 200);
    root = form;
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    area.activateWindow();
    QApplication::processEvents();
    ASSERT_GT(area.verticalScrollBar()->maximum(), 0);
  }

  int Scrolled() const { return area.verticalScrollBar()->value(); }

  QScrollArea area;
  QWidget* root = nullptr;
  QSlider* slider = nullptr;
  QSpinBox* spinBox = nullptr;
  QDoubleSpinBox* doubleSpinBox = nullptr;
  QComboBox* comboBox = nullptr;
  QComboBox* editableComboBox = nullptr;
  QTabWidget* tabs = nullptr;
};

TEST_F(WheelGuard, UnfocusedValuesPassTheWheelToTheScrollAreaFocusedOnesTakeIt)
{
  const struct
  {
    const char* name;
    QWidget* widget;
    std::function<double()> value;
  } cases[] = {
    { "slider", slider, [this] { return slider->value(); } },
    { "spin box", spinBox, [this] { return spinBox->value(); } },
    { "double spin box", doubleSpinBox, [this] { return doubleSpinBox->value(); } },
    { "combo box", comboBox, [this] { return comboBox->currentIndex(); } },
    { "editable combo box", editableComboBox, [this] { return editableComboBox->currentIndex(); } },
    { "tab bar", tabs->tabBar(), [this] { return tabs->currentIndex(); } },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(QvrexWheelGuard::IsValueWidget(c.widget));
    EXPECT_NE(c.widget->focusPolicy(), Qt::WheelFocus) << "the wheel gives no focus";
    area.setFocus();
    area.verticalScrollBar()->setValue(0);
    const double before = c.value();
    EXPECT_TRUE(QvrexWheelGuard::PassesWheel(c.widget));
    EXPECT_TRUE(TurnWheel(c.widget));
    EXPECT_EQ(c.value(), before);
    EXPECT_GT(Scrolled(), 0) << "the form scrolled";

    c.widget->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(c.widget->hasFocus());
    EXPECT_FALSE(QvrexWheelGuard::PassesWheel(c.widget));
    const int scrolled = Scrolled();
    // (A tab bar changes its tab and still lets the wheel go.)
    TurnWheel(c.widget);
    EXPECT_NE(c.value(), before) << "a focused widget takes the wheel";
    EXPECT_EQ(Scrolled(), scrolled);
  }
}

TEST_F(WheelGuard, WidgetsMadeLaterAndOtherWindowsFollowTheRuleScrollBarsScroll)
{
  auto* later = new QSpinBox(root);
  later->setRange(0, 100);
  later->setValue(50);
  root->layout()->addWidget(later);
  later->show();
  QApplication::processEvents();
  EXPECT_EQ(later->focusPolicy(), Qt::StrongFocus);
  area.setFocus();
  area.verticalScrollBar()->setValue(0);
  TurnWheel(later);
  EXPECT_EQ(later->value(), 50);
  EXPECT_GT(Scrolled(), 0);

  // The scroll bar itself scrolls.
  const int scrolled = Scrolled();
  EXPECT_FALSE(QvrexWheelGuard::IsValueWidget(area.verticalScrollBar()));
  TurnWheel(area.verticalScrollBar());
  EXPECT_GT(Scrolled(), scrolled);

  // A window of its own: nothing to pass the wheel to, and the value stays.
  QSpinBox window;
  window.setRange(0, 10);
  window.setValue(5);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.focusPolicy(), Qt::StrongFocus);
  area.activateWindow();
  area.setFocus();
  QApplication::processEvents();
  TurnWheel(&window);
  EXPECT_EQ(window.value(), 5);

  // One guard per application.
  EXPECT_EQ(QvrexWheelGuard::InstallOnApplication(), QvrexWheelGuard::InstallOnApplication());
  EXPECT_EQ(qApp->findChildren<QvrexWheelGuard*>().size(), 1);
}
} // namespace

// A Start button that hides itself while it holds the focus (the Stop button
// showing in its place) hands the focus to Stop, or nowhere when Stop cannot
// take it, never on to the combo box below, so that the wheel does not reach
// the combo box.
TEST(WheelGuardFocus, AHiddenButtonKeepsTheFocusOffTheValueWidgetsBelowIt)
{
  ASSERT_NE(QvrexWheelGuard::InstallOnApplication(), nullptr);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* start = new QPushButton("Start");
  auto* stop = new QPushButton("Stop");
  auto* style = new QComboBox;
  style->addItems({ "Blend", "Wipe", "Checkerboard" });
  layout->addWidget(start);
  layout->addWidget(stop);
  layout->addWidget(style);
  stop->hide();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (const bool stopCanTakeIt : { true, false })
  {
    SCOPED_TRACE(stopCanTakeIt);
    start->show();
    stop->hide();
    stop->setEnabled(stopCanTakeIt);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_EQ(start, window.focusWidget());
    stop->show();
    QvrexWheelGuard::HideKeepingFocusOffValues(start, stop);
    EXPECT_FALSE(start->isVisible());
    EXPECT_EQ(stopCanTakeIt ? stop : nullptr, window.focusWidget());
    style->setCurrentIndex(0);
    TurnWheel(style, -120);
    EXPECT_EQ(0, style->currentIndex());
  }
  // Tab still moves the focus on, and then the box takes the arrow keys.
  stop->setEnabled(true);
  stop->setFocus();
  QTest::keyClick(stop, Qt::Key_Tab);
  ASSERT_EQ(style, window.focusWidget());
  QTest::keyClick(style, Qt::Key_Down);
  EXPECT_EQ(1, style->currentIndex());
}

// The rule leaves the keys alone: in a dialog the arrow keys move the focus
// from one push button to the next and back, as Qt has them.
TEST(WheelGuardFocus, ArrowKeysMoveBetweenThePushButtonsOfADialog)
{
  ASSERT_NE(QvrexWheelGuard::InstallOnApplication(), nullptr);
  QDialog dialog;
  auto* layout = new QHBoxLayout(&dialog);
  std::vector<QPushButton*> buttons;
  for (const char* text : { "Yes", "No", "Cancel" })
  {
    buttons.push_back(new QPushButton(text));
    layout->addWidget(buttons.back());
  }
  QPushButton* const first = buttons[0];
  QPushButton* const second = buttons[1];
  QPushButton* const third = buttons[2];
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  first->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(first, dialog.focusWidget());
  struct Move
  {
    Qt::Key key;
    QPushButton* to;
  };
  const Move moves[] = { { Qt::Key_Right, second }, { Qt::Key_Down, third }, { Qt::Key_Left, second },
                         { Qt::Key_Up, first } };
  for (const Move& move : moves)
  {
    QTest::keyClick(dialog.focusWidget(), move.key);
    EXPECT_EQ(move.to, dialog.focusWidget()) << "after the key " << move.key;
  }
}
