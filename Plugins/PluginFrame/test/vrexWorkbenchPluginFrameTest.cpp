// The frame the workbench plug-ins share (vrex_add_workbench_plugin),
// checked for each plug-in as the plug-in framework loads it: Qt metadata
// (read by qtplugininfo), the embedded manifest and plugin.xml (read with
// QXmlStreamReader), the activator and the classes it registers, and the
// help collection (read by Qt's help engine and, for its filter attribute,
// straight from the help database). One row per plug-in.
#include "GeneratedActivator.h"
#include "frameTestPlugin.h"
#include "org_vrex_gui_qt_coregis_evaluator_Activator.h"
#include "org_vrex_gui_qt_coregis_manipulator_Activator.h"
#include "org_vrex_gui_qt_coregis_mapper_Activator.h"
#include "QvrexVrexWorkbenchIntroPlugin.h"
#include "org_vrex_gui_qt_coregis_visualizer_Activator.h"
#include "org_vrex_ConcentrationCurveConverterView_Activator.h"
#include "org_vrex_PerfusionCurveDescriptionParameterView_Activator.h"
#include "vrexMxNMultiWidgetActivator.h"
#include "org_vrex_gui_qt_fit_inspector_Activator.h"
#include "org_vrex_GenericDataFittingView_Activator.h"
#include "org_vrex_MRPerfusionView_Activator.h"
#include "vrexDicomInspectorActivator.h"
#include "vrexPluginActivator.h"

#include <vrexViewTestSupport.h>

#include <ctkPluginActivator.h>
#include <ctkPluginFramework.h>
#include <orvaneExtensionType.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QHelpEngineCore>
#include <QHelpLink>
#include <QJsonObject>
#include <QPluginLoader>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <map>
#include <string>
#include <vector>

