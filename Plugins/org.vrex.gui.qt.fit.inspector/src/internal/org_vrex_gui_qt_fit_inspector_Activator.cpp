/*
 * Registers the view's construct and delete helpers with the workbench, then turns a table of
 * parameter types and icon paths into node descriptors, each bound to a predicate on one property
 * value. The context pointer is static, so GetContext needs no activator instance; start sets it
 * as its last step and stop clears it.
 */
#include "org_vrex_gui_qt_fit_inspector_Activator.h"

#include "ModelFitInspectorView.h"

#include <QvrexNodeDescriptor.h>
#include <QvrexNodeDescriptorManager.h>

#include <orvaneExtensionType.h>
#include <vrexModelFitConstants.h>
#include <vrexNodePredicateProperty.h>
#include <vrexStringProperty.h>

#include <QByteArray>

ctkPluginContext* org_vrex_gui_qt_fit_inspector_Activator::m_Context = nullptr;

void org_vrex_gui_qt_fit_inspector_Activator::start(ctkPluginContext* context)
{
  // The workbench looks the view up by the "class" attribute of plugin.xml, its Qt class name.
  const QByteArray className(ModelFitInspectorView::staticMetaObject.className());
  orvane::ExtensionType::registerType(className.constData(),
                                      &orvane::extensionTypeDeleteHelper<ModelFitInspectorView>,
                                      &orvane::extensionTypeConstructHelper<ModelFitInspectorView>);

  // Result maps carry their parameter type as a node property; each type gets its own icon.
  using Constants = vrex::ModelFitConstants;
  const std::pair<std::string, const char*> icons[] = {
    { Constants::PARAMETER_TYPE_VALUE_PARAMETER(), ":/ModelFitVisualization/parameter_image.png" },
    { Constants::PARAMETER_TYPE_VALUE_DERIVED_PARAMETER(), ":/ModelFitVisualization/derived_image.png" },
    { Constants::PARAMETER_TYPE_VALUE_CRITERION(), ":/ModelFitVisualization/criterion_image.png" },
    { Constants::PARAMETER_TYPE_VALUE_EVALUATION_PARAMETER(), ":/ModelFitVisualization/eval_image.png" },
  };
  auto* manager = QvrexNodeDescriptorManager::GetInstance();
  for (const auto& [type, icon] : icons)
  {
    auto property = vrex::StringProperty::New(type);
    // The predicate tests the property's value, so a node of another type, or without the
    // property, does not match.
    auto predicate = vrex::NodePredicateProperty::New(Constants::PARAMETER_TYPE_PROPERTY_NAME(), property);
    // All four descriptors share the name "Image", so only the icon tells the kinds of map apart.
    manager->AddDescriptor(new QvrexNodeDescriptor(tr("Image"), QString(icon), predicate, manager));
  }
  m_Context = context;
}

void org_vrex_gui_qt_fit_inspector_Activator::stop(ctkPluginContext* /*context*/)
{
  // The plug-in framework owns the context, so the pointer is dropped here and not deleted.
  m_Context = nullptr;
}

ctkPluginContext* org_vrex_gui_qt_fit_inspector_Activator::GetContext()
{
  return m_Context;
}
