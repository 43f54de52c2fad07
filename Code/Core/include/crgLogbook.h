#ifndef CRG_LOGBOOK_H
#define CRG_LOGBOOK_H

#include "itkLoggerBase.h"

#include <atomic>
#include <sstream>
#include <string>

namespace crg
{
  namespace deployment
  {
    class SyncObject;
  }

  namespace core
  {
    class LogbookImplementation;

    /** The framework's process-wide log (static facade, no instances). Entries
     * are XML "logentry" elements appended to the default log file
     * ("Coregis.log" in the working directory) and sent to every additional
     * output, written by the logger thread of the current implementation.
     * Thread rule: any thread may write; configuration changes are serialised
     * on the logbook's mutexes and exchange the implementation as a whole.
     */
    class Logbook
    {
    public:
      using PriorityLevelType = itk::LoggerBaseEnums::PriorityLevel;

      /** Hands the message to the logger; starts the logbook if needed. Never
       * throws for a log file that cannot be opened: the logbook then writes to
       * standard error (and says so once). */
      static void write(PriorityLevelType level, const std::string& message);

      /** Starts the logbook (if not yet started) with the default file name. */
      static void initializeLogger();
      static bool isInitialized();

      /** Writes every queued entry now, in the calling thread. */
      static void flush();

      /** Before the start only the name used at the start changes; afterwards
       * the logbook continues in the new file. Throws crg::core::ExceptionObject
       * (and keeps the current file) when the new file cannot be opened. */
      static void setDefaultLogFileName(const std::string& fileName);
      static std::string getDefaultLogFileName();

      /** Makes the given implementation (may be null) the current one. */
      static void swapImplementations(LogbookImplementation* implementation);

      /** Every entry from now on also goes to the output; an output added
       * twice is kept once. */
      static void addAdditionalLogOutput(itk::LogOutput* output);

      /** Redirects ITK's process-wide output window into the logbook. */
      static void attachITKOutputWindow();

      static PriorityLevelType getLogbookMode();
      static void setLogbookMode(PriorityLevelType level);
      static void setLogbookToDebugMode();
      static void setLogbookToInfoMode();
      static void setLogbookToCriticalMode();

      /** Host side: packs the current implementation ("Logbook_Impl") and the
       * mode ("Logbook_Priority") into the sync object; existing entries stay.
       * Does not start the logbook. */
      static void getSynchronization(::crg::deployment::SyncObject& syncObject);

      /** Library side: adopts the implementation and then the mode of a host. */
      static void setSynchronization(const ::crg::deployment::SyncObject& syncObject);

      /** Gives this copy of the framework its own logbook again (its default
       * file, additional outputs carried along). */
      static void deSynchronize();

      /** The logbook mode, read directly by framework code to decide whether
       * to compose debug, info and warning texts at all. Atomic so that a mode
       * change while other threads log is not a data race. */
      static std::atomic<PriorityLevelType> _currentPriorityLevel;

    private:
      Logbook() = delete;
    };
  } // namespace core
} // namespace crg

/** Composes and writes a message at the given level; the mode test comes first,
 * so a message that the mode excludes is never composed. */
#define crgLogbookMessageMacro(condition, level, prefix, x)                                              \
  {                                                                                                       \
    if (condition)                                                                                        \
    {                                                                                                     \
      std::ostringstream crgLogbookText;                                                                  \
      crgLogbookText << "In " << __FILE__ << ", line " << __LINE__ prefix x << "\n";                     \
      ::crg::core::Logbook::write(level, crgLogbookText.str());                                          \
    }                                                                                                     \
  }

#define crgLogbookIsDebugModeMacro                                                                        \
  (::crg::core::Logbook::_currentPriorityLevel.load(std::memory_order_relaxed) ==                         \
   ::itk::LoggerBaseEnums::PriorityLevel::DEBUG)
#define crgLogbookIsNotCriticalModeMacro                                                                  \
  (::crg::core::Logbook::_currentPriorityLevel.load(std::memory_order_relaxed) !=                         \
   ::itk::LoggerBaseEnums::PriorityLevel::CRITICAL)

/** Plain messages (free functions, static methods):
 * "In <file>, line <n>\n<message>\n". */
#define crgLogbookDebugMacro(x)                                                                           \
  crgLogbookMessageMacro(crgLogbookIsDebugModeMacro, ::itk::LoggerBaseEnums::PriorityLevel::DEBUG,         \
                         << "\n", x)
#define crgLogbookInfoMacro(x)                                                                            \
  crgLogbookMessageMacro(crgLogbookIsNotCriticalModeMacro, ::itk::LoggerBaseEnums::PriorityLevel::INFO,    \
                         << "\n", x)
#define crgLogbookWarningMacro(x)                                                                         \
  crgLogbookMessageMacro(crgLogbookIsNotCriticalModeMacro, ::itk::LoggerBaseEnums::PriorityLevel::WARNING, \
                         << "\n", x)

/** Messages of a framework object:
 * "In <file>, line <n>\n<class name> (<address>): <message>\n". */
#define crgLogbookObjectPrefixMacro                                                                       \
  << "\n" << this->GetNameOfClass() << " (" << static_cast<const void*>(this) << "): "
#define crgLogbookDebugObjMacro(x)                                                                        \
  crgLogbookMessageMacro(crgLogbookIsDebugModeMacro, ::itk::LoggerBaseEnums::PriorityLevel::DEBUG,         \
                         crgLogbookObjectPrefixMacro, x)
#define crgLogbookInfoObjMacro(x)                                                                         \
  crgLogbookMessageMacro(crgLogbookIsNotCriticalModeMacro, ::itk::LoggerBaseEnums::PriorityLevel::INFO,    \
                         crgLogbookObjectPrefixMacro, x)
#define crgLogbookWarningObjMacro(x)                                                                      \
  crgLogbookMessageMacro(crgLogbookIsNotCriticalModeMacro, ::itk::LoggerBaseEnums::PriorityLevel::WARNING, \
                         crgLogbookObjectPrefixMacro, x)

/** Messages that name the object by address only (classes without a class
 * name): "In <file>, line <n>, sig unkown\n (& <address>): <message>\n". */
#define crgLogbookAddressPrefixMacro                                                                      \
  << ", sig " << "unkown" << "\n" << " (& " << static_cast<const void*>(this) << "): "
#define crgLogbookDebugAddrMacro(x)                                                                       \
  crgLogbookMessageMacro(crgLogbookIsDebugModeMacro, ::itk::LoggerBaseEnums::PriorityLevel::DEBUG,         \
                         crgLogbookAddressPrefixMacro, x)
#define crgLogbookInfoAddrMacro(x)                                                                        \
  crgLogbookMessageMacro(crgLogbookIsNotCriticalModeMacro, ::itk::LoggerBaseEnums::PriorityLevel::INFO,    \
                         crgLogbookAddressPrefixMacro, x)
#define crgLogbookWarningAddrMacro(x)                                                                     \
  crgLogbookMessageMacro(crgLogbookIsNotCriticalModeMacro, ::itk::LoggerBaseEnums::PriorityLevel::WARNING, \
                         crgLogbookAddressPrefixMacro, x)

#endif
