#ifndef ORVANEIWORKBENCHPARTCONSTANTS_H
#define ORVANEIWORKBENCHPARTCONSTANTS_H

namespace orvane
{
  // Property ids a part fires with WorkbenchPart::FirePropertyChange.
  struct IWorkbenchPartConstants
  {
    static constexpr int PROP_TITLE = 0x001;
    static constexpr int PROP_DIRTY = 0x101;
    // The editor's input changed; the page turns it into INPUT_CHANGED.
    static constexpr int PROP_INPUT = 0x102;
  };
}

#endif
