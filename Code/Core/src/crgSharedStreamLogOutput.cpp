/*
 * Writes log text to a file stream that several outputs can share. _bindMutex guards which stream
 * is bound, the stream's own mutex keeps writes of different outputs apart. Each operation copies
 * the pointer under the first lock and releases it before taking the second; with no stream bound
 * it does nothing.
 */
#include "crgSharedStreamLogOutput.h"

#include <iomanip>

namespace crg
{
  namespace core
  {
    void SharedStreamLogOutput::setSharedStream(SharedFileStreamBase* stream)
    {
      std::lock_guard<std::mutex> guard(_bindMutex);
      _spStream = stream;
    }

    SharedFileStreamBase::Pointer SharedStreamLogOutput::getSharedStream() const
    {
      std::lock_guard<std::mutex> guard(_bindMutex);
      return _spStream;
    }

    void SharedStreamLogOutput::Flush()
    {
      // The local smart pointer keeps the stream alive during the call even when setSharedStream
      // binds another one meanwhile.
      if (SharedFileStreamBase::Pointer stream = this->getSharedStream())
      {
        std::lock_guard<std::mutex> guard(stream->getStreamMutex());
        stream->getStream().flush();
      }
    }

    void SharedStreamLogOutput::Write(double timestamp)
    {
      if (SharedFileStreamBase::Pointer stream = this->getSharedStream())
      {
        std::lock_guard<std::mutex> guard(stream->getStreamMutex());
        stream->getStream() << std::setprecision(30) << timestamp;
      }
    }

    void SharedStreamLogOutput::Write(std::string const& content)
    {
      if (SharedFileStreamBase::Pointer stream = this->getSharedStream())
      {
        std::lock_guard<std::mutex> guard(stream->getStreamMutex());
        stream->getStream() << content;
      }
    }

    void SharedStreamLogOutput::Write(std::string const& content, double timestamp)
    {
      if (SharedFileStreamBase::Pointer stream = this->getSharedStream())
      {
        std::lock_guard<std::mutex> guard(stream->getStreamMutex());
        // One lock covers the whole statement, so timestamp and content stay together.
        stream->getStream() << std::setprecision(30) << timestamp << "  :  " << content;
      }
    }
  } // namespace core
} // namespace crg
