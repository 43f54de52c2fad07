// The module's two core object factories, asked through the core object
// factory with the module loaded, and their owners' registration.
#include "vrexCRGRegistrationWrapper.h"
#include "vrexCRGRegistrationWrapperObjectFactory.h"
#include "vrexRegEvaluationObject.h"
#include "vrexRegEvaluationObjectFactory.h"
#include "vrexRegVisTestSupport.h"
#include "vrexRegistrationObjectFactoryHelpers.h"

#include <vrexCoreObjectFactory.h>
#include <vrexDataNode.h>
#include <vrexImageCast.h>
#include <vrexPropertyList.h>

#include <itkImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace vrex;

namespace
{
  // Counts the extra factories whose class name matches exactly. The names are compared as text,
  // since equal C strings need not share an address. The list is copied first, so begin and end
  // belong to the same container.
  std::size_t CountFactories(const char* className)
  {
    const auto factories = CoreObjectFactory::GetInstance()->GetExtraFactories();
    return static_cast<std::size_t>(std::count_if(factories.begin(), factories.end(), [className](const auto& factory) {
      return std::strcmp(factory->GetNameOfClass(), className) == 0;
    }));
  }

  // A registration data object of its own class name: gets no mapper.
  class DerivedRegistrationWrapper : public CRGRegistrationWrapper
  {
  public:
    vrexClassMacro(DerivedRegistrationWrapper, CRGRegistrationWrapper);
    static Pointer New()
    {
      // A new ITK object starts with a reference count of one and the smart pointer adds a second.
      // UnRegister takes the first away again; without it the count would never reach zero and the
      // object would leak.
      Pointer wrapper = new DerivedRegistrationWrapper();
      wrapper->UnRegister();
      return wrapper;
    }

  protected:
    DerivedRegistrationWrapper()
      : CRGRegistrationWrapper(vrex::testing::TranslationRegistration(1, 0, 0))
    {
    }
  };
} // namespace

TEST(RegistrationObjectFactories, AreRegisteredWhileTheModuleIsLoaded)
{
  // One of each is also the base on which the last test counts: its own owners raise the number
  // from 1 to 2.
  EXPECT_EQ(1u, CountFactories("CRGRegistrationWrapperObjectFactory"));
  EXPECT_EQ(1u, CountFactories("RegEvaluationObjectFactory"));
}

TEST(RegistrationObjectFactories, MappersPerDataAndSlot)
{
  auto image = itk::Image<unsigned char, 3>::New();
  image->SetRegions(itk::Image<unsigned char, 3>::SizeType{ { 4, 4, 4 } });
  image->Allocate();
  image->FillBuffer(1);

  // A null slot name means that no mapper may be created for that data and slot.
  struct Case
  {
    const char* name;
    BaseData::Pointer data;
    const char* slot1;
    const char* slot2;
  };
  const Case cases[] = {
    { "registration", CRGRegistrationWrapper::New(vrex::testing::TranslationRegistration(1, 2, 3)).GetPointer(),
      "VREXRegistrationWrapperMapper2D", "VREXRegistrationWrapperMapper3D" },
    { "evaluation", RegEvaluationObject::New().GetPointer(), "RegEvaluationMapper2D", nullptr },
    { "image", ImportItkImage(image.GetPointer()).GetPointer(), "ImageVtkMapper2D", "ImageVtkMapper3D" },
    { "derived registration",
      DerivedRegistrationWrapper::New().GetPointer(), nullptr, nullptr },
    { "no data", nullptr, nullptr, nullptr },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto node = DataNode::New();
    node->SetData(c.data);
    // Slots count from 1 and the array from 0, hence slot - 1 below. The third entry stays null
    // because no case has a mapper for slot 3.
    const char* expected[] = { c.slot1, c.slot2, nullptr };
    for (MapperSlotId slot : { 1u, 2u, 3u })
    {
      Mapper::Pointer mapper = CoreObjectFactory::GetInstance()->CreateMapper(node, slot);
      const char* name = expected[slot - 1];
      if (!name)
      {
        EXPECT_EQ(nullptr, mapper.GetPointer()) << "slot " << slot << ": " << (mapper ? mapper->GetNameOfClass() : "");
        // Without a mapper there is no name or node to compare, so the loop goes on with the next
        // slot.
        continue;
      }
      // A null mapper ends the whole test at this point, since the next lines dereference it.
      ASSERT_NE(nullptr, mapper.GetPointer()) << "slot " << slot;
      EXPECT_STREQ(name, mapper->GetNameOfClass()) << "slot " << slot;
      // The module's factories bind their mappers (the core binds its own later).
      if (std::strcmp(c.name, "image") != 0)
        EXPECT_EQ(node.GetPointer(), mapper->GetDataNode()) << "slot " << slot;
    }
  }

  // The module's factories alone: nothing for images or empty nodes.
  auto registrationFactory = CRGRegistrationWrapperObjectFactory::New();
  // These two are asked directly and not through the core factory, which has mappers of its own
  // for images and would hide what they return.
  auto evaluationFactory = RegEvaluationObjectFactory::New();
  auto imageNode = DataNode::New();
  imageNode->SetData(ImportItkImage(image.GetPointer()));
  auto emptyNode = DataNode::New();
  // The cast gives the null entry the same type as the other two, which the braced list needs. A
  // null node must give no mapper and must not be dereferenced.
  for (DataNode* node : { imageNode.GetPointer(), emptyNode.GetPointer(), static_cast<DataNode*>(nullptr) })
    for (MapperSlotId slot : { 1u, 2u, 3u })
    {
      EXPECT_EQ(nullptr, registrationFactory->CreateMapper(node, slot).GetPointer());
      EXPECT_EQ(nullptr, evaluationFactory->CreateMapper(node, slot).GetPointer());
    }
}

