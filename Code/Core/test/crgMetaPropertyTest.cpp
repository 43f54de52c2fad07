/*
 * Checks properties that wrap a value or an ITK object behind a common base class. The tests read
 * and change them through their own type, through the typed access interface and through clones,
 * and compare type names and printouts. The last test takes a typed smart pointer out of a
 * property known just by its base, and pins down what happens to the target when that fails.
 */
#include "crgCastRawMetaProperty.h"
#include "crgMetaProperty.h"
#include "crgSmartMetaProperty.h"

#include "itkLoggerBase.h"

#include <gtest/gtest.h>

#include <vector>

using namespace crg::core;
using PriorityLevel = itk::LoggerBaseEnums::PriorityLevel;

namespace
{
  // Has no content of its own. The tests compare its address and its reference count.
  class Payload : public itk::Object
  {
  public:
    using Self = Payload;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(Payload, itk::Object);
  };

  // Shares no more than itk::Object with Payload, so a cast from one to the other has to fail.
  class OtherPayload : public itk::Object
  {
  public:
    using Self = OtherPayload;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(OtherPayload, itk::Object);
  };

  std::string printed(const itk::LightObject* object)
  {
    std::ostringstream os;
    object->Print(os);
    return os.str();
  }
} // namespace

TEST(MetaProperty, ValueTypeAndIndependentClones)
{
  MetaProperty<PriorityLevel>::Pointer property = MetaProperty<PriorityLevel>::New(PriorityLevel::DEBUG);
  EXPECT_EQ(PriorityLevel::DEBUG, property->getValue());
  EXPECT_STREQ(typeid(PriorityLevel).name(), property->getMetaPropertyTypeName());
  EXPECT_EQ(typeid(PriorityLevel), property->getMetaPropertyTypeInfo());
  EXPECT_STREQ("MetaProperty", property->GetNameOfClass());

  // Clone returns a pointer to the base class. The holder keeps the object alive, as the raw
  // pointer from the dynamic_cast owns nothing.
  itk::LightObject::Pointer cloneHolder = property->Clone();
  auto* clone = dynamic_cast<MetaProperty<PriorityLevel>*>(cloneHolder.GetPointer());
  ASSERT_NE(nullptr, clone);
  clone->setValue(PriorityLevel::FATAL);
  EXPECT_EQ(PriorityLevel::DEBUG, property->getValue());
  EXPECT_EQ(PriorityLevel::FATAL, clone->getValue());

  itk::LightObject::Pointer another = property->CreateAnother();
  auto* typedAnother = dynamic_cast<MetaProperty<PriorityLevel>*>(another.GetPointer());
  ASSERT_NE(nullptr, typedAnother);
  // An ITK CreateAnother usually gives a default object, but here the value is carried over. It is
  // still DEBUG, because the change to the clone did not reach the original.
  EXPECT_EQ(PriorityLevel::DEBUG, typedAnother->getValue());

  // Typed access through the interface, as algorithm parameters are read.
  MetaPropertyBase::Pointer base = MetaProperty<int>::New(7).GetPointer();
  auto* access = dynamic_cast<MetaPropertyAccessInterface<int>*>(base.GetPointer());
  ASSERT_NE(nullptr, access);
  access->setValue(8);
  EXPECT_EQ(8, access->getValue());
  // The interface is tied to the exact value type: an int property is not readable as double, even
  // though the number could be converted.
  EXPECT_EQ(nullptr, dynamic_cast<MetaPropertyAccessInterface<double>*>(base.GetPointer()));

  EXPECT_NE(std::string::npos, printed(base).find("MetaProperty [" + std::string(typeid(int).name()) + "]: \n"));
  EXPECT_NE(std::string::npos, printed(base).find("8\n"));
  // Values without stream operator still print.
  MetaProperty<std::vector<int>>::Pointer vectorProperty = MetaProperty<std::vector<int>>::New({ 1, 2 });
  EXPECT_NE(std::string::npos, printed(vectorProperty).find("[UNKNOWN_PRINT_CHARACTERISTICS]"));
}

