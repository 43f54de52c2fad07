/*
 * Checks node predicates against a fixed set of named data nodes. Nodes() builds the set, and
 * ExpectTruthTable compares a predicate's answer for each node with a list of accepted names, so
 * the tests state rejections as well as acceptances. Type, property, dimension and logic
 * predicates go through these tables. Renderer-specific properties, evaluation order and geometry
 * comparison need nodes prepared step by step and are checked directly.
 */
#include "vrexBaseRenderer.h"
#include "vrexNodePredicateAnd.h"
#include "vrexNodePredicateDataProperty.h"
#include "vrexNodePredicateDataType.h"
#include "vrexNodePredicateDimension.h"
#include "vrexNodePredicateFunction.h"
#include "vrexNodePredicateGeometry.h"
#include "vrexNodePredicateNot.h"
#include "vrexNodePredicateOr.h"
#include "vrexNodePredicateProperty.h"
#include "vrexTNodePredicateDataType.h"

#include "vrexDataNode.h"
#include "vrexException.h"
#include "vrexGenericProperty.h"
#include "vrexGeometry3D.h"
#include "vrexImage.h"
#include "vrexPointSet.h"
#include "vrexProportionalTimeGeometry.h"
#include "vrexStringProperty.h"

#include <itkImage.h>
#include <itkVector.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// An image class of its own, to tell exact class names from class trees.
class DerivedImage : public vrex::Image
{
public:
  vrexClassMacro(DerivedImage, vrex::Image);
  vrexNewMacro(Self);

protected:
  DerivedImage() = default;
  ~DerivedImage() override = default;
};

// Fills the image passed in and returns it, so callers can supply a derived class. The dimension
// tells how many entries of dims apply: 3 gives 4 x 3 x 2 voxels, 4 adds three time steps. A
// component count other than 1 selects a pixel of three floats.
vrex::Image::Pointer MakeImage(vrex::Image::Pointer image, unsigned int dimension, unsigned int components = 1)
{
  const unsigned int dims[4] = { 4, 3, 2, 3 };
  const vrex::PixelType type = components == 1 ? vrex::MakeScalarPixelType<itk::Image<short, 3>>()
                                               : vrex::MakePixelType<itk::Image<itk::Vector<float, 3>, 3>>();
  image->Initialize(type, dimension, dims);
  return image;
}

// The nodes every predicate is checked on.
std::map<std::string, vrex::DataNode::Pointer> Nodes()
{
  std::map<std::string, vrex::DataNode::Pointer> nodes;
  // Returns the node so that the caller can go on to set properties on it or on its data.
  auto add = [&nodes](const std::string& name, vrex::BaseData* data) {
    auto node = vrex::DataNode::New();
    node->SetData(data);
    nodes[name] = node;
    return node;
  };
  // A node without data, which the type, dimension and property predicates below must reject
  // rather than fail on.
  add("empty", nullptr);
  auto image3 = add("image3", MakeImage(vrex::Image::New(), 3));
  image3->SetBoolProperty("binary", true);
  image3->GetData()->SetProperty("data.UID", vrex::StringProperty::New("uid-3"));
  auto image2 = add("image2", MakeImage(vrex::Image::New(), 2));
  image2->SetBoolProperty("binary", false);
  add("image4", MakeImage(vrex::Image::New(), 4));
  add("vector3", MakeImage(vrex::Image::New(), 3, 3));
  // The raw pointer turns the derived smart pointer into an Image one. The temporary keeps the
  // object alive until MakeImage holds its own reference.
  auto derived = add("derived3", MakeImage(DerivedImage::New().GetPointer(), 3));
  derived->SetStringProperty("binary", "true"); // of another class
  auto points = add("points", vrex::PointSet::New());
  points->GetData()->SetProperty("binary", vrex::BoolProperty::New(true)); // on the data only
  points->GetData()->SetProperty("data.UID", vrex::StringProperty::New("uid-p"));
  return nodes;
}

// Must name the keys that Nodes() creates: the lookup with nodes[name] would insert a null node
// for an unknown name, and the predicate would then be tested on null.
const std::vector<std::string> AllNodes = { "empty", "image3", "image2", "image4", "vector3", "derived3", "points" };

