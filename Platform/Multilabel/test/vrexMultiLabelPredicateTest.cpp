/*
 * Checks node predicates that pick out label set images, with or without a required geometry.
 * Small helpers build images that differ in spacing alone, put label sets on them and wrap the
 * data in nodes. A table then runs both predicates over the same nodes.
 */
#include "vrexMultiLabelPredicateHelper.h"

#include "vrexLabelSetImage.h"

#include <vrexDataNode.h>

#include <itkImage.h>

#include <gtest/gtest.h>

namespace
{
vrex::DataNode::Pointer NodeOf(vrex::BaseData* data)
{
  auto node = vrex::DataNode::New();
  node->SetData(data);
  return node;
}

// Size and pixel type are fixed, so two of these images can differ just in their geometry.
vrex::Image::Pointer Image(double spacing)
{
  auto image = vrex::Image::New();
  const unsigned int dims[3] = { 4, 4, 4 };
  image->Initialize(vrex::MakeScalarPixelType<itk::Image<float, 3>>(), 3, dims);
  vrex::Vector3D s;
  s.Fill(spacing);
  image->GetGeometry()->SetSpacing(s);
  return image;
}

vrex::LabelSetImage::Pointer LabelSetOn(const vrex::Image* image)
{
  auto labelSet = vrex::LabelSetImage::New();
  labelSet->Initialize(image);
  return labelSet;
}

TEST(vrexMultiLabelPredicate, LabelSetsAndTheirGeometry)
{
  auto reference = Image(1.0);
  auto fitting = NodeOf(LabelSetOn(reference));
  auto other = NodeOf(LabelSetOn(Image(2.0)));
  auto plain = NodeOf(reference);
  auto empty = vrex::DataNode::New();

  auto any = vrex::GetMultiLabelSegmentationPredicate();
  auto onReference = vrex::GetMultiLabelSegmentationPredicate(reference->GetGeometry());
  // The node pointers are borrowed; the smart pointers above must outlive the table.
  struct Case
  {
    const char* what;
    const vrex::DataNode* node;
    bool any, onReference;
  };
  const Case cases[] = {
    { "label set on the reference", fitting, true, true },
    { "label set elsewhere", other, true, false },
    { "plain image", plain, false, false },
    { "no data", empty, false, false },
    { "no node", nullptr, false, false },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Nodes without data and a null node must give false from both predicates, not fail.
    EXPECT_EQ(c.any, any->CheckNode(c.node));
    EXPECT_EQ(c.onReference, onReference->CheckNode(c.node));
  }
}
} // namespace
