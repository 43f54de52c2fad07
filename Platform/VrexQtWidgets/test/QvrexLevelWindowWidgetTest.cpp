// The level window control: which image it controls, its menu, the window
// it computes from the histogram, the mouse and the typed values, and its
// level window across a scene round trip.
#include "QvrexLevelWindowWidget.h"

#include <vrexDataNode.h>
#include <vrexImage.h>
#include <vrexImageCast.h>
#include <vrexLevelWindowProperty.h>
#include <vrexSceneIO.h>
#include <vrexStandaloneDataStorage.h>

#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
using Volume = itk::Image<float, 3>;

// A 10 x 10 x 10 image whose values are the voxels' linear index plus the
// offset; with an outlier, the first voxel holds -outlier and the last one
// +outlier.
vrex::Image::Pointer MakeCountingImage(float offset = 0, float outlier = 0)
{
  auto image = Volume::New();
  Volume::SizeType size = { { 10, 10, 10 } };
  image->SetRegions(size);
  image->Allocate();
  float value = offset;
  for (itk::ImageRegionIteratorWithIndex<Volume> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(value++);
  if (outlier != 0)
  {
    image->GetBufferPointer()[0] = -outlier;
    image->GetBufferPointer()[999] = outlier;
  }
  vrex::Image::Pointer out;
  vrex::CastToVrexImage(image.GetPointer(), out);
  return out;
}

vrex::DataNode::Pointer AddImage(vrex::DataStorage* storage, const std::string& name, int layer, float offset = 0,
                                 float outlier = 0)
{
  auto node = vrex::DataNode::New();
  node->SetData(MakeCountingImage(offset, outlier));
  node->SetName(name);
  node->SetIntProperty("layer", layer);
  storage->Add(node);
  return node;
}

// Lets the widget's queued refresh run.
void Settle()
{
  for (int i = 0; i < 3; ++i)
    QApplication::processEvents();
}

QStringList ActionTexts(const QMenu* menu)
{
  QStringList texts;
  for (const QAction* action : menu->actions())
    if (!action->isSeparator())
      texts << action->text();
  return texts;
}

TEST(QvrexLevelWindowWidget, ControlsTheTopmostVisibleImageOrTheChosenOne)
{
  auto storage = vrex::StandaloneDataStorage::New();
  QvrexLevelWindowWidget widget;
  widget.SetDataStorage(storage);
  EXPECT_EQ(nullptr, widget.GetDataNode());
  EXPECT_FALSE(widget.ApplyAutoWindow());

  auto low = AddImage(storage, "low", 0);
  auto high = AddImage(storage, "high", 3, 100);
  auto mask = AddImage(storage, "mask", 9);
  mask->SetBoolProperty("binary", true);
  auto helper = AddImage(storage, "helper", 8);
  helper->SetBoolProperty("helper object", true);
  Settle();
  EXPECT_EQ(high.GetPointer(), widget.GetDataNode());
  // Each image has its own level window, initialised from its values.
  EXPECT_DOUBLE_EQ(104.0, widget.GetLevelWindow().GetLowerWindowBound());
  EXPECT_DOUBLE_EQ(1094.0, widget.GetLevelWindow().GetUpperWindowBound());

  // A hidden image does not count.
  high->SetVisibility(false);
  Settle();
  EXPECT_EQ(low.GetPointer(), widget.GetDataNode());
  high->SetVisibility(true);
  Settle();

  // The one chosen in the menu stays, also when hidden, until it goes.
  std::unique_ptr<QMenu> menu(widget.CreateContextMenu());
  QMenu* images = nullptr;
  for (QAction* action : menu->actions())
    if (action->menu() && action->text() == "Image")
      images = action->menu();
  ASSERT_NE(nullptr, images);
  EXPECT_EQ(QStringList({ "Topmost visible image", "low", "high" }), ActionTexts(images));
  images->actions().at(1)->trigger();
  EXPECT_EQ(low.GetPointer(), widget.GetDataNode());
  vrex::LevelWindow lowWindow = widget.GetLevelWindow();
  lowWindow.SetWindowBounds(10, 20);
  widget.SetLevelWindow(lowWindow);
  vrex::LevelWindow stored;
  ASSERT_TRUE(low->GetLevelWindow(stored));
  EXPECT_EQ(lowWindow, stored);
  ASSERT_TRUE(high->GetLevelWindow(stored));
  EXPECT_DOUBLE_EQ(1094.0, stored.GetUpperWindowBound()) << "the other image keeps its own";

  widget.SetDataNode(mask); // not controllable: ignored
  EXPECT_EQ(low.GetPointer(), widget.GetDataNode());
  storage->Remove(low);
  Settle();
  EXPECT_EQ(high.GetPointer(), widget.GetDataNode());
}

TEST(QvrexLevelWindowWidget, MenuOffersAutoPresetsWholeRangeAndReset)
{
  auto storage = vrex::StandaloneDataStorage::New();
  auto node = AddImage(storage, "counting", 0);
  QvrexLevelWindowWidget widget;
  widget.SetDataStorage(storage);
  ASSERT_EQ(node.GetPointer(), widget.GetDataNode());
  std::unique_ptr<QMenu> menu(widget.CreateContextMenu());
  EXPECT_EQ(QStringList({ "Auto (histogram)", "Presets", "Whole range", "Reset", "Image" }), ActionTexts(menu.get()));

  // Auto: the 0.5 % and 99.5 % quantiles of the values 0 to 999 (the
  // 5th and the 995th of the sorted values).
  menu->actions().at(0)->trigger();
  EXPECT_DOUBLE_EQ(4.0, widget.GetLevelWindow().GetLowerWindowBound());
  EXPECT_DOUBLE_EQ(994.0, widget.GetLevelWindow().GetUpperWindowBound());
  EXPECT_DOUBLE_EQ(0.0, widget.GetLevelWindow().GetRangeMin());
  EXPECT_DOUBLE_EQ(999.0, widget.GetLevelWindow().GetRangeMax());

  // A preset: its level and window (the range widens to hold it).
  QMenu* presets = menu->actions().at(1)->menu();
  ASSERT_NE(nullptr, presets);
  ASSERT_EQ(QvrexLevelWindowWidget::GetPresets().size(), presets->actions().size());
  for (int i = 0; i < presets->actions().size(); ++i)
  {
    const QvrexLevelWindowWidget::Preset preset = QvrexLevelWindowWidget::GetPresets().at(i);
    presets->actions().at(i)->trigger();
    EXPECT_DOUBLE_EQ(preset.level, widget.GetLevelWindow().GetLevel()) << preset.name.toStdString();
    EXPECT_DOUBLE_EQ(preset.window, widget.GetLevelWindow().GetWindow()) << preset.name.toStdString();
  }

  menu->actions().at(2)->trigger(); // whole range
  EXPECT_DOUBLE_EQ(widget.GetLevelWindow().GetRangeMin(), widget.GetLevelWindow().GetLowerWindowBound());
  EXPECT_DOUBLE_EQ(widget.GetLevelWindow().GetRangeMax(), widget.GetLevelWindow().GetUpperWindowBound());

  menu->actions().at(3)->trigger(); // reset: as on load
  vrex::LevelWindow onLoad;
  onLoad.SetAuto(static_cast<vrex::Image*>(node->GetData()));
  EXPECT_EQ(onLoad, widget.GetLevelWindow());
}

TEST(QvrexLevelWindowWidget, AutoWindowOfAFewValuesOrOfOneValue)
{
  // Nearly one value: the step's whole range; one value v: [v, v + 1].
  struct Case
  {
    std::vector<float> values;
    double lower, upper;
  };
  const Case cases[] = { { { 7, 7, 7, 7, 7, 7, 7, 7 }, 7, 8 }, { { 0, 0, 0, 0, 0, 0, 0, 50 }, 0, 50 } };
  for (const Case& c : cases)
  {
    auto image = Volume::New();
    Volume::SizeType size = { { 2, 2, 2 } };
    image->SetRegions(size);
    image->Allocate();
    std::copy(c.values.begin(), c.values.end(), image->GetBufferPointer());
    vrex::Image::Pointer vrexImage;
    vrex::CastToVrexImage(image.GetPointer(), vrexImage);
    vrex::LevelWindow levelWindow;
    ASSERT_TRUE(QvrexLevelWindowWidget::ComputeAutoWindow(vrexImage, 0, levelWindow));
    EXPECT_DOUBLE_EQ(c.lower, levelWindow.GetLowerWindowBound());
    EXPECT_DOUBLE_EQ(c.upper, levelWindow.GetUpperWindowBound());
    EXPECT_FALSE(QvrexLevelWindowWidget::ComputeAutoWindow(vrexImage, 1, levelWindow)) << "no such step";
  }
}

TEST(QvrexLevelWindowWidget, DragAndTypedValuesSetTheWindow)
{
  auto storage = vrex::StandaloneDataStorage::New();
  auto node = AddImage(storage, "counting", 0);
  QvrexLevelWindowWidget widget;
  widget.SetDataStorage(storage);
  widget.resize(60, 400);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  // The window is the whole range (the image starts on the bulk of its
  // values): its upper end is the bar's top.
  ASSERT_TRUE(widget.ApplyWholeRange());
  QSignalSpy changed(&widget, &QvrexLevelWindowWidget::LevelWindowChanged);
  const int top = 6;
  const QPoint start(widget.width() / 2, top + 1);
  QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, start);
  const QPoint end = start + QPoint(0, 100);
  QMouseEvent move(QEvent::MouseMove, end, widget.mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
  QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, end);
  vrex::LevelWindow levelWindow;
  ASSERT_TRUE(node->GetLevelWindow(levelWindow));
  EXPECT_DOUBLE_EQ(0.0, levelWindow.GetLowerWindowBound());
  EXPECT_LT(levelWindow.GetUpperWindowBound(), 900.0);
  EXPECT_GT(levelWindow.GetUpperWindowBound(), 500.0);
  EXPECT_GE(changed.count(), 1);

  // Dragging inside the blue bar moves it and keeps its width.
  const double width = levelWindow.GetWindow();
  const QPoint inside(widget.width() / 2, 300);
  QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, inside);
  const QPoint up = inside - QPoint(0, 40);
  QMouseEvent moveUp(QEvent::MouseMove, up, widget.mapToGlobal(up), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &moveUp);
  QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, up);
  ASSERT_TRUE(node->GetLevelWindow(levelWindow));
  EXPECT_GT(levelWindow.GetLowerWindowBound(), 0.0);
  EXPECT_NEAR(width, levelWindow.GetWindow(), 1e-9);

  // Typed level and window.
  auto* level = widget.findChild<QLineEdit*>("levelEdit");
  auto* window = widget.findChild<QLineEdit*>("windowEdit");
  ASSERT_TRUE(level && window);
  level->setText("300");
  window->setText("200");
  Q_EMIT window->editingFinished();
  ASSERT_TRUE(node->GetLevelWindow(levelWindow));
  EXPECT_DOUBLE_EQ(200.0, levelWindow.GetLowerWindowBound());
  EXPECT_DOUBLE_EQ(400.0, levelWindow.GetUpperWindowBound());
  // Text that is no number is replaced by the values in force.
  level->setText("bright");
  Q_EMIT level->editingFinished();
  EXPECT_EQ("300", level->text());
  ASSERT_TRUE(node->GetLevelWindow(levelWindow));
  EXPECT_DOUBLE_EQ(200.0, levelWindow.GetLowerWindowBound());
}