TEST(RegistrationObjectFactories, DefaultsAndExtensions)
{
  auto registrationFactory = CRGRegistrationWrapperObjectFactory::New();
  auto evaluationFactory = RegEvaluationObjectFactory::New();
  EXPECT_STREQ("CRGRegistrationWrapperObjectFactory", registrationFactory->GetNameOfClass());
  EXPECT_STREQ("RegEvaluationObjectFactory", evaluationFactory->GetNameOfClass());
  // The hierarchy begins with the class itself and goes on to its bases, so index 1 is the direct
  // parent.
  EXPECT_EQ("CRGRegistrationWrapperObjectFactory", registrationFactory->GetClassHierarchy().front());
  EXPECT_EQ("CoreObjectFactoryBase", evaluationFactory->GetClassHierarchy().at(1));
  // The two smart pointers have different types; casting both to the base pointer lets one loop
  // run over them.
  for (CoreObjectFactoryBase* factory : { static_cast<CoreObjectFactoryBase*>(registrationFactory),
                                          static_cast<CoreObjectFactoryBase*>(evaluationFactory) })
  {
    EXPECT_EQ("", factory->GetFileExtensions());
    EXPECT_EQ("", factory->GetSaveFileExtensions());
    EXPECT_TRUE(factory->GetFileExtensionsMap().empty());
    EXPECT_TRUE(factory->GetSaveFileExtensionsMap().empty());
  }

  // A registration node (also a derived one) gets the generic mapper
  // defaults from the registration factory; the evaluation factory adds nothing.
  for (BaseData::Pointer data :
       { BaseData::Pointer(CRGRegistrationWrapper::New(vrex::testing::TranslationRegistration(1, 0, 0)).GetPointer()),
         BaseData::Pointer(DerivedRegistrationWrapper::New().GetPointer()) })
  {
    // SetData already adds the core's defaults: clear them, then ask each factory.
    auto scratch = DataNode::New();
    scratch->SetData(data);
    // Each pass takes an entry out of the property list, so the loop has to run over a separate
    // list of keys.
    for (const std::string& key : scratch->GetPropertyList()->GetPropertyKeys())
      scratch->GetPropertyList()->RemoveProperty(key);
    // The evaluation factory has to come first, while the list is still empty. After the
    // registration factory has filled it, an empty list could no longer show that nothing was
    // added.
    evaluationFactory->SetDefaultProperties(scratch);
    EXPECT_TRUE(scratch->GetPropertyList()->GetPropertyKeys().empty());
    registrationFactory->SetDefaultProperties(scratch);
    const auto keys = scratch->GetPropertyList()->GetPropertyKeys();
    // Only the presence of these four keys is checked; further defaults do not fail the test.
    for (const char* key : { "visible", "layer", "opacity", "color" })
      EXPECT_NE(keys.end(), std::find(keys.begin(), keys.end(), key)) << key;
  }
  auto emptyNode = DataNode::New();
  // A node without data gets no defaults, and a null node is accepted without effect.
  registrationFactory->SetDefaultProperties(emptyNode);
  registrationFactory->SetDefaultProperties(nullptr);
  EXPECT_TRUE(emptyNode->GetPropertyList()->GetPropertyKeys().empty());
}

// The owners register their factory for their lifetime and remove it when
// they go (as at library unload).
TEST(RegistrationObjectFactories, OwnersRemoveTheirFactoryWhenTheyGo)
{
  // Measured and not assumed, because other factories may be registered with the core as well.
  const std::size_t before = CoreObjectFactory::GetInstance()->GetExtraFactories().size();
  {
    // The inner block sets the owners' lifetime: both constructors register a factory, and both
    // destructors remove it at the closing brace. With the module's own factory each class then
    // counts 1 + 1 = 2.
    RegisterCRGRegistrationWrapperObjectFactoryHelper registrationOwner;
    RegisterRegEvaluationObjectFactoryHelper evaluationOwner;
    EXPECT_EQ(before + 2, CoreObjectFactory::GetInstance()->GetExtraFactories().size());
    EXPECT_EQ(2u, CountFactories("CRGRegistrationWrapperObjectFactory"));
    EXPECT_EQ(2u, CountFactories("RegEvaluationObjectFactory"));
  }
  EXPECT_EQ(before, CoreObjectFactory::GetInstance()->GetExtraFactories().size());
  // One of each must be left. An owner that removed factories by class name, and not just its own
  // object, would take the module's factory away too and leave 0.
  EXPECT_EQ(1u, CountFactories("CRGRegistrationWrapperObjectFactory"));
  EXPECT_EQ(1u, CountFactories("RegEvaluationObjectFactory"));
}
