// The pixel value view on the user's path in the headless workbench: the
// fake render-window part moves the crosshair and the time, the view shows
// the name and the value of the top-most visible image there. Expected
// values come from ITK's own reading and printf's formatting.
#include "QvrexPixelValueView.h"
#include "vrexPixelValueTestSupport.h"

#include <vrexCrosshairTestSupport.h>
#include <vrexTimeStepsTestSupport.h>
#include <vrexFakeRenderWindowPart.h>
#include <vrexViewTestSupport.h>
#include <vrexWorkbenchHarness.h>

#include <vrexGeometry3D.h>
#include <vrexIOUtil.h>
#include <vrexImage.h>
#include <vrexImageCast.h>
#include <vrexProportionalTimeGeometry.h>

#include <itkDiffusionTensor3D.h>
#include <itkImageFileReader.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkRGBPixel.h>
#include <itkVector.h>

#include <gtest/gtest.h>

#include <QLineEdit>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale.h>

namespace
{
const QString ViewId = "org.vrex.views.pixelvalue";
const char* const ColinHead = "/usr/share/mricron/templates/ch2.nii.gz";
const char* const VisibleWoman = "/usr/share/doc/insighttoolkit5-examples/examples/Data/VisibleWomanHeadSlice.png";

using FloatImage = itk::Image<float, 3>;

template <class TPixel>
vrex::Image::Pointer OneVoxel(TPixel value, double origin = 0.0)
{
  using ImageType = itk::Image<TPixel, 3>;
  auto image = ImageType::New();
  typename ImageType::SizeType size = { { 1, 1, 1 } };
  image->SetRegions(size);
  image->Allocate();
  typename ImageType::PointType point;
  point.Fill(origin);
  image->SetOrigin(point);
  image->FillBuffer(value);
  return vrex::ImportItkImage(image.GetPointer());
}

class PixelValueViewTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(harness.LoadPlugin(PIXELVALUE_PLUGIN_FILE)) << harness.Problems().join("\n").toStdString();
    storage = harness.DataStorage();
    ASSERT_TRUE(storage);
  }

  void OpenView()
  {
    view = dynamic_cast<QvrexPixelValueView*>(harness.OpenView(ViewId).GetPointer());
    ASSERT_NE(view, nullptr) << harness.Problems().join("\n").toStdString();
    QWidget* form = vrex::testing::FindForm("QvrexPixelValueView");
    ASSERT_NE(form, nullptr);
    nameField = vrex::testing::FormChild<QLineEdit>(form, "imageNameLineEdit");
    valueField = vrex::testing::FormChild<QLineEdit>(form, "pixelValueLineEdit");
    ASSERT_TRUE(nameField && valueField);
    EXPECT_TRUE(nameField->isReadOnly());
    EXPECT_TRUE(valueField->isReadOnly());
  }

  void OpenPart()
  {
    part = harness.OpenFakeRenderWindowPart();
    ASSERT_NE(part, nullptr) << harness.Problems().join("\n").toStdString();
    part->SetWorldGeometry(vrex::testing::FineWorldGeometry());
    harness.ProcessEvents();
  }

  void Open()
  {
    OpenView();
    OpenPart();
  }

  void MoveTo(const vrex::Point3D& position)
  {
    part->SetSelectedPosition(position);
    harness.ProcessEvents();
  }

  void MoveToTime(double timePoint)
  {
    part->SetSelectedTimePoint(timePoint);
    harness.ProcessEvents();
  }

  vrex::DataNode::Pointer Add(const std::string& name, vrex::BaseData* data, int layer = 0,
                              vrex::DataNode* source = nullptr)
  {
    auto node = vrex::DataNode::New();
    node->SetName(name);
    node->SetData(data);
    node->SetIntProperty("layer", layer);
    storage->Add(node, source);
    harness.ProcessEvents();
    return node;
  }

  vrex::DataNode::Pointer AddHead()
  {
    const auto data = vrex::IOUtil::Load(ColinHead);
    EXPECT_EQ(1u, data.size());
    return data.empty() ? nullptr : Add("ch2", data[0]);
  }

  std::string Name() const { return nameField->text().toStdString(); }
  std::string Value() const { return valueField->text().toStdString(); }

  vrex::testing::WorkbenchHarness harness;
  vrex::DataStorage::Pointer storage;
  QvrexPixelValueView* view = nullptr;
  vrex::testing::FakeRenderWindowPart* part = nullptr;
  QLineEdit* nameField = nullptr;
  QLineEdit* valueField = nullptr;
};

