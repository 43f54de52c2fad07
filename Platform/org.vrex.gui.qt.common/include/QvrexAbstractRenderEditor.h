#ifndef QVREXABSTRACTRENDEREDITOR_H
#define QVREXABSTRACTRENDEREDITOR_H

#include "org_vrex_gui_qt_common_Export.h"
#include "vrexIRenderWindowPart.h"

#include <orvaneQtEditorPart.h>
#include <vrexDataStorage.h>

#include <memory>

namespace vrex
{
class IPreferences;
}

// Base of the editors that show a data storage in render windows (the
// display editors). The storage comes from the editor input (a
// vrex::DataStorageEditorInput). OnPreferencesChanged follows the editor's
// node "/<editor id>" of the system preferences as the views' does: the
// changes of one event-loop turn come as one call, from the event loop, and
// one call follows the creation of the part control. GUI thread only.
class ORG_VREX_GUI_QT_COMMON_EXPORT QvrexAbstractRenderEditor : public orvane::QtEditorPart,
                                                                public vrex::IRenderWindowPart
{
  Q_OBJECT

public:
  orvaneObjectMacro(QvrexAbstractRenderEditor, orvane::QtEditorPart)

  QvrexAbstractRenderEditor();
  ~QvrexAbstractRenderEditor() override;

  // Creates the control (CreateQtPartControl), then starts the preference notifications.
  void CreatePartControl(void* parent) override;

  // The node "/<editor id>" of the system preferences (null without a site).
  vrex::IPreferences* GetPreferences() const;
  // The storage of the editor input, or null.
  vrex::DataStorage::Pointer GetDataStorage() const;

protected:
  virtual void OnPreferencesChanged(const vrex::IPreferences* preferences);

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

#endif
