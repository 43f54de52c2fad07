/*
 * Makes marked classes visible outside their shared library through default symbol visibility.
 */
#ifndef ORG_VREX_GUI_QT_COMMON_EXPORT_H
#define ORG_VREX_GUI_QT_COMMON_EXPORT_H

#define ORG_VREX_GUI_QT_COMMON_EXPORT __attribute__((visibility("default")))

#endif
