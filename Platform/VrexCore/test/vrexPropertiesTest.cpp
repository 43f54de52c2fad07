/*
 * Checks how property objects compare, clone, assign and print, when their modification time
 * advances, and how the temporo-spatial string finds a text by time step and slice. A small
 * enumeration class defined here stands for deriving enumerations, and a helper turns it into a
 * plain one through Clone. Most checks run over tables. Where separate objects matter, the tables
 * hold factories, so that both sides of a comparison are built anew.
 */
#include "vrexProperties.h"

#include "vrexException.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// An enumeration type as deriving classes define them: entries and a default.
class DirectionProperty : public vrex::EnumerationProperty
{
public:
  vrexClassMacro(DirectionProperty, vrex::EnumerationProperty);
  vrexNewMacro(Self);

protected:
  // The entries have to be added before the value is set, because SetValue refuses an id that has
  // no entry. The value is 1, "Inverse", so it differs from the first entry.
  DirectionProperty()
  {
    AddEnum("Direct", 0);
    AddEnum("Inverse", 1);
    SetValue(1);
  }
  // Hands the entry on unchanged. The calls in the constructor above reach this version, since
  // virtual calls during construction resolve to the class being constructed.
  bool AddEnum(const std::string& name, const IdType& id) override { return Superclass::AddEnum(name, id); }
};

// A plain enumeration with the same entries and value as DirectionProperty.
vrex::EnumerationProperty::Pointer PlainClone()
{
  // Cloning drops the deriving class but keeps entries and value. The temporary original can go,
  // as the returned pointer holds the clone.
  return DirectionProperty::New()->Clone();
}

using Factory = std::function<vrex::BaseProperty::Pointer()>;

// Two factories instead of two objects make sure that equality is judged between separate
// instances and not by address.
struct EqualityCase
{
  const char* label;
  Factory a;
  Factory b;
  bool equal;
};

// Brings the various property classes to one pointer type, so that the lambdas share a return type
// and fit Factory. The temporary from New lives until the end of the calling expression, by which
// time the returned pointer holds its own reference.
vrex::BaseProperty::Pointer P(vrex::BaseProperty* p)
{
  return p;
}

TEST(vrexProperties, EqualityNeedsSameClassAndValue)
{
  // Several pairs hold the same value in different classes, such as 1 as int and as unsigned int,
  // or "a" as a plain and as a temporo-spatial string. They must be unequal. The derived
  // enumeration and its clone agree in entries and value and still differ by class.
  const std::vector<EqualityCase> cases = {
    { "int same", [] { return P(vrex::IntProperty::New(1)); }, [] { return P(vrex::IntProperty::New(1)); }, true },
    { "int other value", [] { return P(vrex::IntProperty::New(1)); }, [] { return P(vrex::IntProperty::New(2)); }, false },
    { "int vs uint", [] { return P(vrex::IntProperty::New(1)); }, [] { return P(vrex::UIntProperty::New(1)); }, false },
    { "float vs double", [] { return P(vrex::FloatProperty::New(1)); }, [] { return P(vrex::DoubleProperty::New(1)); }, false },
    { "bool", [] { return P(vrex::BoolProperty::New(true)); }, [] { return P(vrex::BoolProperty::New(true)); }, true },
    { "string", [] { return P(vrex::StringProperty::New("a")); }, [] { return P(vrex::StringProperty::New(std::string("a"))); }, true },
    { "string vs temporo-spatial", [] { return P(vrex::StringProperty::New("a")); }, [] { return P(vrex::TemporoSpatialStringProperty::New("a")); }, false },
    { "color", [] { return P(vrex::ColorProperty::New(1, 0, 0)); }, [] { const float c[3] = { 1, 0, 0 }; return P(vrex::ColorProperty::New(c)); }, true },
    { "color other", [] { return P(vrex::ColorProperty::New(1, 0, 0)); }, [] { return P(vrex::ColorProperty::New(1, 0, 1)); }, false },
    { "vector", [] { return P(vrex::Vector3DProperty::New(vrex::Vector3D(1, 2, 3))); }, [] { return P(vrex::Vector3DProperty::New(vrex::Vector3D(1, 2, 3))); }, true },
    { "vector vs point", [] { return P(vrex::Vector3DProperty::New(vrex::Vector3D(1, 2, 3))); }, [] { return P(vrex::Point3dProperty::New(vrex::Point3D(1, 2, 3))); }, false },
    { "enum derived", [] { return P(DirectionProperty::New()); }, [] { return P(DirectionProperty::New()); }, true },
    { "enum derived vs its clone", [] { return P(DirectionProperty::New()); }, [] { return P(PlainClone()); }, false },
    { "enum plain clones", [] { return P(PlainClone()); }, [] { return P(PlainClone()); }, true },
  };
  for (const auto& c : cases)
  {
    auto a = c.a();
    auto b = c.b();
    EXPECT_EQ(c.equal, *a == *b) << c.label;
    // Compared in both directions, because a class check made from one side only could accept a
    // derived object against its base but not the reverse.
    EXPECT_EQ(c.equal, *b == *a) << c.label;
    EXPECT_TRUE(*a == *a) << c.label;
  }
}

