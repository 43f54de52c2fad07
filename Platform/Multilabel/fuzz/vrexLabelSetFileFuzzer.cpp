// Fuzz entry point: the bytes as a label-set file (NRRD with the label set's
// fields), read by the label-set image IO, whose image read is answered in
// this process by the reader process's request handler. The read gives a
// label set or fails with a vrex::Exception naming the file.

#include <vrexException.h>
#include <vrexImageReaderProcess.h>
#include <vrexLabelSetImageIO.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const bool inThisProcess = (vrex::detail::AnswerImageReadsInThisProcess(), true);
  (void)inThisProcess;
  const std::string path = "input.nrrd";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
    .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try
  {
    vrex::LabelSetImageIO::ReadLabelSetFile(path);
  }
  catch (const vrex::Exception& e)
  {
    if (std::string(e.what()).find(path) == std::string::npos)
      std::abort();
  }
  return 0;
}
