/*
 * Parses a helper's byte stream into checked messages and judges the shared memory an answer may
 * bring. Read gathers a head of 17 bytes, HeadProblem tests it against the state of the batch, and
 * the payload then goes to the place's buffer or to m_Value. PlacedRoom and ReadPlaced let a
 * caller fill that buffer directly. Both ways end in Complete, which moves the state on for the
 * next head. A refusal is kept in m_Refusal and stops further reading.
 */
#include "vrexHelperFrameReader.h"

#include "vrexReadableText.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrex
{
namespace detail
{
void WriteHelperMessageHead(char* head, std::uint64_t index, unsigned char kind, std::uint64_t length)
{
  // Index 5, kind 1 and length 300 fill bytes 0 to 7, byte 8 and bytes 9 to 16; memcpy is used
  // because offset 9 is not aligned for a 64-bit value.
  std::memcpy(head, &index, 8);
  head[8] = static_cast<char>(kind);
  std::memcpy(head + 9, &length, 8);
}

std::string SharedMemoryProblem(int fd, std::uint64_t mostBytes)
{
  struct stat status{};
  if (::fstat(fd, &status) != 0 || status.st_size <= 0)
    return "its shared memory is empty";
  if (static_cast<std::uint64_t>(status.st_size) > mostBytes)
    return "its shared memory of " + std::to_string(status.st_size) + " bytes is more than the " +
           std::to_string(mostBytes) + " bytes it may take";
  // A descriptor without seal support gives -1, which has every bit set, so the sign is tested
  // before the bits.
  const int seals = ::fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & F_SEAL_GROW) == 0 || (seals & F_SEAL_SHRINK) == 0)
    return "its shared memory is not sealed against growing and shrinking";
  if ((seals & F_SEAL_WRITE) == 0)
    return "its shared memory is not sealed against writing";
  return std::string();
}

namespace
{
// The shared memory of an answer from the descriptors that came ahead of
// it (each closed here but the one that is mapped, whose mapping holds the
// memory); null, with what is wrong in problem, when none came or it is not
// memory this program takes.
std::shared_ptr<SharedMemory> MemoryOfDescriptors(const ReceivedDescriptors& received, std::uint64_t mostBytes,
                                                  std::string& problem)
{
  const int fd = received.fds.empty() ? -1 : received.fds.front();
  for (std::size_t i = 1; i < received.fds.size(); ++i)
    ::close(received.fds[i]);
  if (fd < 0)
  {
    problem = "no shared memory came with it";
    return nullptr;
  }
  const bool more = received.truncated || received.fds.size() > 1;
  problem = more ? std::string("it sent more than one block of shared memory") : SharedMemoryProblem(fd, mostBytes);
  if (!problem.empty())
  {
    ::close(fd);
    return nullptr;
  }
  std::shared_ptr<SharedMemory> memory = SharedMemory::Map(fd);
  if (!memory)
    problem = "its shared memory cannot be mapped";
  return memory;
}
} // namespace

HelperFrameReader::HelperFrameReader(std::size_t first, std::size_t end, std::uint64_t memoryBudget,
                                     IsolatedResultPlace place, DescriptorSource descriptors)
  : m_End(end)
  , m_MemoryBudget(memoryBudget)
  , m_Place(std::move(place))
  , m_Descriptors(std::move(descriptors))
  , m_Next(first)
  , m_CurrentIndex(first)
{
}

void HelperFrameReader::Refuse(const std::string& rule)
{
  m_Refusal = UnusableAnswerText(rule);
}

// What is wrong with the head just read, before anything is taken from it
// or allocated for it; empty when it keeps to the rules.
std::string HelperFrameReader::HeadProblem()
{
  // m_CurrentIndex keeps the last item's number after its answer, so m_Current has to be tested
  // too.
  const bool ofCurrent = m_Current && m_Index == m_CurrentIndex;
  switch (m_Kind)
  {
    case HelperMessage::Started:
      if (m_Current || m_Index != m_Next)
        return "it started an item out of turn";
      return m_Length == 0 ? std::string() : "a start with a payload";
    case HelperMessage::DataFile:
      if (!ofCurrent)
        return "a data file outside the item it works on";
      // Counted before the comparison: the 256th is accepted and the 257th refused. Complete sets
      // the count back to zero when an item starts.
      if (++m_DataFiles > MostDataFilesPerItem)
        return "more than " + std::to_string(MostDataFilesPerItem) + " data files for one item";
      return m_Length <= MostPhaseBytes ? std::string() : "a data file name of " + std::to_string(m_Length) + " bytes";
    case HelperMessage::Phase:
      if (!ofCurrent)
        return "a phase outside the item it works on";
      if (++m_Phases > MostPhasesPerItem)
        return "more than " + std::to_string(MostPhasesPerItem) + " phases for one item";
      return m_Length <= MostPhaseBytes ? std::string() : "a phase of " + std::to_string(m_Length) + " bytes";
    case HelperMessage::Finished:
    case HelperMessage::FinishedWithMemory:
    case HelperMessage::Threw:
      if (!ofCurrent)
        return "an answer outside the item it works on";
      return std::string();
    case HelperMessage::BatchEnded:
      // With items 3 and 4, m_End is 5: the end must carry index 5 and come once the answer to 4
      // has moved m_Next to 5.
      if (m_Current || m_Index != m_End || m_Next != m_End)
        return "the end of its batch before the end of its items";
      return m_Length == 0 ? std::string() : "an end of its batch with a payload";
    default:
      return "a message of the unknown kind " + std::to_string(m_Kind);
  }
}