TEST(vrexProperties, ClonesAreDeepCopiesOfTheSameClass)
{
  const std::vector<Factory> factories = {
    [] { return P(vrex::IntProperty::New(-4)); },
    [] { return P(vrex::DoubleProperty::New(0.25)); },
    [] { return P(vrex::StringProperty::New("text")); },
    [] { return P(vrex::ColorProperty::New(0.1f, 0.2f, 0.3f)); },
    [] { return P(vrex::Point3dProperty::New(vrex::Point3D(1, 2, 3))); },
    [] {
      // Two entries in different steps, so a clone that carried over just a single text would not
      // compare equal.
      auto p = vrex::TemporoSpatialStringProperty::New();
      p->SetValue(1, 2, "x");
      p->SetValue(0, 5, "y");
      return P(p);
    },
  };
  for (const auto& make : factories)
  {
    auto original = make();
    auto clone = original->Clone();
    ASSERT_NE(original, clone);
    EXPECT_STREQ(original->GetNameOfClass(), clone->GetNameOfClass());
    EXPECT_TRUE(*original == *clone) << original->GetNameOfClass();
    EXPECT_EQ(original->GetValueAsString(), clone->GetValueAsString());
  }
  // Changing a clone leaves the original alone.
  auto s = vrex::StringProperty::New("a");
  auto sc = s->Clone();
  // Clone returns a pointer to the base class here, so the cast is needed to reach SetValue.
  dynamic_cast<vrex::StringProperty*>(sc.GetPointer())->SetValue("b");
  EXPECT_EQ("a", s->GetValue());
}

TEST(vrexProperties, EnumerationCloneIsPlainEnumeration)
{
  auto direction = DirectionProperty::New();
  ASSERT_EQ("Inverse", direction->GetValueAsString());
  vrex::EnumerationProperty::Pointer clone = direction->Clone();
  EXPECT_STREQ("EnumerationProperty", clone->GetNameOfClass());
  // Checks the real type of the object in addition to the name it reports; a derived object with
  // an overridden name would fail here.
  EXPECT_TRUE(typeid(*clone) == typeid(vrex::EnumerationProperty));
  EXPECT_EQ(nullptr, dynamic_cast<DirectionProperty*>(clone.GetPointer()));
  EXPECT_EQ(1u, clone->GetValueAsId());
  EXPECT_EQ(direction->GetEnumStrings(), clone->GetEnumStrings());
  // Through the base class as well.
  vrex::BaseProperty::Pointer base = direction.GetPointer();
  // The static type of the pointer makes no difference: the call through BaseProperty reaches the
  // same Clone.
  EXPECT_STREQ("EnumerationProperty", base->Clone()->GetNameOfClass());
  // CreateAnother still gives the deriving class, at its default.
  auto another = direction->CreateAnother();
  EXPECT_STREQ("DirectionProperty", another->GetNameOfClass());
  // Runs from the most derived class to the base.
  const std::vector<std::string> hierarchy = { "DirectionProperty", "EnumerationProperty", "BaseProperty" };
  EXPECT_EQ(hierarchy, direction->GetClassHierarchy());
}

