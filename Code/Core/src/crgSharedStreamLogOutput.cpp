#include "crgSharedStreamLogOutput.h"

namespace crg
{
  namespace core
  {
    void SharedStreamLogOutput::setSharedStream(SharedFileStreamBase* stream)
    {
      _spStream = stream;
      if (stream != nullptr)
      {
        this->SetStream(stream->getStream());
      }
    }

    void SharedStreamLogOutput::Flush()
    {
      if (_spStream.IsNotNull())
      {
        std::lock_guard<std::mutex> guard(_spStream->getStreamMutex());
        Superclass::Flush();
      }
    }

    void SharedStreamLogOutput::Write(double timestamp)
    {
      if (_spStream.IsNotNull())
      {
        std::lock_guard<std::mutex> guard(_spStream->getStreamMutex());
        Superclass::Write(timestamp);
      }
    }

    void SharedStreamLogOutput::Write(std::string const& content)
    {
      if (_spStream.IsNotNull())
      {
        std::lock_guard<std::mutex> guard(_spStream->getStreamMutex());
        Superclass::Write(content);
      }
    }

    void SharedStreamLogOutput::Write(std::string const& content, double timestamp)
    {
      if (_spStream.IsNotNull())
      {
        std::lock_guard<std::mutex> guard(_spStream->getStreamMutex());
        Superclass::Write(content, timestamp);
      }
    }
  } // namespace core
} // namespace crg
