#ifndef VREXREADERPROCESS_H
#define VREXREADERPROCESS_H

#include "vrexCoreExports.h"
#include "vrexReadContext.h"

#include <atomic>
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
// Third-party parsers and decoders (ITK's image IOs and the libraries under
// them, GDCM) may stop the process on damaged files (assertions, invalid
// memory access) or never return on crafted ones. Whatever they parse or
// decode therefore runs in a reader process, a helper program of the
// product started for the purpose: a helper that dies, runs out of its
// memory budget or stops making progress costs the file it was working on,
// never the program. The helper is started with posix_spawn, never by a fork
// of this program: a fork runs the program's fork handlers (ITK's thread
// pool joins its threads in them), which can keep a busy program from
// forking, or a forked child from running, for as long as other threads keep
// ITK busy. A helper serves one batch of requests after another (its
// start-up is paid once, not per batch), one batch at a time; one that
// stopped on an item or whose work threw is never used again. Large answers
// (decoded pixels) cross in shared memory that the helper fills and this
// program maps: they are never copied on the way.

// What became of one item of an isolated run.
class SharedMemory;

struct IsolatedResult
{
  enum State
  {
    Done,    // value holds what the work returned (unless placed)
    Failed,  // the work threw; value holds the message, cut by ReadableText
    Stopped, // the helper died or timed out on it; value says how
    NotRun   // an earlier item ended the run (see RunIsolated)
  };
  State state = NotRun;
  std::string value;
  // The shared memory of a Done answer that carried one (see
  // IsolatedAnswer::WithMemory), mapped into this program.
  std::shared_ptr<SharedMemory> memory;
  // A Stopped item at which the run's own time (IsolationLimits::
  // secondsInAll) ran out.
  bool runTimedOut = false;
};

struct VREXCORE_EXPORT IsolationLimits
{
  // A helper that does not finish an item within this long is ended; each
  // item's time counts from the end of the one before it (the first item's
  // from the call), whatever the helper sends meanwhile.
  double secondsPerItem = 60;
  // The time of the whole run, counted from the call (0: none beside
  // secondsPerItem): a read of several files whose limit is that of all of
  // them. An item that it ends is Stopped, named with this limit, and the
  // items after it are left NotRun.
  double secondsInAll = 0;
  // Address space a helper may take beyond what it has when the batch
  // starts.
  std::uint64_t memoryBudget = std::uint64_t(2) << 30;
  // After an item that stopped the helper, the rest run in a new helper
  // (true) or are left NotRun (false).
  bool continueAfterStop = true;
  // The run may take a helper that an earlier one left waiting, and leaves
  // its helper waiting when it went well (true), or starts a helper and
  // ends it (false).
  bool reuseHelper = true;
  // The files that secondsPerItem counts already (see
  // ReadTimeLimitForBytes). A data file that the helper names for an item
  // beyond them (ReportIsolatedDataFile: the detached data of a header)
  // adds its own time to that item's, by the same rule for the bytes its
  // blocks hold (a sparse file counts what it holds, not its apparent
  // size), up to the time of memoryBudget bytes in all.
  std::vector<std::string> countedFiles;
};

// Where the value of a finished item goes: memory for exactly bytes bytes,
// or null to keep it in the result's value. Called in the calling thread.
using IsolatedResultPlace = std::function<char*(std::size_t index, std::uint64_t bytes)>;

// The check of the answer of an item that is Done, run in the calling
// thread as the answer arrives, before its helper serves anything else:
// it throws (a std::exception with UnusableAnswerText, say) to refuse it.
// It may keep what it made of the answer.
using IsolatedAnswerCheck = std::function<void(std::size_t index, IsolatedResult& result)>;

// Runs the requests items, in this order, as one batch of the helper
// program (one helper for all of them, a new one after an item that stopped
// it), which answers each through ServeIsolatedRequests, and returns each
// item's result. The helper holds its standard streams (its requests on its
// standard input) and its answer pipe only; this program's ends of them are
// close-on-exec. Any thread may call it: each call has a helper of its own.
// Nothing the helper sends is trusted: messages out of their order, of an
// unknown kind or beyond their length (a phase 4 KB, a text 64 MB, a placed
// payload what place took), more than 256 phases for one item, and shared
// memory that is not a memfd sealed against growing, shrinking and writing
// or is larger than the memory budget end the helper, and the item is Stopped
// with UnusableAnswerText; a helper that closes its answer channel before
// the batch ends is ended (Stopped: how it ended). Shared memory is mapped
// and its descriptor closed at once. An answer that check refuses ends its
// helper, which never serves again, and its item is Stopped with what the
// check threw. Each helper has a process group of its own: whatever it
// started ends with it (when it ends, or is ended), so that nothing it left
// keeps a channel open beyond it.
// When the calling thread's read is cancelled (vrexReadCancellation.h), the
// helper is ended and the call throws ReadCancelled.
VREXCORE_EXPORT std::vector<IsolatedResult> RunIsolated(const std::string& program, const std::vector<std::string>& items,
                                        const IsolationLimits& limits = IsolationLimits(),
                                        const IsolatedResultPlace& place = IsolatedResultPlace(),
                                        const IsolatedAnswerCheck& check = IsolatedAnswerCheck());