TEST(vrexProperties, EnumerationEntriesAndValues)
{
  auto p = DirectionProperty::New();
  EXPECT_EQ(2u, p->Size());
  EXPECT_TRUE(p->IsValidEnumerationValue(0u));
  EXPECT_FALSE(p->IsValidEnumerationValue(7u));
  EXPECT_TRUE(p->IsValidEnumerationValue("Direct"));
  EXPECT_FALSE(p->IsValidEnumerationValue("direct")); // exact names
  // A refused value returns false and leaves the current one in place, which is still id 1 from
  // the constructor.
  EXPECT_FALSE(p->SetValue(7u));
  EXPECT_FALSE(p->SetValue("direct"));
  EXPECT_EQ(1u, p->GetValueAsId());
  EXPECT_TRUE(p->SetValue("Direct"));
  EXPECT_EQ(0u, p->GetValueAsId());
  EXPECT_EQ("Inverse", p->GetEnumString(1));
  EXPECT_EQ(1u, p->GetEnumId("Inverse"));
  // Looking up an unknown id or name throws, in contrast to the validity checks and SetValue,
  // which return false.
  EXPECT_THROW(p->GetEnumString(9), vrex::Exception);
  EXPECT_THROW(p->GetEnumId("nope"), vrex::Exception);
  // Iteration yields pairs of id and name in ascending id order.
  std::vector<std::pair<unsigned, std::string>> entries(p->Begin(), p->End());
  const std::vector<std::pair<unsigned, std::string>> expected = { { 0, "Direct" }, { 1, "Inverse" } };
  EXPECT_EQ(expected, entries);
  EXPECT_EQ((std::vector<unsigned>{ 0, 1 }), p->GetEnumIds());

  auto empty = vrex::EnumerationProperty::New();
  // Without entries there is no current name to look up; the text form is then empty and no
  // exception is thrown.
  EXPECT_EQ("", empty->GetValueAsString());
  EXPECT_EQ(0u, empty->Size());
}

TEST(vrexProperties, ModificationTimeAdvancesOnValueChangesOnly)
{
  auto i = vrex::IntProperty::New(1);
  auto t0 = i->GetMTime();
  // Assigning the value already held must not count as a change, or whatever watches the time
  // would update for nothing.
  i->SetValue(1);
  EXPECT_EQ(t0, i->GetMTime());
  i->SetValue(2);
  EXPECT_GT(i->GetMTime(), t0);

  auto e = DirectionProperty::New();
  t0 = e->GetMTime();
  // The constructor has already chosen id 1, so this assignment changes nothing.
  e->SetValue(1u);
  EXPECT_EQ(t0, e->GetMTime());
  e->SetValue("Direct");
  EXPECT_GT(e->GetMTime(), t0);

  auto c = vrex::ColorProperty::New(1, 1, 1);
  t0 = c->GetMTime();
  c->SetColor(1, 1, 1);
  EXPECT_EQ(t0, c->GetMTime());
  c->SetColor(1, 1, 0);
  EXPECT_GT(c->GetMTime(), t0);

  auto s = vrex::TemporoSpatialStringProperty::New();
  t0 = s->GetMTime();
  s->SetValue(0, 0, "a");
  const auto t1 = s->GetMTime();
  EXPECT_GT(t1, t0);
  s->SetValue(0, 0, "a");
  EXPECT_EQ(t1, s->GetMTime());
}

TEST(vrexProperties, AssignPropertyCopiesWithinOneClass)
{
  auto a = vrex::DoubleProperty::New(1.5);
  auto b = vrex::DoubleProperty::New(2.5);
  auto f = vrex::FloatProperty::New(9);
  // A float property is refused although its 9 would fit into a double: assignment needs the same
  // class. The target keeps its 1.5.
  EXPECT_FALSE(a->AssignProperty(*f));
  EXPECT_EQ(1.5, a->GetValue());
  const auto t0 = a->GetMTime();
  EXPECT_TRUE(a->AssignProperty(*b));
  EXPECT_EQ(2.5, a->GetValue());
  EXPECT_GT(a->GetMTime(), t0);
  const auto t1 = a->GetMTime();
  EXPECT_TRUE(a->AssignProperty(*b)); // equal already: no modification
  EXPECT_EQ(t1, a->GetMTime());
}

TEST(vrexProperties, TextForms)
{
  // The text forms are for display and not for storage: 1/3 is cut to six significant digits, so
  // reading the text back would not restore the value. A null C string counts as empty, and
  // vectors, points and colors are listed in brackets.
  const std::vector<std::pair<vrex::BaseProperty::Pointer, std::string>> cases = {
    { P(vrex::BoolProperty::New(true)), "1" },
    { P(vrex::IntProperty::New(-3)), "-3" },
    { P(vrex::UIntProperty::New(7)), "7" },
    { P(vrex::FloatProperty::New(0.5f)), "0.5" },
    { P(vrex::DoubleProperty::New(1.0 / 3.0)), "0.333333" },
    { P(vrex::StringProperty::New("a b")), "a b" },
    { P(vrex::StringProperty::New(static_cast<const char*>(nullptr))), "" },
    { P(vrex::ColorProperty::New(1, 0.5f, 0)), "[1, 0.5, 0]" },
    { P(vrex::Vector3DProperty::New(vrex::Vector3D(1, 2, 3.5))), "[1, 2, 3.5]" },
    { P(vrex::Point3dProperty::New(vrex::Point3D(0, -1, 2))), "[0, -1, 2]" },
    { P(DirectionProperty::New()), "Inverse" },
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.second, c.first->GetValueAsString()) << c.first->GetNameOfClass();
  EXPECT_STREQ("DoubleProperty", vrex::DoubleProperty::New()->GetNameOfClass());
  // Both spellings of the alias, Point3DProperty and Point3dProperty, are usable, but the reported
  // class name has the small d.
  EXPECT_STREQ("Point3dProperty", vrex::Point3DProperty::New()->GetNameOfClass());
  EXPECT_TRUE((std::is_same_v<vrex::DoubleProperty, vrex::GenericProperty<double>>));
}

