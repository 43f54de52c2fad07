/*
 * Checks a label set image that stacks several pixel layers over one geometry and shows one of
 * them through the plain image interface. The helpers build a small 3D+t reference, fill three
 * layers with pixels computed from layer and time step, and read them back as vectors through
 * direct volume access, the time selector or an ITK view. Since SetVolume writes to the layer that
 * is active, tests switch layers before writing. Expected pixels come from Pattern again, not from
 * a stored copy, so a change there shifts the fixture and the expectations together.
 */
#include "vrexLabelSetImage.h"

#include <vrexException.h>
#include <vrexImageTimeSelector.h>
#include <vrexImageToItk.h>
#include <vrexWeakPointer.h>

#include <itkImage.h>
#include <itkImageRegionConstIterator.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
using Value = vrex::LabelSetImage::LabelValueType;
using LayerPixels = std::vector<Value>;

constexpr unsigned int NX = 4, NY = 3, NZ = 2, NT = 2;
// Pixels of one time step: 4 * 3 * 2 = 24, so a pixel vector over both steps has 48 entries.
constexpr std::size_t Volume = NX * NY * NZ;

// A short image of 3D+t with a rotated, shifted geometry.
vrex::Image::Pointer ReferenceImage(unsigned int timeSteps = NT)
{
  // With timeSteps 1 the image is made 3D and the fourth entry of dims goes unused.
  auto image = vrex::Image::New();
  const unsigned int dims[4] = { NX, NY, NZ, timeSteps };
  image->Initialize(vrex::MakeScalarPixelType<itk::Image<float, 3>>(), timeSteps > 1 ? 4 : 3, dims);
  // The geometry is changed on a clone and then handed to the time geometry as a whole, so that
  // the steps share the same placement.
  vrex::BaseGeometry::Pointer geometry = image->GetGeometry()->Clone();
  itk::Matrix<double, 3, 3> matrix;
  // Just three entries are set below; the others have to be zero for a pure axis swap with
  // scaling.
  matrix.Fill(0);
  matrix[0][1] = 2.0; // x axis along world y, spacing 2
  matrix[1][0] = -1.5;
  matrix[2][2] = 3.0;
  vrex::Point3D origin;
  origin[0] = 10;
  origin[1] = -4;
  origin[2] = 7;
  // The matrix is indexed row first: a step in index x moves world y by -1.5, a step in index y
  // moves world x by 2. Swapped axes, unequal spacings and a shifted origin make a geometry that
  // falls back to the identity show up in the comparisons.
  geometry->SetIndexToWorldTransformByMatrix(matrix, origin);
  image->GetTimeGeometry()->ReplaceTimeStepGeometries(geometry);
  return image;
}

// Distinct pixels per layer and time step.
LayerPixels Pattern(Value layer, unsigned int t)
{
  // Pixel i is set when i + t + 3 * layer is divisible by 5. Layer 0 at step 0 has 10 at i = 0, 5,
  // 10, 15, 20; layer 1 at step 0 has 20 at 2, 7, 12, 17, 22; layer 2 at step 1 has 31 at 3, 8,
  // 13, 18, 23. Both the positions and the value reveal a mixed-up layer or step.
  LayerPixels pixels(Volume);
  for (std::size_t i = 0; i < Volume; ++i)
    pixels[i] = static_cast<Value>((i + t + 3 * layer) % 5 == 0 ? 10 * (layer + 1) + t : 0);
  return pixels;
}

LayerPixels VolumeOf(const vrex::Image* image, int t)
{
  // The cast does no type check, so the image must hold pixels of type Value. The pixels are
  // copied out, so the result doesn't depend on the volume staying alive.
  auto volume = image->GetVolumeData(t);
  const auto* data = static_cast<const Value*>(volume->GetData());
  return LayerPixels(data, data + volume->GetNumberOfPixels());
}

