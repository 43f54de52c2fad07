/*
 * Runs the extension registry and the plug-in framework against real test plug-ins loaded from a
 * build directory. The fixture starts the plug-ins, then builds a registry over the framework, and
 * the tests query both. Registry contents are compared with a separate expat parse of the same
 * plugin.xml, so that an error in the registry's reading cannot hide in the expected values. The
 * remaining tests cover a malformed plugin.xml, objects passed between plug-ins, preference pages,
 * the activator's context and the generated help file.
 */
#include "orvaneTestElement.h"

#include "orvaneAbstractUICTKPlugin.h"
#include "orvaneExtensionRegistry.h"
#include "orvaneExtensionType.h"
#include "orvaneIQtPreferencePage.h"
#include "orvaneISelectionProvider.h"
#include "orvaneIStructuredSelection.h"

#include "ctkPluginFramework.h"
#include "crgTestSupport.h"
#include "vrexPlatformDiagnostics.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHelpEngineCore>
#include <QPluginLoader>
#include <QUrl>
#include <QWidget>

#include <expat.h>

#include <memory>

namespace
{
  const QString PluginDir = ORVANE_TEST_PLUGIN_DIR;

  // Turns a short name into the library's path: "model" gives PluginDir +
  // "/liborg_vrex_test_orvane_model.so".
  QString libraryOf(const QString& name)
  {
    return PluginDir + "/liborg_vrex_test_orvane_" + name + ".so";
  }

  // One element below an <extension>: its point, tag and attributes, as an
  // independent expat parse of the same plugin.xml gives them.
  struct FlatElement
  {
    QString point;
    QString name;
    // A list of pairs rather than a map, so that the order of the attributes takes part in the
    // comparison too.
    QList<QPair<QString, QString>> attributes;
    bool operator==(const FlatElement& o) const
    {
      return point == o.point && name == o.name && attributes == o.attributes;
    }
  };

  // Handed to the expat callbacks as user data. Depth counts the open elements: 1 is the root, 2
  // an extension, 3 an element contributed by it.
  struct ExpatState
  {
    int depth = 0;
    // The point of the extension opened last; the elements at depth 3 below it copy this value.
    QString point;
    QList<FlatElement> elements;
  };

  // For a root holding <extension point="p"><view id="a"/></extension>, the extension is met at
  // depth 2 and sets point to p, then view at depth 3 is stored as {p, view, {(id, a)}}. Anything
  // deeper, such as a description inside a view, only moves the depth and is not recorded.
  void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
  {
    auto* state = static_cast<ExpatState*>(data);
    ++state->depth;
    if (state->depth == 2 && QString::fromUtf8(name) == "extension")
    {
      // Expat passes attributes as one array of alternating names and values that ends with a null
      // pointer, hence the steps of two.
      for (int i = 0; attributes[i]; i += 2)
        if (QString::fromUtf8(attributes[i]) == "point")
          state->point = QString::fromUtf8(attributes[i + 1]);
    }
    else if (state->depth == 3)
    {
      FlatElement element{state->point, QString::fromUtf8(name), {}};
      for (int i = 0; attributes[i]; i += 2)
        element.attributes.append({QString::fromUtf8(attributes[i]), QString::fromUtf8(attributes[i + 1])});
      state->elements.append(element);
    }
  }

  // Has to undo the increment of onStart for every element, whether recorded or not, or the depths
  // of later siblings would be wrong.
  void XMLCALL onEnd(void* data, const XML_Char*)
  {
    --static_cast<ExpatState*>(data)->depth;
  }

  QList<FlatElement> parseWithExpat(const QByteArray& xml)
  {
    ExpatState state;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, &onStart, &onEnd);
    // The final 1 tells expat that this is the whole document, so a truncated file is reported as
    // an error instead of waiting for more input.
    EXPECT_EQ(XML_Parse(parser, xml.constData(), xml.size(), 1), XML_STATUS_OK);
    XML_ParserFree(parser);
    return state.elements;
  }

  class orvanePlugins : public ::testing::Test
  {
  protected:
    // The plug-ins are discovered and started before the registry is built over the framework. The
    // sink that swallows diagnostics goes in first, so that messages from starting the plug-ins,
    // one of which is malformed on purpose, stay out of the test output.
    void SetUp() override
    {
      vrex::platform::Diagnostics::SetSink([](vrex::platform::Diagnostics::Level, const std::string&) {});
      framework = std::make_unique<ctkPluginFramework>();
      framework->addSearchPath(PluginDir);
      framework->discover();
      framework->startAll();
      registry = std::make_unique<orvane::ExtensionRegistry>(framework.get());
    }
    // The sink is set through a static function and would otherwise stay in place for tests that
    // run later in the same process.
    void TearDown() override { vrex::platform::Diagnostics::SetSink({}); }

    std::unique_ptr<ctkPluginFramework> framework;
    // Declared after framework so that it is destroyed first: it was given a raw pointer to the
    // framework.
    std::unique_ptr<orvane::ExtensionRegistry> registry;
  };
}

