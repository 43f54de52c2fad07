#ifndef CRG_SHARED_FILE_STREAM_BASE_H
#define CRG_SHARED_FILE_STREAM_BASE_H

#include "itkLightObject.h"

#include <mutex>
#include <ostream>

namespace crg
{
  namespace core
  {
    /** A reference-counted output stream that several logbook implementations
     * share, so that a replacement of the implementation keeps the open file.
     * Writers serialise on the stream's mutex (see SharedStreamLogOutput).
     */
    class SharedFileStreamBase : public itk::LightObject
    {
    public:
      using Self = SharedFileStreamBase;
      using Superclass = itk::LightObject;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(SharedFileStreamBase, itk::LightObject);

      virtual std::ostream& getStream() = 0;

      /** Held by every output while it writes to or flushes the stream. */
      std::mutex& getStreamMutex() const { return _streamMutex; }

      SharedFileStreamBase(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      SharedFileStreamBase() = default;
      ~SharedFileStreamBase() override = default;

    private:
      mutable std::mutex _streamMutex;
    };
  } // namespace core
} // namespace crg

#endif
