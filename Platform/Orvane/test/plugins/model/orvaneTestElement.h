#ifndef ORVANETESTELEMENT_H
#define ORVANETESTELEMENT_H

#include "orvaneObject.h"

#include <QString>

// A selectable element whose class (vtable and type information) lives in
// the model test plug-in's library.
class __attribute__((visibility("default"))) orvaneTestElement : public orvane::Object
{
  orvaneObjectMacro(orvaneTestElement, orvane::Object)

  explicit orvaneTestElement(const QString& label);
  ~orvaneTestElement() override;
  QString GetLabel() const;

private:
  QString m_Label;
};

#endif
