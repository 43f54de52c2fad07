#include "crgLogbook.h"

#include "crgExceptionObject.h"
#include "crgCastRawMetaProperty.h"
#include "crgLogbookImplementation.h"
#include "crgMetaProperty.h"
#include "crgSmartMetaProperty.h"
#include "crgSyncObject.h"

#include <iostream>
#include <mutex>

namespace crg
{
  namespace core
  {
    template bool castRawMetaProperty<LogbookImplementation::Pointer, itk::LightObject*, LogbookImplementation>(
      const MetaPropertyBase* pProperty, LogbookImplementation::Pointer& target);

    std::atomic<Logbook::PriorityLevelType> Logbook::_currentPriorityLevel{
      itk::LoggerBaseEnums::PriorityLevel::INFO };

    namespace
    {
      /** The logbook's shared state. Built on first use (framework code may log
       * from static initialisers of any library) and released at process exit.
       */
      struct LogbookState
      {
        /** Guards start-up and every exchange of the implementation, held first
         * and for the whole configuration change. Recursive because building a
         * replacement may raise, and raising writes to the logbook. */
        std::recursive_mutex _testMutex;
        /** Held second, while the implementation is exchanged. */
        std::mutex _initMutex;
        /** Guards only the pointer itself: writers take a counted reference
         * under it, so a concurrent exchange can never free the implementation
         * a writer is using. */
        std::mutex _pointerMutex;
        LogbookImplementation::Pointer _spLoggerImpl;
        std::string _defaultFilename = "Coregis.log";
        bool _syncedAsDedicated = false;
        std::once_flag _fallbackNotice;
        /** Set at process exit once the implementation was released. */
        std::atomic<bool> _released{ false };
      };

      LogbookState& state();

      /** Releases the implementation at process exit (flushing it and joining
       * its logger thread) while the state itself stays valid, so that code
       * running later in the exit sequence can still log. */
      struct LogbookExitRelease
      {
        ~LogbookExitRelease()
        {
          LogbookState& s = state();
          LogbookImplementation::Pointer previous;
          {
            std::lock_guard<std::recursive_mutex> testGuard(s._testMutex);
            std::lock_guard<std::mutex> initGuard(s._initMutex);
            std::lock_guard<std::mutex> pointerGuard(s._pointerMutex);
            std::swap(previous, s._spLoggerImpl);
            s._released = true;
          }
        }
      };

      LogbookState& state()
      {
        // Never destroyed: framework code may log from any static destructor.
        static LogbookState* s = new LogbookState;
        static LogbookExitRelease release;
        return *s;
      }

      LogbookImplementation::Pointer currentImplementation()
      {
        LogbookState& s = state();
        std::lock_guard<std::mutex> guard(s._pointerMutex);
        return s._spLoggerImpl;
      }

      /** Exchanges the implementation; the caller holds _testMutex. Returns the
       * previous one so that the caller releases it (which joins its logger
       * thread) after the locks are gone. */
      LogbookImplementation::Pointer exchangeImplementation(LogbookImplementation* implementation)
      {
        LogbookState& s = state();
        LogbookImplementation::Pointer previous = implementation;
        std::lock_guard<std::mutex> initGuard(s._initMutex);
        std::lock_guard<std::mutex> pointerGuard(s._pointerMutex);
        std::swap(previous, s._spLoggerImpl);
        return previous;
      }
    } // namespace

    void Logbook::write(PriorityLevelType level, const std::string& message)
    {
      LogbookImplementation::Pointer implementation = currentImplementation();
      if (implementation.IsNull())
      {
        initializeLogger();
        implementation = currentImplementation();
      }
      if (implementation.IsNotNull())
      {
        implementation->getLogger()->Write(level, message);
        if (state()._released)
        {
          // Late in the process exit no logger thread may get another cycle.
          implementation->getLogger()->Flush();
        }
      }
    }

