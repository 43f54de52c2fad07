// Result nodes of registrations and mapped data: the provenance properties on
// the data objects, node names and colours, and the look-up the views make.
#include "vrexResultNodeGenerationHelper.h"

#include "vrexIdentityRegistration.h"
#include "vrexUIDHelper.h"

#include "crgTestHelpers.h"

#include <vrexException.h>
#include <vrexImage.h>
#include <vrexLabelSetImage.h>
#include <vrexNodePredicateDataProperty.h>
#include <vrexPointSet.h>
#include <vrexProperties.h>
#include <vrexStandaloneDataStorage.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace
{
  using Table = std::map<std::string, std::string>;

  // Both helpers below read just these keys, so a provenance key missing from this array would
  // escape the exact table comparisons as well as the check on the nodes.
  const char* const provenanceKeys[] = { vrex::Provenance::AlgorithmUID,          vrex::Provenance::UsedMovingData,
                                         vrex::Provenance::UsedTargetData,        vrex::Provenance::RegistrationUID,
                                         vrex::Provenance::MappingInputData,      vrex::Provenance::MappingInterpolator,
                                         vrex::Provenance::MappingRefinedGeometry };

  /** The provenance properties of the data object as text; bools as "bool:1". */
  Table provenance(const vrex::BaseData* data)
  {
    // Absent properties leave no entry, so comparing the whole table proves which keys are missing
    // as well as which values are stored.
    Table table;
    for (const char* key : provenanceKeys)
    {
      auto property = data->GetProperty(key);
      if (property.IsNull())
      {
        continue;
      }
      // The property type is part of the result: a flag stored as the text "1" gives "1", a real
      // bool gives "bool:1", and any further type gives "other kind". A change of type therefore
      // fails the comparison even if the value reads the same.
      if (const auto* text = dynamic_cast<const vrex::StringProperty*>(property.GetPointer()))
      {
        table[key] = text->GetValue();
      }
      else if (const auto* flag = dynamic_cast<const vrex::BoolProperty*>(property.GetPointer()))
      {
        table[key] = std::string("bool:") + (flag->GetValue() ? "1" : "0");
      }
      else
      {
        table[key] = "other kind";
      }
    }
    return table;
  }

  /** The node holds none of the provenance keys in its own lists. */
  void expectNoProvenanceOnNode(const vrex::DataNode* node)
  {
    for (const char* key : provenanceKeys)
    {
      // The last argument switches off the fall-back to the properties of the node's data. With it
      // on, the look-up would find the values that the data object rightly carries.
      EXPECT_EQ(node->GetProperty(key, nullptr, false), nullptr) << key;
    }
  }

  // No colour gives nullopt rather than unset floats, so two nodes without a colour compare as
  // equal.
  std::optional<std::array<float, 3>> color(const vrex::DataNode* node)
  {
    float rgb[3];
    if (!node->GetColor(rgb))
    {
      return std::nullopt;
    }
    return std::array<float, 3>{ rgb[0], rgb[1], rgb[2] };
  }

  /** The colour the toolkit gives a node of the data by default. */
  std::optional<std::array<float, 3>> defaultColor(vrex::BaseData* data)
  {
    // A fresh node that never went through the helper serves as the baseline, so the tests need no
    // fixed default colour of the toolkit.
    auto node = vrex::DataNode::New();
    node->SetData(data);
    return color(node);
  }

  // Pixel values are never written; the tests use these images only as carriers of properties and
  // by their identity.
  vrex::Image::Pointer smallImage()
  {
    auto image = vrex::Image::New();
    const unsigned int sizes[3] = { 3, 3, 3 };
    image->Initialize(vrex::MakePixelTypeOfPixel<short>(), 3, sizes);
    return image;
  }
} // namespace

