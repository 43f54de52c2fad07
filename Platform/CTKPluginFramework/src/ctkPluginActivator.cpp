/*
 * Defining the destructor here anchors the activator's vtable in this library.
 */
#include "ctkPluginActivator.h"

ctkPluginActivator::~ctkPluginActivator() = default;