// Picks the image in the control's right-click menu as a user does: the
// menu opens over the bar, the Image submenu opens with the right arrow,
// Return picks the entry and closes the menus.
void ChooseInTheImageMenu(QvrexLevelWindowWidget& widget, const QString& name)
{
  QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(widget.width() / 2, 20),
                         widget.mapToGlobal(QPoint(widget.width() / 2, 20)));
  QApplication::sendEvent(&widget, &open);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(nullptr, menu);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  QAction* images = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == "Image")
      images = action;
  ASSERT_NE(nullptr, images);
  menu->setActiveAction(images);
  QTest::keyClick(menu, Qt::Key_Right);
  QMenu* submenu = images->menu();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(submenu));
  ASSERT_EQ(submenu, QApplication::activePopupWidget());
  QAction* entry = nullptr;
  for (QAction* action : submenu->actions())
    if (action->text() == name)
      entry = action;
  ASSERT_NE(nullptr, entry);
  submenu->setActiveAction(entry);
  QTest::keyClick(submenu, Qt::Key_Return);
  EXPECT_EQ(nullptr, QApplication::activePopupWidget()) << "the menus close";
}

// The cursor in a field, a number typed, then another image: chosen in the
// menu (which takes the focus, so the typing ends on the image it was typed
// for), or on top of the others (the typing is dropped). Either way the
// fields then show the new image's values, and Enter keeps them.
TEST(QvrexLevelWindowWidget, TypedValuesGoOnlyToTheImageTheyWereTypedFor)
{
  struct Case
  {
    const char* what;
    bool viaMenu;
    double typedForLevel; // the level the first image ends with
  };
  const Case cases[] = { { "chosen in the menu", true, 5 }, { "a new topmost image", false, 549 } };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    auto storage = vrex::StandaloneDataStorage::New();
    auto first = AddImage(storage, "first", 3, 50);
    AddImage(storage, "second", 0, 2000);
    QvrexLevelWindowWidget widget;
    widget.SetDataStorage(storage);
    widget.resize(60, 400);
    widget.show();
    QApplication::setActiveWindow(&widget);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    ASSERT_EQ(first.GetPointer(), widget.GetDataNode());
    auto* level = widget.findChild<QLineEdit*>("levelEdit");
    auto* window = widget.findChild<QLineEdit*>("windowEdit");
    ASSERT_TRUE(level && window);
    EXPECT_EQ("549", level->text().toStdString());

    QTest::mouseClick(level, Qt::LeftButton);
    ASSERT_TRUE(level->hasFocus());
    level->selectAll();
    QTest::keyClicks(level, "5");
    EXPECT_EQ("5", level->text().toStdString());
    vrex::DataNode::Pointer other;
    if (c.viaMenu)
    {
      ChooseInTheImageMenu(widget, "second");
      if (HasFailure())
        return;
      other = storage->GetNamedNode("second");
    }
    else
    {
      other = AddImage(storage, "third", 9, -300);
      Settle();
    }
    ASSERT_EQ(other.GetPointer(), widget.GetDataNode());
    const vrex::LevelWindow shown = widget.GetLevelWindow();
    EXPECT_EQ(QString::number(shown.GetLevel(), 'g', 6).toStdString(), level->text().toStdString());
    EXPECT_EQ(QString::number(shown.GetWindow(), 'g', 6).toStdString(), window->text().toStdString());

    // Enter in the field (the cursor is back there after the menu).
    level->setFocus();
    QTest::keyClick(level, Qt::Key_Return);
    vrex::LevelWindow stored;
    ASSERT_TRUE(other->GetLevelWindow(stored));
    EXPECT_EQ(shown, stored) << "the typed number reached the new image: level " << stored.GetLevel();
    ASSERT_TRUE(first->GetLevelWindow(stored));
    EXPECT_DOUBLE_EQ(c.typedForLevel, stored.GetLevel());
    EXPECT_DOUBLE_EQ(990.0, stored.GetWindow()); // its initial window, 54 to 1044
  }
}