namespace
{
using vrex::testing::Attributes;

// The elements named tag of the extensions of point.
struct Contribution
{
  // The same point may stand in several contributions of one row, one for each tag. The frame test
  // row lists org.orvane.ui.preferencePages twice, for "page" and for "keywordReference".
  // Together, the points of a row must be all that plugin.xml names.
  QString point;
  QString tag;
  // Compared as a whole vector with what is read from plugin.xml, so the number and the order of
  // the elements count, and so does each attribute. An element without attributes is an empty set,
  // as in the contributions for "description".
  std::vector<Attributes> elements;
};

// A class the activator registers, and a class or interface it casts to.
struct RegisteredClass
{
  // The key in orvane::ExtensionType and also the expected meta-object class name of the
  // constructed object. A class in a namespace therefore needs its qualified name, such as
  // vrex::frametest::FrameTestView.
  const char* className;
  // Handed to qt_metacast as a string, so it may be a C++ class name (orvane::IQtPreferencePage)
  // or an interface identifier (org.orvane.ui.IPreferencePage). A class with two casts to check
  // takes two entries.
  const char* castsTo;
};

// The expected values for one plug-in, against which the tests compare the built library. It is an
// aggregate filled by position, so the order of the fields is the order in every initialiser
// below. The fields after getContext have defaults and may be left out; a new field belongs among
// them, at the end, or the existing rows shift.
struct FrameRow
{
  // Used in three ways: as the key of the library in VREX_FRAME_PLUGIN_FILES, as the base name of
  // the embedded .qch file, and as the suffix of the test name. For the last, GoogleTest needs it
  // to be unique and made of letters, digits and underscores.
  const char* target;
  // Also the resource prefix that holds plugin.xml and the namespace of the help file, so a change
  // here moves all the paths the tests build from it.
  const char* symbolicName;
  // Compared as a whole map: a header missing here fails the test just as a wrong value does.
  // "Plugin-Version" must be present, because it is also read with at(), which throws for an
  // absent key.
  std::map<QString, QString> manifest; // every header
  std::vector<Contribution> contributions;
  std::vector<RegisteredClass> classes;
  // With its namespace, because it is compared with QMetaObject::className(). The class name in
  // the Qt plug-in metadata comes without one, so a row such as the MxN editor's has
  // vrex::MxNMultiWidgetActivator here and MxNMultiWidgetActivator in the next field.
  const char* activatorClass; // the meta-object class name
  const char* metadataClassName;
  // The IID in the Qt plug-in metadata. In many rows it equals the target, but the two frame test
  // plug-ins have one of their own, so it can't be derived from the target.
  const char* iid;
  // When set, it must be the title of the page, the title of the help link and the one keyword in
  // the index. When null, manualPage and manualMentions are not looked at and the index must be
  // empty.
  const char* manualTitle; // null: an empty help collection
  QString manualPage;
  std::vector<QString> resources; // below ":/", besides the manifest, plugin.xml and the help file
  // Reads the context that the activator holds. The test calls it before the start, while running
  // and after the stop, and expects null, a context and null again, so it has to cope with a
  // plug-in that isn't started.
  ctkPluginContext* (*getContext)();
  QStringList descriptions = {}; // the texts of plugin.xml's description elements
  QObject* (*defaultInstance)() = nullptr; // the activator's own static instance, when it has one
  QStringList manualMentions = {}; // texts the manual page holds
  // A target, not a symbolic name, because it is looked up with LibraryFile.
  const char* requiredTarget = nullptr; // a frame plug-in this one requires, installed first
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// FrameRow. Without it, the parameter in a failure message would be a dump of the bytes of the
// row.
void PrintTo(const FrameRow& row, std::ostream* os)
{
  *os << row.target;
}

// These strings are built at program start, in the order of their definition, and the rows copy
// them. They must therefore stay above Rows in this file.
const QString Vendor = "Coregis developers";
const QString Contact = "the Coregis developers' issue tracker";
// The header is compared as text, so the order of the names and the comma without a space are part
// of the expected value.
const QString ResultViewRequirements = "org.vrex.gui.qt.common,org.vrex.gui.qt.datamanager";

// Fills a row for a view plug-in of the category "Registration" with version 0.1, whose IID is the
// target. One activator name serves for both the meta-object and the metadata, so this fits only
// activators outside a namespace. The icon is a path below the plug-in's own resource prefix and
// goes unchanged into the view's "icon" attribute.
FrameRow ResultViewRow(const char* target, const char* symbolicName, const char* pluginName, const char* viewId,
                       const char* viewName, const char* viewClass, const char* icon, const char* manualTitle,
                       const char* activatorClass, ctkPluginContext* (*getContext)())
{
  // The manual page is named after the view id, not after the plug-in:
  // org.vrex.views.coregis.mapper gives org_vrex_views_coregis_mapper.html.
  const QString page = QString(viewId).replace('.', '_') + ".html";
  return { target,
           symbolicName,
           { { "Plugin-SymbolicName", symbolicName },
             { "Plugin-Name", pluginName },
             { "Plugin-Version", "0.1" },
             { "Plugin-Vendor", Vendor },
             { "Plugin-ContactAddress", Contact },
             { "Require-Plugin", ResultViewRequirements } },
           { { "org.orvane.ui.views",
               "view",
               { { { "id", viewId },
                   { "name", viewName },
                   { "class", viewClass },
                   { "category", "Registration" },
                   { "icon", icon } } } } },
           { { viewClass, "QvrexAbstractView" } },
           activatorClass,
           activatorClass,
           target,
           manualTitle,
           page,
           { QString(symbolicName) + "/" + icon },
           getContext };
}

// A perfusion view plug-in: category "Perfusion", version 1.0, the IID is
// the target, the icon resources/icon.svg.
FrameRow PerfusionViewRow(const char* target, const char* symbolicName, const char* pluginName, const char* requires,
                          const char* viewId, const char* viewName, const char* viewClass, const char* manualTitle,
                          const char* activatorClass, const char* metadataClassName,
                          ctkPluginContext* (*getContext)(), QStringList manualMentions)
{
  // Unlike ResultViewRow, this takes the two activator names separately, because the activator of
  // the curve descriptor lies in the namespace vrex. The list stops at getContext, which leaves
  // the remaining fields at their defaults.
  FrameRow row{ target,
                symbolicName,
                { { "Plugin-SymbolicName", symbolicName },
                  { "Plugin-Name", pluginName },
                  { "Plugin-Version", "1.0" },
                  { "Plugin-Vendor", Vendor },
                  { "Plugin-ContactAddress", Contact },
                  { "Require-Plugin", requires } },
                { { "org.orvane.ui.views",
                    "view",
                    { { { "id", viewId },
                        { "name", viewName },
                        { "class", viewClass },
                        { "category", "Perfusion" },
                        { "icon", "resources/icon.svg" } } } } },
                { { viewClass, "QvrexAbstractView" } },
                activatorClass,
                metadataClassName,
                target,
                manualTitle,
                QString(viewId).replace('.', '_') + ".html",
                { QString(symbolicName) + "/resources/icon.svg" },
                getContext };
  // Set by name after the initialiser, since by position the descriptions and the default instance
  // would have to be spelled out first.
  row.manualMentions = manualMentions;
  return row;
}

// Takes the row by value and returns the changed copy, so that it can wrap a builder call inside
// the initialiser of Rows. Only the pointer to the target is stored; the string must live as long
// as the row, which a literal does.
FrameRow Requiring(FrameRow row, const char* requiredTarget)
{
  row.requiredTarget = requiredTarget;
  return row;
}

// Each row is run through all four tests below. A new plug-in needs its row here, the header of
// its activator for getContext, and an entry in VREX_FRAME_PLUGIN_FILES, without which SetUp
// fails.
const FrameRow Rows[] = {
  ResultViewRow("org_vrex_gui_qt_coregis_mapper", "org.vrex.gui.qt.coregis.mapper", "Coregis Data Mapper",
                "org.vrex.views.coregis.mapper", "Coregis Mapper", "QvrexCoregisMapper", "resources/icon.svg",
                "The Coregis Image Mapper View", "org_vrex_gui_qt_coregis_mapper_Activator",
                &org_vrex_gui_qt_coregis_mapper_Activator::GetContext),
  ResultViewRow("org_vrex_gui_qt_coregis_visualizer", "org.vrex.gui.qt.coregis.visualizer",
                "Coregis Registration Visualizer", "org.vrex.views.coregis.visualizer",
                "Coregis Registration Visualizer", "QvrexCoregisRegistrationVisualizer", "resources/icon.svg",
                "The Coregis Registration Visualizer View", "org_vrex_gui_qt_coregis_visualizer_Activator",
                &org_vrex_gui_qt_coregis_visualizer_Activator::GetContext),
  ResultViewRow("org_vrex_gui_qt_coregis_manipulator", "org.vrex.gui.qt.coregis.manipulator",
                "Coregis Registration Manipulator", "org.vrex.views.coregis.manipulator",
                "Coregis Registration Manipulator", "QvrexCoregisRegistrationManipulator",
                "resources/manipulator.svg", "The Coregis Registration Manipulator View",
                "org_vrex_gui_qt_coregis_manipulator_Activator",
                &org_vrex_gui_qt_coregis_manipulator_Activator::GetContext),
  ResultViewRow("org_vrex_gui_qt_coregis_evaluator", "org.vrex.gui.qt.coregis.evaluator",
                "Coregis Registration Evaluator", "org.vrex.views.coregis.evaluator",
                "Coregis Registration Evaluator", "QvrexCoregisRegistrationEvaluator", "resources/evaluator.svg",
                "The Coregis Registration Evaluation View", "org_vrex_gui_qt_coregis_evaluator_Activator",
                &org_vrex_gui_qt_coregis_evaluator_Activator::GetContext),
  // The MxN display editor: plugin.xml as a file with an editor, a
  // preference page and its keywords; a hand-written activator.
  { "org_vrex_gui_qt_mxnmultiwidgeteditor",
    "org.vrex.gui.qt.mxnmultiwidgeteditor",
    { { "Plugin-SymbolicName", "org.vrex.gui.qt.mxnmultiwidgeteditor" },
      { "Plugin-Name", "VREX MxN Multi Widget Editor" },
      { "Plugin-Version", "1.0.0" },
      { "Plugin-Vendor", Vendor },
      { "Plugin-ContactAddress", Contact },
      { "Require-Plugin", "org.vrex.gui.qt.common" } },
    { { "org.orvane.ui.editors",
        "editor",
        { { { "id", "org.vrex.editors.mxnmultiwidget" },
            { "name", "MxN Display" },
            { "class", "QvrexMxNMultiWidgetEditor" },
            { "extensions", "vrex" },
            { "icon", "resources/MxNMultiWidgetEditor.svg" } } } },
      { "org.orvane.ui.preferencePages",
        "page",
        { { { "id", "org.vrex.MxNMultiWidgetEditorPreferencePage" },
            { "name", "MxN Multi Widget Editor" },
            { "class", "QvrexMxNMultiWidgetEditorPreferencePage" },
            { "category", "org.vrex.EditorsPreferencePage" } } } },
      { "org.orvane.ui.preferencePages",
        "keywordReference",
        { { { "id", "org.vrex.MxNMultiWidgetEditorPreferencePageKeywords" } } } },
      { "org.orvane.ui.keywords",
        "keyword",
        [] {
          // The lambda is called on the spot, so that the elements, which differ only in their
          // label, can be built in a loop in the middle of the initialiser.
          std::vector<Attributes> keywords;
          // Five labels give five keyword elements, all with the id that the keywordReference
          // above names. Their order here is part of the comparison.
          for (const char* label : { "zooming panning constraint", "show level window widget",
                                     "pacs like mouse interaction select left mouse button action",
                                     "rendering mode standard multisampling enable antialiasing depth peeling",
                                     "crosshair gap size background decoration color corner annotation" })
            keywords.push_back({ { "id", "org.vrex.MxNMultiWidgetEditorPreferencePageKeywords" }, { "label", label } });
          return keywords;
        }() } },
    { { "QvrexMxNMultiWidgetEditor", "QvrexAbstractMultiWidgetEditor" },
      { "QvrexMxNMultiWidgetEditorPreferencePage", "orvane::IQtPreferencePage" },
      { "QvrexMxNMultiWidgetEditorPreferencePage", "org.orvane.ui.IPreferencePage" } },
    "vrex::MxNMultiWidgetActivator",
    "MxNMultiWidgetActivator",
    "org_vrex_gui_qt_mxnmultiwidgeteditor",
    "The MxN Display",
    "org_vrex_gui_qt_mxnmultiwidgeteditor.html",
    { "org.vrex.gui.qt.mxnmultiwidgeteditor/resources/MxNMultiWidgetEditor.svg",
      "org.vrex.gui.qt.mxnmultiwidgeteditor/resources/defaultWatermark.png" },
    &vrex::MxNMultiWidgetActivator::GetContext },
  // The welcome page: plugin.xml as a file with the intro, its product
  // binding and a preference page without category; a second resource
  // prefix for the web page; a hand-written UI plug-in activator.
  { "org_vrex_gui_qt_vrexworkbench_intro",
    "org.vrex.gui.qt.vrexworkbench.intro",
    { { "Plugin-SymbolicName", "org.vrex.gui.qt.vrexworkbench.intro" },
      { "Plugin-Name", "VREX Workbench Intro" },
      { "Plugin-Version", "1.0.0" },
      { "Plugin-Vendor", Vendor },
      { "Plugin-ContactAddress", Contact },
      { "Require-Plugin", "org.vrex.gui.qt.extapplication" } },
    { { "org.orvane.ui.intro",
        "intro",
        { { { "id", "org.vrex.qt.extapplicationintro" },
            { "class", "QvrexVrexWorkbenchIntroPart" },
            { "role", "editor" } } } },
      { "org.orvane.ui.intro",
        "introProductBinding",
        { { { "productId", "org.vrex.gui.qt.extapplication.workbench" },
            { "introId", "org.vrex.qt.extapplicationintro" } } } },
      { "org.orvane.ui.preferencePages",
        "page",
        { { { "id", "org.vrex.gui.qt.application.VrexWorkbenchIntroPreferencePage" },
            { "name", "Welcome Page" },
            { "class", "QvrexVrexWorkbenchIntroPreferencePage" } } } },
      { "org.orvane.ui.preferencePages",
        "keywordReference",
        { { { "id", "org.vrex.gui.qt.application.VrexWorkbenchIntroPreferencePageKeywords" } } } },
      { "org.orvane.ui.keywords",
        "keyword",
        { { { "id", "org.vrex.gui.qt.application.VrexWorkbenchIntroPreferencePageKeywords" },
            { "label", "welcome page intro tips" } } } } },
    { { "QvrexVrexWorkbenchIntroPart", "orvane::QtIntroPart" },
      { "QvrexVrexWorkbenchIntroPreferencePage", "orvane::IQtPreferencePage" },
      { "QvrexVrexWorkbenchIntroPreferencePage", "org.orvane.ui.IPreferencePage" } },
    "QvrexVrexWorkbenchIntroPlugin",
    "QvrexVrexWorkbenchIntroPlugin",
    "org_vrex_gui_qt_vrexworkbench_intro",
    nullptr,
    QString(),
    { "org.vrex.gui.qt.vrexworkbench.intro/resources/icon.svg", "org.vrex.gui.qt.welcomescreen/index.html" },
    []() -> ctkPluginContext* {
      // This activator is reached through its static instance, which can be null while the plug-in
      // isn't running. The null check turns that into the null context that the test expects
      // before the start and after the stop.
      QvrexVrexWorkbenchIntroPlugin* plugin = QvrexVrexWorkbenchIntroPlugin::GetDefault();
      return plugin ? plugin->GetPluginContext() : nullptr;
    },
    {},
    []() -> QObject* { return QvrexVrexWorkbenchIntroPlugin::GetDefault(); } },
  // The fit inspector: a hand-written activator that also registers node
  // descriptors, whose icons sit under an extra resource prefix.
  { "org_vrex_gui_qt_fit_inspector",
    "org.vrex.gui.qt.fit.inspector",
    { { "Plugin-SymbolicName", "org.vrex.gui.qt.fit.inspector" },
      { "Plugin-Name", "Modelfit Inspector Plugin" },
      { "Plugin-Version", "1.0" },
      { "Plugin-Vendor", Vendor },
      { "Plugin-ContactAddress", Contact },
      { "Require-Plugin", "org.vrex.gui.qt.common" } },
    { { "org.orvane.ui.views",
        "view",
        { { { "id", "org.vrex.views.fit.inspector" },
            { "name", "ModelFit Inspector View" },
            { "class", "ModelFitInspectorView" },
            { "category", "Fitting" },
            { "icon", "resources/icon.svg" } } } } },
    { { "ModelFitInspectorView", "QvrexAbstractView" } },
    "org_vrex_gui_qt_fit_inspector_Activator",
    "org_vrex_gui_qt_fit_inspector_Activator",
    "org_vrex_gui_qt_fit_inspector",
    "The ModelFit Inspector View",
    "org_vrex_views_fit_inspector.html",
    { "org.vrex.gui.qt.fit.inspector/resources/icon.svg", "ModelFitVisualization/parameter_image.png",
      "ModelFitVisualization/derived_image.png", "ModelFitVisualization/criterion_image.png",
      "ModelFitVisualization/eval_image.png" },
    &org_vrex_gui_qt_fit_inspector_Activator::GetContext },
  { "org_vrex_gui_qt_fit_genericfitting",
    "org.vrex.gui.qt.fit.genericfitting",
    { { "Plugin-SymbolicName", "org.vrex.gui.qt.fit.genericfitting" },
      { "Plugin-Name", "Modelfit Generic Data Fitting" },
      { "Plugin-Version", "1.0" },
      { "Plugin-Vendor", Vendor },
      { "Plugin-ContactAddress", Contact },
      { "Require-Plugin", "org.vrex.gui.qt.common" } },
    { { "org.orvane.ui.views",
        "view",
        { { { "id", "org.vrex.views.fit.genericfitting" },
            { "name", "Modelfit Generic Data Fitting" },
            { "class", "GenericDataFittingView" },
            { "category", "Fitting" },
            { "icon", "resources/icon.svg" } } } } },
    { { "GenericDataFittingView", "QvrexAbstractView" } },
    "org_vrex_GenericDataFittingView_Activator",
    "org_vrex_GenericDataFittingView_Activator",
    "org_vrex_gui_qt_fit_genericfitting",
    "The Generic Data Fitting View",
    "org_vrex_views_fit_genericfitting.html",
    { "org.vrex.gui.qt.fit.genericfitting/resources/icon.svg" },
    &org_vrex_GenericDataFittingView_Activator::GetContext },
  // plugin.xml as a file, a hand-written activator in a namespace, an extra
  // resource prefix, and no manual (an empty help collection).
  { "org_vrex_test_frame",
    "org.vrex.test.frame",
    { { "Plugin-SymbolicName", "org.vrex.test.frame" },
      { "Plugin-Name", "Frame test plug-in" },
      { "Plugin-Version", "1.2.3" },
      { "Plugin-Vendor", "The frame's testers" },
      { "Plugin-ContactAddress", Contact },
      { "Require-Plugin", "org.vrex.gui.qt.common" },
      { "Plugin-ActivationPolicy", "eager" } },
    { { "org.orvane.ui.views",
        "view",
        { { { "id", "org.vrex.test.frame.view" },
            { "name", "Frame test view" },
            { "class", "vrex::frametest::FrameTestView" },
            { "category", "Testing" },
            { "icon", "resources/frame.svg" } } } },
      { "org.orvane.ui.preferencePages",
        "page",
        { { { "id", "org.vrex.test.frame.page" },
            { "name", "Frame test page" },
            { "class", "vrex::frametest::FrameTestPreferencePage" } } } },
      { "org.orvane.ui.preferencePages", "keywordReference", { { { "id", "org.vrex.test.frame.keywords" } } } },
      { "org.orvane.ui.keywords",
        "keyword",
        { { { "id", "org.vrex.test.frame.keywords" }, { "label", "frame test" } } } } },
    { { "vrex::frametest::FrameTestView", "orvane::QtViewPart" },
      { "vrex::frametest::FrameTestPreferencePage", "org.orvane.ui.IPreferencePage" } },
    "vrex::frametest::FrameTestActivator",
    "FrameTestActivator",
    "org.vrex.test.frame.activator",
    nullptr,
    QString(),
    { "org.vrex.test.frame/resources/frame.svg", "org.vrex.test.frame.pages/greeting.txt" },
    &vrex::frametest::FrameTestActivator::GetContext },
  // Generated views and a generated activator in a namespace, a help folder.
  { "org_vrex_test_frame_generated",
    "org.vrex.test.frame.generated",
    { { "Plugin-SymbolicName", "org.vrex.test.frame.generated" },
      { "Plugin-Name", "Generated frame test" },
      { "Plugin-Version", "0.1" },
      { "Plugin-Vendor", Vendor },
      { "Plugin-ContactAddress", Contact },
      { "Require-Plugin", ResultViewRequirements } },
    { { "org.orvane.ui.views",
        "view",
        { { { "id", "org.vrex.test.frame.generated.first" },
            { "name", "First & generated view" },
            { "class", "vrex::frametest::GeneratedFirstView" },
            { "category", "Frame tests" },
            { "icon", "generated/resources/first.svg" } },
          { { "id", "org.vrex.test.frame.generated.second" },
            { "name", "Second generated view" },
            { "class", "vrex::frametest::GeneratedSecondView" } } } },
      { "org.orvane.ui.views", "description", { {} } } },
    { { "vrex::frametest::GeneratedFirstView", "orvane::QtViewPart" },
      { "vrex::frametest::GeneratedSecondView", "orvane::QtViewPart" },
      { "vrex::frametest::GeneratedEditor", "orvane::QtEditorPart" } },
    "vrex::frametest::GeneratedActivator",
    "GeneratedActivator",
    "org.vrex.test.frame.generated.iid",
    "Generated test manual",
    "manual.html",
    { "org.vrex.test.frame.generated/generated/resources/first.svg" },
    &vrex::frametest::GeneratedActivator::GetContext,
    { "Shows <nothing> but a label" } },
  PerfusionViewRow("org_vrex_gui_qt_pharmacokinetics_concentration_mri",
                   "org.vrex.gui.qt.pharmacokinetics.concentration.mri", "Concentration Curve Converter Plugin",
                   "org.vrex.gui.qt.common", "org.vrex.views.pharmacokinetics.concentration.mri",
                   "Concentration Curve Converter View", "ConcentrationCurveConverterView",
                   "The DCE Concentration Curve Converter View", "org_vrex_ConcentrationCurveConverterView_Activator",
                   "org_vrex_ConcentrationCurveConverterView_Activator",
                   &org_vrex_ConcentrationCurveConverterView_Activator::GetContext,
                   { "Absolute Signal Enhancement", "Relative Signal Enhancement", "Variable Flip Angle",
                     "T2 weighted MRI", "(R1(t) &#8722; R1<sub>0</sub>)/r1", "ln(S(t)/S<sub>BL</sub>)" }),
  Requiring(PerfusionViewRow("org_vrex_gui_qt_pharmacokinetics_curvedescriptor",
                   "org.vrex.gui.qt.pharmacokinetics.curvedescriptor", "Perfusion Curve Description Parameter Plugin",
                   "org.vrex.gui.qt.common,org.vrex.gui.qt.pharmacokinetics.concentration.mri",
                   "org.vrex.views.pharmacokinetics.curvedescriptor", "Perfusion Curve Description Parameters View",
                   "PerfusionCurveDescriptionParameterView", "The Perfusion Curve Description Parameters View",
                   "vrex::org_vrex_PerfusionCurveDescriptionParameterView_Activator",
                   "org_vrex_PerfusionCurveDescriptionParameterView_Activator",
                   &vrex::org_vrex_PerfusionCurveDescriptionParameterView_Activator::GetContext,
                   { "<b>AUC</b>", "<b>AUMC</b>", "<b>MRT</b>", "<b>Maximum</b>", "<b>TimeToPeak</b>",
                     "AUMC/AUC" }),
            "org_vrex_gui_qt_pharmacokinetics_concentration_mri"),
  Requiring(PerfusionViewRow("org_vrex_gui_qt_pharmacokinetics_mri", "org.vrex.gui.qt.pharmacokinetics.mri",
                   "DCE MR Perfusion Datafit Plugin",
                   "org.vrex.gui.qt.common,org.vrex.gui.qt.pharmacokinetics.concentration.mri",
                   "org.vrex.views.pharmacokinetics.mri", "DCE MR Perfusion Datafit View", "MRPerfusionView",
                   "The DCE MR Perfusion DataFit View", "org_vrex_MRPerfusionView_Activator",
                   "org_vrex_MRPerfusionView_Activator", &org_vrex_MRPerfusionView_Activator::GetContext,
                   { "seconds", "0.45", "header line" }),
            "org_vrex_gui_qt_pharmacokinetics_concentration_mri"),
  // The pixel value view: a generated activator in the namespace vrex.
  { "org_vrex_gui_qt_pixelvalue",
    "org.vrex.gui.qt.pixelvalue",
    { { "Plugin-SymbolicName", "org.vrex.gui.qt.pixelvalue" },
      { "Plugin-Name", "VREX Pixel Value" },
      { "Plugin-Version", "0.1" },
      { "Plugin-Vendor", Vendor },
      { "Plugin-ContactAddress", Contact },
      { "Require-Plugin", "org.vrex.gui.qt.common" } },
    { { "org.orvane.ui.views",
        "view",
        { { { "id", "org.vrex.views.pixelvalue" },
            { "name", "Pixel Value" },
            { "class", "QvrexPixelValueView" },
            { "category", "Data" },
            { "icon", "resources/PixelValueIcon.svg" } } } } },
    { { "QvrexPixelValueView", "QvrexAbstractView" } },
    "vrex::vrexPluginActivator",
    "vrexPluginActivator",
    "org_vrex_gui_qt_pixelvalue",
    "The Pixel Value View",
    "org_vrex_views_pixelvalue.html",
    { "org.vrex.gui.qt.pixelvalue/resources/PixelValueIcon.svg" },
    &vrex::vrexPluginActivator::GetContext },
  // The DICOM inspector: a view with a description.
  { "org_vrex_gui_qt_dicominspector",
    "org.vrex.gui.qt.dicominspector",
    { { "Plugin-SymbolicName", "org.vrex.gui.qt.dicominspector" },
      { "Plugin-Name", "Dicom Inspector Plugin" },
      { "Plugin-Version", "1.0" },
      { "Plugin-Vendor", Vendor },
      { "Plugin-ContactAddress", Contact },
      { "Require-Plugin", "org.vrex.gui.qt.common" } },
    { { "org.orvane.ui.views",
        "view",
        { { { "id", "org.vrex.views.dicominspector" },
            { "name", "Dicom Inspector" },
            { "class", "QvrexDicomInspectorView" },
            { "category", "Data" },
            { "icon", "resources/dicom_inspector.svg" } } } },
      { "org.orvane.ui.views", "description", { {} } } },
    { { "QvrexDicomInspectorView", "QvrexAbstractView" } },
    "vrexDicomInspectorActivator",
    "vrexDicomInspectorActivator",
    "org_vrex_gui_qt_dicominspector",
    "The Dicom Inspector View",
    "org_vrex_views_dicominspector.html",
    { "org.vrex.gui.qt.dicominspector/resources/dicom_inspector.svg" },
    &vrexDicomInspectorActivator::GetContext,
    { "View DICOM information stored as properties in data instances." } },
};

// Looks the library up in VREX_FRAME_PLUGIN_FILES, a list of target=path entries separated by '|'.
// The first entry whose target matches exactly wins, and an unknown target gives an empty string.
QString LibraryFile(const char* target)
{
  for (const QString& entry : QString(VREX_FRAME_PLUGIN_FILES).split('|'))
    if (entry.section('=', 0, 0) == target)
      return entry.section('=', 1);
  return QString();
}

// The extension points plugin.xml names.
QSet<QString> ExtensionPoints(const QString& symbolicName)
{
  QFile file(":/" + symbolicName + "/plugin.xml");
  QSet<QString> points;
  // A file that can't be opened gives an empty set rather than an error. The comparison with the
  // points of the row then fails, as each row has at least one contribution.
  if (!file.open(QIODevice::ReadOnly))
    return points;
  QXmlStreamReader xml(&file);
  // atEnd() also becomes true after a parse error, so malformed XML ends the loop instead of
  // hanging it, with the points found up to there.
  while (!xml.atEnd())
  {
    // The set folds repeated extensions of one point into one entry. This matches the way the test
    // collects the points of a row, where two contributions may share a point.
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("extension"))
      points.insert(xml.attributes().value("point").toString());
  }
  return points;
}

// The texts of the elements named tag in plugin.xml.
QStringList ElementTexts(const QString& symbolicName, const QString& tag)
{
  // Like ExtensionPoints, this gives an empty result for a file that can't be opened. Otherwise
  // the texts come in document order, with duplicates kept.
  QFile file(":/" + symbolicName + "/plugin.xml");
  QStringList texts;
  if (!file.open(QIODevice::ReadOnly))
    return texts;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd())
  {
    // readElementText() resolves entities and moves the reader on to the end tag. A text stored as
    // "Shows &lt;nothing&gt; but a label" thus comes out with real angle brackets, which is how
    // the rows spell it. A child element inside the text counts as a parse error and ends the
    // loop.
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == tag)
      texts << xml.readElementText();
  }
  return texts;
}