TEST(ResultNodeGenerationHelperTest, RegistrationNode)
{
  auto wrapper = vrex::GenerateIdentityRegistration3D();
  // The UID is read before the call and must not be empty, else the comparison below could pass on
  // an empty text.
  const std::string uid = wrapper->GetRegistration()->getRegistrationUID();
  ASSERT_FALSE(uid.empty());
  // A value stored before is overwritten.
  wrapper->SetProperty(vrex::Provenance::AlgorithmUID, vrex::StringProperty::New("old"));

  // The leading blank and the capitals are deliberate input: the table below expects them back
  // unchanged, so the helper may neither trim nor change case.
  auto node = vrex::generateRegistrationResultNode("reg 1", wrapper, "de.example::Rigid::1.0::b7", " moving-uid",
                                                   "TARGET");
  ASSERT_TRUE(node.IsNotNull());
  EXPECT_EQ(node->GetData(), wrapper.GetPointer());
  EXPECT_EQ(node->GetName(), "reg 1");
  // Equality of the whole table also shows that a registration gets none of the mapping keys.
  EXPECT_EQ(provenance(wrapper), (Table{ { vrex::Provenance::AlgorithmUID, "de.example::Rigid::1.0::b7" },
                                         { vrex::Provenance::UsedMovingData, " moving-uid" },
                                         { vrex::Provenance::UsedTargetData, "TARGET" },
                                         { vrex::Provenance::RegistrationUID, uid } }));
  expectNoProvenanceOnNode(node);
  EXPECT_EQ(color(node), defaultColor(wrapper));

  // Empty texts are stored as empty string properties.
  auto second = vrex::GenerateIdentityRegistration3D();
  // The returned node is dropped at once. The properties can still be checked because they sit on
  // the wrapper, which this test keeps alive.
  vrex::generateRegistrationResultNode("", second, "", "", "");
  // An entry with an empty text differs from a missing entry. Registration nodes keep the three
  // empty keys, whereas a mapped node with an empty registration UID gets no such key.
  EXPECT_EQ(provenance(second), (Table{ { vrex::Provenance::AlgorithmUID, "" },
                                        { vrex::Provenance::UsedMovingData, "" },
                                        { vrex::Provenance::UsedTargetData, "" },
                                        { vrex::Provenance::RegistrationUID,
                                          second->GetRegistration()->getRegistrationUID() } }));

  EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>([] {
              vrex::generateRegistrationResultNode("x", nullptr, "a", "b", "c");
            }),
            "Cannot generate registration result node. Passed registration wrapper points to nullptr.");
}

// The helper is called with the same interpolator name in every row, yet stores it only for
// resampled images and label sets; point sets and refined data get "None". The refinement key
// appears only for refined data, the registration key only for a UID that is not empty.
TEST(ResultNodeGenerationHelperTest, MappedNodes)
{
  const std::array<float, 3> blue{ 0.0f, 0.0f, 1.0f };
  struct Case
  {
    const char* name;
    vrex::BaseData::Pointer data;
    std::string regUID;
    bool refined;
    Table expected;
    // Nullopt stands for the toolkit's default colour here, not for a node without colour.
    std::optional<std::array<float, 3>> color;
  };
  // Only the point set that was really mapped turns blue. The refined one keeps the default
  // colour, so the data type alone does not decide.
  const Case cases[] = {
    { "resampled image", smallImage().GetPointer(), "reg-7", false,
      Table{ { vrex::Provenance::RegistrationUID, "reg-7" },
             { vrex::Provenance::MappingInputData, "input-uid" },
             { vrex::Provenance::MappingInterpolator, "B-Spline (cubic)" } },
      std::nullopt },
    { "label set", vrex::LabelSetImage::New().GetPointer(), "", false,
      Table{ { vrex::Provenance::MappingInputData, "input-uid" },
             { vrex::Provenance::MappingInterpolator, "B-Spline (cubic)" } },
      std::nullopt },
    { "point set", vrex::PointSet::New().GetPointer(), "reg-7", false,
      Table{ { vrex::Provenance::RegistrationUID, "reg-7" },
             { vrex::Provenance::MappingInputData, "input-uid" },
             { vrex::Provenance::MappingInterpolator, "None" } },
      blue },
    { "refined image", smallImage().GetPointer(), "reg-7", true,
      Table{ { vrex::Provenance::RegistrationUID, "reg-7" },
             { vrex::Provenance::MappingInputData, "input-uid" },
             { vrex::Provenance::MappingInterpolator, "None" },
             { vrex::Provenance::MappingRefinedGeometry, "bool:1" } },
      std::nullopt },
    { "refined point set", vrex::PointSet::New().GetPointer(), "", true,
      Table{ { vrex::Provenance::MappingInputData, "input-uid" },
             { vrex::Provenance::MappingInterpolator, "None" },
             { vrex::Provenance::MappingRefinedGeometry, "bool:1" } },
      std::nullopt },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto node = vrex::generateMappedResultNode(c.name, c.data, c.regUID, "input-uid", c.refined, "B-Spline (cubic)");
    ASSERT_TRUE(node.IsNotNull());
    EXPECT_EQ(node->GetData(), c.data.GetPointer());
    EXPECT_EQ(node->GetName(), c.name);
    EXPECT_EQ(provenance(c.data), c.expected);
    // For "point set" the expected value is blue; for "refined point set" the field is empty and
    // the colour of a fresh node with the same data is used.
    EXPECT_EQ(color(node), c.color ? c.color : defaultColor(c.data));
    expectNoProvenanceOnNode(node);

    // Another node given the same data shows the same provenance.
    auto other = vrex::DataNode::New();
    // This node never passed through the helper, so the value can reach it only through the data
    // object they share.
    other->SetData(c.data);
    std::string value;
    EXPECT_TRUE(other->GetStringProperty(vrex::Provenance::MappingInputData, value));
    EXPECT_EQ(value, "input-uid");
  }

  // The refinement flag is never written as false: a later resampling call keeps it.
  auto image = smallImage();
  // Both calls work on one image, so the second meets the properties left by the first. The empty
  // registration UID keeps that key out of the table.
  vrex::generateMappedResultNode("first", image.GetPointer(), "", "a", true, "Linear");
  vrex::generateMappedResultNode("second", image.GetPointer(), "", "b", false, "Linear");
  // The input changes from "a" to "b" and the interpolator ends as "Linear", while the flag set by
  // the first call stays.
  EXPECT_EQ(provenance(image), (Table{ { vrex::Provenance::MappingInputData, "b" },
                                       { vrex::Provenance::MappingInterpolator, "Linear" },
                                       { vrex::Provenance::MappingRefinedGeometry, "bool:1" } }));

  EXPECT_EQ(crg::testing::thrownDescription<vrex::Exception>([] {
              vrex::generateMappedResultNode("x", nullptr, "r", "i", false, "Linear");
            }),
            "Cannot generate mapping result node. Passed mapped data points to nullptr.");
}

