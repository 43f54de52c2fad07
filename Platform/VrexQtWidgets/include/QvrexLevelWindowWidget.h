#ifndef QVREXLEVELWINDOWWIDGET_H
#define QVREXLEVELWINDOWWIDGET_H

#include "vrexQtWidgetsExports.h"

#include <vrexDataNode.h>
#include <vrexDataStorage.h>
#include <vrexLevelWindow.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;

// The contrast control of the images of a data storage: a vertical bar for
// the value range of one image, with its level window ("levelwindow", the
// property every mapper draws the image with) marked as a blue bar, and the
// level and window as numbers below it.
// - The image it controls is the one chosen in its menu, otherwise the
//   topmost visible image (highest "layer"; binary images, helper objects
//   and hidden objects do not count). Each image keeps its own level window.
// - Dragging the blue bar moves the window, dragging one of its ends moves
//   that bound; the wheel moves the window too. Typing a level or window
//   sets it.
// - The right-click menu offers "Auto (histogram)" (the window from the
//   0.5 % to the 99.5 % quantile of the values of the time step on display),
//   presets, "Whole range", "Reset" (window and range the whole range of
//   the image's values) and the choice of the image. An image starts with
//   vrex::LevelWindow::SetInitial's window, on the bulk of its values.
// - The fields show the values of the image shown: a switch of image drops
//   text typed for the image before, so an edit applies only to the image
//   it was typed for.
// It follows the storage's nodes (added, removed, changed) in the GUI
// thread. GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexLevelWindowWidget : public QWidget
{
  Q_OBJECT

public:
  struct Preset
  {
    QString name;
    double level;
    double window;
  };

  explicit QvrexLevelWindowWidget(QWidget* parent = nullptr);
  ~QvrexLevelWindowWidget() override;

  void SetDataStorage(vrex::DataStorage* storage);
  vrex::DataStorage* GetDataStorage() const { return m_Storage; }

  // Controls this node's image from now on (null: the topmost visible image
  // again). A node that is not an image of the storage is ignored.
  void SetDataNode(vrex::DataNode* node);
  // The node whose level window the widget shows and sets (null: none).
  vrex::DataNode* GetDataNode() const { return m_Current; }

  // The shown node's level window (the default one without a node).
  vrex::LevelWindow GetLevelWindow() const;
  // Sets the shown node's level window (nothing without a node).
  void SetLevelWindow(const vrex::LevelWindow& levelWindow);

  // The menu's actions, also for scripts and tests. Without a node they do
  // nothing and answer false.
  bool ApplyAutoWindow();
  bool ApplyPreset(const QString& name);
  bool ApplyWholeRange();
  bool Reset();
  static QList<Preset> GetPresets();

  // vrex::LevelWindow::SetQuantileWindow: the window bounds of levelWindow
  // at the 0.5 % and the 99.5 % quantile of the finite values of the
  // image's time step; false, leaving levelWindow as it is, for a missing
  // step or an image without finite values.
  static bool ComputeAutoWindow(const vrex::Image* image, unsigned int timeStep, vrex::LevelWindow& levelWindow);

  // The right-click menu as it would open now (owned by the caller).
  QMenu* CreateContextMenu(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

Q_SIGNALS:
  // The shown level window or node changed.
  void LevelWindowChanged();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  struct Listener;
  void ScheduleRefresh();
  void Refresh();
  vrex::DataNode::Pointer FindTopmostImage() const;
  QList<vrex::DataNode::Pointer> GetImageNodes() const;
  static bool IsControllable(const vrex::DataNode* node);
  QRect BarRect() const;
  double ValueToY(double value) const;
  double PixelsToValue(double pixels) const;
  void OnLevelOrWindowEdited();
  void UpdateTexts(bool evenWhileTyping = false);

  vrex::DataStorage::Pointer m_Storage;
  std::unique_ptr<Listener> m_Listener;
  // The node chosen in the menu, and the node shown.
  vrex::DataNode::Pointer m_Chosen;
  vrex::DataNode::Pointer m_Current;
  std::atomic<bool> m_RefreshPending{ false };
  QLineEdit* m_LevelEdit = nullptr;
  QLineEdit* m_WindowEdit = nullptr;
  QLabel* m_NameLabel = nullptr;
  enum class Drag
  {
    None,
    Move,
    Lower,
    Upper
  };
  Drag m_Drag = Drag::None;
  double m_DragStartY = 0;
  vrex::LevelWindow m_DragStartWindow;
};

#endif
