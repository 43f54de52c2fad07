// A stand-in for VrexDICOMHelper in the tests of what the reader takes from
// its helper: it answers as the helper does, except where the file named by
// VREX_DICOM_STAND_IN_MODE says, at each request, "<request> <misbehaviour>"
// (request: header, member or pixels, the kinds of DICOM requests):
//   stall     reports its phase, says it stalls (see below), then stalls
//   close     closes its answer pipe and runs on
//   phases    reports phases without end
//   huge      announces an answer of 2^62 bytes
//   wrap      (header, member) sizes whose product overflows
//   small     (pixels) shared memory of 4 KB for the series' pixels
//   unsealed  (pixels) shared memory that is not sealed against resizing
//   writable  (pixels) shared memory that is not sealed against writing
//   emptylut  (header, member) a Modality LUT of no entries
//   widelut   (header, member) a Modality LUT of 8 bits with an entry of 300
//   error64k  an error whose text is one run of 64 KB
//   error64m  the same of 64 MB, the most a message may carry
//   fewframes (header, member) functional groups of 2 frames for 3 frames
#include "vrexDICOMFileHeader.h"
#include "vrexDICOMHelperWork.h"
#include "vrexReaderProcess.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// The descriptors of the exchange (see vrexReaderProcess.cpp).
constexpr int RequestDescriptor = 0;
constexpr int AnswerDescriptor = 3;

// Waits to be ended by the reader, a minute at most.
[[noreturn]] void RunOn()
{
  std::this_thread::sleep_for(std::chrono::seconds(60));
  std::_Exit(0);
}

// Sends fd on the request socket, as shared memory goes ahead of its answer.
void SendDescriptor(int fd)
{
  char byte = 'm';
  iovec data{ &byte, 1 };
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
  ::sendmsg(RequestDescriptor, &message, MSG_NOSIGNAL);
}

vrex::detail::IsolatedAnswer Answer(const std::string& request)
{
  std::string kind;
  std::string misbehaviour;
  if (const char* mode = std::getenv("VREX_DICOM_STAND_IN_MODE"))
    std::ifstream(mode) >> kind >> misbehaviour;
  vrex::detail::RecordReader reader(request);
  const std::uint64_t task = reader.Integer();
  const char* const kinds[] = { "", "header", "member", "pixels" };
  if (task > 3 || kind != kinds[task])
    return vrex::detail::AnswerDICOMRequest(request);
  if (misbehaviour == "stall")
  {
    vrex::detail::ReportIsolatedPhase(task == 3 ? "reading its pixel data" : "reading its header");
    // Says so: "<mode file>.stalled.<process id>".
    std::ofstream(std::string(std::getenv("VREX_DICOM_STAND_IN_MODE")) + ".stalled." + std::to_string(::getpid()))
      << "stalled";
    RunOn();
  }
  if (misbehaviour == "close")
  {
    ::close(AnswerDescriptor);
    RunOn();
  }
  if (misbehaviour == "phases")
  {
    for (int i = 0; i < 1000000; ++i)
      vrex::detail::ReportIsolatedPhase("reading its header");
    RunOn();
  }
  if (misbehaviour == "error64k" || misbehaviour == "error64m")
    throw std::runtime_error(std::string(std::size_t(64) << (misbehaviour == "error64k" ? 10 : 20), 'x'));
  if (misbehaviour == "huge")
  {
    // Item 0 (the first of its run), finished, 2^62 bytes to come.
    char head[17] = {};
    head[8] = 1;
    const std::uint64_t length = std::uint64_t(1) << 62;
    std::memcpy(head + 9, &length, 8);
    if (::write(AnswerDescriptor, head, sizeof head) == static_cast<ssize_t>(sizeof head))
      for (int i = 0; i < 1000; ++i)
        if (::write(AnswerDescriptor, request.data(), request.size()) < 0)
          break;
    RunOn();
  }
  vrex::detail::IsolatedAnswer answer = vrex::detail::AnswerDICOMRequest(request);
  if (misbehaviour == "wrap" && answer.Size() > 0)
  {
    vrex::detail::DICOMFileHeader header =
      vrex::detail::DecodeDICOMFileHeader(std::string(answer.Data(), answer.Size()));
    // 2^31 - 1 squared, times 4 and 2 bytes: a multiple of 2^64 away from
    // 8 bytes.
    header.dimensions[0] = header.dimensions[1] = 0x7fffffff;
    header.dimensions[2] = 4;
    return vrex::detail::EncodeDICOMFileHeader(header);
  }
  if (misbehaviour == "fewframes" && answer.Size() > 0)
  {
    vrex::detail::DICOMFileHeader header =
      vrex::detail::DecodeDICOMFileHeader(std::string(answer.Data(), answer.Size()));
    header.numberOfFrames = 3;
    header.frames.resize(2);
    return vrex::detail::EncodeDICOMFileHeader(header);
  }
  if ((misbehaviour == "emptylut" || misbehaviour == "widelut") && answer.Size() > 0)
  {
    vrex::detail::DICOMFileHeader header =
      vrex::detail::DecodeDICOMFileHeader(std::string(answer.Data(), answer.Size()));
    header.hasModalityLUT = true;
    header.hasRescale = false;
    header.lutBits = 8;
    header.lut.clear();
    if (misbehaviour == "widelut")
      header.lut = { 0, 300, 2 };
    return vrex::detail::EncodeDICOMFileHeader(header);
  }
  if (misbehaviour == "small" && answer.Shared())
    return vrex::detail::IsolatedAnswer::WithMemory(std::string(), vrex::detail::SharedMemory::Create(4096));
  if (misbehaviour == "unsealed" && answer.Shared())
  {
    // Goes ahead of the answer's own (sealed) memory.
    const int fd = ::memfd_create("vrex-reader-data", MFD_CLOEXEC);
    if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(answer.Shared()->Size())) == 0)
      SendDescriptor(fd);
  }
  if (misbehaviour == "writable" && answer.Shared())
  {
    const int fd = ::memfd_create("vrex-reader-data", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(answer.Shared()->Size())) == 0 &&
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) == 0)
      SendDescriptor(fd);
  }
  return answer;
}
} // namespace

int main()
{
  // It tells of a stall in a file of its own, which the product's helper, in
  // its sandbox, cannot write.
  return vrex::detail::ServeIsolatedRequests(Answer, vrex::detail::HelperConfinement::Unconfined);
}