FloatImage::Pointer ReadHeadWithITK()
{
  auto reader = itk::ImageFileReader<FloatImage>::New();
  reader->SetFileName(ColinHead);
  reader->Update();
  return reader->GetOutput();
}

itk::ContinuousIndex<double, 3> Continuous3(double x, double y, double z)
{
  itk::ContinuousIndex<double, 3> index;
  index[0] = x;
  index[1] = y;
  index[2] = z;
  return index;
}

vrex::Point3D ToPoint(const FloatImage::PointType& p)
{
  return vrex::Point3D(p.GetDataPointer());
}
// Frames of 10 x 10 x 10 voxels of 1 mm with their first centre at the
// world origin, frame t holding values[t] everywhere, over the unevenly
// spaced steps [0, 1000), [1000, 2500), [2500, 4000), [4000, 5500) ms.
vrex::Image::Pointer UnevenSeries(const float (&values)[4])
{
  auto lattice = FloatImage::New();
  lattice->SetRegions(FloatImage::SizeType{ { 10, 10, 10 } });
  lattice->Allocate();
  return vrex::testing::ConstantFrames(vrex::ImportItkImage(lattice.GetPointer()), { 0.0, 1000.0, 2500.0, 4000.0, 5500.0 },
                                       { values, values + 4 });
}
} // namespace

// The Colin27 head and a series of four unevenly spaced frames inside it:
// the head counts at every time point, the series only within its bounds,
// the higher layer (of equal layers the later node) wins. The head's value
// is ITK's at the rounded index.
TEST_F(PixelValueViewTest, TheHeadCountsAtEveryTimePointOfASeries)
{
  const float frames[4] = { 7.0f, -40.0f, 1234.0f, 99.5f };
  const FloatImage::Pointer reference = ReadHeadWithITK();
  const vrex::Point3D at(3.0, 4.0, 5.0);
  FloatImage::IndexType index;
  ASSERT_TRUE(reference->TransformPhysicalPointToIndex(FloatImage::PointType(at.GetDataPointer()), index));
  const std::string headValue = vrex::testing::PrintfPixelValue(reference->GetPixel(index));
  ASSERT_NE(headValue, vrex::testing::PrintfPixelValue(frames[2]));

  struct Case
  {
    const char* what;
    bool seriesFirst;
    int seriesLayer;
    double time;
    const char* name;
    std::string value;
  };
  const Case cases[] = {
    { "head added after the series, at 2500 ms", true, 0, 2500.0, "ch2", headValue },
    { "head added after the series, at 1000 ms", true, 0, 1000.0, "ch2", headValue },
    { "head added after the series, after the series", true, 0, 9000.0, "ch2", headValue },
    { "series one layer up, at 2500 ms", true, 1, 2500.0, "frames", vrex::testing::PrintfPixelValue(frames[2]) },
    { "series one layer up, at 4000 ms", false, 1, 4000.0, "frames", vrex::testing::PrintfPixelValue(frames[3]) },
    { "series one layer up, at 1200 ms", false, 1, 1200.0, "frames", vrex::testing::PrintfPixelValue(frames[1]) },
    { "series one layer up, after its last frame", false, 1, 6000.0, "ch2", headValue },
    { "series one layer up, before its first frame", false, 1, -10.0, "ch2", headValue },
    { "series added last, at 2500 ms", false, 0, 2500.0, "frames", vrex::testing::PrintfPixelValue(frames[2]) },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    for (const auto& name : { "ch2", "frames" })
      if (const vrex::DataNode::Pointer old = storage->GetNamedNode(name))
        storage->Remove(old);
    if (!c.seriesFirst)
      ASSERT_TRUE(AddHead());
    Add("frames", UnevenSeries(frames), c.seriesLayer);
    if (c.seriesFirst)
      ASSERT_TRUE(AddHead());
    if (!view)
      Open();
    MoveTo(at);
    MoveToTime(c.time);
    EXPECT_EQ(c.name, Name());
    EXPECT_EQ(c.value, Value());
  }
}