    void Logbook::initializeLogger()
    {
      LogbookState& s = state();
      LogbookImplementation::Pointer previous;
      std::lock_guard<std::recursive_mutex> testGuard(s._testMutex);
      if (currentImplementation().IsNotNull())
      {
        return;
      }
      LogbookImplementation::Pointer implementation = LogbookImplementation::New();
      try
      {
        implementation->initializeOutputs(s._defaultFilename);
      }
      catch (const ExceptionObject& e)
      {
        // A working directory without write access must not turn every log
        // write into a failure of the operation that logs.
        implementation = LogbookImplementation::New();
        implementation->initializeStandardErrorOutputs();
        std::call_once(s._fallbackNotice, [&]() {
          std::cerr << "Coregis logbook: cannot open the log file \"" << s._defaultFilename
                    << "\"; log entries are written to standard error instead. (" << e.GetDescription()
                    << ")" << std::endl;
        });
      }
      previous = exchangeImplementation(implementation);
    }

    bool Logbook::isInitialized()
    {
      return currentImplementation().IsNotNull();
    }

    void Logbook::flush()
    {
      LogbookImplementation::Pointer implementation = currentImplementation();
      if (implementation.IsNotNull())
      {
        implementation->getLogger()->Flush();
      }
    }

    void Logbook::setDefaultLogFileName(const std::string& fileName)
    {
      LogbookState& s = state();
      {
        std::lock_guard<std::recursive_mutex> testGuard(s._testMutex);
        if (currentImplementation().IsNull())
        {
          s._defaultFilename = fileName;
          return;
        }
        if (fileName == s._defaultFilename)
        {
          return;
        }
      }

      crgLogbookDebugMacro(<< "Attempt to change logbook default file. New file name: " << fileName);

      LogbookImplementation::Pointer previous;
      std::lock_guard<std::recursive_mutex> testGuard(s._testMutex);
      LogbookImplementation::Pointer current = currentImplementation();
      if (current.IsNull())
      {
        s._defaultFilename = fileName;
        return;
      }
      LogbookImplementation::Pointer replacement = current->clone(fileName);
      previous = exchangeImplementation(replacement);
      s._defaultFilename = fileName;
    }

    std::string Logbook::getDefaultLogFileName()
    {
      LogbookState& s = state();
      std::lock_guard<std::recursive_mutex> testGuard(s._testMutex);
      return s._defaultFilename;
    }

    void Logbook::swapImplementations(LogbookImplementation* implementation)
    {
      LogbookState& s = state();
      LogbookImplementation::Pointer previous;
      std::lock_guard<std::recursive_mutex> testGuard(s._testMutex);
      previous = exchangeImplementation(implementation);
    }

    void Logbook::addAdditionalLogOutput(itk::LogOutput* output)
    {
      if (output == nullptr)
      {
        return;
      }
      initializeLogger();
      crgLogbookDebugMacro(<< "Add output to logbook. Output: " << output->GetNameOfClass());

      LogbookState& s = state();
      LogbookImplementation::Pointer previous;
      std::lock_guard<std::recursive_mutex> testGuard(s._testMutex);
      LogbookImplementation::Pointer current = currentImplementation();
      if (current.IsNull())
      {
        initializeLogger();
        current = currentImplementation();
      }
      LogbookImplementation::Pointer replacement = current->clone();
      replacement->addAdditionalLogOutput(output);
      previous = exchangeImplementation(replacement);
    }

    void Logbook::attachITKOutputWindow()
    {
      initializeLogger();
      crgLogbookDebugMacro(<< "Attached itk ouput window to Coregis logbook");

      LogbookState& s = state();
      std::lock_guard<std::recursive_mutex> testGuard(s._testMutex);
      std::lock_guard<std::mutex> initGuard(s._initMutex);
      LogbookImplementation::Pointer current = currentImplementation();
      if (current.IsNotNull())
      {
        current->attachITKOutputWindow();
      }
    }

