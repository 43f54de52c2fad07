#ifndef VREXHELPERFRAMEREADER_H
#define VREXHELPERFRAMEREADER_H

#include "vrexReaderProcess.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vrex
{
namespace detail
{
// The bytes of the head of a message (see HelperMessage::Kind).
constexpr std::size_t HelperMessageHeadBytes = 17;

// The bounds of what a helper sends: the phases of one item, the bytes of
// a phase and of any text (an answer without a place of its own, an
// error), so that no helper can make this program wait or grow without end.
constexpr std::size_t MostPhasesPerItem = 256;
// The data files of one item that count in its time (the helper names no
// more of them: a pattern of a million files counts its first ones).
constexpr std::size_t MostDataFilesPerItem = 256;
constexpr std::uint64_t MostPhaseBytes = 4096;
constexpr std::uint64_t MostTextBytes = std::uint64_t(64) << 20;

// The head of a message, as a helper writes it.
void WriteHelperMessageHead(char* head, std::uint64_t index, unsigned char kind, std::uint64_t length);

// The descriptors that came on the request socket ahead of an answer with
// shared memory, all of them the reader's to close; truncated when the
// kernel dropped some (there was no room for them).
struct ReceivedDescriptors
{
  std::vector<int> fds;
  bool truncated = false;
};

// What is wrong with fd as the shared memory of an answer: empty when it
// is a memfd of 1 to mostBytes bytes, sealed against growing and
// shrinking (so that no page of it can go away under this program's
// mapping, which would end the program with SIGBUS) and against writing
// (so that no process can change what this program checked and uses).
std::string SharedMemoryProblem(int fd, std::uint64_t mostBytes);

// One message of a helper that keeps to the rules of the hand-over.
struct HelperMessage
{
  // The kinds of message a helper sends on its answer channel (see
  // vrexReaderProcess.h). Each message is a head of HelperMessageHeadBytes
  // (the item's index, 8 bytes; the kind, 1 byte; the payload's length, 8
  // bytes; in this machine's byte order), then the payload.
  enum Kind : unsigned char
  {
    Started = 0,
    Finished = 1,
    Threw = 2,
    BatchEnded = 3,
    // What the work of the item is doing now (a text).
    Phase = 4,
    // Finished, with shared memory whose descriptor went ahead on the
    // request socket.
    FinishedWithMemory = 5,
    // A data file the item's file names (a path), see ReportIsolatedDataFile.
    DataFile = 6
  };
  Kind kind = Started;
  std::size_t index = 0;
  // A phase, a data file's path, the text of an answer, what the work
  // threw (cut by ReadableText); empty for an answer that went to its
  // place.
  std::string text;
  // The mapped shared memory of a FinishedWithMemory answer.
  std::shared_ptr<SharedMemory> memory;
  bool placed = false;
};

// Turns what a helper sends for one batch (the items first to end - 1) into
// checked messages, or a refusal that names the rule broken: an item's
// messages in order (its start, its phases and data files, its answer),
// the batch's end after its last item, each message of a known kind and of
// the length its kind allows (a phase or data file name MostPhaseBytes, a
// text MostTextBytes, a placed payload what place took), at most
// MostPhasesPerItem phases and MostDataFilesPerItem data files for an item,
// and the shared memory of an answer one sealed memfd within the memory
// budget. It knows nothing of processes: the bytes and descriptors are
// handed to it. Once it has refused, or the batch has ended, it reads
// nothing more. One thread uses it.
class HelperFrameReader
{
public:
  // place says where a Finished answer's payload goes (see
  // IsolatedResultPlace; what it throws goes through Read); descriptors
  // gives what came ahead of a FinishedWithMemory answer.
  using DescriptorSource = std::function<ReceivedDescriptors()>;
  HelperFrameReader(std::size_t first, std::size_t end, std::uint64_t memoryBudget, IsolatedResultPlace place,
                    DescriptorSource descriptors);

  // Reads from data (bytes of it, both advanced past what it takes) up to
  // the end of the next message: true, with message set, when one is
  // complete; false when the bytes ran out first, or on a refusal, or
  // after the batch's end (then taking nothing).
  bool Read(const char*& data, std::size_t& bytes, HelperMessage& message);
  // Where the rest of the payload being read goes when it has its place
  // (and room for how many bytes): the caller may read it straight there
  // and say so with ReadPlaced. Null when no placed payload is being read.
  char* PlacedRoom(std::size_t& bytes);
  // bytes more of the placed payload are in their room: true, with message
  // set, when that completes it.
  bool ReadPlaced(std::size_t bytes, HelperMessage& message);
  // Refuses the answer just read (the caller's check of its content): the
  // item is the current one again, and the reader refuses with why.
  void RefuseAnswer(const std::string& why);

  // Whether the reader refused what the helper sent, and the text of the
  // item it costs: UnusableAnswerText of the rule, or what RefuseAnswer
  // was given.
  bool Refused() const { return !m_Refusal.empty(); }
  const std::string& Refusal() const { return m_Refusal; }
  bool BatchEnded() const { return m_BatchEnded; }
  // Whether any message of the batch arrived.
  bool Heard() const { return m_Heard; }
  // Whether the work of any item threw.
  bool Failed() const { return m_Failed; }
  // Whether an item has started and not ended, which one, and what it
  // reported doing last.
  bool InItem() const { return m_Current; }
  std::size_t Item() const { return m_CurrentIndex; }
  const std::string& PhaseText() const { return m_Phase; }
  // The first item not yet answered.
  std::size_t Next() const { return m_Next; }

private:
  std::string HeadProblem();
  bool Complete(HelperMessage& message);
  void Refuse(const std::string& rule);

  const std::size_t m_End;
  const std::uint64_t m_MemoryBudget;
  const IsolatedResultPlace m_Place;
  const DescriptorSource m_Descriptors;

  std::size_t m_Next;
  bool m_Current = false;
  std::size_t m_CurrentIndex;
  std::string m_Phase;
  std::size_t m_Phases = 0;
  std::size_t m_DataFiles = 0;
  bool m_Heard = false;
  bool m_Failed = false;
  bool m_BatchEnded = false;
  std::string m_Refusal;

  // The message being read: its head, then its payload, which goes where
  // place puts it or into m_Value.
  char m_Head[HelperMessageHeadBytes];
  std::size_t m_HeadBytes = 0;
  std::uint64_t m_Index = 0;
  unsigned char m_Kind = HelperMessage::Started;
  std::uint64_t m_Length = 0;
  std::uint64_t m_Received = 0;
  char* m_Target = nullptr;
  std::string m_Value;
};
} // namespace detail
} // namespace vrex

#endif