// Without a move of the crosshair: a node added on top, hidden, shown and
// removed changes the fields at once, and so does removing the last image.
TEST_F(PixelValueViewTest, NodesThatComeGoOrAreShownOrHiddenRefreshTheFields)
{
  ASSERT_TRUE(AddHead());
  Open();
  const FloatImage::Pointer reference = ReadHeadWithITK();
  FloatImage::IndexType index;
  ASSERT_TRUE(reference->TransformPhysicalPointToIndex(FloatImage::PointType(0.0), index));
  const std::string headValue = vrex::testing::PrintfPixelValue(reference->GetPixel(index));
  MoveTo(vrex::testing::UniformPoint(0.0));
  EXPECT_EQ("ch2", Name());
  EXPECT_EQ(headValue, Value());

  const vrex::DataNode::Pointer voxel = Add("voxel", OneVoxel<float>(3.0f));
  EXPECT_EQ("voxel", Name());
  EXPECT_EQ("3.00", Value());
  voxel->SetVisibility(false);
  harness.ProcessEvents();
  EXPECT_EQ("ch2", Name());
  EXPECT_EQ(headValue, Value());
  voxel->SetVisibility(true);
  harness.ProcessEvents();
  EXPECT_EQ("voxel", Name());
  storage->Remove(voxel);
  harness.ProcessEvents();
  EXPECT_EQ("ch2", Name());
  EXPECT_EQ(headValue, Value());
  storage->Remove(storage->GetNamedNode("ch2"));
  harness.ProcessEvents();
  EXPECT_EQ("", Name());
  EXPECT_EQ("", Value());
}

// The Colin27 head: a voxel centre, a point on a voxel boundary along x
// (the voxel above is shown) and a point outside the head (nothing shown).
TEST_F(PixelValueViewTest, HeadValuesEqualITKsPixelAtTheRoundedIndex)
{
  ASSERT_TRUE(AddHead());
  Open();
  const FloatImage::Pointer head = ReadHeadWithITK();
  using Continuous = itk::ContinuousIndex<double, 3>;
  struct Case
  {
    const char* what;
    Continuous index;
  };
  const Case cases[] = {
    { "voxel centre", Continuous3(90.0, 120.0, 80.0) },
    { "boundary x.5", Continuous3(70.5, 100.0, 90.0) },
    { "another centre", Continuous3(40.0, 150.0, 60.0) },
    { "boundary x.5 near the edge", Continuous3(10.5, 108.0, 90.0) },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    FloatImage::PointType world;
    head->TransformContinuousIndexToPhysicalPoint(c.index, world);
    MoveTo(ToPoint(world));
    // ITK's continuous index of the point, rounded half up.
    Continuous continuous;
    head->TransformPhysicalPointToContinuousIndex(world, continuous);
    FloatImage::IndexType index;
    for (unsigned int i = 0; i < 3; ++i)
      index[i] = static_cast<itk::IndexValueType>(std::floor(continuous[i] + 0.5));
    EXPECT_EQ("ch2", Name());
    EXPECT_EQ(vrex::testing::PrintfPixelValue(head->GetPixel(index)), Value()) << index;
  }
  // The boundary case is a real one: the voxel above differs from the one below.
  {
    FloatImage::IndexType below = { { 10, 108, 90 } }, above = { { 11, 108, 90 } };
    EXPECT_NE(head->GetPixel(below), head->GetPixel(above));
  }

  // Outside the head both fields are empty.
  FloatImage::PointType far;
  head->TransformContinuousIndexToPhysicalPoint(Continuous3(240.0, 100.0, 90.0), far);
  MoveTo(ToPoint(far));
  EXPECT_EQ("", Name());
  EXPECT_EQ("", Value());
}

// The switching rule, through the view, from one-voxel images of doubles
// (so that 0.01 and 1e6 are exactly the bounds).
TEST_F(PixelValueViewTest, ValuesAreFormattedByTheSwitchingRule)
{
  const vrex::Image::Pointer image = OneVoxel<double>(0.0);
  Add("voxel", image);
  Open();
  MoveTo(vrex::testing::UniformPoint(0.0));
  const struct
  {
    double value;
    const char* shown;
  } cases[] = { { 12.345, "12.35" },       { 0.5, "0.50" },          { -3.0, "-3.00" },
                { 0.0, "0.00e+00" },       { 0.001, "1.00e-03" },    { 1.5e6, "1.50e+06" },
                { 0.01, "0.01" },          { 1e6, "1000000.00" },    { std::numeric_limits<double>::quiet_NaN(), "nan" },
                { -2.5e-7, "-2.50e-07" },  { -1e7, "-1.00e+07" } };
  for (const auto& c : cases)
  {
    static_cast<double*>(image->GetVolumeData(0)->GetData())[0] = c.value;
    view->Update();
    EXPECT_EQ(c.shown, Value()) << c.value;
    if (!std::isnan(c.value))
      EXPECT_EQ(vrex::testing::PrintfPixelValue(c.value), Value()) << c.value;
    EXPECT_EQ(c.shown, QvrexPixelValueView::FormatValue(c.value));
  }
  EXPECT_EQ("voxel", Name());
}