// The window set with the control is the node's level window, which a
// scene keeps; the control on the loaded scene shows it again, also where
// the image would start on another window (a map with outliers starts on
// its bulk, here the voxels 4 to 994, and was set to its whole range).
TEST(QvrexLevelWindowWidget, TheWindowSurvivesASceneRoundTrip)
{
  struct Case
  {
    const char* what;
    float outlier;
    double initialLower, initialUpper;
    bool wholeRange; // else the window 123.25 to 456.5
    double lower, upper;
    const char* levelText;
  };
  const Case cases[] = { { "a set window", 0, 4, 994, false, 123.25, 456.5, "289.875" },
                         { "the whole range of a map with outliers", 1e9f, 4, 994, true, -1e9, 1e9, "0" } };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    auto storage = vrex::StandaloneDataStorage::New();
    AddImage(storage, "counting", 0, 0, c.outlier);
    QvrexLevelWindowWidget widget;
    widget.SetDataStorage(storage);
    EXPECT_DOUBLE_EQ(c.initialLower, widget.GetLevelWindow().GetLowerWindowBound());
    EXPECT_DOUBLE_EQ(c.initialUpper, widget.GetLevelWindow().GetUpperWindowBound());
    if (c.wholeRange)
      ASSERT_TRUE(widget.ApplyWholeRange());
    else
    {
      ASSERT_TRUE(widget.ApplyPreset(QvrexLevelWindowWidget::GetPresets().at(0).name));
      vrex::LevelWindow set = widget.GetLevelWindow();
      set.SetWindowBounds(123.25, 456.5);
      widget.SetLevelWindow(set);
    }
    const vrex::LevelWindow set = widget.GetLevelWindow();
    EXPECT_DOUBLE_EQ(c.lower, set.GetLowerWindowBound());
    EXPECT_DOUBLE_EQ(c.upper, set.GetUpperWindowBound());

    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const std::string scene = directory.filePath("scene").toStdString();
    auto io = vrex::SceneIO::New();
    ASSERT_TRUE(io->SaveScene(storage->GetAll(), storage, scene));

    auto loaded = vrex::StandaloneDataStorage::New();
    ASSERT_TRUE(vrex::SceneIO::New()->LoadScene(scene, loaded).IsNotNull());
    QvrexLevelWindowWidget again;
    again.SetDataStorage(loaded);
    ASSERT_NE(nullptr, again.GetDataNode());
    EXPECT_EQ("counting", again.GetDataNode()->GetName());
    EXPECT_EQ(set, again.GetLevelWindow());
    EXPECT_EQ(c.levelText, again.findChild<QLineEdit*>("levelEdit")->text().toStdString());
  }
}
} // namespace