// The time one thread spends in RunIsolated (whose runs keep their own
// limits), so that code that waits for the thread with a limit of its own
// counts the thread's own work alone. Set on a thread by a Scope (the clock
// of its read context, see vrexReadContext.h); any thread may ask.
class VREXCORE_EXPORT IsolatedRunClock
{
public:
  // Seconds the thread has spent in runs so far, a run going on included.
  double Seconds() const;
  class VREXCORE_EXPORT Scope
  {
  public:
    explicit Scope(IsolatedRunClock& clock);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    const ReadContext::Scope m_Scope;
  };
  // Marks the calling thread's run while it lasts (RunIsolated's own).
  class VREXCORE_EXPORT Run
  {
  public:
    Run();
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

  private:
    IsolatedRunClock* m_Clock;
  };

private:
  // Steady-clock nanoseconds: of the runs that ended, and the start of the
  // one going on (0: none).
  std::atomic<std::int64_t> m_DoneNanoseconds{ 0 };
  std::atomic<std::int64_t> m_RunStart{ 0 };
};

// Runs look (this program's own look at files: their kind, their first
// bytes) on a thread of its own and waits for it for seconds of its own
// time (what it spends in RunIsolated, whose runs keep their own limits,
// not counted): a file on a mount that does not answer blocks whatever
// stats or reads it, without end. True when look returned (what it threw is
// thrown); false when it did not in time: it is left behind, with its
// reads' cancellation (vrexReadCancellation.h) cancelled, so that the
// helpers it runs end and it stops where it checks that. When the calling
// thread's read is cancelled, the wait ends at once and throws
// ReadCancelled. Where no thread can be started, the caller runs look.
VREXCORE_EXPORT bool LookWithin(const std::function<void()>& look, double seconds);

// Memory shared between a helper and this program (a memfd): the helper
// creates and fills it, this program maps what arrives. Unmapped and closed
// when the last owner lets it go.
class VREXCORE_EXPORT SharedMemory
{
public:
  // bytes of new shared memory, mapped for reading and writing with its
  // pages in place (taking them one fault at a time as a decoder writes
  // costs a large image a quarter more), or without populate taking them
  // as they are first touched. Throws std::bad_alloc when the system
  // refuses it.
  static std::shared_ptr<SharedMemory> Create(std::size_t bytes, bool populate = true);
  // Maps the shared memory of fd (which it takes over and closes: the
  // mapping holds the memory); null when it cannot be mapped or is not
  // sealed against growing, shrinking and writing (F_SEAL_GROW,
  // F_SEAL_SHRINK, F_SEAL_WRITE; see SealAgainstWriting), so that no
  // process can change it any more. The mapping is private: what this
  // program writes into it stays its own.
  static std::shared_ptr<SharedMemory> Map(int fd);
  ~SharedMemory();
  // Unmaps this process's view of memory made by Create (Data() is null
  // after it) and seals it against writing: done before it is handed over.
  // False when it cannot be sealed (a writable view of it remains).
  bool SealAgainstWriting();
  char* Data() const { return m_Data; }
  std::size_t Size() const { return m_Bytes; }
  // The memfd of memory made by Create; -1 for mapped memory.
  int Descriptor() const { return m_Fd; }

private:
  SharedMemory(int fd, char* data, std::size_t bytes);
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  int m_Fd;
  char* m_Data;
  std::size_t m_Bytes;
};

// What the work of one request answers: a text, memory of a size that the
// work fills (the pixels of a slice), or a text with shared memory beside it
// (an image's header and its pixels). Uninitialized memory takes its pages
// only as the work writes them (a decoder that fails early costs nothing);
// either goes to the parent without a copy of its own.
class VREXCORE_EXPORT IsolatedAnswer
{
public:
  IsolatedAnswer(std::string text = std::string());
  static IsolatedAnswer Uninitialized(std::size_t bytes);
  static IsolatedAnswer WithMemory(std::string text, std::shared_ptr<SharedMemory> memory);
  char* Data() { return m_Memory ? m_Memory.get() : &m_Text[0]; }
  const char* Data() const { return m_Memory ? m_Memory.get() : m_Text.data(); }
  std::size_t Size() const { return m_Memory ? m_Bytes : m_Text.size(); }
  const std::shared_ptr<SharedMemory>& Shared() const { return m_Shared; }

private:
  std::string m_Text;
  std::unique_ptr<char[]> m_Memory;
  std::size_t m_Bytes = 0;
  std::shared_ptr<SharedMemory> m_Shared;
};

