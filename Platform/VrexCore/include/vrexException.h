/*
 * Carries an error from the place that detects it up to a handler, with its text assembled piece
 * by piece. The throw macros build a temporary holding the file and line of the macro's use, the
 * appending operator extends its description, and only then is the finished object thrown.
 * Subclasses made with the class macro take the same path under their own type.
 */
#ifndef VREXEXCEPTION_H
#define VREXEXCEPTION_H

#include "vrexCoreExports.h"

#include <itkMacro.h>

#include <sstream>
#include <string>

namespace vrex
{
// The toolkit exception: an itk::ExceptionObject (hence a std::exception)
// that keeps the source file and line; what() and GetDescription() return
// the bare description. Text is appended with operator<<:
//   vrexThrow() << "Cannot read " << path;
class VREXCORE_EXPORT Exception : public itk::ExceptionObject
{
public:
  Exception(const char* file,
            unsigned int line,
            const char* location = "unknown",
            const std::string& description = "");
  ~Exception() noexcept override;

  const char* GetNameOfClass() const override { return "Exception"; }
  const char* what() const noexcept override;

  // Being a member, it can be called on the temporary that the throw macros create. The returned
  // reference lets further pieces chain onto the same object.
  template <class T>
  Exception& operator<<(const T& data)
  {
    std::ostringstream stream;
    // Each piece gets a fresh stream, so formatting does not carry over: after << std::hex << 255
    // the text ends in "255", not "ff".
    stream << this->GetDescription() << data;
    this->SetDescription(stream.str());
    return *this;
  }
};
} // namespace vrex

// Declares the constructor and the appending operator of an exception
// subclass, so that vrexThrowException(Class) << "text" throws a Class.
#define vrexExceptionClassMacro(ClassName, SuperClassName)                                                             \
  ClassName(const char* file,                                                                                          \
            unsigned int line,                                                                                         \
            const char* location = "unknown",                                                                          \
            const std::string& description = "")                                                                       \
    : SuperClassName(file, line, location, description)                                                               \
  {                                                                                                                    \
  }                                                                                                                    \
  const char* GetNameOfClass() const override { return #ClassName; }                                                   \
  template <class T>                                                                                                   \
  ClassName& operator<<(const T& data)                                                                                 \
  {                                                                                                                    \
    SuperClassName::operator<<(data);                                                                                  \
    return *this;                                                                                                      \
  }

// The expression is left open because throw binds more loosely than <<; parentheses around it
// would throw before any text was appended.
#define vrexThrow() throw vrex::Exception(__FILE__, __LINE__, "unknown")
// The static type of the whole << chain decides what is thrown, so ClassName needs its own
// operator<< returning ClassName&; with only the inherited one, appending text would throw a
// sliced base object.
#define vrexThrowException(ClassName) throw ClassName(__FILE__, __LINE__, "unknown")

#endif
