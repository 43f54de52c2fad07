#ifndef ORG_VREX_COREGIS_CORE_HELPER_EXPORT_H
#define ORG_VREX_COREGIS_CORE_HELPER_EXPORT_H

// The core helper is built with hidden visibility; what the run-view
// plug-ins link (selection types, constants) carries this mark.
#define ORG_VREX_COREGIS_CORE_HELPER_EXPORT __attribute__((visibility("default")))

#endif