    Logbook::PriorityLevelType Logbook::getLogbookMode()
    {
      return _currentPriorityLevel.load();
    }

    void Logbook::setLogbookMode(PriorityLevelType level)
    {
      LogbookImplementation::Pointer implementation = currentImplementation();
      if (implementation.IsNotNull())
      {
        implementation->getLogger()->SetPriorityLevel(level);
        // The thread wrapper only queues the new threshold; processing the
        // queue now makes it apply to the very next message.
        implementation->getLogger()->Flush();
      }
      _currentPriorityLevel.store(level);
    }

    void Logbook::setLogbookToDebugMode()
    {
      setLogbookMode(itk::LoggerBaseEnums::PriorityLevel::DEBUG);
    }

    void Logbook::setLogbookToInfoMode()
    {
      setLogbookMode(itk::LoggerBaseEnums::PriorityLevel::INFO);
    }

    void Logbook::setLogbookToCriticalMode()
    {
      setLogbookMode(itk::LoggerBaseEnums::PriorityLevel::CRITICAL);
    }

    namespace
    {
      const char* const implementationKey = "Logbook_Impl";
      const char* const priorityKey = "Logbook_Priority";
    } // namespace

    void Logbook::getSynchronization(::crg::deployment::SyncObject& syncObject)
    {
      auto& properties = syncObject.getProperties();
      LogbookImplementation::Pointer current = currentImplementation();
      properties.insert(
        { implementationKey, SmartMetaProperty<LogbookImplementation>::New(current.GetPointer()).GetPointer() });
      properties.insert(
        { priorityKey, MetaProperty<PriorityLevelType>::New(_currentPriorityLevel.load()).GetPointer() });
    }

    void Logbook::setSynchronization(const ::crg::deployment::SyncObject& syncObject)
    {
      const auto& properties = syncObject.getProperties();
      const auto implementationPos = properties.find(implementationKey);
      if (implementationPos == properties.end() || implementationPos->second.IsNull())
      {
        return;
      }

      LogbookImplementation::Pointer adopted;
      const MetaPropertyBase* property = implementationPos->second;
      if (const auto* typed = dynamic_cast<const MetaPropertyAccessInterface<LogbookImplementation*>*>(property))
      {
        adopted = typed->getValue();
      }
      else if (!castRawMetaProperty<LogbookImplementation::Pointer, itk::LightObject*, LogbookImplementation>(
                 property, adopted))
      {
        return;
      }

      {
        LogbookState& s = state();
        LogbookImplementation::Pointer previous;
        std::lock_guard<std::recursive_mutex> testGuard(s._testMutex);
        if (adopted != currentImplementation())
        {
          s._syncedAsDedicated = true;
          previous = exchangeImplementation(adopted);
        }
      }

      const auto priorityPos = properties.find(priorityKey);
      if (priorityPos != properties.end())
      {
        if (const auto* typed =
              dynamic_cast<const MetaPropertyAccessInterface<PriorityLevelType>*>(priorityPos->second.GetPointer()))
        {
          _currentPriorityLevel.store(typed->getValue());
        }
      }
    }

    void Logbook::deSynchronize()
    {
      initializeLogger();
      crgLogbookInfoMacro(<< "Attempt to desync logbook.");

      LogbookState& s = state();
      LogbookImplementation::Pointer previous;
      std::lock_guard<std::recursive_mutex> testGuard(s._testMutex);
      LogbookImplementation::Pointer current = currentImplementation();
      LogbookImplementation::Pointer replacement =
        current.IsNotNull() ? current->clone(s._defaultFilename) : LogbookImplementation::Pointer();
      if (replacement.IsNull())
      {
        replacement = LogbookImplementation::New();
        replacement->initializeOutputs(s._defaultFilename);
      }
      previous = exchangeImplementation(replacement);
      s._syncedAsDedicated = false;
    }
  } // namespace core
} // namespace crg
