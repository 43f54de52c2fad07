/*
 * Turns log records into text lines in two layouts and writes them to a stream. Each line is built
 * in a private string stream with the classic locale, then written and flushed as one block under
 * a mutex shared by the text back ends. The same mutex guards the flag that lets the time-stamp
 * line appear once, ahead of the first smart line.
 */
#include "vrexLogBackendText.h"

#include <ctime>
#include <iomanip>
#include <iostream>
#include <locale>
#include <mutex>
#include <sstream>
#include <string>

namespace vrex
{
  namespace
  {
    // Guards g_init and the writing of whole lines, for every text back end.
    std::mutex& OutputMutex()
    {
      // Allocated once and not deleted, so statements logged during static destruction can still
      // lock it.
      static std::mutex* mutex = new std::mutex;
      return *mutex;
    }

    // Set once the time-stamp line of the smart format has been written.
    bool g_init = false;

    // Smart lines use the two marks and the prefix, full lines only the word.
    struct LevelMarks
    {
      char opening;
      char closing;
      const char* prefix;
      const char* word;
    };

    LevelMarks MarksOf(LogLevel level)
    {
      switch (level)
      {
        case LogLevel::Info:
          return {'[', ']', "", "INFO"};
        case LogLevel::Warn:
          return {'!', '!', "WARNING: ", "WARN"};
        case LogLevel::Error:
          return {'#', '#', "ERROR: ", "ERROR"};
        case LogLevel::Fatal:
          return {'*', '*', "FATAL: ", "FATAL"};
        case LogLevel::Debug:
          return {'{', '}', "DEBUG: ", "DEBUG"};
      }
      // Reached when an integer outside the enumerators was cast to LogLevel.
      return {'[', ']', "", ""};
    }

    void WriteLine(std::ostream& out, const std::string& line)
    {
      // Unformatted output ignores any width or fill set on the target stream.
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
      out.flush();
    }

    std::string TimeStamp()
    {
      const std::time_t now = std::time(nullptr);
      // ctime_r: ctime's text form without its shared static buffer.
      char buffer[64] = {};
      if (ctime_r(&now, buffer) == nullptr)
      {
        // Without a stamp the line is still written, just with that field empty.
        return std::string();
      }
      std::string text(buffer);
      if (!text.empty() && text.back() == '\n')
      {
        text.back() = ' ';
      }
      return text;
    }
  }

  LogBackendText::~LogBackendText() = default;

  void LogBackendText::AppendTimeStamp(std::ostream& out) const
  {
    const std::string stamp = TimeStamp();
    out.write(stamp.data(), static_cast<std::streamsize>(stamp.size()));
  }

  void LogBackendText::FormatSmart(std::ostream& out, const LogMessage& message, int /*threadID*/) const
  {
    const LevelMarks marks = MarksOf(message.level);

    std::lock_guard<std::mutex> lock(OutputMutex());
    if (!g_init)
    {
      // Set before writing, so a throwing stream does not cause a second attempt at the stamp.
      g_init = true;
      WriteLine(out, TimeStamp() + "\n");
    }

    std::ostringstream line;
    line.imbue(std::locale::classic());
    // Processor time used by the process so far, in seconds; read under the
    // lock so that the values of consecutive lines never go backwards.
    const double seconds = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
    // A warning "disk full" after 0.25 s of processor time reads "!0.250! WARNING: disk full".
    line << marks.opening << std::fixed << std::setprecision(3) << seconds << marks.closing << ' ';
    if (!message.category.empty())
    {
      line << '[' << message.category << "] ";
    }
    line << marks.prefix << message.message << '\n';
    WriteLine(out, line.str());
  }

  void LogBackendText::FormatFull(std::ostream& out, const LogMessage& message, int threadID) const
  {
    // Composed before the lock is taken, so other threads wait only for the write itself.
    std::ostringstream line;
    line.imbue(std::locale::classic());
    // The base changes just for the thread id, so 255 appears as "ff" while the line number stays
    // decimal.
    line << MarksOf(message.level).word << '|' << TimeStamp() << "||" << message.filePath << '('
         << message.lineNumber << ")|" << message.functionName << '|' << std::hex << threadID << std::dec
         << '|' << message.moduleName << '|' << message.category << message.message << '\n';

    std::lock_guard<std::mutex> lock(OutputMutex());
    WriteLine(out, line.str());
  }

  void LogBackendText::FormatSmart(const LogMessage& message, int threadID) const
  {
    FormatSmart(std::cout, message, threadID);
  }

  void LogBackendText::FormatFull(const LogMessage& message, int threadID) const
  {
    FormatFull(std::cout, message, threadID);
  }
}
