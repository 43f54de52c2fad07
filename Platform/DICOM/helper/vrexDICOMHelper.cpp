// VrexDICOMHelper: the program the DICOM reader has GDCM's parsing and
// decoding done in (see vrexReaderProcess.h); it lies beside
// libVrexDICOM, which starts it.
#include "vrexDICOMHelperWork.h"
#include "vrexReaderProcess.h"

#include <gdcmTrace.h>

#include <malloc.h>

int main()
{
  // GDCM's own notes go to the standard error of the program that reads:
  // they name what GDCM alone does not do ("Modality LUT (0028,3000) are
  // not handled", "This Enhanced Multiframe is not supported"), which the
  // reader does itself, and would mislead there. What the reader cannot
  // read it refuses with its own message.
  gdcm::Trace::DebugOff();
  gdcm::Trace::WarningOff();
  gdcm::Trace::ErrorOff();
  // GDCM reads each file's data set, its pixel data included, into new
  // buffers: they stay in the heap from one file to the next, rather than
  // going back to the system and coming again as new (zeroed) pages for
  // each file. The end of each batch gives them back.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  return vrex::detail::ServeIsolatedRequests(vrex::detail::AnswerDICOMRequest);
}
