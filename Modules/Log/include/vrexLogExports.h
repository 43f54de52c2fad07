#ifndef VREX_LOG_EXPORTS_H
#define VREX_LOG_EXPORTS_H

// libVrexLog is built with hidden visibility; only what carries VREXLOG_EXPORT
// is part of its binary interface.
#define VREXLOG_EXPORT __attribute__((visibility("default")))

// Header-level code that every module compiles for itself (the log stream front
// end) stays local to that module, so that one module's copy, carrying its own
// module name, is never bound to another module's copy at load time.
#define VREXLOG_MODULE_LOCAL __attribute__((visibility("hidden")))

#endif
