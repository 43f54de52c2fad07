// The rules of the hand-over, from bytes and descriptors alone: each
// message a helper may send, in its order, of its length, with its shared
// memory, is read; each that breaks a rule is refused by the rule's name,
// whether the bytes come at once or one at a time, and nothing after a
// refusal or the batch's end is read.
#include "vrexHelperFrameReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
using vrex::detail::HelperFrameReader;
using vrex::detail::HelperMessage;
using vrex::detail::ReceivedDescriptors;

// A message as a helper writes it: item index (8 bytes), kind (1), payload
// length (8), payload.
std::string Message(std::uint64_t index, unsigned char kind, const std::string& payload = std::string(),
                    std::uint64_t length = UINT64_MAX)
{
  // UINT64_MAX stands for the payload's own size. Any other value is written as given, so a header
  // can announce bytes that do not follow, such as 2^62 with only four bytes behind it.
  if (length == UINT64_MAX)
    length = payload.size();
  // Copied field by field into 17 bytes (8 + 1 + 8), as a struct would bring padding. The integers
  // are in the machine's own byte order.
  char head[17];
  std::memcpy(head, &index, 8);
  head[8] = static_cast<char>(kind);
  std::memcpy(head + 9, &length, 8);
  // The size is given because the head holds zero bytes, at which a plain C string would end.
  return std::string(head, sizeof head) + payload;
}

// The kinds as they stand on the wire. The tests both send these numbers and compare them with the
// kind of each message read, so they must agree with the reader's own numbering.
enum : unsigned char
{
  Start = 0,
  Answer = 1,
  Threw = 2,
  End = 3,
  Phase = 4,
  AnswerWithMemory = 5,
  DataFile = 6
};

// Builds the runs that reach or pass a limit for one item, such as 256 or 300 phases.
std::string Repeated(const std::string& message, int times)
{
  std::string bytes;
  for (int i = 0; i < times; ++i)
    bytes += message;
  return bytes;
}

// The descriptors that come ahead of an answer with memory.
enum class Memory
{
  None,
  // Has all three seals and 4096 bytes: the one block in this list that the reader accepts.
  Sealed,
  Empty,
  Unsealed,
  // Its size is fixed, but its content could still change, which is a refusal of its own.
  Writable,
  BeyondTheBudget,
  Two,
  Cut, // the kernel dropped what had no room
  File
};

// A memfd of bytes bytes: sealed against resizing (and writing) or not.
int Memfd(std::uint64_t bytes, bool resizable, bool writable)
{
  // Without MFD_ALLOW_SEALING the kernel refuses every later seal on the descriptor.
  const int fd = ::memfd_create("frame-reader-test", MFD_ALLOW_SEALING | MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  // The size is set before the seals, since a seal against growing would refuse this call.
  EXPECT_EQ(0, ::ftruncate(fd, static_cast<off_t>(bytes)));
  int seals = 0;
  if (!resizable)
    seals |= F_SEAL_GROW | F_SEAL_SHRINK;
  if (!writable)
    seals |= F_SEAL_WRITE;
  // A block that is both resizable and writable gets no seal at all and skips the call.
  if (seals)
  {
    EXPECT_EQ(0, ::fcntl(fd, F_ADD_SEALS, seals));
  }
  return fd;
}

// Makes new descriptors at each call, so the two runs of a case, at once and byte by byte, do not
// share one.
ReceivedDescriptors Descriptors(Memory memory)
{
  ReceivedDescriptors received;
  switch (memory)
  {
    case Memory::None: break;
    case Memory::Sealed: received.fds = { Memfd(4096, false, false) }; break;
    case Memory::Empty: received.fds = { Memfd(0, false, false) }; break;
    case Memory::Unsealed: received.fds = { Memfd(4096, true, true) }; break;
    case Memory::Writable: received.fds = { Memfd(4096, false, true) }; break;
    // Sparse: no page of it is ever taken.
    case Memory::BeyondTheBudget: received.fds = { Memfd(std::uint64_t(1) << 40, false, false) }; break;
    case Memory::Two: received.fds = { Memfd(4096, false, false), Memfd(4096, false, false) }; break;
    case Memory::Cut:
      // The descriptor that did arrive is a good one; the truncated flag alone shows that more
      // were sent, and the case expects the same refusal as for two blocks.
      received.fds = { Memfd(4096, false, false) };
      received.truncated = true;
      break;
    // An ordinary file carries no seals, so it is refused with the same words as an unsealed
    // memfd. The program's own image can be opened wherever the test runs.
    case Memory::File: received.fds = { ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC) }; break;
  }
  return received;
}

