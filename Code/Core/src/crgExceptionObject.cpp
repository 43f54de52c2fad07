/*
 * Defines the framework's exception classes, their stream operators and the functions that report
 * a thrown exception to the logbook. The base class passes file, line, description and location on
 * to ITK's exception, and a macro supplies the definitions of each class from its name. Both log
 * functions accept any ITK exception; the second first checks that the logbook is running and then
 * hands over to the first.
 */
#include "crgExceptionObject.h"

#include "crgDimRepresentationException.h"
#include "crgMappingException.h"
#include "crgMissingIdentifierException.h"
#include "crgMissingProviderException.h"
#include "crgOutOfRangeException.h"
#include "crgSDStreamingException.h"

#include "crgLogbook.h"

namespace crg
{
  namespace core
  {
    // "None" and "Unknown" are placeholders for the description and the location, which can be set
    // later through ITK's setters.
    ExceptionObject::ExceptionObject(const char* file, unsigned int lineNumber)
      : Superclass(file, lineNumber, "None", "Unknown")
    {
    }

    ExceptionObject::ExceptionObject(const std::string& file, unsigned int lineNumber)
      : Superclass(file, lineNumber, "None", "Unknown")
    {
    }

    ExceptionObject::ExceptionObject(const std::string& file, unsigned int lineNumber,
                                     const std::string& desc, const std::string& loc)
      : Superclass(file, lineNumber, desc, loc)
    {
    }

    // Each line pairs a class with the name text given to its definitions; a new exception class
    // needs a line here and one in the stream operator list below.
    crgExceptionClassDefinitionMacro(ExceptionObject, "crg::ExceptionObject")
    crgExceptionClassDefinitionMacro(RegistrationException, "crg::RegistrationException")
    crgExceptionClassDefinitionMacro(MappingException, "crg::MappingException")
    crgExceptionClassDefinitionMacro(RepresentationException, "crg::RepresentationException")
    crgExceptionClassDefinitionMacro(DimRepresentationException, "crg::DimRepresentationException")
    crgExceptionClassDefinitionMacro(ServiceException, "crg::ServiceException")
    crgExceptionClassDefinitionMacro(MissingProviderException, "crg::MissingProviderException")
    crgExceptionClassDefinitionMacro(MissingIdentifierException, "crg::MissingIdentifierException")
    crgExceptionClassDefinitionMacro(OutOfRangeException, "crg::OutOfRangeException")
    crgExceptionClassDefinitionMacro(SDStreamingException, "crg::SDStreamingException")

#define CRG_EXCEPTION_STREAM_OPERATOR(ClassName)                                                         \
  std::ostream& operator<<(std::ostream& os, const ClassName& e)                                         \
  {                                                                                                       \
    e.Print(os);                                                                                          \
    return os;                                                                                            \
  }

    CRG_EXCEPTION_STREAM_OPERATOR(ExceptionObject)
    CRG_EXCEPTION_STREAM_OPERATOR(RegistrationException)
    CRG_EXCEPTION_STREAM_OPERATOR(MappingException)
    CRG_EXCEPTION_STREAM_OPERATOR(RepresentationException)
    CRG_EXCEPTION_STREAM_OPERATOR(DimRepresentationException)
    CRG_EXCEPTION_STREAM_OPERATOR(ServiceException)
    CRG_EXCEPTION_STREAM_OPERATOR(MissingProviderException)
    CRG_EXCEPTION_STREAM_OPERATOR(MissingIdentifierException)
    CRG_EXCEPTION_STREAM_OPERATOR(OutOfRangeException)
    CRG_EXCEPTION_STREAM_OPERATOR(SDStreamingException)

#undef CRG_EXCEPTION_STREAM_OPERATOR

    void logThrownException(const itk::ExceptionObject& e)
    {
      std::ostringstream text;
      text << "Throw exception: ";
      // Print is virtual, so the entry holds the output of the actual exception class although the
      // parameter is the ITK base type.
      e.Print(text);
      // Written with the highest severity, and without asking whether the logbook has been
      // initialised; that question is left to the function below.
      Logbook::write(itk::LoggerBaseEnums::PriorityLevel::CRITICAL, text.str());
    }

    void logThrownExceptionIfLogbookStarted(const itk::ExceptionObject& e)
    {
      // Before the logbook is initialised the exception is skipped without an entry, so this
      // variant can also be called during early start-up.
      if (Logbook::isInitialized())
      {
        logThrownException(e);
      }
    }
  } // namespace core
} // namespace crg
