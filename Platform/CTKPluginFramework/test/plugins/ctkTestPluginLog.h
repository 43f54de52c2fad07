#ifndef CTKTESTPLUGINLOG_H
#define CTKTESTPLUGINLOG_H

#include "ctkPlugin.h"
#include "ctkPluginContext.h"

#include "vrexPlatformDiagnostics.h"

#include <string>

// The test plug-ins report their start and stop through the diagnostics sink,
// where the test reads them back as "test-plugin <event> <symbolic name>".
inline void ctkTestPluginLog(const char* event, ctkPluginContext* context)
{
  vrex::platform::Diagnostics::Info(std::string("test-plugin ") + event + " " +
                                    context->getPlugin()->getSymbolicName().toStdString());
}

#endif