// 256 MiB, which is 268435456 bytes. The refusal of memory beyond the budget quotes that number,
// so the two change together.
const std::uint64_t Budget = std::uint64_t(256) << 20;
// The start of the refusals that the reader words itself. Each case adds its reason and the
// closing bracket.
const std::string Unusable = "the reader sent an answer this program cannot use (";

// One stream of bytes with what the reader must make of it. Each case runs twice, so the
// expectations must not depend on how the bytes are cut.
struct Case
{
  const char* name;
  std::string bytes;
  std::size_t end; // the batch is of the items 0 to end - 1
  Memory memory;
  // The refusal (the whole text), or empty for bytes that keep the rules.
  std::string refusal;
  // The kinds of the messages read, in their order.
  std::vector<unsigned char> kinds;
};

// Begin opens item 0. Done answers it and ends the batch; the end carries the index 1, the batch's
// end, so Done fits only batches of one item.
const std::string Begin = Message(0, Start);
const std::string Done = Message(0, Answer, "answer") + Message(1, End);

std::vector<Case> Cases()
{
  // One byte more than 4096; refused both as a phase and as the name of a data file.
  const std::string longName(4097, 'p');
  // In a refused case the kinds stop before the message that broke the rule, so they also show
  // where reading ended. Sizes are judged by the header alone: the huge error announces 67108865
  // bytes, one more than 64 MiB, and is refused although no payload follows. The bytes after the
  // batch's end are of the unknown kind 77, which would be refused if they were read.
  return {
    { "a sound batch",
      Begin + Message(0, Phase, "reading its header") + Message(0, DataFile, "/data/file.raw") + Done,
      1, Memory::None, "", { Start, Phase, DataFile, Answer, End } },
    { "a batch of two items", Begin + Message(0, Threw, "refused") + Message(1, Start) + Message(1, Answer, "b") +
        Message(2, End), 2, Memory::None, "", { Start, Threw, Start, Answer, End } },
    { "an answer with its memory", Begin + Message(0, AnswerWithMemory, "header") + Message(1, End), 1,
      Memory::Sealed, "", { Start, AnswerWithMemory, End } },
    { "256 phases and 256 data files",
      Begin + Repeated(Message(0, Phase, "p"), 256) + Repeated(Message(0, DataFile, "/f"), 256) + Done, 1,
      Memory::None, "", [] {
        // The limits count separately: 256 phases and 256 data files in one item are both allowed,
        // which gives 515 messages with the start, the answer and the end.
        std::vector<unsigned char> kinds{ Start };
        kinds.insert(kinds.end(), 256, Phase);
        kinds.insert(kinds.end(), 256, DataFile);
        kinds.push_back(Answer);
        kinds.push_back(End);
        return kinds;
      }() },
    { "nothing after the batch's end", Begin + Done + Message(5, 77), 1, Memory::None, "", { Start, Answer, End } },
    { "a message of an unknown kind", Begin + Message(0, 77), 1, Memory::None,
      Unusable + "a message of the unknown kind 77)", { Start } },
    { "an answer for another item", Begin + Message(1, Answer), 2, Memory::None,
      Unusable + "an answer outside the item it works on)", { Start } },
    { "an answer before its start", Message(0, Answer, "a"), 1, Memory::None,
      Unusable + "an answer outside the item it works on)", {} },
    { "a start out of turn", Message(1, Start), 2, Memory::None, Unusable + "it started an item out of turn)", {} },
    { "a start within an item", Begin + Begin, 1, Memory::None, Unusable + "it started an item out of turn)",
      { Start } },
    { "a start with a payload", Message(0, Start, "x"), 1, Memory::None, Unusable + "a start with a payload)", {} },
    { "a phase outside its item", Message(0, Phase, "p"), 1, Memory::None,
      Unusable + "a phase outside the item it works on)", {} },
    { "endless phases", Begin + Repeated(Message(0, Phase, "p"), 300), 1, Memory::None,
      Unusable + "more than 256 phases for one item)", [] {
        // Of the 300 phases sent 256 are read and the 257th is refused, so 257 kinds remain with
        // the start.
        std::vector<unsigned char> kinds{ Start };
        kinds.insert(kinds.end(), 256, Phase);
        return kinds;
      }() },
    { "a phase too long", Begin + Message(0, Phase, longName), 1, Memory::None,
      Unusable + "a phase of 4097 bytes)", { Start } },
    { "a data file outside its item", Message(0, DataFile, "/f"), 1, Memory::None,
      Unusable + "a data file outside the item it works on)", {} },
    { "endless data files", Begin + Repeated(Message(0, DataFile, "/f"), 257), 1, Memory::None,
      Unusable + "more than 256 data files for one item)", [] {
        // 257 data files are sent, one too many: the last is refused and the first 256 are kept.
        std::vector<unsigned char> kinds{ Start };
        kinds.insert(kinds.end(), 256, DataFile);
        return kinds;
      }() },
    { "a data file name too long", Begin + Message(0, DataFile, longName), 1, Memory::None,
      Unusable + "a data file name of 4097 bytes)", { Start } },
    { "the batch's end before its items'", Begin + Message(0, Answer) + Message(1, End), 2, Memory::None,
      Unusable + "the end of its batch before the end of its items)", { Start, Answer } },
    { "the batch's end within an item", Begin + Message(1, End), 1, Memory::None,
      Unusable + "the end of its batch before the end of its items)", { Start } },
    { "the batch's end with a payload", Begin + Message(0, Answer) + Message(1, End, "x"), 1, Memory::None,
      Unusable + "an end of its batch with a payload)", { Start, Answer } },
    { "a huge payload", Begin + Message(0, Answer, "xxxx", std::uint64_t(1) << 62), 1, Memory::None,
      Unusable + "a message of 4611686018427387904 bytes, more than the 67108864 a message may have)", { Start } },
    { "a huge error", Begin + Message(0, Threw, "", (std::uint64_t(64) << 20) + 1), 1, Memory::None,
      Unusable + "a message of 67108865 bytes, more than the 67108864 a message may have)", { Start } },
    { "memory without descriptor", Begin + Message(0, AnswerWithMemory), 1, Memory::None,
      Unusable + "no shared memory came with it)", { Start } },
    { "empty memory", Begin + Message(0, AnswerWithMemory), 1, Memory::Empty,
      Unusable + "its shared memory is empty)", { Start } },
    { "unsealed memory", Begin + Message(0, AnswerWithMemory), 1, Memory::Unsealed,
      Unusable + "its shared memory is not sealed against growing and shrinking)", { Start } },
    { "writable memory", Begin + Message(0, AnswerWithMemory), 1, Memory::Writable,
      Unusable + "its shared memory is not sealed against writing)", { Start } },
    { "memory beyond the budget", Begin + Message(0, AnswerWithMemory), 1, Memory::BeyondTheBudget,
      Unusable + "its shared memory of 1099511627776 bytes is more than the 268435456 bytes it may take)",
      { Start } },
    { "two memories", Begin + Message(0, AnswerWithMemory), 1, Memory::Two,
      Unusable + "it sent more than one block of shared memory)", { Start } },
    { "descriptors beyond their room", Begin + Message(0, AnswerWithMemory), 1, Memory::Cut,
      Unusable + "it sent more than one block of shared memory)", { Start } },
    { "a file for memory", Begin + Message(0, AnswerWithMemory), 1, Memory::File,
      Unusable + "its shared memory is not sealed against growing and shrinking)", { Start } },
  };
}