// What the time selector shows of step t.
LayerPixels SelectedStep(const vrex::Image* image, int t)
{
  // The selector is local; returning a copy of the pixels lets the caller go on after it is gone.
  auto selector = vrex::ImageTimeSelector::New();
  selector->SetInput(image);
  selector->SetTimeNr(t);
  selector->Update();
  return VolumeOf(selector->GetOutput(), 0);
}

// What a 3D+t ITK view shows (all steps).
LayerPixels ItkViewPixels(const vrex::Image* image)
{
  // The view is fixed to four dimensions, so the image has to be 3D+t. ITK's region iterator runs
  // x fastest and time slowest, which gives the pixels of step 0 followed by those of step 1.
  auto view = vrex::ImageToItkImage<Value, 4>(image);
  LayerPixels pixels;
  for (itk::ImageRegionConstIterator<itk::Image<Value, 4>> it(view, view->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
    pixels.push_back(it.Get());
  return pixels;
}

vrex::LabelSetImage::Pointer ThreeLayers()
{
  // Initialize makes layer 0, the first AddLayer an empty layer 1, the second one layer 2 together
  // with its labels. Labels 10 and 11 then go to group 0 and 20 to group 1. Step 1 of layer 1
  // holds the value 21, for which no label exists.
  auto labelSet = vrex::LabelSetImage::New();
  labelSet->Initialize(ReferenceImage());
  labelSet->AddLayer();
  labelSet->AddLayer({ vrex::Label::New(30, "thirty").GetPointer(), vrex::Label::New(31, "thirty-one").GetPointer() });
  labelSet->AddLabel(vrex::Label::New(10, "ten"), 0);
  labelSet->AddLabel(vrex::Label::New(11, "eleven"), 0);
  labelSet->AddLabel(vrex::Label::New(20, "twenty"), 1);
  for (unsigned int layer = 0; layer < 3; ++layer)
  {
    // SetVolume has no layer argument, so the target layer must be made active first.
    labelSet->SetActiveLayer(layer);
    for (unsigned int t = 0; t < NT; ++t)
      labelSet->SetVolume(Pattern(static_cast<Value>(layer), t).data(), static_cast<int>(t));
  }
  // Leaves the middle layer active, so that tests start with inactive layers on both sides of it.
  labelSet->SetActiveLayer(1);
  labelSet->SetActiveLabel(20);
  return labelSet;
}

TEST(vrexLabelSetImage, InitializeFromAnImageGivesOneZeroLayer)
{
  auto reference = ReferenceImage();
  auto labelSet = vrex::LabelSetImage::New();
  labelSet->Initialize(reference);
  EXPECT_STREQ("LabelSetImage", labelSet->GetNameOfClass());
  EXPECT_EQ(1u, labelSet->GetNumberOfLayers());
  EXPECT_EQ(0u, labelSet->GetActiveLayer());
  EXPECT_EQ(vrex::LabelSetImage::GetLabelPixelType(), labelSet->GetPixelType());
  EXPECT_EQ(4u, labelSet->GetDimension());
  EXPECT_EQ(NT, labelSet->GetTimeSteps());
  EXPECT_TRUE(labelSet->GetAllLabelValues().empty());
  EXPECT_EQ(nullptr, labelSet->GetActiveLabel());
  for (unsigned int t = 0; t < NT; ++t)
    EXPECT_EQ(LayerPixels(Volume, 0), VolumeOf(labelSet, static_cast<int>(t)));
  // Compares step 1, not step 0, to see that the geometry reached the later time step as well.
  const auto* a = labelSet->GetGeometry(1);
  const auto* b = reference->GetGeometry(1);
  EXPECT_EQ(b->GetOrigin(), a->GetOrigin());
  EXPECT_EQ(b->GetIndexToWorldTransform()->GetMatrix(), a->GetIndexToWorldTransform()->GetMatrix());
  EXPECT_EQ(b->GetBounds(), a->GetBounds());

  // A 2D image gives a 2D label set.
  auto flat = vrex::Image::New();
  const unsigned int dims[2] = { 5, 4 };
  flat->Initialize(vrex::MakeScalarPixelType<itk::Image<short, 2>>(), 2, dims);
  // Initialises the same object again, from 3D+t down to 2D. The source has short pixels, yet this
  // works: just the shape is taken from an image, not its pixel type.
  labelSet->Initialize(flat);
  EXPECT_EQ(2u, labelSet->GetDimension());
  EXPECT_EQ(1u, labelSet->GetNumberOfLayers());
  EXPECT_EQ(20u, labelSet->GetVolumeData()->GetNumberOfPixels());

  // The cast selects the image overload for the null pointer.
  EXPECT_THROW(labelSet->Initialize(static_cast<const vrex::Image*>(nullptr)), vrex::Exception);
  const unsigned int sizes[3] = { 2, 2, 2 };
  // Given a pixel type directly, the label set accepts no short pixels, unlike the image overload
  // above.
  EXPECT_THROW(labelSet->Initialize(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), 3, sizes), vrex::Exception);
}

TEST(vrexLabelSetImage, ActiveLayerIsWhatTheImageInterfaceShows)
{
  auto labelSet = ThreeLayers();
  EXPECT_EQ(3u, labelSet->GetNumberOfLayers());
  // Starting from layer 1, this order steps back, jumps over a layer and returns to 0, so pixels
  // lost while a layer was inactive would show.
  for (unsigned int layer : { 0u, 2u, 1u, 0u })
  {
    SCOPED_TRACE(layer);
    labelSet->SetActiveLayer(layer);
    EXPECT_EQ(layer, labelSet->GetActiveLayer());
    for (unsigned int t = 0; t < NT; ++t)
    {
      const LayerPixels expected = Pattern(static_cast<Value>(layer), t);
      EXPECT_EQ(expected, SelectedStep(labelSet, static_cast<int>(t)));
      EXPECT_EQ(expected, VolumeOf(labelSet, static_cast<int>(t)));
      // Reads the active layer as well as the inactive ones, since GetLayerImage has to give the
      // right pixels for both.
      for (unsigned int other = 0; other < 3; ++other)
        EXPECT_EQ(Pattern(static_cast<Value>(other), t), VolumeOf(labelSet->GetLayerImage(other), static_cast<int>(t)));
    }
    LayerPixels allSteps = Pattern(static_cast<Value>(layer), 0);
    const LayerPixels step1 = Pattern(static_cast<Value>(layer), 1);
    allSteps.insert(allSteps.end(), step1.begin(), step1.end());
    EXPECT_EQ(allSteps, ItkViewPixels(labelSet));
  }
  // Layers run from 0 to 2 and steps from 0 to 1, so 3 and NT are the first indices out of range.
  EXPECT_THROW(labelSet->SetActiveLayer(3), vrex::Exception);
  EXPECT_THROW(labelSet->GetLayerVolumeData(3), vrex::Exception);
  EXPECT_THROW(labelSet->GetLayerVolumeData(0, NT), vrex::Exception);
}

TEST(vrexLabelSetImage, LabelsAreUniqueOverAllGroups)
{
  auto labelSet = ThreeLayers();
  using Values = vrex::LabelSetImage::LabelValueVectorType;
  // The values come back in ascending order; the labels 30 and 31 were added before 10, 11 and 20.
  EXPECT_EQ((Values{ 10, 11, 20, 30, 31 }), labelSet->GetAllLabelValues());
  EXPECT_EQ((Values{ 10, 11 }), labelSet->GetLabelValuesByGroup(0));
  EXPECT_EQ((Values{ 20 }), labelSet->GetLabelValuesByGroup(1));
  EXPECT_EQ((Values{ 30, 31 }), labelSet->GetLabelValuesByGroup(2));
  const auto group2 = labelSet->GetConstLabelsByGroup(2);
  ASSERT_EQ(2u, group2.size());
  EXPECT_EQ(labelSet->GetLabel(30), group2[0].GetPointer());
  EXPECT_EQ(labelSet->GetLabel(31), group2[1].GetPointer());
  EXPECT_EQ(2u, labelSet->GetGroupIndexOfLabel(31));
  EXPECT_EQ("thirty-one", labelSet->GetLabel(31)->GetName());
  // A label's tracking ID is its value as text, here 31 as "31".
  EXPECT_EQ("31", labelSet->GetLabel(31)->GetTrackingID());
  EXPECT_EQ(nullptr, labelSet->GetLabel(12));
  EXPECT_EQ(20, labelSet->GetActiveLabel()->GetValue());

  struct Refusal
  {
    const char* what;
    std::function<void()> call;
  };
  // The calls capture labelSet by reference and run one after another on the same object. Each row
  // relies on the ones before it having changed nothing.
  const Refusal refusals[] = {
    { "duplicate value", [&] { labelSet->AddLabel(vrex::Label::New(30, "again"), 0); } },
    { "value 0", [&] { labelSet->AddLabel(vrex::Label::New(0, "background"), 0); } },
    { "null label", [&] { labelSet->AddLabel(nullptr, 0); } },
    { "missing group", [&] { labelSet->AddLabel(vrex::Label::New(40, "x"), 3); } },
    { "layer with a defined value", [&] { labelSet->AddLayer({ vrex::Label::New(11, "x").GetPointer() }); } },
    { "group values of another group", [&] { labelSet->ReplaceGroupLabels(0, { labelSet->GetLabel(20) }); } },
    { "a value twice", [&] {
        // 40 is free in the label set, so the clash lies within the list itself.
        labelSet->ReplaceGroupLabels(0, { vrex::Label::New(40, "a").GetPointer(), vrex::Label::New(40, "b").GetPointer() });
      } },
    { "unknown values", [&] { labelSet->GetConstLabelsByValue({ 10, 12 }); } },
    { "unknown group", [&] { labelSet->GetLabelValuesByGroup(3); } },
    { "labels of an unknown group", [&] { labelSet->GetConstLabelsByGroup(3); } },
    { "unknown group of a value", [&] { labelSet->GetGroupIndexOfLabel(12); } },
    { "unknown active label", [&] { labelSet->SetActiveLabel(12); } },
  };
  for (const auto& refusal : refusals)
  {
    SCOPED_TRACE(refusal.what);
    // A refused call has to leave labels and layers as they were, so the state is compared after
    // each throw.
    EXPECT_THROW(refusal.call(), vrex::Exception);
    EXPECT_EQ((Values{ 10, 11, 20, 30, 31 }), labelSet->GetAllLabelValues());
    EXPECT_EQ(3u, labelSet->GetNumberOfLayers());
  }
  // With true as second argument the unknown 12 is skipped and just the label 10 returned; without
  // it the same list throws, as in the table.
  EXPECT_EQ(1u, labelSet->GetConstLabelsByValue({ 10, 12 }, true).size());
}

TEST(vrexLabelSetImage, ReplacedGroupLabelsAreCopies)
{
  auto labelSet = ThreeLayers();
  auto source = vrex::Label::New(40, "forty");
  // 11 may be passed again because it belongs to the group being replaced. 10 is not in the list
  // and goes away, and the order 40, 11 comes back sorted as 11, 40.
  labelSet->ReplaceGroupLabels(0, { source.GetPointer(), labelSet->GetLabel(11) });
  EXPECT_EQ((vrex::LabelSetImage::LabelValueVectorType{ 11, 40 }), labelSet->GetLabelValuesByGroup(0));
  // Renaming the source after the call shows whether the group kept a copy or the caller's object.
  source->SetName("changed afterwards");
  EXPECT_EQ("forty", labelSet->GetLabel(40)->GetName());
  EXPECT_NE(source.GetPointer(), labelSet->GetLabel(40));
  // The pixels are not touched.
  EXPECT_EQ(Pattern(0, 1), VolumeOf(labelSet->GetLayerImage(0), 1));
}

TEST(vrexLabelSetImage, RemovingALabelClearsItsPixelsInItsLayer)
{
  auto labelSet = ThreeLayers(); // layer 1 active, label 20 active
  // A weak pointer doesn't keep the label alive, so its expiry shows that the label set gave up
  // the last reference.
  vrex::WeakPointer<vrex::Label> weak = labelSet->GetLabel(20);
  labelSet->RemoveLabel(20);
  EXPECT_TRUE(weak.IsExpired());
  EXPECT_EQ(nullptr, labelSet->GetActiveLabel());
  EXPECT_EQ(LayerPixels(Volume, 0), VolumeOf(labelSet, 0)); // layer 1 held only 20 at step 0
  labelSet->RemoveLabel(30);                             // inactive layer
  for (unsigned int t = 0; t < NT; ++t)
  {
    // Step 0 of layer 2 holds just 30 and ends up all zero; step 1 holds just 31 and stays as it
    // was.
    LayerPixels expected = Pattern(2, t);
    for (auto& v : expected)
      if (v == 30)
        v = 0;
    EXPECT_EQ(expected, VolumeOf(labelSet->GetLayerImage(2), static_cast<int>(t)));
  }
  labelSet->RemoveLabel(99); // unknown: ignored
  EXPECT_EQ((vrex::LabelSetImage::LabelValueVectorType{ 10, 11, 31 }), labelSet->GetAllLabelValues());
}

TEST(vrexLabelSetImage, CloneCopiesEveryLayerAndLabel)
{
  auto labelSet = ThreeLayers();
  vrex::LabelSetImage::Pointer clone = labelSet->Clone();
  ASSERT_NE(nullptr, clone);
  EXPECT_EQ(3u, clone->GetNumberOfLayers());
  EXPECT_EQ(1u, clone->GetActiveLayer());
  EXPECT_EQ(20, clone->GetActiveLabel()->GetValue());
  EXPECT_EQ(labelSet->GetAllLabelValues(), clone->GetAllLabelValues());
  // Different addresses and UIDs show that the clone has its own labels and identity, while the
  // active layer and label are carried over.
  EXPECT_NE(labelSet->GetLabel(10), clone->GetLabel(10));
  EXPECT_NE(labelSet->GetUID(), clone->GetUID());
  // Switching and writing the clone leaves the original alone.
  clone->SetActiveLayer(2);
  // Overwrites one volume of the clone, layer 2 at step 0, which is why the comparison below
  // leaves out that pair for the clone.
  clone->SetVolume(LayerPixels(Volume, 31).data(), 0);
  clone->GetLabel(10)->SetName("renamed");
  EXPECT_EQ(1u, labelSet->GetActiveLayer());
  EXPECT_EQ("ten", labelSet->GetLabel(10)->GetName());
  for (unsigned int layer = 0; layer < 3; ++layer)
    for (unsigned int t = 0; t < NT; ++t)
    {
      EXPECT_EQ(Pattern(static_cast<Value>(layer), t), VolumeOf(labelSet->GetLayerImage(layer), static_cast<int>(t)));
      if (layer != 2 || t != 0)
        EXPECT_EQ(Pattern(static_cast<Value>(layer), t), VolumeOf(clone->GetLayerImage(layer), static_cast<int>(t)));
    }
}

// The layer-by-layer copy a mapping of a label set makes: a new label set
// initialised from a blank image, one empty layer added per input layer, the
// group labels replaced, both active layers switched and every step copied
// through the time selector.
TEST(vrexLabelSetImage, LayerByLayerRebuildGivesAnEqualLabelSet)
{
  auto input = ThreeLayers();
  const unsigned int inputActive = input->GetActiveLayer();
  auto result = vrex::LabelSetImage::New();
  auto blank = vrex::Image::New();
  blank->Initialize(input->GetPixelType(0), *input->GetTimeGeometry(), 1, static_cast<int>(input->GetTimeSteps()));
  result->Initialize(blank);
  // Layers are switched on the clone, so the input keeps its active layer, as checked after the
  // loop.
  vrex::LabelSetImage::Pointer clone = input->Clone();
  for (unsigned int i = 0; i < input->GetNumberOfLayers(); ++i)
  {
    // Initialize already gave the result one layer, so nothing is added for i = 0 and one layer
    // for each later i.
    if (result->GetNumberOfLayers() <= i)
      result->AddLayer();
    result->ReplaceGroupLabels(i, input->GetConstLabelsByValue(input->GetLabelValuesByGroup(i), false));
    clone->SetActiveLayer(i);
    result->SetActiveLayer(i);
    for (int t = 0; t < static_cast<int>(clone->GetTimeSteps()); ++t)
      result->SetVolume(SelectedStep(clone, t).data(), t);
  }
  // The loop ends with the last layer active, so the input's active layer and label have to be set
  // again.
  result->SetActiveLayer(input->GetActiveLayer());
  result->SetActiveLabel(input->GetActiveLabel()->GetValue());

  EXPECT_EQ(inputActive, input->GetActiveLayer());
  EXPECT_EQ(3u, result->GetNumberOfLayers());
  EXPECT_EQ(inputActive, result->GetActiveLayer());
  EXPECT_EQ(20, result->GetActiveLabel()->GetValue());
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(input->GetLabelValuesByGroup(i), result->GetLabelValuesByGroup(i));
    for (unsigned int t = 0; t < NT; ++t)
      EXPECT_EQ(Pattern(static_cast<Value>(i), t), VolumeOf(result->GetLayerImage(i), static_cast<int>(t)));
  }
}