// Other component types: 64-bit integers and long double are shown by the
// same rule.
TEST_F(PixelValueViewTest, WideComponentTypesAreShownAsDoubles)
{
  Add("long long", OneVoxel<long long>(-123456789012LL, 0.0));
  Add("unsigned long long", OneVoxel<unsigned long long>(42ULL, 10.0));
  Add("long double", OneVoxel<long double>(2.25L, 20.0));
  Add("unsigned char", OneVoxel<unsigned char>(200, 30.0));
  Open();
  const struct
  {
    double at;
    const char* name;
    const char* shown;
  } cases[] = { { 0.0, "long long", "-1.23e+11" },
                { 10.0, "unsigned long long", "42.00" },
                { 20.0, "long double", "2.25" },
                { 30.0, "unsigned char", "200.00" } };
  for (const auto& c : cases)
  {
    MoveTo(vrex::testing::UniformPoint(c.at));
    EXPECT_EQ(c.name, Name());
    EXPECT_EQ(c.shown, Value()) << c.name;
  }
}

// A binary segmentation one layer above the head, with the head as its
// source: named itself, valued by the head; with the head hidden, valued by
// itself.
TEST_F(PixelValueViewTest, SegmentationIsNamedButValuedByItsVisibleSource)
{
  const vrex::DataNode::Pointer head = AddHead();
  ASSERT_TRUE(head);
  const FloatImage::Pointer reference = ReadHeadWithITK();
  using MaskImage = itk::Image<unsigned char, 3>;
  auto mask = MaskImage::New();
  mask->CopyInformation(reference);
  mask->SetRegions(reference->GetLargestPossibleRegion());
  mask->Allocate();
  mask->FillBuffer(1);
  const vrex::DataNode::Pointer segmentation = Add("brain mask", vrex::ImportItkImage(mask.GetPointer()), 1, head);
  segmentation->SetBoolProperty("binary", true);
  Open();

  const FloatImage::IndexType index = { { 90, 120, 80 } };
  FloatImage::PointType world;
  reference->TransformIndexToPhysicalPoint(index, world);
  MoveTo(ToPoint(world));
  EXPECT_EQ("brain mask", Name());
  EXPECT_EQ(vrex::testing::PrintfPixelValue(reference->GetPixel(index)), Value());
  ASSERT_NE("1.00", Value()) << "the head's value must differ from the mask's";

  head->SetVisibility(false);
  harness.ProcessEvents();
  EXPECT_EQ("brain mask", Name());
  EXPECT_EQ("1.00", Value());
}