TEST(vrexProperties, GenericPropertyDefaultsAndTypes)
{
  // A generic property made without a value starts at false or zero, not at an undefined value.
  EXPECT_FALSE(vrex::BoolProperty::New()->GetValue());
  EXPECT_EQ(0.0, vrex::DoubleProperty::New()->GetValue());
  EXPECT_EQ(vrex::Vector3D(0, 0, 0), vrex::Vector3DProperty::New()->GetValue());
  vrex::Vector3D v = vrex::Vector3DProperty::New(vrex::Vector3D(1, 2, 3))->GetValue();
  EXPECT_EQ(2.0, v[1]);
  vrex::Point3D p = vrex::Point3dProperty::New(vrex::Point3D(4, 5, 6))->GetValue();
  EXPECT_EQ(6.0, p[2]);
}

// One query and its result. The flags allow falling back to the nearest time step and the nearest
// slice; an empty expected text means that nothing is found.
struct ClosestCase
{
  vrex::TimeStepType t;
  long slice;
  bool closeTime;
  bool closeSlice;
  std::string expected;
};

TEST(vrexTemporoSpatialStringProperty, LookupTable)
{
  // Step 0 holds slices 0 and 4, step 3 holds slices 1 and 2. Step 1 is nearer to step 0 and step
  // 2 nearer to step 3. The time step is settled before the slice: a query for step 2, slice 0
  // moves to step 3 and finds nothing there, although step 0 has a slice 0.
  auto p = vrex::TemporoSpatialStringProperty::New();
  p->SetValue(0, 0, "t0s0");
  p->SetValue(0, 4, "t0s4");
  p->SetValue(3, 1, "t3s1");
  p->SetValue(3, 2, "t3s2");
  const std::vector<ClosestCase> cases = {
    { 0, 0, false, false, "t0s0" },
    { 0, 4, false, false, "t0s4" },
    { 0, 2, false, false, "" },
    { 0, 2, false, true, "t0s0" }, // tie: lower slice
    { 0, 3, false, true, "t0s4" },
    { 0, 99, false, true, "t0s4" },
    { 0, -5, false, true, "t0s0" },
    { 1, 0, false, false, "" },
    { 1, 0, true, false, "t0s0" },
    { 2, 1, true, false, "t3s1" },
    { 2, 0, true, false, "" }, // step 3 has no slice 0
    { 2, 0, true, true, "t3s1" },
    { 9, 2, true, false, "t3s2" },
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(c.expected, p->GetValue(c.t, c.slice, c.closeTime, c.closeSlice))
      << c.t << "/" << c.slice << "/" << c.closeTime << c.closeSlice;
    // HasValue takes the same flags and must agree with GetValue in each case.
    EXPECT_EQ(!c.expected.empty(), p->HasValue(c.t, c.slice, c.closeTime, c.closeSlice));
  }
  EXPECT_EQ("t0s0", p->GetValue());
  EXPECT_EQ((std::vector<vrex::TimeStepType>{ 0, 3 }), p->GetAvailableTimeSteps());
  EXPECT_EQ((std::vector<long>{ 1, 2 }), p->GetAvailableSlices(3));
  // A step without entries gives an empty list, even though the steps around it have some.
  EXPECT_TRUE(p->GetAvailableSlices(1).empty());

  auto only = vrex::TemporoSpatialStringProperty::New();
  EXPECT_FALSE(only->HasValue());
  EXPECT_EQ("", only->GetValue());
  only->SetValue(2, 7, "single");
  // The only entry is at step 2, slice 7, so the call without arguments cannot be an exact lookup
  // at step 0, slice 0.
  EXPECT_EQ("single", only->GetValue());
  EXPECT_EQ("single", only->GetValueAsString());
  // Setting a text without a position replaces the whole table: step 2 disappears and one entry at
  // step 0 remains.
  only->SetValue("plain");
  EXPECT_EQ((std::vector<vrex::TimeStepType>{ 0 }), only->GetAvailableTimeSteps());
  EXPECT_EQ("plain", only->GetValue(0, 0));
}
} // namespace
