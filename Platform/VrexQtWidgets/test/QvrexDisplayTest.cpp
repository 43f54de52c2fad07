// What the standard display shows: the same world in one orientation
// whatever the voxel order of the data, and the contrast of the level
// window control, read back from the drawn frames under Xvfb.
#include "QvrexLevelWindowWidget.h"
#include "QvrexMxNMultiWidget.h"
#include "QvrexRenderWindow.h"
#include "QvrexStdMultiWidget.h"
#include "QvrexTestScreenshot.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vrexDataNode.h>
#include <vrexImage.h>
#include <vrexImageCast.h>
#include <vrexLevelWindowProperty.h>
#include <vrexRenderingManager.h>
#include <vrexStandaloneDataStorage.h>
#include <vrexTimeNavigationController.h>

#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkOrientImageFilter.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
const bool kDisplayFormatSet = [] {
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  return true;
}();

using MarkerVolume = itk::Image<unsigned char, 3>;

// A box of grey 60 stored in LPS voxel order (identity direction) with three
// white bars, one in the centre slice of each view direction: along z at the
// patient's left and anterior, along y at left and superior, along x at
// anterior and superior. Each view shows one bar as a white patch.
MarkerVolume::Pointer MakeMarkerVolume()
{
  auto image = MarkerVolume::New();
  MarkerVolume::SizeType size = { { 21, 25, 17 } };
  image->SetRegions(size);
  const double spacing[3] = { 2.0, 2.0, 2.0 };
  const double origin[3] = { -20.0, -24.0, -16.0 };
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  image->Allocate();
  for (itk::ImageRegionIteratorWithIndex<MarkerVolume> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
  {
    const auto& index = it.GetIndex();
    // World x grows to the patient's left, y to posterior, z to superior.
    const bool left = index[0] >= 15 && index[0] <= 18;
    const bool anterior = index[1] >= 2 && index[1] <= 5;
    const bool superior = index[2] >= 12 && index[2] <= 15;
    it.Set((left && anterior) || (left && superior) || (anterior && superior) ? 255 : 60);
  }
  return image;
}

// The same world content stored in RAS voxel order (x and y reversed).
MarkerVolume::Pointer RasCopy(const MarkerVolume* lps)
{
  auto orient = itk::OrientImageFilter<MarkerVolume, MarkerVolume>::New();
  orient->SetInput(lps);
  orient->UseImageDirectionOn();
  orient->SetDesiredCoordinateOrientation(itk::SpatialOrientation::ITK_COORDINATE_ORIENTATION_LPI);
  orient->Update();
  return orient->GetOutput();
}

template <class TImage>
vrex::Image::Pointer ToImage(const TImage* image)
{
  vrex::Image::Pointer out;
  vrex::CastToVrexImage(image, out);
  return out;
}

vrex::DataNode::Pointer AddImageNode(vrex::DataStorage* storage, vrex::Image* image, const std::string& name)
{
  auto node = vrex::DataNode::New();
  node->SetData(image);
  node->SetName(name);
  storage->Add(node);
  return node;
}

std::unique_ptr<QvrexStdMultiWidget> ShowDisplay(vrex::DataStorage* storage)
{
  auto widget = std::make_unique<QvrexStdMultiWidget>();
  widget->SetDataStorage(storage);
  widget->InitializeMultiWidget();
  widget->resize(700, 640);
  widget->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
  QApplication::processEvents();
  return widget;
}

bool IsWhite(const vrex::test::Screenshot& shot, int x, int y)
{
  int rgb[3];
  shot.Pixel(x, y, rgb);
  return rgb[0] > 200 && rgb[1] > 200 && rgb[2] > 200;
}

// The centre of the white pixels, relative to the window's centre, as
// fractions of its size (x to the right, y down); false without any.
bool WhiteCentroid(const vrex::test::Screenshot& shot, double& x, double& y)
{
  double sx = 0, sy = 0;
  long count = 0;
  for (int j = 0; j < shot.dims[1]; ++j)
    for (int i = 0; i < shot.dims[0]; ++i)
      if (IsWhite(shot, i, j))
      {
        sx += i;
        sy += j;
        ++count;
      }
  if (count < 20)
    return false;
  x = sx / count / shot.dims[0] - 0.5;
  y = sy / count / shot.dims[1] - 0.5;
  return true;
}

// Pixels of the letters' colour (amber) within the box.
int LetterPixels(const vrex::test::Screenshot& shot, int x0, int y0, int x1, int y1)
{
  int count = 0;
  for (int j = std::max(0, y0); j < std::min(shot.dims[1], y1); ++j)
    for (int i = std::max(0, x0); i < std::min(shot.dims[0], x1); ++i)
    {
      int rgb[3];
      shot.Pixel(i, j, rgb);
      count += rgb[0] > 180 && rgb[1] > 120 && rgb[2] < 140 && rgb[0] - rgb[2] > 80;
    }
  return count;
}

class DisplayTest : public ::testing::Test
{
protected:
  void TearDown() override { vrex::RenderingManager::GetInstance()->GetTimeNavigationController()->SetSelectedTimePoint(0); }
};

TEST_F(DisplayTest, RasAndLpsStoredCopiesLookAlikeAndRadiological)
{
  const MarkerVolume::Pointer lps = MakeMarkerVolume();
  const MarkerVolume::Pointer ras = RasCopy(lps);
  ASSERT_NEAR(-1.0, ras->GetDirection()[0][0], 1e-12);
  ASSERT_NEAR(-1.0, ras->GetDirection()[1][1], 1e-12);
  ASSERT_NEAR(1.0, ras->GetDirection()[2][2], 1e-12);

  struct Expected
  {
    const char* id;
    QStringList letters; // left, right, top, bottom
    bool markerRight;    // the white patch right of the centre
  };
  // Axial: patient's left on the right, anterior at the top; coronal: left
  // on the right, superior at the top; sagittal: anterior on the left,
  // superior at the top.
  const Expected views[] = { { "axial", { "R", "L", "A", "P" }, true },
                             { "sagittal", { "A", "P", "S", "I" }, false },
                             { "coronal", { "R", "L", "S", "I" }, true } };

  std::map<std::string, vtkSmartPointer<vtkImageData>> first;
  for (const MarkerVolume* volume : { lps.GetPointer(), ras.GetPointer() })
  {
    SCOPED_TRACE(volume == lps.GetPointer() ? "LPS-stored" : "RAS-stored");
    auto storage = vrex::StandaloneDataStorage::New();
    AddImageNode(storage, ToImage(volume), "marker");
    auto widget = ShowDisplay(storage);
    for (const Expected& view : views)
    {
      SCOPED_TRACE(view.id);
      QvrexRenderWindow* window = widget->GetRenderWindow(view.id);
      ASSERT_NE(nullptr, window);
      EXPECT_EQ(view.letters, window->GetOrientationLetters());
      const vrex::test::Screenshot shot(window);
      double cx = 0, cy = 0;
      ASSERT_TRUE(WhiteCentroid(shot, cx, cy));
      EXPECT_EQ(view.markerRight, cx > 0.1) << cx;
      EXPECT_EQ(!view.markerRight, cx < -0.1) << cx;
      // Anterior (axial) and superior (sagittal, coronal) are at the top.
      EXPECT_LT(cy, -0.1);
      // The letters at the middle of the edges.
      const int w = shot.dims[0], h = shot.dims[1];
      EXPECT_GT(LetterPixels(shot, 0, h / 2 - 20, 30, h / 2 + 20), 5) << "left";
      EXPECT_GT(LetterPixels(shot, w - 30, h / 2 - 20, w, h / 2 + 20), 5) << "right";
      EXPECT_GT(LetterPixels(shot, w / 2 - 20, 0, w / 2 + 20, 30), 5) << "top";
      EXPECT_GT(LetterPixels(shot, w / 2 - 20, h - 30, w / 2 + 20, h), 5) << "bottom";

      auto& kept = first[view.id];
      if (!kept)
      {
        kept = vtkSmartPointer<vtkImageData>::New();
        kept->DeepCopy(shot.image);
        continue;
      }
      // The second copy's frame is the first one's.
      int dims[3];
      kept->GetDimensions(dims);
      ASSERT_EQ(dims[0], shot.dims[0]);
      ASSERT_EQ(dims[1], shot.dims[1]);
      long differing = 0;
      for (int j = 0; j < dims[1]; ++j)
        for (int i = 0; i < dims[0]; ++i)
          for (int c = 0; c < 3; ++c)
            differing += std::abs(kept->GetScalarComponentAsDouble(i, j, 0, c) -
                                  shot.image->GetScalarComponentAsDouble(i, j, 0, c)) > 2;
      EXPECT_EQ(0, differing);
    }
  }
}

using Ramp = itk::Image<short, 3>;

// A ramp along x from 0 to 1000 (value 50 * x index).
vrex::Image::Pointer MakeContrastRamp()
{
  auto image = Ramp::New();
  Ramp::SizeType size = { { 21, 16, 9 } };
  image->SetRegions(size);
  image->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Ramp> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(static_cast<short>(50 * it.GetIndex()[0]));
  return ToImage(image.GetPointer());
}

// The grey the window draws for the voxel centre.
int GreyAt(QvrexRenderWindow* window, const vrex::Image* image, const vrex::Point3D& index)
{
  vrex::Point3D world;
  image->GetGeometry()->IndexToWorld(index, world);
  const QPointF at = window->WorldToWidget(world);
  const vrex::test::Screenshot shot(window);
  const double ratio = window->devicePixelRatioF();
  return shot.Grey(static_cast<int>(std::lround(at.x() * ratio)), static_cast<int>(std::lround(at.y() * ratio)));
}

// What a level window maps the value to.
int ExpectedGrey(double value, double lower, double upper)
{
  return static_cast<int>(std::lround(255.0 * std::clamp((value - lower) / (upper - lower), 0.0, 1.0)));
}

TEST_F(DisplayTest, TheLevelWindowControlSetsTheGreyOfEveryWindow)
{
  auto storage = vrex::StandaloneDataStorage::New();
  vrex::Image::Pointer ramp = MakeContrastRamp();
  vrex::DataNode::Pointer node = AddImageNode(storage, ramp, "ramp");
  auto widget = ShowDisplay(storage);
  QvrexLevelWindowWidget* control = widget->GetLevelWindowWidget();
  ASSERT_NE(nullptr, control);
  EXPECT_TRUE(control->isVisible());
  // Beside the display: right of the windows.
  EXPECT_GT(control->x(), widget->GetRenderWindow("sagittal")->x());
  ASSERT_EQ(node.GetPointer(), control->GetDataNode());

  // The MxN display of the same storage reads the same property.
  QvrexMxNMultiWidget mxn;
  mxn.SetDataStorage(storage);
  mxn.InitializeMultiWidget();
  mxn.SetLayout(1, 1);
  mxn.resize(300, 300);
  mxn.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mxn));
  QApplication::processEvents();
  QvrexRenderWindow* single = mxn.GetRenderWindows().values().front();
  single->SetLayoutIndex(QvrexRenderWindow::Axial);

  // Initialised from the data: the window is the value range 0 to 1000.
  EXPECT_DOUBLE_EQ(0.0, control->GetLevelWindow().GetLowerWindowBound());
  EXPECT_DOUBLE_EQ(1000.0, control->GetLevelWindow().GetUpperWindowBound());
  const vrex::Point3D voxel(8, 8, 4); // value 400
  QvrexRenderWindow* windows[] = { widget->GetRenderWindow("axial"), widget->GetRenderWindow("coronal"), single };
  for (QvrexRenderWindow* window : windows)
  {
    window->SetSelectedPosition(vrex::Point3D(0, 0, 0), false);
    EXPECT_NEAR(ExpectedGrey(400, 0, 1000), GreyAt(window, ramp, voxel), 2) << window->GetName().toStdString();
  }

  // A narrower window.
  vrex::LevelWindow narrow = control->GetLevelWindow();
  narrow.SetWindowBounds(300, 500);
  control->SetLevelWindow(narrow);
  QApplication::processEvents();
  for (QvrexRenderWindow* window : windows)
    EXPECT_NEAR(ExpectedGrey(400, 300, 500), GreyAt(window, ramp, voxel), 2) << window->GetName().toStdString();

  // A preset.
  ASSERT_TRUE(control->ApplyPreset(QvrexLevelWindowWidget::GetPresets().at(1).name)); // level 40, window 400
  QApplication::processEvents();
  EXPECT_NEAR(ExpectedGrey(400, -160, 240), GreyAt(windows[0], ramp, voxel), 2);
  EXPECT_NEAR(ExpectedGrey(100, -160, 240), GreyAt(windows[0], ramp, vrex::Point3D(2, 8, 4)), 2);

  // Reset: the data's range again.
  ASSERT_TRUE(control->Reset());
  QApplication::processEvents();
  EXPECT_NEAR(ExpectedGrey(400, 0, 1000), GreyAt(windows[0], ramp, voxel), 2);
}

