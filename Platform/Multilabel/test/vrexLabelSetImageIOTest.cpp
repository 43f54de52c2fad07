// Label-set files: round trips through the toolkit's file IO, the layout
// checked with ITK's own reader, reader and writer choice against the plain
// image IO, and damaged files.
#include "vrexLabelSetImageIO.h"

#include <vrexArbitraryTimeGeometry.h>
#include <vrexIOUtil.h>
#include <vrexItkImageIO.h>
#include <vrexPreferenceListReaderOptionsFunctor.h>

#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

namespace
{
namespace fs = std::filesystem;

// Files go to the working directory of the test run under a full path, which the expected error
// texts repeat.
std::string Absolute(const std::string& name)
{
  return (fs::current_path() / name).string();
}

// A label set over a rotated geometry with layers x steps of random label
// pixels and labels with awkward names.
vrex::LabelSetImage::Pointer MakeLabelSet(unsigned int spatial, unsigned int layers, unsigned int steps)
{
  const unsigned int sizes[3] = { 5, 4, 3 };
  auto reference = vrex::Image::New();
  reference->Initialize(vrex::LabelSetImage::GetLabelPixelType(), spatial, sizes);
  // The first two columns are (1.2, 0.9) and (-1.2, 1.6): a rotation in the plane times the
  // spacings 1.5 and 2. In 2D the third axis keeps length 1 and origin 0.
  itk::Matrix<double, 3, 3> matrix;
  matrix.SetIdentity();
  matrix[0][0] = 0.8 * 1.5;
  matrix[1][0] = 0.6 * 1.5;
  matrix[0][1] = -0.6 * 2.0;
  matrix[1][1] = 0.8 * 2.0;
  matrix[2][2] = spatial == 3 ? 2.5 : 1.0;
  vrex::Point3D origin;
  origin[0] = -4;
  origin[1] = 7.5;
  origin[2] = spatial == 3 ? 1 : 0;
  reference->GetGeometry(0)->SetIndexToWorldTransformByMatrix(matrix, origin);
  // The steps have unequal lengths with gaps of 10 between them: 100 to 120, 130 to 155, 165 to
  // 195, 205 to 240. A file that kept only a start and one spacing for time could not restore
  // these bounds.
  auto timeGeometry = vrex::ArbitraryTimeGeometry::New();
  double start = 100;
  for (unsigned int t = 0; t < steps; ++t)
  {
    timeGeometry->AppendNewTimeStepClone(reference->GetGeometry(0), start, start + 20 + 5 * t);
    start += 30 + 5 * t;
  }
  auto image = vrex::Image::New();
  image->Initialize(vrex::LabelSetImage::GetLabelPixelType(), *timeGeometry);

  auto labelSet = vrex::LabelSetImage::New();
  labelSet->Initialize(image);
  for (unsigned int layer = 1; layer < layers; ++layer)
    labelSet->AddLayer();
  // The names hold characters that separate things in the file: comma and semicolon part the
  // fields and entries of the label list, and ":=" and a line end delimit NRRD key/value pairs.
  // One name has UTF-8 bytes and one is empty. All four appear from two layers on.
  const char* names[] = { "Tumour", "L\xc3\xa4sion; core, 50%", "a:=b\nc", "" };
  // Runs on across the layers, so layer 0 gets the labels 1 and 2, layer 1 gets 3 and 4.
  unsigned short value = 1;
  for (unsigned int layer = 0; layer < layers; ++layer)
    for (int k = 0; k < 2; ++k, ++value)
    {
      auto label = vrex::Label::New(value, names[(value - 1) % 4]);
      vrex::Color color;
      color[0] = 0.1f * value;
      color[1] = 1.0f / 3.0f;
      color[2] = 1.0f - 0.05f * value;
      label->SetColor(color);
      // The first label of a layer is visible and unlocked, the second hidden and locked, so each
      // flag is stored in both states.
      label->SetOpacity(0.25f + 0.1f * k);
      label->SetVisible(k == 0);
      label->SetLocked(k == 1);
      if (value == 3)
        label->SetTrackingID("track,3");
      labelSet->AddLabel(label, layer);
    }
  // The seed follows from the shape, 334 for three dimensions, three layers and four steps, so a
  // failure repeats with the same pixels.
  std::mt19937 random(spatial * 100 + layers * 10 + steps);
  for (unsigned int layer = 0; layer < layers; ++layer)
    for (unsigned int t = 0; t < steps; ++t)
    {
      // Writes straight into the volume of the given layer and step, without switching the active
      // layer. About a third of the pixels are 0; in layer 2 the others are 5 or 6.
      auto volume = labelSet->GetLayerVolumeData(layer, static_cast<int>(t));
      auto* pixels = static_cast<unsigned short*>(volume->GetData());
      for (std::size_t i = 0; i < volume->GetNumberOfPixels(); ++i)
        pixels[i] = static_cast<unsigned short>(random() % 3 == 0 ? 0 : 2 * layer + 1 + random() % 2);
    }
  // The last layer and its first label become active, layer 2 and label 5 with three layers, so
  // with several layers a reader that fell back to the first ones would be noticed.
  labelSet->SetActiveLayer(layers - 1);
  labelSet->SetActiveLabel(static_cast<unsigned short>(2 * layers - 1));
  return labelSet;
}

std::vector<unsigned short> Pixels(const vrex::LabelSetImage* labelSet, unsigned int layer, unsigned int t)
{
  auto volume = labelSet->GetLayerVolumeData(layer, static_cast<int>(t));
  const auto* pixels = static_cast<const unsigned short*>(volume->GetData());
  return { pixels, pixels + volume->GetNumberOfPixels() };
}

// Start and end of each step in turn, two numbers per step.
std::vector<double> TimeBoundsOf(const vrex::BaseData* data)
{
  std::vector<double> bounds;
  for (vrex::TimeStepType t = 0; t < data->GetTimeGeometry()->CountTimeSteps(); ++t)
  {
    bounds.push_back(data->GetTimeGeometry()->GetMinimumTimePoint(t));
    bounds.push_back(data->GetTimeGeometry()->GetMaximumTimePoint(t));
  }
  return bounds;
}

// The layer and step counts come first and as ASSERTs, because the loops below index both label
// sets with the counts of the expected one. Time bounds, colours and opacities must match exactly;
// the geometry has a tolerance of 1e-12.
void ExpectSameLabelSet(const vrex::LabelSetImage* expected, const vrex::LabelSetImage* actual)
{
  ASSERT_EQ(expected->GetNumberOfLayers(), actual->GetNumberOfLayers());
  ASSERT_EQ(expected->GetTimeSteps(), actual->GetTimeSteps());
  EXPECT_EQ(expected->GetDimension(), actual->GetDimension());
  EXPECT_EQ(expected->GetSpatialDimension(), actual->GetSpatialDimension());
  EXPECT_EQ(TimeBoundsOf(expected), TimeBoundsOf(actual));
  const auto& a = expected->GetGeometry(0)->GetIndexToWorldTransform()->GetMatrix();
  const auto& b = actual->GetGeometry(0)->GetIndexToWorldTransform()->GetMatrix();
  for (unsigned int r = 0; r < 3; ++r)
  {
    EXPECT_NEAR(expected->GetGeometry(0)->GetOrigin()[r], actual->GetGeometry(0)->GetOrigin()[r], 1e-12);
    for (unsigned int c = 0; c < 3; ++c)
      EXPECT_NEAR(a[r][c], b[r][c], 1e-12) << r << "," << c;
  }
  for (unsigned int layer = 0; layer < expected->GetNumberOfLayers(); ++layer)
  {
    // Equal value lists per layer also rule out labels that exist only in the loaded set.
    EXPECT_EQ(expected->GetLabelValuesByGroup(layer), actual->GetLabelValuesByGroup(layer));
    for (unsigned int t = 0; t < expected->GetTimeSteps(); ++t)
      EXPECT_EQ(Pixels(expected, layer, t), Pixels(actual, layer, t)) << "layer " << layer << ", step " << t;
  }
  for (auto value : expected->GetAllLabelValues())
  {
    SCOPED_TRACE(value);
    const vrex::Label* e = expected->GetLabel(value);
    const vrex::Label* r = actual->GetLabel(value);
    ASSERT_TRUE(r);
    EXPECT_EQ(e->GetName(), r->GetName());
    EXPECT_EQ(e->GetTrackingID(), r->GetTrackingID());
    EXPECT_EQ(e->GetColor(), r->GetColor());
    EXPECT_EQ(e->GetOpacity(), r->GetOpacity());
    EXPECT_EQ(e->GetVisible(), r->GetVisible());
    EXPECT_EQ(e->GetLocked(), r->GetLocked());
  }
  EXPECT_EQ(expected->GetActiveLayer(), actual->GetActiveLayer());
  ASSERT_TRUE(actual->GetActiveLabel());
  EXPECT_EQ(expected->GetActiveLabel()->GetValue(), actual->GetActiveLabel()->GetValue());
}

// Uses EXPECT, as ASSERT needs a function returning void. An empty result makes at(0) throw, and
// data of another type gives a null pointer, which the caller has to check.
vrex::LabelSetImage::Pointer LoadLabelSet(const std::string& path)
{
  const auto data = vrex::IOUtil::Load(path);
  EXPECT_EQ(1u, data.size());
  vrex::LabelSetImage::Pointer labelSet = dynamic_cast<vrex::LabelSetImage*>(data.at(0).GetPointer());
  EXPECT_TRUE(labelSet) << data.at(0)->GetNameOfClass();
  return labelSet;
}

struct Shape
{
  unsigned int spatial;
  unsigned int layers;
  unsigned int steps;
};

class vrexLabelSetImageIORoundTrip : public ::testing::TestWithParam<Shape>
{
};

// Saves and loads through the toolkit, then reads the same file with ITK alone to pin down the
// layout on disk.
TEST_P(vrexLabelSetImageIORoundTrip, KeepsLayersLabelsAndTimeBounds)
{
  const Shape& shape = GetParam();
  const auto labelSet = MakeLabelSet(shape.spatial, shape.layers, shape.steps);
  const std::string path = Absolute("labels.nrrd");
  // The ITK image writer takes label sets partially, but no 2D+t images.
  std::vector<std::string> writers = { "Multilabel segmentation", "ITK image writer" };
  // Among the shapes below this holds for 2D with two layers and three steps; the plain writer is
  // the last entry and drops out.
  if (shape.spatial == 2 && shape.steps > 1)
    writers.pop_back();
  EXPECT_EQ(writers, vrex::IOUtil::GetWriterCandidates(labelSet, path));
  vrex::IOUtil::Save(labelSet, path);
  const auto loaded = LoadLabelSet(path);
  ASSERT_TRUE(loaded);
  ExpectSameLabelSet(labelSet, loaded);

  // ITK sees one image with every (step, layer) volume along the last axis.
  const unsigned int volumes = shape.layers * shape.steps;
  // Generic because the image is read as 3D or 4D. An ASSERT in here leaves the lambda only.
  const auto check = [&](auto itkImage) {
    const auto size = itkImage->GetLargestPossibleRegion().GetSize();
    // 3D volumes are stacked along the fourth axis and 2D ones along the third, where even a
    // single one counts as size 1. A single 3D volume adds no axis, so there is nothing to check.
    if (shape.spatial == 3 && volumes > 1)
      ASSERT_EQ(volumes, size[3]);
    else if (shape.spatial == 2)
      ASSERT_EQ(volumes, size[2]);
    const std::size_t perVolume = 5 * 4 * (shape.spatial == 3 ? 3 : 1);
    const unsigned short* buffer = itkImage->GetBufferPointer();
    for (unsigned int t = 0; t < shape.steps; ++t)
      for (unsigned int layer = 0; layer < shape.layers; ++layer)
      {
        // Layers vary fastest: with three layers, step 2 and layer 1 give volume 7, which starts
        // at pixel 420 when a volume has 5 x 4 x 3 = 60.
        const std::size_t index = t * shape.layers + layer;
        const std::vector<unsigned short> inFile(buffer + index * perVolume, buffer + (index + 1) * perVolume);
        EXPECT_EQ(Pixels(labelSet, layer, t), inFile) << "layer " << layer << ", step " << t;
      }
    std::string layers;
    EXPECT_TRUE(itk::ExposeMetaData<std::string>(itkImage->GetMetaDataDictionary(), "vrex.labelset.layers", layers));
    EXPECT_EQ(std::to_string(shape.layers), layers);
  };
  if (shape.spatial == 3 && volumes > 1)
  {
    auto reader = itk::ImageFileReader<itk::Image<unsigned short, 4>>::New();
    reader->SetFileName(path);
    reader->Update();
    check(reader->GetOutput());
  }
  else
  {
    auto reader = itk::ImageFileReader<itk::Image<unsigned short, 3>>::New();
    reader->SetFileName(path);
    reader->Update();
    check(reader->GetOutput());
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         vrexLabelSetImageIORoundTrip,
                         ::testing::Values(Shape{ 3, 3, 4 }, Shape{ 3, 1, 1 }, Shape{ 3, 1, 3 }, Shape{ 3, 2, 1 },
                                           Shape{ 2, 2, 1 }, Shape{ 2, 1, 1 }, Shape{ 2, 2, 3 }),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           // Yields names such as 3D_3layers_4steps; GoogleTest needs them unique
                           // and made of letters, digits and underscores.
                           return std::to_string(info.param.spatial) + "D_" + std::to_string(info.param.layers) +
                                  "layers_" + std::to_string(info.param.steps) + "steps";
                         });

TEST(vrexLabelSetImageIO, PlainNrrdImagesStayImages)
{
  auto image = itk::Image<unsigned short, 3>::New();
  itk::Image<unsigned short, 3>::SizeType size;
  size.Fill(3);
  image->SetRegions(size);
  image->Allocate();
  image->FillBuffer(2);
  const std::string path = Absolute("plain.nrrd");
  auto writer = itk::ImageFileWriter<itk::Image<unsigned short, 3>>::New();
  writer->SetInput(image);
  writer->SetFileName(path);
  writer->Update();

  // Label sets use the same suffix, so the choice must come from the content: without label-set
  // fields only the image reader is offered.
  const vrex::LoadInfo info = vrex::IOUtil::GetReaderCandidates(path);
  ASSERT_EQ(1u, info.readers.size());
  EXPECT_EQ("ITK image reader", info.readers[0].description);
  const auto data = vrex::IOUtil::Load(path);
  ASSERT_EQ(1u, data.size());
  EXPECT_STREQ("Image", data[0]->GetNameOfClass());

  const auto labelSet = MakeLabelSet(3, 1, 1);
  EXPECT_EQ((std::vector<std::string>{ "ITK image writer" }), vrex::IOUtil::GetWriterCandidates(labelSet, "x.nii.gz"));
  EXPECT_EQ((std::vector<std::string>{ "Multilabel segmentation", "ITK image reader" }),
            [&] {
              // The file has to be saved before the candidates are asked for, since they depend on
              // its content.
              vrex::IOUtil::Save(labelSet, Absolute("one.nrrd"));
              std::vector<std::string> names;
              for (const auto& c : vrex::IOUtil::GetReaderCandidates(Absolute("one.nrrd")).readers)
                names.push_back(c.description);
              return names;
            }());
}

// Without the label-set reader a one-layer file is an ordinary image with
// the label set's time bounds.
TEST(vrexLabelSetImageIO, OneLayerFileIsAnOrdinaryImageToo)
{
  const auto labelSet = MakeLabelSet(3, 1, 3);
  const std::string path = Absolute("single.nrrd");
  vrex::IOUtil::Save(labelSet, path);
  const vrex::PreferenceListReaderOptionsFunctor withoutLabelSets({}, { "Multilabel segmentation" });
  const auto data = vrex::IOUtil::Load(path, withoutLabelSets);
  ASSERT_EQ(1u, data.size());
  EXPECT_STREQ("Image", data[0]->GetNameOfClass());
  // Three spatial axes and one for the three time steps.
  EXPECT_EQ(4u, dynamic_cast<vrex::Image*>(data[0].GetPointer())->GetDimension());
  EXPECT_EQ(TimeBoundsOf(labelSet), TimeBoundsOf(data[0]));
}

// Damaged label-set fields give a clear error from the label-set reader;
// the pixels stay readable as a plain image.
TEST(vrexLabelSetImageIO, DamagedFieldsGiveAClearError)
{
  const auto labelSet = MakeLabelSet(3, 2, 2);
  const std::string good = Absolute("good.nrrd");
  vrex::IOUtil::Save(labelSet, good);
  using FileImage = itk::Image<unsigned short, 4>;
  auto reader = itk::ImageFileReader<FileImage>::New();
  reader->SetFileName(good);
  reader->Update();
  const FileImage::Pointer original = reader->GetOutput();

  // Each case damages one field of a good file with 2 layers and 2 steps, so 4 volumes and the
  // labels 1 to 4. For example, 3 layers of 2 steps would need 6 volumes, layer 5 is beyond 0 and
  // 1, and "twice" defines the value 1 in both layers.
  const struct
  {
    const char* name;
    const char* key;
    const char* value;
    const char* reason;
  } cases[] = {
    { "layers", "vrex.labelset.layers", "3", "its size does not hold 3 layers of 2 time steps" },
    { "count", "vrex.labelset.timesteps", "two", "is no count: \"two\"" },
    { "active", "vrex.labelset.activelayer", "5", "the active layer 5 does not exist" },
    { "entry", "vrex.labelset.labels", "1,0,name", "the label entry \"1,0,name\" is damaged" },
    { "twice", "vrex.labelset.labels", "1,0,a,1,0,0,0,1,1,0;1,1,b,1,0,0,0,1,1,0", "its labels do not fit" },
    { "group", "vrex.labelset.labels", "1,7,a,1,0,0,0,1,1,0", "names the missing layer 7" },
    { "bounds", "vrex.labelset.timebounds", "0 1", "its time bounds do not fit its 2 time steps" },
    { "label", "vrex.labelset.activelabel", "99", "the active label 99 is not defined" },
  };
  // With the plain image reader left out, the label-set reader's error is the result; otherwise
  // the file would load as an image, as the end of the loop shows.
  const vrex::PreferenceListReaderOptionsFunctor onlyLabelSets({}, { "ITK image reader" });
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto copy = FileImage::New();
    // Graft shares the pixels with original, and the dictionary below is a copy, so each case
    // begins from the undamaged fields.
    copy->Graft(original);
    itk::MetaDataDictionary dictionary = original->GetMetaDataDictionary();
    itk::EncapsulateMetaData<std::string>(dictionary, c.key, c.value);
    copy->SetMetaDataDictionary(dictionary);
    const std::string path = Absolute(std::string(c.name) + ".nrrd");
    auto writer = itk::ImageFileWriter<FileImage>::New();
    writer->SetInput(copy);
    writer->SetFileName(path);
    writer->Update();
    try
    {
      vrex::IOUtil::Load(path, onlyLabelSets);
      ADD_FAILURE() << "loading succeeded";
    }
    catch (const vrex::Exception& e)
    {
      const std::string text = e.what();
      // The toolkit's own line comes first, then the reader's name and its message; the reason is
      // looked for separately.
      EXPECT_EQ(0u, text.find("Unable to load file: " + path + "\n  Multilabel segmentation: Cannot read the label set \"" +
                              path + "\": "))
        << text;
      EXPECT_NE(std::string::npos, text.find(c.reason)) << text;
    }
    const auto data = vrex::IOUtil::Load(path);
    ASSERT_EQ(1u, data.size());
    EXPECT_STREQ("Image", data[0]->GetNameOfClass());
  }
}