// The messages reader reads of bytes, given at once or one at a time.
std::vector<HelperMessage> ReadAll(HelperFrameReader& reader, const std::string& bytes, bool byteByByte)
{
  std::vector<HelperMessage> messages;
  HelperMessage message;
  // There is no step in the loop head: the position moves by what the reader took, so bytes it
  // leaves are offered again. The loop relies on the reader taking something from each piece until
  // it refuses or the batch ends.
  for (std::size_t at = 0; at < bytes.size();)
  {
    const char* data = bytes.data() + at;
    std::size_t left = byteByByte ? 1 : bytes.size() - at;
    const std::size_t given = left;
    // Read moves data and left forward and returns true once for each complete message. One piece
    // may hold many messages, so it is called until it returns false; a message cut off at the end
    // of the piece stays begun inside the reader.
    while (reader.Read(data, left, message))
      messages.push_back(message);
    // After a refusal or the batch's end nothing is taken.
    if (left == given && (reader.Refused() || reader.BatchEnded()))
      break;
    // If a refusal comes in the middle of a piece, the bytes taken before it are counted here, and
    // the next round finds that nothing more is taken and leaves.
    at += given - left;
  }
  return messages;
}

// Runs each case with its bytes in one piece and then singly, each time with a new reader and a
// new count, and compares the refusal, the kinds, the end and the number of requests for
// descriptors.
TEST(vrexHelperFrameReader, MessagesAreReadAndRefusedByTheRulesOfTheHandOver)
{
  for (const Case& c : Cases())
    for (const bool byteByByte : { false, true })
    {
      SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ", at once"));
      int asked = 0;
      // The reader asks for descriptors through the last argument instead of taking them from a
      // socket, so the test chooses what arrives and counts how often it is asked.
      HelperFrameReader reader(0, c.end, Budget, vrex::detail::IsolatedResultPlace(), [&c, &asked]() {
        ++asked;
        return Descriptors(c.memory);
      });
      const std::vector<HelperMessage> messages = ReadAll(reader, c.bytes, byteByByte);
      EXPECT_EQ(c.refusal, reader.Refusal());
      std::vector<unsigned char> kinds;
      for (const HelperMessage& message : messages)
        kinds.push_back(message.kind);
      EXPECT_EQ(c.kinds, kinds);
      // The two exclude each other here: a case without a refusal has to contain the message that
      // ends its batch.
      EXPECT_EQ(c.refusal.empty(), reader.BatchEnded());
      // Descriptors are taken for an answer with memory alone.
      const bool withMemory =
        c.memory != Memory::None || c.refusal.find("no shared memory came with it") != std::string::npos;
      // Once and no more, also when the message arrives in single bytes.
      EXPECT_EQ(withMemory ? 1 : 0, asked);
      // Only the sealed block gets this far: its size is that of the memfd, and the payload sent
      // with the answer arrives as the text.
      for (const HelperMessage& message : messages)
        if (message.kind == HelperMessage::FinishedWithMemory)
        {
          ASSERT_TRUE(message.memory);
          EXPECT_EQ(4096u, message.memory->Size());
          EXPECT_EQ("header", message.text);
        }
    }
}