TEST(SmartMetaProperty, SharesTheObjectAndNamesThePointerType)
{
  Payload::Pointer payload = Payload::New();
  SmartMetaProperty<Payload>::Pointer property = SmartMetaProperty<Payload>::New(payload);
  EXPECT_EQ(payload.GetPointer(), property->getValue());
  // The type reported is that of the raw pointer, neither the class itself nor the smart pointer.
  EXPECT_STREQ(typeid(Payload*).name(), property->getMetaPropertyTypeName());
  EXPECT_STRNE(typeid(Payload).name(), property->getMetaPropertyTypeName());
  EXPECT_STREQ("SmartMetaProperty", property->GetNameOfClass());

  itk::LightObject::Pointer cloneHolder = property->Clone();
  auto* clone = dynamic_cast<SmartMetaProperty<Payload>*>(cloneHolder.GetPointer());
  ASSERT_NE(nullptr, clone);
  // Cloning copies the pointer and not the object behind it.
  EXPECT_EQ(payload.GetPointer(), clone->getValue());

  // The property holds a reference of its own.
  const int before = payload->GetReferenceCount();
  property->setValue(nullptr);
  // The count was taken with the clone still alive, so the drop by one is the reference of this
  // property alone.
  EXPECT_EQ(before - 1, payload->GetReferenceCount());
  EXPECT_EQ(nullptr, property->getValue());
  EXPECT_NE(std::string::npos, printed(property).find("(null)"));

  itk::LightObject* untyped = payload;
  // A null value is still a success. The variable starts with a valid object, so finding null in
  // it proves that it was written.
  EXPECT_TRUE(property->getUntypedValue(untyped));
  EXPECT_EQ(nullptr, untyped);
}

TEST(CastRawMetaProperty, Cases)
{
  using Target = Payload::Pointer;
  // Fixes the template arguments: the property is read as a LightObject pointer, and the object
  // must then turn out to be a Payload.
  const auto cast = [](const MetaPropertyBase* property, Target& target) {
    return castRawMetaProperty<Target, itk::LightObject*, Payload>(property, target);
  };
  Payload::Pointer payload = Payload::New();
  // Fills the target before the cast, which shows whether a failed cast left it alone.
  Payload::Pointer preset = Payload::New();

  struct CastCase
  {
    const char* name;
    MetaPropertyBase::Pointer property;
    bool expectedResult;
    Payload* expectedTarget;
  };
  // A null pointer inside a property succeeds and clears the target, whereas a missing property
  // fails. The last case is declared for itk::Object but holds a Payload, so the class of the
  // object decides and not that of the property.
  const std::vector<CastCase> cases = {
    { "null property", nullptr, false, preset },
    { "not pointer-valued", MetaProperty<int>::New(1).GetPointer(), false, preset },
    { "null raw pointer", SmartMetaProperty<Payload>::New(nullptr).GetPointer(), true, nullptr },
    { "other class", SmartMetaProperty<OtherPayload>::New(OtherPayload::New()).GetPointer(), false, preset },
    { "matching class", SmartMetaProperty<Payload>::New(payload).GetPointer(), true, payload },
    { "through base class", SmartMetaProperty<itk::Object>::New(payload.GetPointer()).GetPointer(), true, payload },
  };
  for (const CastCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    Target target = preset;
    EXPECT_EQ(c.expectedResult, cast(c.property, target));
    EXPECT_EQ(c.expectedTarget, target.GetPointer());
  }

  // The const raw-pointer form.
  SmartMetaProperty<const Payload>::Pointer constProperty = SmartMetaProperty<const Payload>::New(payload);
  Payload::ConstPointer constTarget;
  // The extra parentheses keep the preprocessor from splitting the macro argument at the commas of
  // the template list.
  EXPECT_TRUE((castRawMetaProperty<Payload::ConstPointer, const itk::LightObject*, const Payload>(constProperty,
                                                                                                   constTarget)));
  EXPECT_EQ(payload.GetPointer(), constTarget.GetPointer());
}