// The plug-in framework with what the plug-ins require built in.
class Framework
{
public:
  Framework()
  {
    framework.addBuiltInPlugin("org.vrex.gui.qt.common");
    framework.addBuiltInPlugin("org.vrex.gui.qt.datamanager");
    framework.addBuiltInPlugin("org.vrex.gui.qt.extapplication");
  }
  // Each test that needs the framework makes its own Framework as a local object, so a case starts
  // with no more than the built-in plug-ins installed.
  ctkPluginFramework framework;
};

// Resolves the paths of the row's plug-in once for each case. The metadata and help tests work
// without a framework; the other two create one and install the plug-in themselves.
class WorkbenchPluginFrameTest : public ::testing::TestWithParam<FrameRow>
{
protected:
  // The plug-in a row requires, installed before the row's own.
  void InstallRequired(Framework& loaded) const
  {
    // Goes one level deep: whatever the required plug-in itself requires must be among the
    // built-in ones. This holds for the concentration plug-in, which needs only
    // org.vrex.gui.qt.common.
    if (GetParam().requiredTarget != nullptr)
      ASSERT_TRUE(loaded.framework.installPlugin(LibraryFile(GetParam().requiredTarget)))
        << loaded.framework.problems().join("\n").toStdString();
  }

  void SetUp() override
  {
    file = LibraryFile(GetParam().target);
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests may use
    // the file name without checking it again.
    ASSERT_FALSE(file.isEmpty()) << "no library file for " << GetParam().target;
    // Ends in a slash, so that callers append a relative path directly: ":/org.vrex.test.frame/"
    // and "resources/org_vrex_test_frame.qch".
    resourceRoot = QString(":/") + GetParam().symbolicName + "/";
  }