// A node missing from the accepted list is expected to be rejected, so an empty list means that no
// node passes. The nodes are built anew for each call, which keeps the tables independent. Callers
// may pass a freshly made predicate, because the temporary smart pointer lives until the call
// returns. Null must be refused by each predicate given here.
void ExpectTruthTable(const char* label,
                      const vrex::NodePredicateBase* predicate,
                      const std::vector<std::string>& accepted)
{
  SCOPED_TRACE(label);
  auto nodes = Nodes();
  for (const auto& name : AllNodes)
  {
    const bool expected = std::find(accepted.begin(), accepted.end(), name) != accepted.end();
    EXPECT_EQ(expected, predicate->CheckNode(nodes[name])) << name;
  }
  EXPECT_FALSE(predicate->CheckNode(nullptr));
}

TEST(vrexNodePredicate, DataTypesByNameAndByClassTree)
{
  ExpectTruthTable("exact name Image", vrex::NodePredicateDataType::New("Image"),
                   { "image3", "image2", "image4", "vector3" });
  ExpectTruthTable("exact name DerivedImage", vrex::NodePredicateDataType::New(std::string("DerivedImage")),
                   { "derived3" });
  ExpectTruthTable("class tree Image", vrex::TNodePredicateDataType<vrex::Image>::New(),
                   { "image3", "image2", "image4", "vector3", "derived3" });
  ExpectTruthTable("class tree PointSet", vrex::TNodePredicateDataType<vrex::PointSet>::New(), { "points" });
  // The cast gives the null a C string type, as names can be passed as std::string too.
  EXPECT_THROW(vrex::NodePredicateDataType::New(static_cast<const char*>(nullptr)), vrex::Exception);
}

TEST(vrexNodePredicate, NodeAndDataProperties)
{
  // Nodes of images also get "binary" false from the display defaults of
  // DataNode::SetData.
  ExpectTruthTable("node has binary", vrex::NodePredicateProperty::New("binary"),
                   { "image3", "image2", "image4", "vector3", "derived3" });
  // With a value given, having the property is not enough: image2 holds false and derived3 holds
  // the text "true", so only image3 remains.
  ExpectTruthTable("node binary is true", vrex::NodePredicateProperty::New("binary", vrex::BoolProperty::New(true)),
                   { "image3" });
  ExpectTruthTable("node binary is the text true",
                   vrex::NodePredicateProperty::New("binary", vrex::StringProperty::New("true")), { "derived3" });
  // Looks at the data object's own properties. The image nodes carry "binary" on the node and
  // points carries it on the data, so this table and the first one share no node.
  ExpectTruthTable("data has binary", vrex::NodePredicateDataProperty::New("binary"), { "points" });
  ExpectTruthTable("data UID", vrex::NodePredicateDataProperty::New("data.UID", vrex::StringProperty::New("uid-3")),
                   { "image3" });
  // An int compared with string properties is a plain mismatch, not an error.
  ExpectTruthTable("data UID of another class",
                   vrex::NodePredicateDataProperty::New("data.UID", vrex::IntProperty::New(3)), {});
}

TEST(vrexNodePredicate, RendererSpecificNodeProperty)
{
  const auto renderer = vrex::BaseRenderer::New("view");
  auto node = vrex::DataNode::New();
  node->SetBoolProperty("visible", false, renderer);
  auto hidden = vrex::BoolProperty::New(false);
  EXPECT_TRUE(vrex::NodePredicateProperty::New("visible", hidden, renderer)->CheckNode(node));
  // The value set for the renderer must not show up in a lookup made without one.
  EXPECT_FALSE(vrex::NodePredicateProperty::New("visible", hidden)->CheckNode(node));
  node->SetBoolProperty("visible", true);
  // The renderer's own false still wins over the general true that was just set.
  EXPECT_TRUE(vrex::NodePredicateProperty::New("visible", hidden, renderer)->CheckNode(node));
  EXPECT_FALSE(vrex::NodePredicateProperty::New("visible", hidden)->CheckNode(node));
}

TEST(vrexNodePredicate, Dimensions)
{
  ExpectTruthTable("dimension 3", vrex::NodePredicateDimension::New(3), { "image3", "vector3", "derived3" });
  ExpectTruthTable("dimension 2", vrex::NodePredicateDimension::New(2), { "image2" });
  ExpectTruthTable("dimension 4 (3D+t)", vrex::NodePredicateDimension::New(4), { "image4" });
  // The second argument also demands a component count, which drops vector3 from the table for
  // dimension 3 alone.
  ExpectTruthTable("dimension 3, one component", vrex::NodePredicateDimension::New(3, 1), { "image3", "derived3" });
  ExpectTruthTable("dimension 3, three components", vrex::NodePredicateDimension::New(3, 3), { "vector3" });
}

