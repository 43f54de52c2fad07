#ifndef CRG_PROPERTY_MACROS_H
#define CRG_PROPERTY_MACROS_H

#include "crgLogbook.h"

/** Property accessors of framework objects (members named _<name>). They
 * trace their values to the logbook at debug priority ("setting <name> to
 * <value>", "returning <name> of <value>") when the object's ITK debug flag is
 * on and the logbook is in debug mode. */

/** set<name>(value): stores the value and calls Modified() when it differs. */
#define crgSetMacro(name, type)                                                                          \
  virtual void set##name(const type _arg)                                                                 \
  {                                                                                                       \
    if (this->GetDebug())                                                                                 \
    {                                                                                                     \
      crgLogbookDebugObjMacro(<< "setting " #name " to " << _arg);                                        \
    }                                                                                                     \
    if (this->_##name != _arg)                                                                            \
    {                                                                                                     \
      this->_##name = _arg;                                                                               \
      this->Modified();                                                                                   \
    }                                                                                                     \
  }

/** get<name>() const: returns the value. */
#define crgGetConstMacro(name, type)                                                                     \
  virtual type get##name() const                                                                          \
  {                                                                                                       \
    if (this->GetDebug())                                                                                 \
    {                                                                                                     \
      crgLogbookDebugObjMacro(<< "returning " << #name " of " << this->_##name);                          \
    }                                                                                                     \
    return this->_##name;                                                                                 \
  }

/** get<name>() const: returns a const reference to the value. */
#define crgGetConstReferenceMacro(name, type)                                                            \
  virtual const type& get##name() const                                                                   \
  {                                                                                                       \
    if (this->GetDebug())                                                                                 \
    {                                                                                                     \
      crgLogbookDebugObjMacro(<< "returning " << #name " of " << this->_##name);                          \
    }                                                                                                     \
    return this->_##name;                                                                                 \
  }

#endif
