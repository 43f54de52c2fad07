#ifndef CTKPLUGINFRAMEWORKEXPORT_H
#define CTKPLUGINFRAMEWORKEXPORT_H

// libCTKPluginFramework builds with hidden visibility; everything callers may
// use is marked with CTK_PLUGINFW_EXPORT.
#define CTK_PLUGINFW_EXPORT __attribute__((visibility("default")))

#endif
