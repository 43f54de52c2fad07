// VrexDICOMHelper: the program the DICOM reader has GDCM's parsing and
// decoding done in (see vrexReaderProcess.h); it lies beside
// libVrexDICOM, which starts it.
#include "vrexDICOMHelperWork.h"
#include "vrexReaderProcess.h"

int main()
{
  return vrex::detail::ServeIsolatedRequests(vrex::detail::AnswerDICOMRequest);
}
