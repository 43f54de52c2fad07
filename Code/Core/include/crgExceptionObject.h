#ifndef CRG_EXCEPTION_OBJECT_H
#define CRG_EXCEPTION_OBJECT_H

#include "itkMacro.h"

#include <ostream>
#include <sstream>
#include <string>

namespace crg
{
  namespace core
  {
    /** Root of the framework's exception family: an ITK exception that can copy
     * itself polymorphically. Thrown by value, caught by reference.
     */
    class ExceptionObject : public itk::ExceptionObject
    {
    public:
      using Self = ExceptionObject;
      using Superclass = itk::ExceptionObject;

      ExceptionObject() noexcept = default;
      ExceptionObject(const char* file, unsigned int lineNumber);
      ExceptionObject(const std::string& file, unsigned int lineNumber);
      ExceptionObject(const std::string& file, unsigned int lineNumber, const std::string& desc,
                      const std::string& loc);
      ExceptionObject(const Self&) noexcept = default;
      ExceptionObject(Self&&) noexcept = default;
      Self& operator=(const Self&) noexcept = default;
      Self& operator=(Self&&) noexcept = default;
      ~ExceptionObject() override;

      const char* GetNameOfClass() const override;

      /** A new copy of the same concrete class; the caller owns it. Null when
       * the copy cannot be made. */
      virtual ExceptionObject* clone() const noexcept;
    };

    std::ostream& operator<<(std::ostream& os, const ExceptionObject& e);

    /** Writes "Throw exception: " and the printed exception to the logbook at
     * critical priority. Part of the raise convention of the macros below. */
    void logThrownException(const itk::ExceptionObject& e);

    /** Same, but only when the logbook is already running; used where raising
     * must not start the logbook (the logbook's own start-up). */
    void logThrownExceptionIfLogbookStarted(const itk::ExceptionObject& e);
  } // namespace core
} // namespace crg

/** Members of an exception class derived (directly or not) from
 * crg::core::ExceptionObject: the four constructors, the name and the clone.
 * Use inside the class body; pair with crgExceptionClassDefinitionMacro in
 * exactly one source file. */
#define crgExceptionClassBodyMacro(ClassName, SuperclassName)                                            \
public:                                                                                                   \
  using Self = ClassName;                                                                                 \
  using Superclass = SuperclassName;                                                                      \
  ClassName() noexcept = default;                                                                         \
  ClassName(const char* file, unsigned int lineNumber) : Superclass(file, lineNumber) {}                 \
  ClassName(const std::string& file, unsigned int lineNumber) : Superclass(file, lineNumber) {}          \
  ClassName(const std::string& file, unsigned int lineNumber, const std::string& desc,                    \
            const std::string& loc)                                                                       \
    : Superclass(file, lineNumber, desc, loc)                                                             \
  {                                                                                                       \
  }                                                                                                       \
  ClassName(const Self&) noexcept = default;                                                              \
  ClassName(Self&&) noexcept = default;                                                                   \
  Self& operator=(const Self&) noexcept = default;                                                        \
  Self& operator=(Self&&) noexcept = default;                                                             \
  ~ClassName() override;                                                                                  \
  const char* GetNameOfClass() const override;                                                            \
  ::crg::core::ExceptionObject* clone() const noexcept override;

/** Out-of-line members of an exception class declared with
 * crgExceptionClassBodyMacro; NameLiteral is what GetNameOfClass returns. */
#define crgExceptionClassDefinitionMacro(ClassName, NameLiteral)                                         \
  ClassName::~ClassName() = default;                                                                      \
  const char* ClassName::GetNameOfClass() const                                                           \
  {                                                                                                       \
    return NameLiteral;                                                                                   \
  }                                                                                                       \
  ::crg::core::ExceptionObject* ClassName::clone() const noexcept                                        \
  {                                                                                                       \
    try                                                                                                   \
    {                                                                                                     \
      return new ClassName(*this);                                                                        \
    }                                                                                                     \
    catch (...)                                                                                           \
    {                                                                                                     \
      return nullptr;                                                                                     \
    }                                                                                                     \
  }

/** Raises an exception from inside a method of a framework object:
 * "Exception: <class name>(<address>): <text>", location "unkown", logged at
 * critical priority, then thrown. Usage: crgExceptionMacro(ServiceException, << "text" << value);
 */
#define crgExceptionMacro(ExceptionType, x)                                                              \
  {                                                                                                       \
    std::ostringstream crgExceptionMessage;                                                               \
    crgExceptionMessage << "Exception: " << this->GetNameOfClass() << "("                                \
                        << static_cast<const void*>(this) << "): " x;                                     \
    ExceptionType crgExceptionToThrow(__FILE__, __LINE__, crgExceptionMessage.str(), "unkown");          \
    ::crg::core::logThrownException(crgExceptionToThrow);                                                 \
    throw crgExceptionToThrow;                                                                            \
  }

/** Raises an exception from a free function or a static method:
 * "Exception: <text>", otherwise as crgExceptionMacro. */
#define crgGenericExceptionMacro(ExceptionType, x)                                                       \
  {                                                                                                       \
    std::ostringstream crgExceptionMessage;                                                               \
    crgExceptionMessage << "Exception: " x;                                                               \
    ExceptionType crgExceptionToThrow(__FILE__, __LINE__, crgExceptionMessage.str(), "unkown");          \
    ::crg::core::logThrownException(crgExceptionToThrow);                                                 \
    throw crgExceptionToThrow;                                                                            \
  }

/** crgExceptionMacro with the general crg::core::ExceptionObject. */
#define crgDefaultExceptionMacro(x) crgExceptionMacro(::crg::core::ExceptionObject, x)

/** crgGenericExceptionMacro with the general crg::core::ExceptionObject. */
#define crgGenericDefaultExceptionMacro(x) crgGenericExceptionMacro(::crg::core::ExceptionObject, x)

/** crgExceptionMacro that writes the logbook entry only when the logbook is
 * already running (for code that runs while the logbook starts). */
#define crgExceptionIfLogbookStartedMacro(ExceptionType, x)                                              \
  {                                                                                                       \
    std::ostringstream crgExceptionMessage;                                                               \
    crgExceptionMessage << "Exception: " << this->GetNameOfClass() << "("                                \
                        << static_cast<const void*>(this) << "): " x;                                     \
    ExceptionType crgExceptionToThrow(__FILE__, __LINE__, crgExceptionMessage.str(), "unkown");          \
    ::crg::core::logThrownExceptionIfLogbookStarted(crgExceptionToThrow);                                 \
    throw crgExceptionToThrow;                                                                            \
  }

#endif
