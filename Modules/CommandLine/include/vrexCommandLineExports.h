#ifndef VREX_COMMAND_LINE_EXPORTS_H
#define VREX_COMMAND_LINE_EXPORTS_H

// libVrexCommandLine builds with hidden visibility; its interface carries
// VREXCOMMANDLINE_EXPORT.
#define VREXCOMMANDLINE_EXPORT __attribute__((visibility("default")))

#endif