// What an item reported doing last, which item the helper is on, and what
// the work threw, cut to what a person reads.
TEST(vrexHelperFrameReader, TheCurrentItemAndWhatItDoesAreKnown)
{
  // The batch is of the items 3 and 4, so the first start must be for 3, not 0. No item answers
  // with memory, so the function that fetches descriptors can be empty.
  HelperFrameReader reader(3, 5, Budget, vrex::detail::IsolatedResultPlace(), {});
  const std::string bytes = Message(3, Start) + Message(3, Phase, "reading its header") +
                            Message(3, Threw, std::string(10000, 'e')) + Message(4, Start) +
                            Message(4, Phase, "decoding its pixel data");
  const std::vector<HelperMessage> messages = ReadAll(reader, bytes, false);
  ASSERT_EQ(5u, messages.size());
  EXPECT_EQ(3u, messages[2].index);
  // 10000 bytes were sent and at most 4096 are kept, from the front. Being too long is no refusal
  // for an error text, as it is for a phase.
  EXPECT_LE(messages[2].text.size(), 4096u);
  EXPECT_EQ(std::string(100, 'e'), messages[2].text.substr(0, 100));
  // Stays true although item 4 has started since: it tells that some item threw, not that the
  // current one did.
  EXPECT_TRUE(reader.Failed());
  EXPECT_TRUE(reader.Heard());
  EXPECT_TRUE(reader.InItem());
  EXPECT_EQ(4u, reader.Item());
  // Next is still 4 while item 4 is open; it moves on only when the item is answered or has
  // thrown.
  EXPECT_EQ(4u, reader.Next());
  // The phase of item 4, which replaced the one reported for item 3.
  EXPECT_EQ("decoding its pixel data", reader.PhaseText());
  EXPECT_FALSE(reader.Refused());
  EXPECT_FALSE(reader.BatchEnded());
}

