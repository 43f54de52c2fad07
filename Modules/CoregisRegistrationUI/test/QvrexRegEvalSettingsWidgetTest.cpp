// The evaluation settings widget on a real node, driven through its real
// controls: each user change writes exactly the property concerned and
// signals once; loading a node writes the same values back silently.
#include "QvrexRegEvalSettingsWidget.h"

#include <vrexRegEvalPropertyTags.h>
#include <vrexRegEvalStyleProperty.h>
#include <vrexRegEvalWipeStyleProperty.h>

#include <vrexDataNode.h>
#include <vrexGenericProperty.h>
#include <vrexStringProperty.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <map>
#include <string>

namespace
{
// The nodes SettingsChanged sent, in order.
struct Sent : std::vector<vrex::DataNode*>
{
  // The connection has no context object, so it lasts as long as the widget, not as long as this
  // list. The lambda keeps the list's address: the list must not be copied or moved, and no signal
  // may arrive after it is gone.
  explicit Sent(QvrexRegEvalSettingsWidget* widget)
  {
    QObject::connect(widget, &QvrexRegEvalSettingsWidget::SettingsChanged,
                     [this](vrex::DataNode* node) { push_back(node); });
  }
  int count() const { return static_cast<int>(size()); }
};

// The node's renderer-independent properties as text, for comparing before and after.
std::map<std::string, std::string> Snapshot(const vrex::DataNode* node)
{
  std::map<std::string, std::string> values;
  for (const std::string& key : node->GetPropertyKeys())
    values[key] = node->GetProperty(key)->GetValueAsString();
  return values;
}

// Keys that are new or have another text, in the sorted order of the map. A key that exists only
// in before is not reported, so a removed property goes unnoticed here.
std::vector<std::string> ChangedKeys(const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after)
{
  std::vector<std::string> keys;
  for (const auto& entry : after)
  {
    const auto old = before.find(entry.first);
    if (old == before.end() || old->second != entry.second)
      keys.push_back(entry.first);
  }
  return keys;
}

// A node with every evaluation property, as the views' helper nodes have them.
vrex::DataNode::Pointer EvaluationNode(int style = 0, int blend = 50, int checker = 3, bool targetContour = true)
{
  auto node = vrex::DataNode::New();
  node->SetName("helper");
  node->SetProperty(vrex::nodeProp_RegEvalStyle, vrex::RegEvalStyleProperty::New(style));
  node->SetIntProperty(vrex::nodeProp_RegEvalBlendFactor, blend);
  node->SetIntProperty(vrex::nodeProp_RegEvalCheckerCount, checker);
  // Id 0 is neither the horizontal nor the vertical wipe, so choosing either one changes the
  // property.
  node->SetProperty(vrex::nodeProp_RegEvalWipeStyle, vrex::RegEvalWipeStyleProperty::New(0));
  node->SetBoolProperty(vrex::nodeProp_RegEvalTargetContour, targetContour);
  return node;
}

class RegEvalSettingsWidgetTest : public ::testing::Test
{
protected:
  // Finds a child at any depth by its object name. EXPECT is used because ASSERT needs a function
  // returning void; a missing child is therefore recorded as a failure and null is still returned.
  template <class T>
  T* Get(const char* name)
  {
    T* child = widget.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  // Asks whether the group would be visible if the widget were shown. Plain isVisible() would be
  // false in the tests that never call show().
  bool Shown(const char* group) { return Get<QGroupBox>(group)->isVisibleTo(&widget); }

  QvrexRegEvalSettingsWidget widget;
};

// One user action with its starting state and expected effect. The start has to differ from the
// result, or no property would change: the 50:50 button starts at 20, for instance.
struct ActionCase
{
  const char* name;
  int startStyle;
  int startBlend;
  std::function<void(QWidget&)> act;
  const char* key;        // the one property that changes
  std::string value;      // its new value as text
  // Number of SettingsChanged signals for the one action; it can exceed one although a single
  // property changes.
  int emits;
};

// GoogleTest finds this through the argument's namespace and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const ActionCase& c, std::ostream* os)
{
  *os << c.name;
}

// Lookup for the table's actions, which run outside the fixture and so cannot use its Get. It does
// not check for null.
template <class T>
T* Find(QWidget& widget, const char* name)
{
  return widget.findChild<T*>(name);
}

// The toggle mirrors the blend factor around 50, so 30 becomes 100 - 30 = 70. The target and
// mapped buttons go to the ends of the range, 0 and 100.
const ActionCase ActionCases[] = {
  { "toggle at 30", 0, 30, [](QWidget& w) { Find<QPushButton>(w, "pbBlendToggle")->click(); },
    "coregis.RegEval.BlendFactor", "70", 1 },
  { "target button", 0, 50, [](QWidget& w) { Find<QPushButton>(w, "pbBlendTarget")->click(); },
    "coregis.RegEval.BlendFactor", "0", 1 },
  { "mapped button", 0, 50, [](QWidget& w) { Find<QPushButton>(w, "pbBlendMoving")->click(); },
    "coregis.RegEval.BlendFactor", "100", 1 },
  { "50:50 button", 0, 20, [](QWidget& w) { Find<QPushButton>(w, "pbBlend50")->click(); },
    "coregis.RegEval.BlendFactor", "50", 1 },
  { "checker count", 2, 50, [](QWidget& w) { Find<QSpinBox>(w, "sbChecker")->setValue(5); },
    "coregis.RegEval.CheckerCount", "5", 1 },
  // Both radio buttons that change state run the slot; both write the same id.
  { "horizontal wipe", 3, 50, [](QWidget& w) { Find<QRadioButton>(w, "radioWipeH")->click(); },
    "coregis.RegEval.WipeStyle", "Horizontal wipe", 2 },
  { "vertical wipe", 3, 50, [](QWidget& w) { Find<QRadioButton>(w, "radioWipeV")->click(); },
    "coregis.RegEval.WipeStyle", "Vertical wipe", 2 },
  { "mapped contour", 5, 50,
    [](QWidget& w) { Find<QRadioButton>(w, "radioMappedContour")->click(); },
    "coregis.RegEval.TargetContour", "0", 1 },
  { "style difference", 0, 50, [](QWidget& w) { Find<QComboBox>(w, "comboStyle")->setCurrentIndex(4); },
    "coregis.RegEval.Style", "Difference", 1 },
};

class SettingsAction : public ::testing::TestWithParam<ActionCase>
{
};
} // namespace

TEST_P(SettingsAction, WritesOnlyItsPropertyAndSignals)
{
  const ActionCase& c = GetParam();
  QvrexRegEvalSettingsWidget widget;
  widget.show();
  auto node = EvaluationNode(c.startStyle, c.startBlend);
  widget.SetNode(node);
  // Taken after SetNode, so the comparison covers only what the action itself writes.
  const auto before = Snapshot(node);

  // Connected after loading for the same reason: only signals caused by the action are counted.
  Sent spy(&widget);
  c.act(widget);

  const auto after = Snapshot(node);
  EXPECT_EQ(ChangedKeys(before, after), std::vector<std::string>{ c.key });
  EXPECT_EQ(after.at(c.key), c.value);
  // Stops here on a wrong count; the loop below would pass silently on an empty list.
  ASSERT_EQ(spy.count(), c.emits);
  for (vrex::DataNode* sent : spy)
    EXPECT_EQ(sent, node.GetPointer());
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsAction, ::testing::ValuesIn(ActionCases));

TEST_F(RegEvalSettingsWidgetTest, ToggleMovesTheSliderToo)
{
  auto node = EvaluationNode(0, 30);
  widget.SetNode(node);
  Get<QPushButton>("pbBlendToggle")->click();
  // The button writes the node, and both controls have to follow it to 100 - 30 = 70.
  EXPECT_EQ(Get<QSpinBox>("sbBlend")->value(), 70);
  EXPECT_EQ(Get<QSlider>("slideBlend")->value(), 70);
}

TEST_F(RegEvalSettingsWidgetTest, SliderDragWritesEachValueOnce)
{
  widget.show();
  auto node = EvaluationNode(0, 50);
  widget.SetNode(node);
  Sent spy(&widget);
  QSlider* slider = Get<QSlider>("slideBlend");
  slider->setFocus();
  // Each key press moves the slider one step, 50 to 53 in all. Slider and spin box update each
  // other, so a count of 3 shows that this echo does not signal a second time.
  for (int step = 0; step < 3; ++step)
    QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(spy.count(), 3);
  int blend = 0;
  ASSERT_TRUE(node->GetIntProperty(vrex::nodeProp_RegEvalBlendFactor, blend));
  EXPECT_EQ(blend, 53);
  EXPECT_EQ(Get<QSpinBox>("sbBlend")->value(), 53);
}

TEST_F(RegEvalSettingsWidgetTest, StyleDecidesWhichGroupShows)
{
  widget.SetNode(EvaluationNode());
  const struct
  {
    int style;
    bool blend, check, wipe, contour;
  } rows[] = { { 0, true, false, false, false }, { 1, false, false, false, false }, { 2, false, true, false, false },
               { 3, false, false, true, false },  { 4, false, false, false, false }, { 5, false, false, false, true } };
  // The first row repeats the style already loaded, so the combo box emits no change and the
  // checks cover what SetNode showed. Styles 1 and 4 have no group of their own.
  for (const auto& row : rows)
  {
    Get<QComboBox>("comboStyle")->setCurrentIndex(row.style);
    EXPECT_EQ(Shown("groupBlend"), row.blend) << row.style;
    EXPECT_EQ(Shown("groupCheck"), row.check) << row.style;
    EXPECT_EQ(Shown("groupWipe"), row.wipe) << row.style;
    EXPECT_EQ(Shown("groupContour"), row.contour) << row.style;
  }
}

TEST_F(RegEvalSettingsWidgetTest, ComboListsTheStylesById)
{
  QComboBox* combo = Get<QComboBox>("comboStyle");
  const char* names[] = { "Blend", "Color Blend", "Checkerboard", "Wipe", "Difference", "Contour" };
  ASSERT_EQ(combo->count(), 6);
  // The position in the list is the style id, so reordering the entries would make the widget
  // write wrong styles.
  for (int id = 0; id < 6; ++id)
    EXPECT_EQ(combo->itemText(id).toStdString(), names[id]);
}

TEST_F(RegEvalSettingsWidgetTest, NodeLoadsSilently)
{
  // Connected before the first SetNode, so a signal from either load in this test would be caught.
  Sent spy(&widget);
  // All four values differ from the helper's defaults, so controls that were simply left alone
  // would fail the checks.
  widget.SetNode(EvaluationNode(2, 20, 7, false));
  EXPECT_EQ(Get<QComboBox>("comboStyle")->currentIndex(), 2);
  EXPECT_EQ(Get<QSpinBox>("sbBlend")->value(), 20);
  EXPECT_EQ(Get<QSlider>("slideBlend")->value(), 20);
  EXPECT_EQ(Get<QSpinBox>("sbChecker")->value(), 7);
  EXPECT_TRUE(Get<QRadioButton>("radioMappedContour")->isChecked());
  EXPECT_TRUE(Shown("groupCheck"));

  // A node without evaluation properties shows the defaults and keeps the style shown.
  auto plain = vrex::DataNode::New();
  // Blend goes from 20 back to 50 and the checker count from 7 to 3, which shows that values of
  // the previous node do not linger. Only the style stays at 2.
  widget.SetNode(plain);
  EXPECT_EQ(Get<QSpinBox>("sbBlend")->value(), 50);
  EXPECT_EQ(Get<QSpinBox>("sbChecker")->value(), 3);
  EXPECT_TRUE(Get<QRadioButton>("radioTargetContour")->isChecked());
  EXPECT_EQ(Get<QComboBox>("comboStyle")->currentIndex(), 2);
  EXPECT_TRUE(Shown("groupCheck"));
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(RegEvalSettingsWidgetTest, NodeAlreadyHeldIsNotReloaded)
{
  auto node = EvaluationNode(0, 40);
  widget.SetNode(node);
  // Changed behind the widget's back. Passing the same node again does not read it, so the spin
  // box stays at 40 instead of showing 90.
  node->SetIntProperty(vrex::nodeProp_RegEvalBlendFactor, 90);
  widget.SetNode(node);
  EXPECT_EQ(Get<QSpinBox>("sbBlend")->value(), 40);
}

TEST_F(RegEvalSettingsWidgetTest, WithoutNodeNothingIsOfferedOrWritten)
{
  // The widget has not been given a node yet; the same state has to return after SetNode(nullptr)
  // below.
  EXPECT_FALSE(Get<QComboBox>("comboStyle")->isEnabled());
  for (const char* group : { "groupBlend", "groupCheck", "groupWipe", "groupContour" })
    EXPECT_FALSE(Shown(group)) << group;

  auto node = EvaluationNode(3);
  widget.SetNode(node);
  EXPECT_TRUE(Get<QComboBox>("comboStyle")->isEnabled());
  widget.SetNode(nullptr);
  EXPECT_FALSE(Get<QComboBox>("comboStyle")->isEnabled());
  Sent spy(&widget);
  const auto before = Snapshot(node);
  // Setting values from code works on disabled or hidden controls too, so the change handlers run
  // without a node and must leave the former one untouched.
  Get<QSpinBox>("sbBlend")->setValue(10);
  Get<QComboBox>("comboStyle")->setCurrentIndex(1);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(Snapshot(node), before);
}

TEST_F(RegEvalSettingsWidgetTest, ForeignStylePropertyIsIgnored)
{
  widget.SetNode(EvaluationNode(3));
  auto node = vrex::DataNode::New();
  // The text is the name of style 4, so a widget that went by the text instead of the property
  // type would jump from 3 to 4.
  node->SetProperty(vrex::nodeProp_RegEvalStyle, vrex::StringProperty::New("Difference"));
  widget.SetNode(node);
  EXPECT_EQ(Get<QComboBox>("comboStyle")->currentIndex(), 3);
  // Loading must also leave the node's own property in place rather than replace it with a
  // RegEvalStyleProperty.
  EXPECT_TRUE(dynamic_cast<vrex::StringProperty*>(node->GetProperty(vrex::nodeProp_RegEvalStyle)) != nullptr);
}