  QString file;
  QString resourceRoot;
};
} // namespace

TEST_P(WorkbenchPluginFrameTest, QtMetadataNamesTheActivator)
{
  // Taken from the library file, with no plug-in installed or started in this test. The values are
  // turned into std::string so that the comparison with the const char* fields is one of contents
  // and a failure prints readable text.
  const QJsonObject metadata = vrex::testing::ReadQtPluginMetaData(file);
  EXPECT_EQ(metadata.value("IID").toString().toStdString(), GetParam().iid);
  EXPECT_EQ(metadata.value("className").toString().toStdString(), GetParam().metadataClassName);
}

TEST_P(WorkbenchPluginFrameTest, ManifestAndPluginXmlDescribeThePluginAndItsContributions)
{
  const FrameRow& row = GetParam();
  // The plug-in is only installed here, never started: the manifest and plugin.xml must be
  // readable without running the activator.
  Framework loaded;
  InstallRequired(loaded);
  const QSharedPointer<ctkPlugin> plugin = loaded.framework.installPlugin(file);
  // Fatal, because the next lines dereference the plug-in. The problems recorded by the framework
  // say why an installation failed.
  ASSERT_TRUE(plugin) << loaded.framework.problems().join("\n").toStdString();
  EXPECT_EQ(plugin->getSymbolicName().toStdString(), row.symbolicName);
  EXPECT_EQ(plugin->getVersion(), row.manifest.at("Plugin-Version"));
  EXPECT_EQ(vrex::testing::ReadManifest(row.symbolicName), row.manifest);

  QSet<QString> points;
  for (const Contribution& contribution : row.contributions)
  {
    // A fresh string in each round, so that an error from one contribution isn't reported again
    // for the next.
    QString error;
    EXPECT_EQ(vrex::testing::ReadContributions(row.symbolicName, contribution.point, contribution.tag, &error),
              contribution.elements)
      << contribution.point.toStdString() << " " << contribution.tag.toStdString();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    points.insert(contribution.point);
  }
  // The loop above checks only what the row lists. This comparison also catches the reverse, an
  // extension point that plugin.xml has and the row doesn't mention.
  EXPECT_EQ(ExtensionPoints(row.symbolicName), points) << "no other extension points";
  // A row without descriptions expects an empty list, so a description that turns up unannounced
  // in plugin.xml fails here.
  EXPECT_EQ(ElementTexts(row.symbolicName, "description"), row.descriptions);
  for (const QString& resource : row.resources)
    EXPECT_TRUE(QFile::exists(":/" + resource)) << resource.toStdString();
  // Holds for the rows without a manual as well: their help collection is empty but still
  // embedded.
  EXPECT_TRUE(QFile::exists(resourceRoot + "resources/" + row.target + ".qch"));
}

