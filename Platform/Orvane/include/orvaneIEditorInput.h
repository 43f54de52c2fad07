#ifndef ORVANEIEDITORINPUT_H
#define ORVANEIEDITORINPUT_H

#include "orvaneObject.h"

#include <QString>

namespace orvane
{
  // What an editor shows. The page finds editors by input with operator==.
  class ORVANE_EXPORT IEditorInput : public virtual Object
  {
    orvaneObjectMacro(orvane::IEditorInput, Object)

    ~IEditorInput() override;
    virtual QString GetName() const = 0;
    bool operator==(const Object* other) const override = 0;
  };
}

#endif
