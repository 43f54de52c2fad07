/*
 * Holds bytes in an anonymous memory file that another process can map through its descriptor.
 * Create makes a writable shared block of fixed size; once it is filled, SealAgainstWriting gives
 * up the mapping and freezes the content. Map turns a descriptor into a private mapping.
 * IsolatedAnswer carries a text, shared memory along with it, or a plain heap buffer.
 */
#include "vrexReaderProcess.h"

#include "vrexHelperFrameReader.h"

#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrex
{
namespace detail
{
std::shared_ptr<SharedMemory> SharedMemory::Create(std::size_t bytes, bool populate)
{
  const int fd = ::memfd_create("vrex-reader-data", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0)
    throw std::bad_alloc();
  // mmap refuses a length of 0, so an empty block maps 1 byte while m_Bytes stays 0; each munmap
  // below repeats this rule.
  const std::size_t mapped = bytes > 0 ? bytes : 1;
  // Its size is sealed at once: the program that maps it relies on it (and
  // on its content, sealed when it is handed over).
  if (::ftruncate(fd, static_cast<off_t>(mapped)) != 0 ||
      ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) != 0)
  {
    ::close(fd);
    throw std::bad_alloc();
  }
  void* data = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED | (populate ? MAP_POPULATE : 0), fd, 0);
  if (data == MAP_FAILED)
  {
    ::close(fd);
    throw std::bad_alloc();
  }
  return std::shared_ptr<SharedMemory>(new SharedMemory(fd, static_cast<char*>(data), bytes));
}

// Takes over a valid fd and closes it on failure as well as on success. MAP_PRIVATE keeps writes
// local to this process, and a write-sealed file permits it while refusing a writable shared
// mapping.
std::shared_ptr<SharedMemory> SharedMemory::Map(int fd)
{
  if (fd < 0)
    return nullptr;
  struct stat status{};
  void* data = MAP_FAILED;
  if (SharedMemoryProblem(fd, UINT64_MAX).empty() && ::fstat(fd, &status) == 0)
    data = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  // The mapping holds the memory: a loaded image keeps no descriptor.
  ::close(fd);
  if (data == MAP_FAILED)
    return nullptr;
  return std::shared_ptr<SharedMemory>(
    new SharedMemory(-1, static_cast<char*>(data), static_cast<std::size_t>(status.st_size)));
}

SharedMemory::SharedMemory(int fd, char* data, std::size_t bytes)
  : m_Fd(fd)
  , m_Data(data)
  , m_Bytes(bytes)
{
}

SharedMemory::~SharedMemory()
{
  if (m_Data)
    ::munmap(m_Data, m_Bytes > 0 ? m_Bytes : 1);
  if (m_Fd >= 0)
    ::close(m_Fd);
}

bool SharedMemory::SealAgainstWriting()
{
  if (m_Fd < 0)
    return false;
  // The kernel refuses F_SEAL_WRITE while a writable shared mapping exists, so the mapping goes
  // first. Pointers into the data are invalid afterwards, even if sealing fails. F_SEAL_SEAL bars
  // further seals, so a second call returns false.
  if (m_Data)
    ::munmap(m_Data, m_Bytes > 0 ? m_Bytes : 1);
  m_Data = nullptr;
  return ::fcntl(m_Fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SEAL) == 0;
}

IsolatedAnswer IsolatedAnswer::WithMemory(std::string text, std::shared_ptr<SharedMemory> memory)
{
  IsolatedAnswer answer(std::move(text));
  answer.m_Shared = std::move(memory);
  return answer;
}

IsolatedAnswer::IsolatedAnswer(std::string text)
  : m_Text(std::move(text))
{
}

IsolatedAnswer IsolatedAnswer::Uninitialized(std::size_t bytes)
{
  IsolatedAnswer answer;
  // new char[] leaves the bytes unset: they must be written before they are read.
  answer.m_Memory.reset(new char[bytes > 0 ? bytes : 1]);
  answer.m_Bytes = bytes;
  return answer;
}

} // namespace detail
} // namespace vrex