TEST_F(orvanePlugins, AllTestPluginsStart)
{
  EXPECT_TRUE(framework->problems().isEmpty()) << framework->problems().join("\n").toStdString();
  // The malformed plug-in is expected to start as well: its broken plugin.xml is the registry's
  // problem, not the framework's.
  EXPECT_EQ(framework->startOrder(),
            QStringList({"org.vrex.test.orvane.model", "org.vrex.test.orvane.consumer", "org.vrex.test.orvane.malformed"}));
}

TEST_F(orvanePlugins, RegistryAgreesWithAnIndependentParse)
{
  const auto model = framework->getPlugin("org.vrex.test.orvane.model");
  ASSERT_TRUE(model);
  const QList<FlatElement> expected = parseWithExpat(model->getResource("plugin.xml"));
  // Guards against an empty comparison: with no elements on either side the lists would agree and
  // prove nothing.
  ASSERT_EQ(expected.size(), 7);

  QList<FlatElement> actual;
  // The comparison below is sensitive to order, so the points have to be listed in the order in
  // which plugin.xml contributes to them.
  for (const QString point : {"org.orvane.ui.views", "org.orvane.ui.editors", "org.orvane.ui.preferencePages",
                              "org.orvane.ui.keywords", "org.orvane.ui.intro"})
  {
    for (const auto& element : registry->GetConfigurationElementsFor(point))
    {
      EXPECT_EQ(element->GetContributor(), "org.vrex.test.orvane.model");
      FlatElement flat{element->GetExtensionPointId(), element->GetName(), {}};
      for (const QString& name : element->GetAttributeNames())
        flat.attributes.append({name, element->GetAttribute(name)});
      actual.append(flat);
    }
  }
  EXPECT_TRUE(actual == expected);

  const auto views = registry->GetConfigurationElementsFor("org.orvane.ui.views");
  ASSERT_EQ(views.size(), 2);
  // An ampersand has to be escaped in XML, so this also shows that the registry returns decoded
  // text.
  EXPECT_EQ(views[1]->GetAttribute("name"), "Second & last view");
  // A missing attribute reads as a null string, which callers can tell from one that is present
  // but empty.
  EXPECT_TRUE(views[1]->GetAttribute("category").isNull());
  ASSERT_EQ(views[0]->GetChildren("description").size(), 1);
  EXPECT_EQ(views[0]->GetChildren("description")[0]->GetValue(), "The first test view");
  const auto pages = registry->GetConfigurationElementsFor("org.orvane.ui.preferencePages");
  ASSERT_EQ(pages.size(), 1);
  ASSERT_EQ(pages[0]->GetChildren("keywordReference").size(), 1);
  EXPECT_EQ(pages[0]->GetChildren("keywordReference")[0]->GetAttribute("id"), "org.vrex.test.keywords.model");
  EXPECT_TRUE(registry->GetConfigurationElementsFor("org.orvane.ui.perspectives").isEmpty());

  // The icon the view names is in the plug-in's resources.
  EXPECT_TRUE(model->getResource(views[0]->GetAttribute("icon")).startsWith("\x89PNG"));
}

TEST_F(orvanePlugins, MalformedPluginXmlIsReportedWithItsLineAndContributesNothing)
{
  const QStringList problems = registry->GetProblems();
  // Fatal on a mismatch, because the lines below index problems[0].
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].contains("org.vrex.test.orvane.malformed")) << problems[0].toStdString();
  EXPECT_TRUE(problems[0].contains("line 8")) << problems[0].toStdString();
  for (const auto& element : registry->GetConfigurationElementsFor("org.orvane.ui.views"))
    EXPECT_NE(element->GetContributor(), "org.vrex.test.orvane.malformed");
  EXPECT_TRUE(registry->GetConfigurationElementsFor("org.orvane.ui.editors").size() == 1);
  // Reading again neither repeats the problem nor the elements.
  registry->Refresh();
  EXPECT_EQ(registry->GetProblems().size(), 1);
  EXPECT_EQ(registry->GetConfigurationElementsFor("org.orvane.ui.views").size(), 2);
}

