#ifndef QVREXRTUIMETATYPES_H
#define QVREXRTUIMETATYPES_H

// The RT library's types as Qt meta types, for QVariant and for the widget's
// signals. libVrexRTUI also registers them by name when it is loaded, so that
// queued connections and signal spies know them.
#include "vrexDoseValueRel.h"
#include "vrexIsoDoseLevel.h"
#include "vrexIsoDoseLevelSet.h"

#include <QMetaType>

Q_DECLARE_METATYPE(vrex::IsoDoseLevel*)
Q_DECLARE_METATYPE(vrex::IsoDoseLevelSet*)

#endif