TEST_P(WorkbenchPluginFrameTest, ActivatorRegistersTheClassesAndKeepsTheContextWhileRunning)
{
  const FrameRow& row = GetParam();
  Framework loaded;
  InstallRequired(loaded);
  ASSERT_TRUE(loaded.framework.installPlugin(file)) << loaded.framework.problems().join("\n").toStdString();
  // Whatever an earlier case registered: only this start may register it now.
  for (const RegisteredClass& registered : row.classes)
    orvane::ExtensionType::unregisterType(registered.className);
  // The context is static in the plug-in and outlives the framework of a single case. Null here
  // therefore also shows that no earlier case in this process left one behind.
  EXPECT_EQ(row.getContext(), nullptr) << "before start";

  // Starts the required plug-in along with the row's own, which is why the state is then asked for
  // by symbolic name.
  ASSERT_TRUE(loaded.framework.startAll()) << loaded.framework.problems().join("\n").toStdString();
  EXPECT_EQ(loaded.framework.getPlugin(row.symbolicName)->getState(), ctkPlugin::ACTIVE);
  EXPECT_NE(row.getContext(), nullptr);
  for (const RegisteredClass& registered : row.classes)
  {
    // Fatal, since constructing and inspecting an object makes sense only for a registered class.
    ASSERT_TRUE(orvane::ExtensionType::isRegistered(registered.className)) << registered.className;
    QObject* object = orvane::ExtensionType::construct(registered.className);
    ASSERT_NE(object, nullptr) << registered.className;
    // Compares the exact class, so a registration under the right name that builds a base class or
    // some other type fails.
    EXPECT_STREQ(object->metaObject()->className(), registered.className);
    EXPECT_NE(object->qt_metacast(registered.castsTo), nullptr) << registered.className << " as " << registered.castsTo;
    // Pairs with construct() above. Every entry builds its own object, so a class listed for two
    // casts is constructed and destroyed twice.
    orvane::ExtensionType::destroy(object);
  }

  // The single activator of the process, through Qt's plug-in entry.
  QPluginLoader loader(file), other(file);
  // Qt creates one root object for each loaded library and returns it from every loader of that
  // file. The two comparisons below check this, first for repeated calls on one loader and then
  // across two loaders.
  QObject* instance = loader.instance();
  ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();
  EXPECT_EQ(instance, loader.instance());
  EXPECT_EQ(instance, other.instance());
  EXPECT_STREQ(instance->metaObject()->className(), row.activatorClass);
  // Only rows with a static accessor come here. It ties that accessor to the object Qt hands out,
  // so a second activator instance would show up.
  if (row.defaultInstance != nullptr)
    EXPECT_EQ(row.defaultInstance(), instance) << "the activator's static instance is the started one";
  EXPECT_NE(qobject_cast<ctkPluginActivator*>(instance), nullptr);
  // The interface has to be found by its class name and by its identifier string. The qobject_cast
  // above goes through the identifier, so the lookup by class name needs a check of its own.
  EXPECT_NE(instance->qt_metacast("ctkPluginActivator"), nullptr);
  EXPECT_NE(instance->qt_metacast("org.commontk.pluginfw.pluginactivator"), nullptr);

  loaded.framework.stopAll();
  // Stopping must clear the context but not the registrations. These last beyond this framework,
  // which is why the test unregisters the classes before it starts the plug-in.
  EXPECT_EQ(row.getContext(), nullptr) << "after stop";
  for (const RegisteredClass& registered : row.classes)
    EXPECT_TRUE(orvane::ExtensionType::isRegistered(registered.className)) << "stop leaves it registered";
}