TEST_F(orvanePlugins, ObjectsOfOnePluginsClassCrossToAnotherAndBack)
{
  // The consumer made an element of the model's class and hands it over as
  // an orvane::Object inside a selection of its provider service.
  ctkPluginContext* context = framework->getPluginContext();
  // The framework hands the service out as a plain QObject; the cast below finds the provider
  // interface in it at run time.
  QObject* service = context->getService(context->getServiceReference("org.vrex.test.ISelectionProvider"));
  ASSERT_NE(service, nullptr);
  auto* provider = dynamic_cast<orvane::ISelectionProvider*>(service);
  ASSERT_NE(provider, nullptr);
  const auto selection = provider->GetSelection().Cast<const orvane::IStructuredSelection>();
  ASSERT_TRUE(selection);
  const orvane::Object::Pointer element = selection->GetFirstElement();
  ASSERT_TRUE(element);
  // Succeeds only if this binary and the plug-ins agree on the type information of
  // orvaneTestElement, which is what the test is after.
  auto* typed = dynamic_cast<orvaneTestElement*>(element.GetPointer());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->GetLabel(), "made by the consumer");
  EXPECT_TRUE(element.Cast<orvaneTestElement>());
}

TEST_F(orvanePlugins, PreferencePagesAnswerBothInterfaceNames)
{
  // The class is looked up by its name as a string; an object made this way is given back through
  // ExtensionType::destroy at the end.
  QObject* object = orvane::ExtensionType::construct("orvaneTestPreferencePage");
  ASSERT_NE(object, nullptr);
  // Asks Qt's meta-object code by string, so the page has to answer both to the C++ interface name
  // and to the dotted one.
  EXPECT_NE(object->qt_metacast("orvane::IQtPreferencePage"), nullptr);
  EXPECT_NE(object->qt_metacast("org.orvane.ui.IPreferencePage"), nullptr);
  auto* page = qobject_cast<orvane::IQtPreferencePage*>(object);
  ASSERT_NE(page, nullptr);
  page->Init(orvane::IWorkbench::Pointer());
  // Lives until the end of the test, so the page is destroyed while the parent of its control
  // still exists.
  QWidget parent;
  page->CreateControl(&parent);
  ASSERT_NE(page->GetQtControl(), nullptr);
  EXPECT_EQ(page->GetControl(), page->GetQtControl());
  EXPECT_EQ(page->GetQtControl()->parentWidget(), &parent);
  EXPECT_TRUE(page->PerformOk());
  orvane::ExtensionType::destroy(object);
}

TEST_F(orvanePlugins, UIActivatorKeepsItsContextWhileRunning)
{
  // QPluginLoader gives one shared root instance per library, so this is the activator the
  // framework has already started and not a second one.
  QPluginLoader loader(libraryOf("model"));
  auto* activator = qobject_cast<orvane::AbstractUICTKPlugin*>(loader.instance());
  ASSERT_NE(activator, nullptr);
  ASSERT_NE(activator->GetPluginContext(), nullptr);
  EXPECT_EQ(activator->GetPluginContext()->getPlugin()->getSymbolicName(), "org.vrex.test.orvane.model");
  framework->stopAll();
  EXPECT_EQ(activator->GetPluginContext(), nullptr);
}

TEST_F(orvanePlugins, GeneratedHelpFileOpensWithTheHelpEngine)
{
  const auto model = framework->getPlugin("org.vrex.test.orvane.model");
  const QByteArray qch = model->getResource("resources/org_vrex_test_orvane_model.qch");
  ASSERT_FALSE(qch.isEmpty()) << "qhelpgenerator is part of the build dependencies";
  const QString dir = QString::fromStdString(crg::testing::testWorkingDirectory());
  QFile file(dir + "/model.qch");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(qch);
  // Closing flushes the data; the help engine opens the file by name and needs it complete on
  // disk.
  file.close();

  EXPECT_EQ(QHelpEngineCore::namespaceName(file.fileName()), "org.vrex.test.orvane.model");
  QHelpEngineCore engine(dir + "/collection.qhc");
  // Sets up the collection file, which has to happen before documentation can be registered in it.
  ASSERT_TRUE(engine.setupData()) << engine.error().toStdString();
  ASSERT_TRUE(engine.registerDocumentation(file.fileName())) << engine.error().toStdString();
  EXPECT_TRUE(engine.registeredDocumentations().contains("org.vrex.test.orvane.model"));
  // The host part is the documentation's namespace, followed by its virtual folder and the path of
  // the page.
  const QUrl page("qthelp://org.vrex.test.orvane.model/manual/index.html");
  EXPECT_TRUE(engine.files("org.vrex.test.orvane.model", QString()).contains(page));
  EXPECT_TRUE(engine.fileData(page).contains("<title>Model plug-in manual</title>"));
}
