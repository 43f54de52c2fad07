#ifndef CRG_SHARED_STREAM_LOG_OUTPUT_H
#define CRG_SHARED_STREAM_LOG_OUTPUT_H

#include "crgSharedFileStreamBase.h"

#include "itkStdStreamLogOutput.h"

namespace crg
{
  namespace core
  {
    /** The logbook's default output: an ITK stream output over a shared
     * stream. It keeps the stream alive and writes and flushes under the
     * stream's mutex, so the outputs of an old and a new logbook implementation
     * that share one file never interleave inside an entry.
     */
    class SharedStreamLogOutput : public itk::StdStreamLogOutput
    {
    public:
      using Self = SharedStreamLogOutput;
      using Superclass = itk::StdStreamLogOutput;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(SharedStreamLogOutput, itk::StdStreamLogOutput);
      itkNewMacro(Self);

      /** The stream to write to; no output happens while none is set. */
      void setSharedStream(SharedFileStreamBase* stream);
      SharedFileStreamBase::Pointer getSharedStream() const;

      void Flush() override;
      void Write(double timestamp) override;
      void Write(std::string const& content) override;
      void Write(std::string const& content, double timestamp) override;

    protected:
      SharedStreamLogOutput() = default;
      ~SharedStreamLogOutput() override = default;

    private:
      // Guards _spStream: the logger thread may flush while the stream is bound.
      mutable std::mutex _bindMutex;
      SharedFileStreamBase::Pointer _spStream;
    };
  } // namespace core
} // namespace crg

#endif
