#ifndef CRG_XML_LOGGER_H
#define CRG_XML_LOGGER_H

#include "itkLogger.h"

#include <mutex>
#include <string>

namespace crg
{
  namespace core
  {
    /** ITK logger that formats every message as one XML "logentry" element.
     * The message text is escaped, so any text yields exactly one well-formed
     * element. Adding outputs, writing and flushing are serialised on one
     * mutex: the thread wrapper around this logger flushes from its own thread
     * while other threads may flush or add outputs.
     */
    class XMLLogger : public itk::Logger
    {
    public:
      using Self = XMLLogger;
      using Superclass = itk::Logger;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(XMLLogger, itk::Logger);
      itkNewMacro(Self);

      std::string BuildFormattedEntry(PriorityLevelEnum level, std::string const& content) override;

      void AddLogOutput(OutputType* output) override;
      void Write(PriorityLevelEnum level, std::string const& content) override;
      void Flush() override;

      /** The name an entry gives a priority level ("CRITICAL", ...). */
      static const char* getPriorityLevelName(PriorityLevelEnum level);

      /** Message text as XML character data: markup characters become entity
       * references; control characters that XML forbids and bytes that are not
       * UTF-8 become a visible "\\xNN" escape. */
      static std::string encodeEntryText(const std::string& text);

    protected:
      XMLLogger() = default;
      ~XMLLogger() override = default;

    private:
      std::recursive_mutex _outputMutex;
    };

    /** Text escaped for XML character data or attribute values, as the
     * structured-data writers escape it; characters XML cannot carry become
     * U+FFFD, so this never throws. */
    std::string escapeSpecialXMLCharacters(const std::string& text);
  } // namespace core
} // namespace crg

#endif