// The test links data through stored UIDs: EnsureUID puts one on each image, the registration
// stores the texts, and a predicate on the data UID leads back to the nodes.
TEST(ResultNodeGenerationHelperTest, ViewsFindTheUsedDataAndTheRegistration)
{
  auto storage = vrex::StandaloneDataStorage::New();
  auto moving = vrex::DataNode::New();
  moving->SetData(smallImage());
  moving->SetName("moving");
  auto target = vrex::DataNode::New();
  target->SetData(smallImage());
  target->SetName("target");
  auto unrelated = vrex::DataNode::New();
  unrelated->SetData(smallImage());
  storage->Add(moving);
  storage->Add(target);
  storage->Add(unrelated);
  // The unrelated image gets a UID too, so the predicate has to compare values; testing for the
  // mere presence of the key would find three images.
  vrex::EnsureUID(unrelated->GetData());

  auto wrapper = vrex::GenerateIdentityRegistration3D();
  // EnsureUID creates the UID on the image and returns the same text, which is what makes the
  // later search by equality work.
  auto regNode = vrex::generateRegistrationResultNode("reg", wrapper, "algo", vrex::EnsureUID(moving->GetData()),
                                                      vrex::EnsureUID(target->GetData()));
  storage->Add(regNode);

  // The views' look-up: a data-property predicate whose reference is the stored used-data property.
  for (const auto& [key, expected] : { std::pair{ vrex::Provenance::UsedMovingData, moving },
                                       std::pair{ vrex::Provenance::UsedTargetData, target } })
  {
    auto reference = wrapper->GetProperty(key);
    ASSERT_TRUE(reference.IsNotNull());
    // GetProperty hands out a const property but the predicate takes a mutable pointer, hence the
    // cast.
    auto predicate = vrex::NodePredicateDataProperty::New(vrex::DataUIDPropertyKey,
                                                          const_cast<vrex::BaseProperty*>(reference.GetPointer()));
    auto found = storage->GetSubset(predicate);
    // Exactly one hit rules out the other images and the registration node itself. The assertion
    // also guards the access to element 0.
    ASSERT_EQ(found->Size(), 1u) << key;
    EXPECT_EQ(found->ElementAt(0), expected) << key;
  }

  // A mapped node made with the registration's UID matches the registration node by text.
  auto mapped = smallImage();
  vrex::generateMappedResultNode("mapped", mapped.GetPointer(), wrapper->GetRegistration()->getRegistrationUID(),
                                 vrex::EnsureUID(moving->GetData()), false, "Linear");
  std::string regUID;
  std::string mappedRegUID;
  // The node holds no such property itself; this look-up falls back to the registration wrapper.
  ASSERT_TRUE(regNode->GetStringProperty(vrex::Provenance::RegistrationUID, regUID));
  auto mappedProperty = mapped->GetProperty(vrex::Provenance::RegistrationUID);
  ASSERT_TRUE(mappedProperty.IsNotNull());
  EXPECT_EQ(mappedProperty->GetValueAsString(), regUID);
  // The wrapper reports the registration's UID as its own, so either one can be used to find the
  // registration.
  EXPECT_EQ(regUID, wrapper->GetUID());
}
