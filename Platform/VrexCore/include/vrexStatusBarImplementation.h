#ifndef VREXSTATUSBARIMPLEMENTATION_H
#define VREXSTATUSBARIMPLEMENTATION_H

#include "vrexCoreExports.h"

namespace vrex
{
// What shows the texts of vrex::StatusBar (the host's status bar widget,
// or a recorder in tests). Texts are never null.
class VREXCORE_EXPORT StatusBarImplementation
{
public:
  virtual ~StatusBarImplementation();
  // milliseconds 0: until replaced.
  virtual void DisplayText(const char* text, int milliseconds) = 0;
  virtual void DisplayErrorText(const char* text) = 0;
  virtual void DisplayWarningText(const char* text, int milliseconds) = 0;
  virtual void DisplayGreyValueText(const char* text) = 0;
  virtual void Clear() = 0;
};
} // namespace vrex

#endif
