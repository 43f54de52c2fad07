// The wheel guard on the offscreen platform: over an unfocused slider, spin
// box or combo box (plain or editable) of a scrolled form the wheel scrolls the form and leaves the value; a
// focused one takes the wheel; widgets outside the root and scroll bars are
// left alone; widgets added later are guarded too.
#include "QvrexWheelGuard.h"

#include <vrexViewTestSupport.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace
{
using vrex::testing::TurnWheel;

// A form taller than its scroll area: a slider, a spin box, a double spin
// box and two combo boxes (one editable) between fillers, the guard on the
// form.
class WheelGuard : public ::testing::Test
{
protected:
  void SetUp() override
  {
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
    filler();
    area.setWidget(form);
    area.setWidgetResizable(true);
    area.resize(300, 200);
    root = form;
    QvrexWheelGuard::Install(root);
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
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.widget->focusPolicy(), Qt::StrongFocus) << "the wheel gives no focus";
    area.setFocus();
    area.verticalScrollBar()->setValue(0);
    const double before = c.value();
    EXPECT_TRUE(TurnWheel(c.widget));
    EXPECT_EQ(c.value(), before);
    EXPECT_GT(Scrolled(), 0) << "the form scrolled";

    c.widget->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(c.widget->hasFocus());
    const int scrolled = Scrolled();
    EXPECT_TRUE(TurnWheel(c.widget));
    EXPECT_NE(c.value(), before) << "a focused widget takes the wheel";
    EXPECT_EQ(Scrolled(), scrolled);
  }
}

TEST_F(WheelGuard, WidgetsAddedLaterAreGuardedThoseOutsideAndScrollBarsAreNot)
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
  TurnWheel(area.verticalScrollBar());
  EXPECT_GT(Scrolled(), scrolled);

  // Outside the root the wheel works as Qt has it.
  QSpinBox outside;
  outside.setRange(0, 10);
  outside.setValue(5);
  outside.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&outside));
  EXPECT_EQ(outside.focusPolicy(), Qt::WheelFocus);
  TurnWheel(&outside);
  EXPECT_EQ(outside.value(), 4);

  // One guard per root.
  EXPECT_EQ(QvrexWheelGuard::Install(root), QvrexWheelGuard::Install(root));
  EXPECT_EQ(QvrexWheelGuard::Install(nullptr), nullptr);
}
} // namespace