// A payload with its place goes there (read straight into it, or given),
// beyond the bound of a text; an answer that the caller's check refuses
// leaves its item the current one, refused with the check's text.
TEST(vrexHelperFrameReader, PlacedPayloadsGoToTheirPlaceAndRefusedAnswersStayCurrent)
{
  std::vector<char> place(300000);
  // Offers the buffer only for a payload of exactly its size, and null for any other.
  HelperFrameReader reader(0, 2, Budget,
                           [&place](std::size_t, std::uint64_t bytes) {
                             return bytes == place.size() ? place.data() : nullptr;
                           },
                           {});
  std::string payload(place.size(), '\0');
  // The pattern repeats every 256 bytes, and half the payload, 150000 bytes, is no multiple of
  // 256. So halves that were swapped or written to the wrong offset would not compare equal.
  for (std::size_t i = 0; i < payload.size(); ++i)
    payload[i] = static_cast<char>(i * 7);
  // The header announces 300000 bytes but brings none; they are handed over below in two ways.
  const std::string head = Message(0, Start) + Message(0, Answer, "", payload.size());
  const char* data = head.data();
  std::size_t bytes = head.size();
  HelperMessage message;
  // The first call returns the start. The second takes the answer's header and returns false, as
  // its payload is still to come.
  ASSERT_TRUE(reader.Read(data, bytes, message));
  EXPECT_FALSE(reader.Read(data, bytes, message));
  // Half given as bytes, half read into its room.
  const std::size_t half = payload.size() / 2;
  data = payload.data();
  bytes = half;
  EXPECT_FALSE(reader.Read(data, bytes, message));
  std::size_t room = 0;
  // Gives the first byte not yet filled and how many are missing: 150000 bytes into the buffer,
  // with 150000 to go.
  char* into = reader.PlacedRoom(room);
  ASSERT_EQ(place.data() + half, into);
  ASSERT_EQ(payload.size() - half, room);
  std::memcpy(into, payload.data() + half, room);
  // The bytes are already in place, so the reader is told only their number. It completes the
  // message, whose text stays empty because the payload lies in the buffer.
  ASSERT_TRUE(reader.ReadPlaced(room, message));
  EXPECT_TRUE(message.placed);
  EXPECT_TRUE(message.text.empty());
  EXPECT_EQ(payload, std::string(place.data(), place.size()));
  EXPECT_EQ(1u, reader.Next());
  // With the payload complete there is no room left to offer.
  EXPECT_EQ(nullptr, reader.PlacedRoom(room));

  // The item counted as answered, with Next at 1. The refusal takes that back: item 0 is current
  // again and is the next one to be done. The text is kept as given, without the reader's own
  // opening words.
  reader.RefuseAnswer("its check refused it");
  EXPECT_TRUE(reader.Refused());
  EXPECT_EQ("its check refused it", reader.Refusal());
  EXPECT_TRUE(reader.InItem());
  EXPECT_EQ(0u, reader.Item());
  EXPECT_EQ(0u, reader.Next());
  const std::string more = Message(1, Start);
  data = more.data();
  bytes = more.size();
  // A start of item 1 would be in turn, but after a refusal no byte is taken: all 17 are still
  // there.
  EXPECT_FALSE(reader.Read(data, bytes, message));
  EXPECT_EQ(more.size(), bytes);
}
} // namespace