// One object takes both roles. The writer half is asked without input, with a plain image and with
// a label set, then with another suffix: it needs both a label set and a suffix it handles. A path
// as input turns to the reader half, where a file that does not exist is unsupported.
TEST(vrexLabelSetImageIO, ConfidenceOfBothHalves)
{
  vrex::LabelSetImageIO io;
  io.SetOutputLocation("x.nrrd");
  EXPECT_EQ(vrex::IFileIO::Unsupported, io.GetWriterConfidenceLevel());
  auto image = vrex::Image::New();
  const unsigned int sizes[3] = { 2, 2, 2 };
  image->Initialize(vrex::LabelSetImage::GetLabelPixelType(), 3, sizes);
  io.SetInput(image.GetPointer());
  EXPECT_EQ(vrex::IFileIO::Unsupported, io.GetWriterConfidenceLevel()) << "a plain image";
  const auto labelSet = MakeLabelSet(3, 1, 1);
  io.SetInput(labelSet.GetPointer());
  EXPECT_EQ(vrex::IFileIO::Supported, io.GetWriterConfidenceLevel());
  io.SetOutputLocation("x.nii");
  EXPECT_EQ(vrex::IFileIO::Unsupported, io.GetWriterConfidenceLevel());
  io.SetInput(Absolute("missing.nrrd"));
  EXPECT_EQ(vrex::IFileIO::Unsupported, io.GetReaderConfidenceLevel());
  EXPECT_EQ(10, io.GetReaderRanking());
  EXPECT_EQ(10, io.GetWriterRanking());
}
} // namespace
