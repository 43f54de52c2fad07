// VrexImageReaderHelper: the reader process in which ITK's image IOs parse
// and decode image files (see vrexReaderProcess.h); it lies beside
// libVrexCore, which starts it.
#include "vrexImageReaderProcess.h"

int main()
{
  return vrex::detail::ServeImageReaderRequests();
}
