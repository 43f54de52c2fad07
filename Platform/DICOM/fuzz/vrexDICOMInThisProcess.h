#ifndef VREXDICOMINTHISPROCESS_H
#define VREXDICOMINTHISPROCESS_H

// The DICOM reader of a fuzz program answered in the program's own process by
// the helper's work (AnswerDICOMRequest), set up as the helper program sets
// GDCM up. GDCM checks its own state with assert(), which ends the helper on
// some damaged files (the product loses that file alone) and ends this
// process too: such an input is GDCM's fault, which the helper contains. The
// campaign (scripts/fuzz-campaign.sh) runs these targets in libFuzzer's fork
// mode, which goes on after a crash, and counts a crash whose report is a
// GDCM assertion apart from the findings.

#include "vrexDICOMHelperWork.h"
#include "vrexReaderProcess.h"

#include <gdcmTrace.h>

namespace vrex
{
namespace fuzz
{
inline void AnswerDICOMReadsInThisProcess()
{
  static const bool done = []() {
    gdcm::Trace::DebugOff();
    gdcm::Trace::WarningOff();
    gdcm::Trace::ErrorOff();
    vrex::detail::AnswerRequestsInThisProcess("VrexDICOMHelper", vrex::detail::AnswerDICOMRequest);
    return true;
  }();
  (void)done;
}
} // namespace fuzz
} // namespace vrex

#endif