TEST(vrexNodePredicate, LogicAndFunctions)
{
  auto image = vrex::NodePredicateDataType::New("Image");
  auto binary = vrex::NodePredicateProperty::New("binary", vrex::BoolProperty::New(true));
  auto three = vrex::NodePredicateDimension::New(3);
  ExpectTruthTable("image and binary", vrex::NodePredicateAnd::New(image, binary), { "image3" });
  // The first two operands leave image3 and vector3, since derived3 fails the exact name; negating
  // the binary check then removes image3.
  ExpectTruthTable("image and 3 and not binary",
                   vrex::NodePredicateAnd::New(image, three, vrex::NodePredicateNot::New(binary)), { "vector3" });
  ExpectTruthTable("points or binary", vrex::NodePredicateOr::New(vrex::NodePredicateDataType::New("PointSet"), binary),
                   { "image3", "points" });
  // The negation also accepts nodes that have no data or data of another type, not just other
  // kinds of image.
  ExpectTruthTable("not image", vrex::NodePredicateNot::New(image), { "empty", "derived3", "points" });
  ExpectTruthTable("without data", vrex::NodePredicateFunction::New([](const vrex::DataNode* n) {
                     return n->GetData() == nullptr;
                   }),
                   { "empty" });
  // An And without operands accepts nothing, unlike the usual convention that an empty conjunction
  // is true.
  ExpectTruthTable("empty and", vrex::NodePredicateAnd::New(), {});
  ExpectTruthTable("empty or", vrex::NodePredicateOr::New(), {});

  // Operands are evaluated in order and stop at the first decision.
  std::vector<int> calls;
  auto recorder = [&calls](int id, bool answer) {
    // The id and the answer are captured by value because the predicate outlives this call; the
    // shared call list is captured by reference.
    return vrex::NodePredicateFunction::New([&calls, id, answer](const vrex::DataNode*) {
      calls.push_back(id);
      return answer;
    });
  };
  auto node = vrex::DataNode::New();
  auto conjunction = vrex::NodePredicateAnd::New(recorder(1, true), recorder(2, false));
  // An operand added later goes to the end. Here it is never asked, because the second one has
  // already answered false.
  conjunction->AddPredicate(recorder(3, true));
  EXPECT_FALSE(conjunction->CheckNode(node));
  EXPECT_EQ((std::vector<int>{ 1, 2 }), calls);
  calls.clear();
  // An Or ends at the first true, so the third recorder leaves no entry.
  EXPECT_TRUE(vrex::NodePredicateOr::New(recorder(1, false), recorder(2, true), recorder(3, true))->CheckNode(node));
  EXPECT_EQ((std::vector<int>{ 1, 2 }), calls);
  calls.clear();
  vrex::NodePredicateFunction::New([&calls](const vrex::DataNode*) {
    calls.push_back(0);
    return true;
  })->CheckNode(nullptr);
  EXPECT_TRUE(calls.empty()); // functions never see a null node

  EXPECT_THROW(vrex::NodePredicateAnd::New(image, nullptr), vrex::Exception);
  EXPECT_THROW(vrex::NodePredicateNot::New(nullptr), vrex::Exception);
  EXPECT_THROW(vrex::NodePredicateFunction::New(nullptr), vrex::Exception);
  // Index 1 is the recorder that answers false. Without it recorders 1 and 3 remain, both true, so
  // the conjunction accepts the node at the end. The image predicate was never an operand, and its
  // removal reports false.
  EXPECT_TRUE(conjunction->RemovePredicate(conjunction->GetPredicates()[1]));
  EXPECT_FALSE(conjunction->RemovePredicate(image));
  EXPECT_TRUE(conjunction->CheckNode(node));
}

