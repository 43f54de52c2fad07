#ifndef WBTESTEDITORS_H
#define WBTESTEDITORS_H

#include "orvaneIEditorInput.h"
#include "orvaneIPartListener.h"
#include "orvaneQtEditorPart.h"
#include "orvaneQtIntroPart.h"

#include <vector>

#define WBTEST_EDITORS_EXPORT __attribute__((visibility("default")))

// An input identified by its name.
class WBTEST_EDITORS_EXPORT wbTestEditorInput : public orvane::IEditorInput
{
  orvaneObjectMacro(wbTestEditorInput, orvane::IEditorInput)

  explicit wbTestEditorInput(const QString& name);
  ~wbTestEditorInput() override;
  QString GetName() const override;
  bool operator==(const orvane::Object* other) const override;

private:
  QString m_Name;
};

// An editor that listens to the page's part events from CreateQtPartControl
// on (so it gets its own OPENED) and stops in its destructor.
class WBTEST_EDITORS_EXPORT wbTestEditor : public orvane::QtEditorPart, public orvane::IPartListener
{
  Q_OBJECT

public:
  wbTestEditor();
  ~wbTestEditor() override;
  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override {}
  Events::Types GetPartEventTypes() const override { return Events::OPENED | Events::CLOSED; }
  void PartOpened(const orvane::IWorkbenchPartReference::Pointer& reference) override;
  void PartClosed(const orvane::IWorkbenchPartReference::Pointer& reference) override;
  // A new input, announced with PROP_INPUT.
  void ChangeInput(const QString& name);

  // "opened <part name>" / "closed <part name>" of every part.
  std::vector<QString> events;
};

// The test product's intro: its destructor reports whether the workbench is closing.
class WBTEST_EDITORS_EXPORT wbTestIntroPart : public orvane::QtIntroPart
{
  Q_OBJECT

public:
  ~wbTestIntroPart() override;
  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override {}
  void StandbyStateChanged(bool standby) override;
  std::vector<bool> standbyStates;
};

#endif