TEST_P(WorkbenchPluginFrameTest, HelpCollectionHoldsTheManual)
{
  const FrameRow& row = GetParam();
  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());
  const QString qch = directory.filePath(QString(row.target) + ".qch");
  // The help engine opens the file through SQLite, which needs a real file and can't read a Qt
  // resource path. The copy goes into the temporary directory, which is removed at the end of the
  // test.
  ASSERT_TRUE(QFile::copy(resourceRoot + "resources/" + row.target + ".qch", qch));
  // A file copied out of the Qt resources is read-only, so write permission is added for the
  // owner.
  QFile::setPermissions(qch, QFile::ReadOwner | QFile::WriteOwner);

  EXPECT_EQ(QHelpEngineCore::namespaceName(qch).toStdString(), row.symbolicName);
  // The collection file doesn't exist yet; setupData() creates it beside the copied help file.
  // Documentation can be registered only after that, and the lookups below see only what is
  // registered.
  QHelpEngineCore engine(directory.filePath("collection.qhc"));
  engine.setUsesFilterEngine(true);
  ASSERT_TRUE(engine.setupData()) << engine.error().toStdString();
  ASSERT_TRUE(engine.registerDocumentation(qch)) << engine.error().toStdString();

  const QString base = QString("qthelp://%1/bundle/").arg(row.symbolicName);
  if (row.manualTitle != nullptr)
  {
    const QString page = row.manualPage;
    const QList<QHelpLink> links = engine.documentsForKeyword(row.manualTitle);
    // Exactly one link, so the title must not be indexed twice. Fatal, because front() needs a
    // non-empty list.
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.front().url.toString(), base + page);
    EXPECT_EQ(links.front().title.toStdString(), row.manualTitle);
    EXPECT_TRUE(engine.fileData(QUrl(base + "index.html")).contains(page.toUtf8())) << "the contents root links the page";
    EXPECT_TRUE(engine.fileData(QUrl(base + page)).contains(QByteArray("<title>") + row.manualTitle + "</title>"));
    // Searched in the raw bytes of the page, so the texts must be written as in the HTML source,
    // with tags and entities: "<b>AUC</b>" or "&#8722;", not what a browser would show.
    for (const QString& mention : row.manualMentions)
      EXPECT_TRUE(engine.fileData(QUrl(base + page)).contains(mention.toUtf8())) << mention.toStdString();
  }

  // Filter attributes, keywords and the folder, from the help database itself.
  {
    // The connection is registered under a fixed name that each case uses again. The enclosing
    // block ends the life of the database handle and its queries before the connection is removed
    // below.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "frameTestQch");
    db.setDatabaseName(qch);
    ASSERT_TRUE(db.open());
    QSqlQuery attributes("SELECT Name FROM FilterAttributeTable", db);
    QStringList names;
    while (attributes.next())
      names << attributes.value(0).toString();
    // The whole list is compared, so there must be this one filter attribute and no other.
    EXPECT_EQ(names, QStringList{ "doxygen" });
    QSqlQuery keywords("SELECT Name FROM IndexTable", db);
    QStringList indexed;
    while (keywords.next())
      indexed << keywords.value(0).toString();
    // The index holds the manual's title and nothing else, or no entry at all for a plug-in
    // without a manual.
    EXPECT_EQ(indexed, row.manualTitle != nullptr ? QStringList{ row.manualTitle } : QStringList());
    QSqlQuery folder("SELECT Name FROM FolderTable", db);
    ASSERT_TRUE(folder.next());
    EXPECT_EQ(folder.value(0).toString(), "bundle");
  }
  // Must come after the block: Qt requires that no handle or query still uses a connection when it
  // is removed. Removing it frees the name for the next case.
  QSqlDatabase::removeDatabase("frameTestQch");
}

// The target becomes the last part of the test name, as in
// WorkbenchPlugins/WorkbenchPluginFrameTest.HelpCollectionHoldsTheManual/org_vrex_gui_qt_pixelvalue,
// so a single plug-in can be picked with a test filter. The symbolic name wouldn't do, because
// GoogleTest doesn't accept dots there.
INSTANTIATE_TEST_SUITE_P(WorkbenchPlugins, WorkbenchPluginFrameTest, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<FrameRow>& info) { return std::string(info.param.target); });