TEST(vrexNodePredicate, GeometryWithinThePrecision)
{
  auto image = MakeImage(vrex::Image::New(), 3);
  // A clone, so that replacing the image's geometry below leaves the reference untouched.
  vrex::BaseGeometry::Pointer reference = image->GetGeometry()->Clone();
  auto node = vrex::DataNode::New();
  node->SetData(image);
  auto predicate = vrex::NodePredicateGeometry::New(reference.GetPointer());
  EXPECT_DOUBLE_EQ(1e-6, predicate->GetCheckPrecision());
  EXPECT_TRUE(predicate->CheckNode(node));

  struct Case
  {
    const char* what;
    // Shifts one aspect of the geometry by the given amount and leaves the others alone, so a
    // rejection can be traced to that aspect.
    std::function<void(vrex::BaseGeometry&, double)> change;
  };
  const Case cases[] = {
    { "origin", [](vrex::BaseGeometry& g, double d) {
        vrex::Point3D origin = g.GetOrigin();
        origin[1] += d;
        g.SetOrigin(origin);
      } },
    { "spacing", [](vrex::BaseGeometry& g, double d) {
        vrex::Vector3D spacing = g.GetSpacing();
        spacing[2] += d;
        g.SetSpacing(spacing);
      } },
    { "direction", [](vrex::BaseGeometry& g, double d) {
        auto matrix = g.GetIndexToWorldTransform()->GetMatrix();
        matrix[1][0] += d; // tilts the x axis
        g.SetIndexToWorldTransformByMatrix(matrix, g.GetOrigin());
      } },
    { "bounds", [](vrex::BaseGeometry& g, double d) {
        auto bounds = g.GetBounds();
        bounds[3] += d;
        g.SetBounds(bounds);
      } },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    // The two precisions show that the setting is really used: a shift of 4e-6 is too much at 1e-6
    // but would pass at 1e-3.
    for (const double precision : { 1e-6, 1e-3 })
    {
      predicate->SetCheckPrecision(precision);
      vrex::BaseGeometry::Pointer within = reference->Clone();
      // Half and four times the precision keep clear of the limit itself, where rounding could
      // decide. At 1e-3 the shifts are 0.0005, accepted, and 0.004, rejected.
      c.change(*within, precision * 0.5);
      vrex::BaseGeometry::Pointer beyond = reference->Clone();
      c.change(*beyond, precision * 4);
      image->GetTimeGeometry()->SetTimeStepGeometry(within, 0);
      EXPECT_TRUE(predicate->CheckNode(node)) << precision;
      image->GetTimeGeometry()->SetTimeStepGeometry(beyond, 0);
      EXPECT_FALSE(predicate->CheckNode(node)) << precision;
    }
    // Leaves the image matching the reference again once a case is finished.
    image->GetTimeGeometry()->SetTimeStepGeometry(reference->Clone(), 0);
  }
  EXPECT_THROW(predicate->SetCheckPrecision(-1), vrex::Exception);
  // A node without data has no geometry to compare and is rejected, whereas a negative precision
  // or a null reference throws.
  EXPECT_FALSE(predicate->CheckNode(vrex::DataNode::New()));
  EXPECT_THROW(vrex::NodePredicateGeometry::New(static_cast<const vrex::BaseGeometry*>(nullptr)), vrex::Exception);
}

TEST(vrexNodePredicate, TimeGeometryComparesEveryStep)
{
  auto image = MakeImage(vrex::Image::New(), 4); // three time steps
  vrex::TimeGeometry::Pointer reference = image->GetTimeGeometry()->Clone();
  auto node = vrex::DataNode::New();
  node->SetData(image);
  auto predicate = vrex::NodePredicateGeometry::New(reference.GetPointer());
  EXPECT_TRUE(predicate->CheckNode(node));
  // Only the last of the three steps is moved, so a comparison that stopped at an earlier step
  // would still accept the image. The step is cloned to keep the reference as it was.
  vrex::BaseGeometry::Pointer shifted = reference->GetGeometryCloneForTimeStep(2);
  vrex::Point3D origin = shifted->GetOrigin();
  origin[0] += 1;
  shifted->SetOrigin(origin);
  image->GetTimeGeometry()->SetTimeStepGeometry(shifted, 2);
  EXPECT_FALSE(predicate->CheckNode(node));
  // A one-step image with the step-0 geometry differs in its step count.
  auto single = vrex::DataNode::New();
  single->SetData(MakeImage(vrex::Image::New(), 3));
  EXPECT_FALSE(predicate->CheckNode(single));
  // Built from a single geometry instead of a time geometry, the predicate accepts the one-step
  // image, as both share the 4 x 3 x 2 grid.
  EXPECT_TRUE(vrex::NodePredicateGeometry::New(reference->GetGeometryForTimeStep(0))->CheckNode(single));
}
} // namespace
