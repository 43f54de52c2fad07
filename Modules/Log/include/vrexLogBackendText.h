#ifndef VREX_LOG_BACKEND_TEXT_H
#define VREX_LOG_BACKEND_TEXT_H

#include "vrexLogBackendBase.h"
#include "vrexLogExports.h"

#include <iosfwd>

namespace vrex
{
  /** Base of back ends that write text lines: the short smart line and the full,
   *  pipe-separated line. A line is composed apart and written in one piece under
   *  a library-wide output lock, so lines of several threads do not mix and the
   *  target stream's formatting state is left untouched. */
  class VREXLOG_EXPORT LogBackendText : public LogBackendBase
  {
  public:
    ~LogBackendText() override;

    /** Writes one smart line; the first smart line of the process (of any text
     *  back end) is preceded by a line holding the time stamp. The thread id
     *  is not shown. */
    void FormatSmart(std::ostream& out, const LogMessage& message, int threadID = 0) const;

    /** Writes one full line; the thread id appears in lower-case hexadecimal. */
    void FormatFull(std::ostream& out, const LogMessage& message, int threadID = 0) const;

    /** Both on standard output. */
    void FormatSmart(const LogMessage& message, int threadID = 0) const;
    void FormatFull(const LogMessage& message, int threadID = 0) const;

    /** Writes the local time in ctime form with its line feed replaced by a blank. */
    void AppendTimeStamp(std::ostream& out) const;
  };
}

#endif
