#ifndef VREXDICOMISOLATION_H
#define VREXDICOMISOLATION_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vrex
{
namespace detail
{
// GDCM, as Debian builds it, stops the process on some damaged files
// (assertions), and its decoders may fail worse on crafted ones. Whatever
// GDCM parses or decodes therefore runs in a child process forked for the
// purpose: a child that dies, runs out of its memory budget or stops
// making progress costs the file it was working on, never the program.

// What became of one item of an isolated run.
struct IsolatedResult
{
  enum State
  {
    Done,    // value holds what the work returned
    Failed,  // the work threw; value holds the message
    Stopped, // the child died or timed out on it; value says how
    NotRun   // an earlier item ended the run (see RunIsolated)
  };
  State state = NotRun;
  std::string value;
};

struct IsolationLimits
{
  // A child that reports nothing for this long is ended.
  double secondsPerItem = 60;
  // Address space a child may take beyond what it inherits.
  std::uint64_t memoryBudget = std::uint64_t(2) << 30;
  // After an item that stopped the child, the rest run in a new child
  // (true) or are left NotRun (false).
  bool continueAfterStop = true;
};

// Runs work(i) for i = 0 .. count-1, in this order, in child processes, and
// returns each item's result. Work must not touch the parent's state other
// than through its return value (and memory shared on purpose, see
// SharedBuffer).
std::vector<IsolatedResult> RunIsolated(std::size_t count, const std::function<std::string(std::size_t)>& work,
                                        const IsolationLimits& limits = IsolationLimits());

// Memory that a child's writes reach the parent through (anonymous shared
// mapping made before the fork). Throws std::bad_alloc when it cannot be
// mapped.
class SharedBuffer
{
public:
  explicit SharedBuffer(std::size_t bytes);
  ~SharedBuffer();
  SharedBuffer(const SharedBuffer&) = delete;
  SharedBuffer& operator=(const SharedBuffer&) = delete;
  char* Data() const { return m_Data; }
  std::size_t Size() const { return m_Size; }

private:
  char* m_Data = nullptr;
  std::size_t m_Size = 0;
};

// A flat encoding of plain values for the results of isolated work.
class RecordWriter
{
public:
  void Number(double value);
  void Integer(std::uint64_t value);
  void Text(const std::string& text);
  const std::string& Bytes() const { return m_Bytes; }

private:
  std::string m_Bytes;
};

// Reads what RecordWriter wrote, in the same order; throws
// std::runtime_error when the record ends early.
class RecordReader
{
public:
  explicit RecordReader(const std::string& bytes);
  double Number();
  std::uint64_t Integer();
  std::string Text();

private:
  void Take(void* out, std::size_t bytes);
  const std::string& m_Bytes;
  std::size_t m_Position = 0;
};
} // namespace detail
} // namespace vrex

#endif
