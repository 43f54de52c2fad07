// VrexDICOMHelper: the program the DICOM reader has GDCM's parsing and
// decoding done in (see vrexDICOMIsolation.h); it lies beside
// libVrexDICOM, which starts it.
#include "vrexDICOMHelperWork.h"
#include "vrexDICOMIsolation.h"

int main()
{
  return vrex::detail::ServeIsolatedRequests(vrex::detail::AnswerDICOMRequest);
}