// A 3-vector image: the displayed component, the first without the
// property, nothing for a component the pixel does not have.
TEST_F(PixelValueViewTest, VectorImageShowsTheDisplayedComponent)
{
  using VectorImage = itk::Image<itk::Vector<float, 3>, 3>;
  auto vectors = VectorImage::New();
  VectorImage::SizeType size = { { 3, 3, 3 } };
  vectors->SetRegions(size);
  vectors->Allocate();
  for (itk::ImageRegionIteratorWithIndex<VectorImage> it(vectors, vectors->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
  {
    const auto& i = it.GetIndex();
    VectorImage::PixelType v;
    v[0] = static_cast<float>(i[0] + 3 * i[1] + 9 * i[2]);
    v[1] = v[0] + 100.0f;
    v[2] = v[0] * 0.25f + 0.5f;
    it.Set(v);
  }
  const vrex::DataNode::Pointer node = Add("vectors", vrex::ImportItkImage(vectors.GetPointer()));
  node->SetIntProperty("Image.Displayed Component", 2);
  Open();
  const VectorImage::IndexType index = { { 2, 1, 2 } };
  MoveTo(vrex::Point3D(2.0, 1.0, 2.0));
  EXPECT_EQ("vectors", Name());
  EXPECT_EQ(vrex::testing::PrintfPixelValue(vectors->GetPixel(index)[2]), Value());

  // Changing the property on the node updates the field (NodeChanged).
  node->SetIntProperty("Image.Displayed Component", 1);
  harness.ProcessEvents();
  EXPECT_EQ(vrex::testing::PrintfPixelValue(vectors->GetPixel(index)[1]), Value());
  node->GetPropertyList()->RemoveProperty("Image.Displayed Component");
  node->Modified();
  harness.ProcessEvents();
  EXPECT_EQ(vrex::testing::PrintfPixelValue(vectors->GetPixel(index)[0]), Value())
    << "the first component without the property";

  // A component the pixels do not have: no value, the name stays.
  for (int component : { 5, 3, -1 })
  {
    node->SetIntProperty("Image.Displayed Component", component);
    harness.ProcessEvents();
    EXPECT_EQ("vectors", Name()) << component;
    EXPECT_EQ("", Value()) << component;
  }
}

// A 3D+t image with one known value per step of 1000 ms from 0 ms.
TEST_F(PixelValueViewTest, TimePointSelectsTheStepItFallsIn)
{
  auto image = vrex::Image::New();
  const unsigned int dims[4] = { 2, 2, 2, 3 };
  image->Initialize(vrex::MakePixelTypeOfPixel<short>(), 4, dims);
  auto time = vrex::ProportionalTimeGeometry::New();
  time->Initialize(image->GetGeometry(0), 3);
  time->SetFirstTimePoint(0.0);
  time->SetStepDuration(1000.0);
  image->SetTimeGeometry(time);
  const short values[3] = { 7, -40, 1234 };
  for (int t = 0; t < 3; ++t)
  {
    const std::vector<short> volume(8, values[t]);
    ASSERT_TRUE(image->SetVolume(volume.data(), t));
  }
  Add("dynamic", image);
  Open();
  MoveTo(vrex::testing::UniformPoint(1.0));
  for (const double timePoint : { 0.0, 1500.0, 2999.0, 1000.0, 250.5 })
  {
    MoveToTime(timePoint);
    const int step = static_cast<int>(timePoint / 1000.0);
    EXPECT_EQ("dynamic", Name()) << timePoint;
    EXPECT_EQ(vrex::testing::PrintfPixelValue(values[step]), Value()) << timePoint;
  }
}

// Composite pixels: the colour slice of the Visible Woman shows the
// components ITK reads; a diffusion-tensor image points to the ODF view.
TEST_F(PixelValueViewTest, CompositePixelsShowTheirComponentsOrAPointer)
{
  using RGBImage = itk::Image<itk::RGBPixel<unsigned char>, 2>;
  auto reader = itk::ImageFileReader<RGBImage>::New();
  reader->SetFileName(VisibleWoman);
  ASSERT_NO_THROW(reader->Update()) << "insighttoolkit5-examples is not installed";
  const RGBImage::Pointer colour = reader->GetOutput();
  const auto data = vrex::IOUtil::Load(VisibleWoman);
  ASSERT_EQ(1u, data.size());
  Add("VisibleWomanHeadSlice", data[0]);

  using TensorImage = itk::Image<itk::DiffusionTensor3D<float>, 3>;
  auto tensors = TensorImage::New();
  TensorImage::SizeType size = { { 2, 2, 2 } };
  tensors->SetRegions(size);
  tensors->Allocate();
  TensorImage::PointType origin;
  origin.Fill(250.0);
  tensors->SetOrigin(origin);
  itk::DiffusionTensor3D<float> tensor;
  tensor.Fill(1.0f);
  tensors->FillBuffer(tensor);
  Add("tensors", vrex::ImportItkImage(tensors.GetPointer()));
  Open();

  for (const RGBImage::IndexType& index : { RGBImage::IndexType{ { 100, 120 } }, RGBImage::IndexType{ { 60, 150 } } })
  {
    RGBImage::PointType world;
    colour->TransformIndexToPhysicalPoint(index, world);
    MoveTo(vrex::Point3D(world[0], world[1], 0.0));
    const auto pixel = colour->GetPixel(index);
    EXPECT_EQ("VisibleWomanHeadSlice", Name());
    EXPECT_EQ("(" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) + ")",
              Value())
      << index;
  }

  MoveTo(vrex::testing::UniformPoint(250.5));
  EXPECT_EQ("tensors", Name());
  EXPECT_EQ("See ODF Details view.", Value());
}

// Opened before any render-window part (as the workbench reopens last
// session's views): the value appears once a part opens, and the fields
// empty when the storage has no image.
TEST_F(PixelValueViewTest, ViewOpenedBeforeTheDisplayShowsTheValueOnceItOpens)
{
  OpenView();
  EXPECT_EQ("", Name());
  EXPECT_EQ("", Value());
  ASSERT_TRUE(AddHead());
  EXPECT_EQ("", Value()) << "no part, no crosshair";
  OpenPart();
  // The fake part starts at the world origin, inside the head.
  const FloatImage::Pointer head = ReadHeadWithITK();
  FloatImage::IndexType index;
  ASSERT_TRUE(head->TransformPhysicalPointToIndex(FloatImage::PointType(0.0), index));
  EXPECT_EQ("ch2", Name());
  EXPECT_EQ(vrex::testing::PrintfPixelValue(head->GetPixel(index)), Value());

  storage->Remove(storage->GetNamedNode("ch2"));
  harness.ProcessEvents();
  EXPECT_EQ("", Name());
  EXPECT_EQ("", Value());
}