// A 3D+t series whose first frame is dark (values 0 to 20) and second
// bright (0 to 2000): on the common window the first frame is nearly black;
// the histogram's window of the frame on display makes it bright.
TEST_F(DisplayTest, DarkFramesOfASeriesCanBeBrightened)
{
  using Series = itk::Image<short, 4>;
  auto series = Series::New();
  Series::SizeType size = { { 21, 16, 9, 2 } };
  series->SetRegions(size);
  series->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Series> it(series, series->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(static_cast<short>((it.GetIndex()[3] == 0 ? 1 : 100) * it.GetIndex()[0]));
  vrex::Image::Pointer image = ToImage(series.GetPointer());
  ASSERT_EQ(2u, image->GetTimeSteps());
  auto storage = vrex::StandaloneDataStorage::New();
  AddImageNode(storage, image, "series");
  auto widget = ShowDisplay(storage);
  QvrexLevelWindowWidget* control = widget->GetLevelWindowWidget();
  QvrexRenderWindow* axial = widget->GetRenderWindow("axial");
  vrex::TimeNavigationController* time = vrex::RenderingManager::GetInstance()->GetTimeNavigationController();
  time->SetSelectedTimeStep(0);
  QApplication::processEvents();
  axial->SetSelectedPosition(vrex::Point3D(0, 0, 0), false);

  const vrex::Point3D voxel(10, 8, 4); // 10 in the first frame
  EXPECT_NEAR(ExpectedGrey(10, 0, 2000), GreyAt(axial, image, voxel), 2);
  EXPECT_LE(GreyAt(axial, image, voxel), 3);

  ASSERT_TRUE(control->ApplyAutoWindow());
  QApplication::processEvents();
  const vrex::LevelWindow levelWindow = control->GetLevelWindow();
  EXPECT_NEAR(0.0, levelWindow.GetLowerWindowBound(), 1e-9);
  EXPECT_NEAR(20.0, levelWindow.GetUpperWindowBound(), 1e-9);
  EXPECT_NEAR(ExpectedGrey(10, 0, 20), GreyAt(axial, image, voxel), 2);
  EXPECT_GE(GreyAt(axial, image, voxel), 120);
  // The whole series keeps the range of all its values.
  EXPECT_DOUBLE_EQ(2000.0, levelWindow.GetRangeMax());
}
// A fitted map of 0 to 100 (5 per voxel along x) whose background holds a
// few wild values, as unconstrained fits leave (+1e9 and -1e9 in 9 voxels
// each): at its initial window the map's values are told apart in the
// picture, as they are on the window of its bulk, 0 to 100; the whole range
// would draw them all the same grey.
TEST_F(DisplayTest, AFittedMapWithOutliersIsReadableAtItsInitialWindow)
{
  using Map = itk::Image<float, 3>;
  auto map = Map::New();
  Map::SizeType size = { { 21, 16, 9 } };
  map->SetRegions(size);
  map->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Map> it(map, map->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto& index = it.GetIndex();
    float value = 5.0f * static_cast<float>(index[0]);
    if (index[0] == 0 && index[1] == 0)
      value = 1e9f;
    if (index[0] == 20 && index[1] == 15)
      value = -1e9f;
    it.Set(value);
  }
  vrex::Image::Pointer image = ToImage(map.GetPointer());
  auto storage = vrex::StandaloneDataStorage::New();
  AddImageNode(storage, image, "Ktrans");
  auto widget = ShowDisplay(storage);
  const vrex::LevelWindow initial = widget->GetLevelWindowWidget()->GetLevelWindow();
  EXPECT_DOUBLE_EQ(0.0, initial.GetLowerWindowBound());
  EXPECT_DOUBLE_EQ(100.0, initial.GetUpperWindowBound());
  EXPECT_DOUBLE_EQ(-1e9, initial.GetRangeMin()) << "Whole range still reaches the outliers";
  EXPECT_DOUBLE_EQ(1e9, initial.GetRangeMax());

  QvrexRenderWindow* axial = widget->GetRenderWindow("axial");
  axial->SetSelectedPosition(vrex::Point3D(0, 0, 4), false);
  QApplication::processEvents();
  QTemporaryDir temporary;
  const QString folder =
    qEnvironmentVariableIsSet("VREX_TEST_SCREENSHOT_DIR") ? qEnvironmentVariable("VREX_TEST_SCREENSHOT_DIR") : temporary.path();
  QDir().mkpath(folder);
  const QString file = folder + "/fitted-map-initial-window.png";
  ASSERT_TRUE(vrex::test::Screenshot(axial).Picture().save(file));

  // The grey of each voxel centre along the map's middle row, read from the
  // PNG: the bulk window's grey of its value, each value its own.
  const QImage png(file);
  ASSERT_FALSE(png.isNull());
  const double ratio = axial->devicePixelRatioF();
  std::set<int> greys;
  for (int x = 1; x < 20; ++x)
  {
    vrex::Point3D world;
    image->GetGeometry()->IndexToWorld(vrex::Point3D(x, 8, 4), world);
    const QPointF at = axial->WorldToWidget(world) * ratio;
    const QPoint pixel(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())));
    ASSERT_TRUE(png.rect().contains(pixel)) << x;
    const QRgb colour = png.pixel(pixel);
    EXPECT_NEAR(ExpectedGrey(5.0 * x, 0, 100), qRed(colour), 2) << x;
    EXPECT_EQ(qRed(colour), qGreen(colour)) << x;
    greys.insert(qRed(colour));
  }
  EXPECT_EQ(19u, greys.size());
}
} // namespace