bool HelperFrameReader::Read(const char*& data, std::size_t& bytes, HelperMessage& message)
{
  while (bytes > 0 && !m_BatchEnded && !Refused())
  {
    // A head may come in pieces, say 10 bytes and then 7: m_HeadBytes keeps the position between
    // calls, and the fields are decoded only once all 17 are there.
    if (m_HeadBytes < sizeof m_Head)
    {
      const std::size_t take = std::min(sizeof m_Head - m_HeadBytes, bytes);
      std::memcpy(m_Head + m_HeadBytes, data, take);
      m_HeadBytes += take;
      data += take;
      bytes -= take;
      if (m_HeadBytes < sizeof m_Head)
        return false;
      std::memcpy(&m_Index, m_Head, 8);
      m_Kind = static_cast<unsigned char>(m_Head[8]);
      std::memcpy(&m_Length, m_Head + 9, 8);
      m_Received = 0;
      m_Target = nullptr;
      const std::string problem = HeadProblem();
      if (!problem.empty())
      {
        Refuse(problem);
        return false;
      }
      if (m_Kind == HelperMessage::Finished && m_Place)
        m_Target = m_Place(m_Index, m_Length);
      // A text is kept in this program's memory: it has a bound of its own
      // (a payload with its place has the place's).
      if (!m_Target && m_Length > MostTextBytes)
      {
        Refuse("a message of " + std::to_string(m_Length) + " bytes, more than the " + std::to_string(MostTextBytes) +
               " a message may have");
        return false;
      }
      // No payload byte will follow to trigger the completion further down, so an empty message
      // has to be completed here.
      if (m_Length == 0)
        return Complete(message);
      continue;
    }
    // The minimum is taken in 64 bits and is at most bytes, so narrowing it loses nothing; bytes
    // of a following message stay with the caller.
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(m_Length - m_Received, bytes));
    if (m_Target)
      std::memcpy(m_Target + m_Received, data, take);
    else
      m_Value.append(data, take);
    m_Received += take;
    data += take;
    bytes -= take;
    if (m_Received == m_Length)
      return Complete(message);
  }
  return false;
}

char* HelperFrameReader::PlacedRoom(std::size_t& bytes)
{
  if (!m_Target || m_HeadBytes < sizeof m_Head || m_Received >= m_Length || m_BatchEnded || Refused())
    return nullptr;
  // At most 1 GiB is offered at a time: with 3 GiB left, the caller needs at least three rounds
  // with ReadPlaced.
  bytes = static_cast<std::size_t>(std::min<std::uint64_t>(m_Length - m_Received, std::uint64_t(1) << 30));
  return m_Target + m_Received;
}

bool HelperFrameReader::ReadPlaced(std::size_t bytes, HelperMessage& message)
{
  // bytes must not exceed the room PlacedRoom gave: past m_Length the equality would not hold and
  // the message would not complete.
  m_Received += bytes;
  return m_Received == m_Length && Complete(message);
}

bool HelperFrameReader::Complete(HelperMessage& message)
{
  // Makes the next Read begin a new head and PlacedRoom return null, although m_Target still holds
  // the old address.
  m_HeadBytes = 0;
  m_Heard = true;
  message = HelperMessage();
  message.kind = static_cast<HelperMessage::Kind>(m_Kind);
  message.index = static_cast<std::size_t>(m_Index);
  switch (m_Kind)
  {
    case HelperMessage::BatchEnded:
      m_BatchEnded = true;
      return true;
    case HelperMessage::Started:
      m_Current = true;
      m_CurrentIndex = message.index;
      m_Phase.clear();
      m_Phases = 0;
      m_DataFiles = 0;
      return true;
    case HelperMessage::Phase:
      m_Phase = m_Value;
      message.text = std::move(m_Value);
      // A moved-from string has an unspecified value, and the next payload is appended to this
      // one.
      m_Value.clear();
      return true;
    case HelperMessage::DataFile:
      message.text = std::move(m_Value);
      m_Value.clear();
      return true;
    default:
      break;
  }
  const bool done = m_Kind != HelperMessage::Threw;
  m_Failed = m_Failed || !done;
  // An error's text is cut to what a person reads as it arrives.
  message.placed = m_Target != nullptr;
  if (!message.placed)
    message.text = done ? std::move(m_Value) : ReadableText(std::move(m_Value));
  m_Value.clear();
  if (m_Kind == HelperMessage::FinishedWithMemory)
  {
    std::string problem;
    message.memory = MemoryOfDescriptors(m_Descriptors ? m_Descriptors() : ReceivedDescriptors(), m_MemoryBudget,
                                         problem);
    if (!message.memory)
    {
      // Returns before m_Current and m_Next change, so the refusal falls on this item, which still
      // counts as running.
      Refuse(problem);
      return false;
    }
  }
  m_Current = false;
  m_Next = message.index + 1;
  return true;
}

// Takes back what Complete did: after the answer to item 4, m_Next is 5, and both it and
// m_CurrentIndex become 4. An answer must have been completed before, and why must not be empty,
// since Refused tests the text.
void HelperFrameReader::RefuseAnswer(const std::string& why)
{
  m_Current = true;
  m_CurrentIndex = m_Next - 1;
  m_Next = m_CurrentIndex;
  m_Refusal = why;
}
} // namespace detail
} // namespace vrex
