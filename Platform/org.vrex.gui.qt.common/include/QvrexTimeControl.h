#ifndef QVREXTIMECONTROL_H
#define QVREXTIMECONTROL_H

#include "org_vrex_gui_qt_common_Export.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QSlider;
class QSpinBox;

namespace vrex
{
class DataNode;
class DataStorage;
class TimeNavigationController;
} // namespace vrex

// The time row of a display editor: a slider and a spin box over the steps
// of a time navigation controller, and the selected time point in ms. The
// row follows the controller's input (the views' time geometry, which every
// reinit sets): it is shown while that input has more than one time step and
// a node of the storage holds data of more than one. When a node is added
// whose data has more steps than the controller's input (a series opened
// after the views were set up), the controller takes that data's time
// geometry, so every step can be chosen.
// Moving the slider or the spin box selects the step in the controller,
// whose time event redraws the windows and reaches the slice-navigation
// listeners. Keys, while the editor holds the focus: Alt+Right the next
// step, Alt+Left the previous one, Alt+Home the first, Alt+End the last.
// GUI thread only.
class ORG_VREX_GUI_QT_COMMON_EXPORT QvrexTimeControl : public QWidget
{
  Q_OBJECT

public:
  // keyScope: the widget whose focus (itself or a child) makes the keys
  // work, usually the editor's control; null: this row.
  QvrexTimeControl(vrex::TimeNavigationController* controller, vrex::DataStorage* storage, QWidget* keyScope,
                   QWidget* parent = nullptr);
  ~QvrexTimeControl() override;

  QSlider* GetSlider() const;
  QSpinBox* GetSpinBox() const;
  QLabel* GetTimeLabel() const;

  // The most time steps of the data of one node of the storage (1 without
  // data).
  unsigned int CountStorageTimeSteps() const;

private:
  void OnTimeChanged();
  void OnNodeAdded(const vrex::DataNode* node);
  void OnStorageChanged(const vrex::DataNode*);
  void UpdateFromStorage();
  void Step(int delta, bool toEnd);

  struct Impl;
  std::unique_ptr<Impl> d;
};

#endif
