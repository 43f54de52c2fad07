#ifndef CRG_LOGBOOK_IMPLEMENTATION_H
#define CRG_LOGBOOK_IMPLEMENTATION_H

#include "crgSharedFileStreamBase.h"
#include "crgSharedStreamLogOutput.h"
#include "crgXMLLogger.h"

#include "itkLoggerOutput.h"
#include "itkLoggerThreadWrapper.h"

#include <set>
#include <string>

namespace crg
{
  namespace core
  {
    /** What stands behind the logbook facade: a thread-wrapped XML logger with
     * its default output (the log file), additional outputs and optionally
     * ITK's output window. An implementation is configured before it is made
     * current and not changed afterwards (except for attaching the ITK output
     * window, which the facade does under its mutexes); every other change of
     * configuration builds a clone.
     */
    class LogbookImplementation : public itk::LightObject
    {
    public:
      using Self = LogbookImplementation;
      using Superclass = itk::LightObject;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(LogbookImplementation, itk::LightObject);
      itkNewMacro(Self);

      using LoggerType = itk::LoggerThreadWrapper<XMLLogger>;
      using OutputPointer = itk::LogOutput::Pointer;

      struct OutputPointerLess
      {
        bool operator()(const OutputPointer& a, const OutputPointer& b) const
        {
          return a.GetPointer() < b.GetPointer();
        }
      };
      using AdditionalOutputSetType = std::set<OutputPointer, OutputPointerLess>;

      LoggerType* getLogger() const;

      /** Binds the default output to the file (opened for appending), or to a
       * discarding stream when the name is empty, then adds the additional
       * outputs and re-points a held ITK output window. Throws
       * crg::core::ExceptionObject when the file cannot be opened. */
      void initializeOutputs(const std::string& fileName);

      /** Binds the default output to standard error; otherwise as
       * initializeOutputs. The fallback when the log file cannot be opened. */
      void initializeStandardErrorOutputs();

      void initializeAdditionalOutputs();

      /** Adds the output once; an output already present is ignored. */
      void addAdditionalLogOutput(itk::LogOutput* output);

      const AdditionalOutputSetType& getAdditionalOutputs() const { return _additionalOutputs; }

      /** Installs a redirection of ITK's output window into this logger if
       * none is held, and points the held one at this logger. */
      void attachITKOutputWindow();
      itk::LoggerOutput* getITKOutputWindow() const { return _spITKOutputWindow; }

      SharedFileStreamBase* getFileStream() const { return _spFileStream; }

      /** A copy that shares the open file stream, the additional outputs and
       * the ITK output window. */
      Pointer clone() const;

      /** A copy with another file; additional outputs and the ITK output
       * window are carried along. Throws like initializeOutputs. */
      Pointer clone(const std::string& fileName) const;

      LogbookImplementation(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      LogbookImplementation();
      ~LogbookImplementation() override;

      void bindDefaultOutput(SharedFileStreamBase* stream);
      void finishOutputs();

    private:
      itk::LoggerOutput::Pointer _spITKOutputWindow;
      LoggerType::Pointer _spLogger;
      AdditionalOutputSetType _additionalOutputs;
      SharedStreamLogOutput::Pointer _spDefaultOutput;
      SharedFileStreamBase::Pointer _spFileStream;
    };
  } // namespace core
} // namespace crg

#ifndef CRG_LOGBOOK_IMPLEMENTATION_INSTANTIATION
extern template class itk::LoggerThreadWrapper<crg::core::XMLLogger>;
#endif

#endif
