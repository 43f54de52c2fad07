#ifndef CRG_SHARED_STANDARD_ERROR_STREAM_H
#define CRG_SHARED_STANDARD_ERROR_STREAM_H

#include "crgSharedFileStreamBase.h"

#include "itkObjectFactory.h"

#include <iostream>

namespace crg
{
  namespace core
  {
    /** Standard error as logbook stream: where the entries go when the default
     * log file cannot be opened at the start. */
    class SharedStandardErrorStream : public SharedFileStreamBase
    {
    public:
      using Self = SharedStandardErrorStream;
      using Superclass = SharedFileStreamBase;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(SharedStandardErrorStream, SharedFileStreamBase);
      itkNewMacro(Self);

      std::ostream& getStream() override { return std::cerr; }

    protected:
      SharedStandardErrorStream() = default;
      ~SharedStandardErrorStream() override = default;
    };
  } // namespace core
} // namespace crg

#endif
