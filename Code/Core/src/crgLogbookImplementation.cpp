/*
 * Bundles a logger with a default output, a set of additional outputs and an optional ITK output
 * window. A new object has no outputs attached; an initialize method or clone() binds the default
 * output first and then calls finishOutputs() for the rest. Cloning creates a fresh logger that
 * shares the existing additional outputs and the window, so a changed configuration can be
 * prepared on a copy before it replaces the current one.
 */
#define CRG_LOGBOOK_IMPLEMENTATION_INSTANTIATION
#include "crgLogbookImplementation.h"

#include "crgExceptionObject.h"
#include "crgSharedDefaultLogFileStream.h"
#include "crgSharedNULLStream.h"
#include "crgSharedStandardErrorStream.h"

template class itk::LoggerThreadWrapper<crg::core::XMLLogger>;

namespace crg
{
  namespace core
  {
    LogbookImplementation::LogbookImplementation()
    {
      _spLogger = LoggerType::New();
      _spDefaultOutput = SharedStreamLogOutput::New();
    }

    LogbookImplementation::~LogbookImplementation()
    {
      // A clone shares the window and may have pointed it to its own logger already, so only a
      // window that still targets this logger is reset.
      if (_spITKOutputWindow.IsNotNull() && _spITKOutputWindow->GetLogger() == _spLogger.GetPointer())
      {
        // ITK's output window outlives this logger; leave it without a target
        // rather than with a dangling one.
        _spITKOutputWindow->SetLogger(nullptr);
      }
    }

    LogbookImplementation::LoggerType* LogbookImplementation::getLogger() const
    {
      return _spLogger;
    }

    void LogbookImplementation::bindDefaultOutput(SharedFileStreamBase* stream)
    {
      // Kept so that clone() without a file name can hand the same stream to the copy, which goes
      // on writing to it without reopening anything.
      _spFileStream = stream;
      _spDefaultOutput->setSharedStream(stream);
      // Outputs are added directly to the wrapped logger (not through the
      // wrapper's queue), under the logger's output lock, so they are in place
      // before the implementation is made current.
      _spLogger->XMLLogger::AddLogOutput(_spDefaultOutput);
    }

    void LogbookImplementation::finishOutputs()
    {
      this->initializeAdditionalOutputs();
      // For a clone this is the moment the shared window switches over to the new logger.
      if (_spITKOutputWindow.IsNotNull())
      {
        _spITKOutputWindow->SetLogger(_spLogger);
      }
    }

    void LogbookImplementation::initializeOutputs(const std::string& fileName)
    {
      if (!fileName.empty())
      {
        SharedDefaultLogFileStream::Pointer fileStream = SharedDefaultLogFileStream::New();
        // Append mode preserves what earlier runs wrote to the same file.
        fileStream->getFileStream().open(fileName.c_str(), std::ios_base::out | std::ios_base::app);
        if (!fileStream->getFileStream().is_open())
        {
          crgExceptionIfLogbookStartedMacro(
            ExceptionObject,
            << "Error: cannot open specified file as default logbook output file. Filename: " << fileName);
        }
        this->bindDefaultOutput(fileStream);
      }
      else
      {
        this->bindDefaultOutput(SharedNULLStream::New());
      }
      this->finishOutputs();
    }

    void LogbookImplementation::initializeStandardErrorOutputs()
    {
      this->bindDefaultOutput(SharedStandardErrorStream::New());
      this->finishOutputs();
    }

    void LogbookImplementation::initializeAdditionalOutputs()
    {
      for (const auto& output : _additionalOutputs)
      {
        _spLogger->XMLLogger::AddLogOutput(output);
      }
    }

    void LogbookImplementation::addAdditionalLogOutput(itk::LogOutput* output)
    {
      if (output == nullptr)
      {
        return;
      }
      // The insertion fails for an output that is already registered, so the logger does not
      // receive it a second time.
      if (_additionalOutputs.insert(output).second)
      {
        _spLogger->XMLLogger::AddLogOutput(output);
      }
    }

    void LogbookImplementation::attachITKOutputWindow()
    {
      // Only the first attachment creates a window and installs it as ITK's global instance; a
      // clone inherits the window and merely redirects it.
      if (_spITKOutputWindow.IsNull())
      {
        _spITKOutputWindow = itk::LoggerOutput::New();
        itk::OutputWindow::SetInstance(_spITKOutputWindow);
      }
      _spITKOutputWindow->SetLogger(_spLogger);
    }

    LogbookImplementation::Pointer LogbookImplementation::clone() const
    {
      Pointer copy = Self::New();
      copy->_additionalOutputs = _additionalOutputs;
      copy->bindDefaultOutput(_spFileStream);
      copy->_spITKOutputWindow = _spITKOutputWindow;
      copy->finishOutputs();
      return copy;
    }

    LogbookImplementation::Pointer LogbookImplementation::clone(const std::string& fileName) const
    {
      Pointer copy = Self::New();
      copy->_additionalOutputs = _additionalOutputs;
      // Set before initializeOutputs(), whose last step redirects the window. If opening the file
      // throws, that step is not reached and the window stays with its present logger.
      copy->_spITKOutputWindow = _spITKOutputWindow;
      copy->initializeOutputs(fileName);
      return copy;
    }
  } // namespace core
} // namespace crg
