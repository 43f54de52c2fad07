#ifndef CRG_SHARED_NULL_STREAM_H
#define CRG_SHARED_NULL_STREAM_H

#include "crgSharedFileStreamBase.h"

#include "itkObjectFactory.h"

#include <streambuf>

namespace crg
{
  namespace core
  {
    /** A stream that discards everything; the default output of a logbook
     * without file name. */
    class SharedNULLStream : public SharedFileStreamBase
    {
    public:
      using Self = SharedNULLStream;
      using Superclass = SharedFileStreamBase;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(SharedNULLStream, SharedFileStreamBase);
      itkNewMacro(Self);

      std::ostream& getStream() override { return _stream; }

    protected:
      /** Accepts and drops every character. */
      class NullBuffer : public std::streambuf
      {
      protected:
        int_type overflow(int_type c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char_type*, std::streamsize n) override { return n; }
      };

      SharedNULLStream() : _stream(&_buffer) {}
      ~SharedNULLStream() override = default;

    private:
      NullBuffer _buffer;
      std::ostream _stream;
    };
  } // namespace core
} // namespace crg

#endif
