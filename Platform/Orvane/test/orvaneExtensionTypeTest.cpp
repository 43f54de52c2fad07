/*
 * Tests making and destroying objects by class name, and the nesting limit of the extension
 * registry. The type tests register constructors and delete functions under a name, construct
 * through that name and watch which functions run. They work on one registry reached through
 * static calls, so an entry made by one test can still be there in the next. The nesting test
 * builds its XML in memory and uses a registry of its own.
 */
#include "orvaneExtensionType.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace
{
  int g_DeletedByFirst = 0;
  int g_DeletedBySecond = 0;

  void deleteCountingFirst(QObject* object)
  {
    ++g_DeletedByFirst;
    orvane::extensionTypeDeleteHelper<QObject>(object);
  }
  void deleteCountingSecond(QObject* object)
  {
    ++g_DeletedBySecond;
    orvane::extensionTypeDeleteHelper<QObject>(object);
  }
}

class orvaneExtensionTypeTestView : public QObject
{
  Q_OBJECT
};

// Not registered under its own name, which lets a test tell which constructor ran and makes
// destroy fall back to the base class.
class orvaneExtensionTypeTestDerived : public orvaneExtensionTypeTestView
{
  Q_OBJECT
};

TEST(orvaneExtensionType, ConstructsRegisteredClassesInBothArgumentOrders)
{
  using namespace orvane;
  // The delete function comes first here and the construct function first in the next call; both
  // orders must give a working entry with its own id.
  const int id1 = ExtensionType::registerType("orvaneExtensionTypeTestView",
                                              &extensionTypeDeleteHelper<orvaneExtensionTypeTestView>,
                                              &extensionTypeConstructHelper<orvaneExtensionTypeTestView>);
  const int id2 = ExtensionType::registerType("QTimer", &extensionTypeConstructHelper<QTimer>,
                                              &extensionTypeDeleteHelper<QTimer>);
  EXPECT_GT(id1, 0);
  EXPECT_NE(id1, id2);
  for (const char* name : {"orvaneExtensionTypeTestView", "QTimer"})
  {
    EXPECT_TRUE(ExtensionType::isRegistered(name));
    QObject* object = ExtensionType::construct(name);
    ASSERT_NE(object, nullptr) << name;
    EXPECT_STREQ(object->metaObject()->className(), name);
    ExtensionType::destroy(object);
  }
  EXPECT_NE(qobject_cast<QTimer*>(ExtensionType::construct("QTimer")), nullptr);

  EXPECT_FALSE(ExtensionType::isRegistered("orvaneUnknownView"));
  EXPECT_EQ(ExtensionType::construct("orvaneUnknownView"), nullptr);
  EXPECT_EQ(ExtensionType::construct(""), nullptr);
  // A null name is refused with 0, which is why a successful registration is expected to give an
  // id above 0.
  EXPECT_EQ(ExtensionType::registerType(nullptr, &extensionTypeConstructHelper<QTimer>,
                                        &extensionTypeDeleteHelper<QTimer>),
            0);
  ExtensionType::destroy(nullptr);
  extensionTypeDeleteHelper<QTimer>(nullptr);
}

TEST(orvaneExtensionType, ReRegistrationReplacesTheEntryAndDestroyUsesItsDeleteFunction)
{
  using namespace orvane;
  // Globals keep their values between tests, so the counts are set back before they are compared.
  g_DeletedByFirst = g_DeletedBySecond = 0;
  ExtensionType::registerType("orvaneExtensionTypeTestView", &deleteCountingFirst,
                              &extensionTypeConstructHelper<orvaneExtensionTypeTestView>);
  QObject* first = ExtensionType::construct("orvaneExtensionTypeTestView");
  ExtensionType::destroy(first);
  EXPECT_EQ(g_DeletedByFirst, 1);

  // As after a plug-in's stop and start: the same name, new functions.
  ExtensionType::registerType("orvaneExtensionTypeTestView", &extensionTypeConstructHelper<orvaneExtensionTypeTestDerived>,
                              &deleteCountingSecond);
  QObject* second = ExtensionType::construct("orvaneExtensionTypeTestView");
  // The registered name is unchanged but the object is of the derived class, which shows that the
  // new constructor replaced the old one. Destroying it raises the second counter, and the first
  // stays at 1.
  EXPECT_STREQ(second->metaObject()->className(), "orvaneExtensionTypeTestDerived");
  ExtensionType::destroy(second);
  EXPECT_EQ(g_DeletedByFirst, 1);
  EXPECT_EQ(g_DeletedBySecond, 1);

  // An object made elsewhere is destroyed through its nearest registered class.
  ExtensionType::destroy(new orvaneExtensionTypeTestDerived);
  EXPECT_EQ(g_DeletedBySecond, 2);
  EXPECT_TRUE(ExtensionType::unregisterType("orvaneExtensionTypeTestView"));
  EXPECT_FALSE(ExtensionType::isRegistered("orvaneExtensionTypeTestView"));
}

#include "orvaneExtensionTypeTest.moc"

#include "orvaneExtensionRegistry.h"

// A contribution nested deeper than the registry reads is refused as a whole
// with its reason; one at the limit is read to its innermost element.
TEST(orvaneExtensionRegistry, ContributionsNestedTooDeeplyAreRefusedWithTheirReason)
{
  struct Case
  {
    int depth; // levels of the document, <plugin> being the first
    bool accepted;
  };
  // The smallest document, the deepest accepted one, the first refused one and one far beyond the
  // limit.
  for (const Case c : { Case{ 3, true }, Case{ 1000, true }, Case{ 1001, false }, Case{ 20000, false } })
  {
    SCOPED_TRACE(c.depth);
    QByteArray xml = "<plugin><extension point=\"org.orvane.ui.views\">";
    // The plugin element is level 1 and the extension element level 2, so nesting starts at level
    // 3: depth 3 gives one inner element and depth 1000 gives 998.
    for (int level = 3; level <= c.depth; ++level)
      xml += "<a>";
    for (int level = 3; level <= c.depth; ++level)
      xml += "</a>";
    xml += "</extension></plugin>";
    // A fresh registry for each case keeps the problems of one depth out of the next one's count.
    orvane::ExtensionRegistry registry;
    EXPECT_EQ(registry.AddContribution("deep", xml), c.accepted);
    const auto elements = registry.GetConfigurationElementsFor("org.orvane.ui.views");
    if (c.accepted)
    {
      ASSERT_EQ(elements.size(), 1);
      // Counting starts at 3 because the element returned is the outermost inner one; at depth
      // 1000 the loop takes 997 steps and ends at 1000.
      int levels = 3;
      for (auto element = elements[0]; !element->GetChildren("a").isEmpty(); element = element->GetChildren("a")[0])
        ++levels;
      EXPECT_EQ(levels, c.depth);
      EXPECT_TRUE(registry.GetProblems().isEmpty());
    }
    else
    {
      EXPECT_TRUE(elements.isEmpty());
      ASSERT_EQ(registry.GetProblems().size(), 1);
      EXPECT_TRUE(registry.GetProblems()[0].contains("nested deeper than 1000 levels"))
        << registry.GetProblems()[0].toStdString();
    }
  }
}
