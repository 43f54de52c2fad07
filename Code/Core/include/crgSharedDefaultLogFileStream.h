#ifndef CRG_SHARED_DEFAULT_LOG_FILE_STREAM_H
#define CRG_SHARED_DEFAULT_LOG_FILE_STREAM_H

#include "crgSharedFileStreamBase.h"

#include "itkObjectFactory.h"

#include <fstream>

namespace crg
{
  namespace core
  {
    /** The logbook file; it closes when the last implementation lets it go. */
    class SharedDefaultLogFileStream : public SharedFileStreamBase
    {
    public:
      using Self = SharedDefaultLogFileStream;
      using Superclass = SharedFileStreamBase;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(SharedDefaultLogFileStream, SharedFileStreamBase);
      itkNewMacro(Self);

      std::ostream& getStream() override { return _stream; }

      /** The file stream itself, for opening and checking it. */
      std::ofstream& getFileStream() { return _stream; }

    protected:
      SharedDefaultLogFileStream() = default;
      ~SharedDefaultLogFileStream() override = default;

    private:
      std::ofstream _stream;
    };
  } // namespace core
} // namespace crg

#endif