// Whether a helper enters its sandbox (vrexHelperSandbox.h) before its
// first request: every helper of the product does. Unconfined are only the
// test programs that play a decoder gone wrong (one that forks, or writes
// files), to show what the reading code does whatever a helper does.
enum class HelperConfinement
{
  Sandboxed,
  Unconfined
};

// The helper program's side: enters its sandbox (see HelperConfinement),
// reads the batches RunIsolated sends, takes each batch's memory budget,
// and answers each request with work(request) (a thrown exception's
// message: Failed), until its standard input ends or stays idle for a
// minute. It ends with its parent (SIGKILL as its parent-death signal, and
// at once when its parent has gone before it starts) and writes no core
// file. Shared memory of an answer is sealed against writing before it
// goes (see SealAgainstWriting). Returns the program's exit code.
VREXCORE_EXPORT int ServeIsolatedRequests(const std::function<IsolatedAnswer(const std::string&)>& work,
                                          HelperConfinement confinement = HelperConfinement::Sandboxed);

// For the fuzz programs alone: from now on, RunIsolated answers the
// requests meant for the helper program of this file name
// ("VrexImageReaderHelper") with work, in the calling process, as the
// helper would (an answer's shared memory sealed and mapped, its check
// run), so that coverage and the sanitizers see the decoders. Nothing
// isolates the work then: a decoder that stops, stops this process. No
// file, option or setting of the product reaches it; call it before the
// first read, from the program's own code.
VREXCORE_EXPORT void AnswerRequestsInThisProcess(const std::string& helperName,
                                                 const std::function<IsolatedAnswer(const std::string&)>& work);

// The checks of an answer's content, for the reading code of every helper
// (the hand-over itself is checked by RunIsolated). Each throws
// std::runtime_error with UnusableAnswerText.
//
// "the reader sent an answer this program cannot use (<why>)".
VREXCORE_EXPORT std::string UnusableAnswerText(const std::string& why);
// The bytes of the pixels of an image of these sizes (one per axis) and
// bytesPerPixel (components times their bytes): refused where a factor is
// 0 or the product overflows.
VREXCORE_EXPORT std::uint64_t AnswerPixelBytes(const std::vector<std::uint64_t>& sizes, std::uint64_t bytesPerPixel);
// Refuses memory that is missing or holds fewer than bytes bytes. (Its size
// is within the memory budget already, see RunIsolated.)
VREXCORE_EXPORT void CheckAnswerMemory(const SharedMemory* memory, std::uint64_t bytes);
// Ends the idle helpers of program, so that the next run starts one (with
// the environment this program has then).
VREXCORE_EXPORT void EndIdleHelpers(const std::string& program);

// The helper program name in the folder of the library that holds address
// (helpers lie beside their libraries, in the build tree and the install
// tree alike); name alone when that folder cannot be told.
VREXCORE_EXPORT std::string ProgramBesideLibrary(const void* address, const std::string& name);

// In the helper, during work: what the work is doing now ("reading its
// header", "decoding its pixel data"), so that a helper that ends or stalls
// is reported with it. Does nothing outside a helper.
VREXCORE_EXPORT void ReportIsolatedPhase(const std::string& phase);
// In the helper, during work: a data file that the item's file names (a
// header's detached data), whose size its time limit then counts (see
// IsolationLimits::countedFiles). Does nothing outside a helper.
VREXCORE_EXPORT void ReportIsolatedDataFile(const std::string& path);

// In the helper, before its reader opens path (a file of the request):
// throws std::runtime_error naming it where it is no regular file nor a
// folder (a named pipe, a device, a socket), which would block the reader
// or never end.
VREXCORE_EXPORT void RefuseSpecialFile(const std::string& path);

// A flat encoding of plain values for the requests and results of isolated
// work.
class VREXCORE_EXPORT RecordWriter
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
class VREXCORE_EXPORT RecordReader
{
public:
  explicit RecordReader(const std::string& bytes);
  double Number();
  std::uint64_t Integer();
  std::string Text();
  bool AtEnd() const { return m_Position == m_Bytes.size(); }

private:
  void Take(void* out, std::size_t bytes);
  const std::string& m_Bytes;
  std::size_t m_Position = 0;
};

// The time a reader may take for an item whose files hold bytes bytes: 30 s
// and one more for each 8 MB.
VREXCORE_EXPORT double ReadTimeLimitForBytes(std::uint64_t bytes);
// Sets the base of ReadTimeLimitForBytes (30 s) for the whole program: the
// tests of stalled reads shorten it.
VREXCORE_EXPORT void SetReadTimeLimitBaseSeconds(double seconds);
} // namespace detail
} // namespace vrex

#endif
