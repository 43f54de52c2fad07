#ifndef VREXDATASTORAGEEDITORINPUT_H
#define VREXDATASTORAGEEDITORINPUT_H

#include "org_vrex_gui_qt_common_Export.h"
#include "vrexIDataStorageReference.h"

#include <orvaneIEditorInput.h>

namespace vrex
{
// The input of editors that show a data storage (the display editors). Two
// inputs are equal when their references are equal, so the page finds the
// editor of a storage by a new input on it. Immutable.
class ORG_VREX_GUI_QT_COMMON_EXPORT DataStorageEditorInput : public orvane::IEditorInput
{
  orvaneObjectMacro(vrex::DataStorageEditorInput, orvane::IEditorInput)

  DataStorageEditorInput();
  explicit DataStorageEditorInput(IDataStorageReference::Pointer reference);
  ~DataStorageEditorInput() override;

  // Null for an input made without a reference.
  IDataStorageReference::Pointer GetDataStorageReference() const;
  // The reference's label ("DataStorage" without one).
  QString GetName() const override;
  bool operator==(const orvane::Object* other) const override;

private:
  const IDataStorageReference::Pointer m_Reference{};
};
} // namespace vrex

#endif