TEST(vrexLabelSetImage, ExpandGrowsEveryLayer)
{
  auto labelSet = ThreeLayers();
  // Grows from 2 to 4 steps. The old steps keep their pixels and the last one, index 3, reads as
  // zero in each layer, including those inactive during the call.
  labelSet->Expand(NT + 2);
  EXPECT_EQ(NT + 2, labelSet->GetTimeSteps());
  for (unsigned int layer = 0; layer < 3; ++layer)
  {
    labelSet->SetActiveLayer(layer);
    for (unsigned int t = 0; t < NT; ++t)
      EXPECT_EQ(Pattern(static_cast<Value>(layer), t), SelectedStep(labelSet, static_cast<int>(t)));
    EXPECT_EQ(LayerPixels(Volume, 0), SelectedStep(labelSet, static_cast<int>(NT + 1)));
  }
}

TEST(vrexLabelSetImage, ReinitialisingAsAPlainImageLeavesOneLayer)
{
  auto labelSet = ThreeLayers(); // layer 1 active
  // Goes through the base class pointer, as code that knows just vrex::Image would.
  vrex::Image* asImage = labelSet;
  const unsigned int dims[3] = { 6, 6, 6 };
  asImage->Initialize(vrex::LabelSetImage::GetLabelPixelType(), 3, dims);
  // The layers no longer match the new 6 * 6 * 6 image, so reading one throws until a layer
  // operation has sorted them out.
  EXPECT_THROW(labelSet->GetLayerVolumeData(0), vrex::Exception);
  labelSet->AddLayer(); // the next layer operation drops what no longer fits
  // The formerly active layer 1 remains as layer 0 with its label 20; AddLayer supplies the
  // second.
  EXPECT_EQ(2u, labelSet->GetNumberOfLayers());
  EXPECT_EQ(0u, labelSet->GetActiveLayer());
  EXPECT_EQ((vrex::LabelSetImage::LabelValueVectorType{ 20 }), labelSet->GetAllLabelValues());
  labelSet->SetActiveLayer(1);
  // The added layer takes the new size, 6 * 6 * 6 = 216 zero pixels.
  EXPECT_EQ(LayerPixels(216, 0), VolumeOf(labelSet, 0));
}
} // namespace
