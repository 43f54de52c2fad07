/*
 * Shows the level window of one image as a vertical bar with two text fields, and changes it by
 * dragging, wheel, typing or menu. Storage events pass through Listener to ScheduleRefresh, which
 * merges them into one queued Refresh; that picks m_Current, either the node in m_Chosen or the
 * topmost visible image. User input builds a changed level window and hands it to SetLevelWindow,
 * which writes it to the node, redraws and emits LevelWindowChanged.
 */
#include "QvrexLevelWindowWidget.h"

#include <vrexImage.h>
#include <vrexLevelWindowProperty.h>
#include <vrexMessage.h>
#include <vrexRenderingManager.h>
#include <vrexTimeNavigationController.h>

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDoubleValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Pixels around a bound of the blue bar that grab that bound.
constexpr int kGrabMargin = 4;

// Six significant digits in the C locale, so 1234567 becomes 1.23457e+06. The validators and
// OnLevelOrWindowEdited use the same locale and can read it back.
QString NumberText(double value)
{
  return QString::number(value, 'g', 6);
}
} // namespace

// Forwards the storage's events to the widget.
struct QvrexLevelWindowWidget::Listener
{
  Listener(QvrexLevelWindowWidget* widget, vrex::DataStorage* storage)
    : widget(widget)
    , storage(storage)
  {
    for (auto* event : Events())
      event->AddListener(Delegate());
  }
  ~Listener()
  {
    for (auto* event : Events())
      event->RemoveListener(Delegate());
  }
  // Used for both adding and removing, so an event put in here is also unregistered.
  std::vector<vrex::Message1<const vrex::DataNode*>*> Events() const
  {
    return { &storage->AddNodeEvent, &storage->RemoveNodeEvent, &storage->ChangedNodeEvent };
  }
  vrex::MessageDelegate1<Listener, const vrex::DataNode*> Delegate()
  {
    return vrex::MessageDelegate1<Listener, const vrex::DataNode*>(this, &Listener::OnNode);
  }
  // Which node it was does not matter, because Refresh looks at the whole storage again.
  void OnNode(const vrex::DataNode*) { widget->ScheduleRefresh(); }

  QvrexLevelWindowWidget* widget;
  // A strong reference, so the events still exist when the destructor removes the listeners.
  vrex::DataStorage::Pointer storage;
};

QvrexLevelWindowWidget::QvrexLevelWindowWidget(QWidget* parent)
  : QWidget(parent)
{
  setObjectName("levelWindowWidget");
  setToolTip(tr("Level window: drag the bar to move the window, drag its ends to change its width; "
                "right click for more options"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 4, 2, 2);
  layout->setSpacing(2);
  layout->addStretch(1);
  m_NameLabel = new QLabel(this);
  m_NameLabel->setObjectName("levelWindowImageName");
  m_NameLabel->setAlignment(Qt::AlignHCenter);
  QFont small = m_NameLabel->font();
  // Four fifths of the normal size but at least 6 points: 10 becomes 8, while 7 would give 5.6 and
  // becomes 6.
  small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
  m_NameLabel->setFont(small);
  layout->addWidget(m_NameLabel);
  auto addEdit = [&](const char* name, const QString& tip) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setToolTip(tip);
    edit->setFont(small);
    edit->setAlignment(Qt::AlignHCenter);
    auto* validator = new QDoubleValidator(edit);
    validator->setLocale(QLocale::c());
    edit->setValidator(validator);
    // Emitted on Enter and also when the field loses the focus.
    connect(edit, &QLineEdit::editingFinished, this, &QvrexLevelWindowWidget::OnLevelOrWindowEdited);
    layout->addWidget(edit);
    return edit;
  };
  m_LevelEdit = addEdit("levelEdit", tr("Level (the centre of the window)"));
  m_WindowEdit = addEdit("windowEdit", tr("Window (its width)"));
  setMinimumWidth(56);
  setMaximumWidth(72);
  Refresh();
}

QvrexLevelWindowWidget::~QvrexLevelWindowWidget() = default;

void QvrexLevelWindowWidget::SetDataStorage(vrex::DataStorage* storage)
{
  if (storage == m_Storage.GetPointer())
    return;
  m_Listener.reset();
  m_Storage = storage;
  // The choice belonged to the former storage, so the new one starts with its topmost visible
  // image.
  m_Chosen = nullptr;
  if (m_Storage)
    m_Listener = std::make_unique<Listener>(this, m_Storage);
  Refresh();
}

// Null returns to the automatic choice of the topmost visible image. A node that is not in the
// storage or not controllable is ignored, and the earlier choice stays.
void QvrexLevelWindowWidget::SetDataNode(vrex::DataNode* node)
{
  if (node && (!m_Storage || !m_Storage->Exists(node) || !IsControllable(node)))
    return;
  m_Chosen = node;
  Refresh();
}

// Accepts image nodes unless one of the three properties is present and true; a missing property
// does not exclude a node.
bool QvrexLevelWindowWidget::IsControllable(const vrex::DataNode* node)
{
  if (!node || !dynamic_cast<const vrex::Image*>(node->GetData()))
    return false;
  bool flag = false;
  for (const char* key : { "binary", "helper object", "hidden object" })
    if (node->GetBoolProperty(key, flag) && flag)
      return false;
  return true;
}

QList<vrex::DataNode::Pointer> QvrexLevelWindowWidget::GetImageNodes() const
{
  QList<vrex::DataNode::Pointer> nodes;
  if (!m_Storage)
    return nodes;
  const vrex::DataStorage::SetOfObjects::ConstPointer all = m_Storage->GetAll();
  for (const vrex::DataNode::Pointer& node : *all)
    if (IsControllable(node))
      nodes.append(node);
  return nodes;
}

vrex::DataNode::Pointer QvrexLevelWindowWidget::FindTopmostImage() const
{
  vrex::DataNode::Pointer best;
  int bestLayer = 0;
  for (const vrex::DataNode::Pointer& node : GetImageNodes())
  {
    if (!node->IsVisible(nullptr))
      continue;
    // A node without the property counts as layer 0. For layers 1, 3, 3 the third node is
    // returned. A single image on layer -5 is found as well, since the first visible node is taken
    // whatever its layer.
    int layer = 0;
    node->GetIntProperty("layer", layer);
    // The later node wins a tie, as it is drawn over the earlier one.
    if (!best || layer >= bestLayer)
    {
      best = node;
      bestLayer = layer;
    }
  }
  return best;
}

void QvrexLevelWindowWidget::ScheduleRefresh()
{
  // The first event sets the flag and posts a refresh; later ones return here until it runs, so a
  // hundred changes in a row cost one Refresh. The call is queued even in the widget's own thread,
  // so a removal there can finish before the storage is looked at.
  if (m_RefreshPending.exchange(true))
    return;
  QMetaObject::invokeMethod(
    this,
    [this] {
      // Cleared before Refresh, so an event that arrives during it posts another one and is not
      // lost.
      m_RefreshPending = false;
      Refresh();
    },
    Qt::QueuedConnection);
}

void QvrexLevelWindowWidget::Refresh()
{
  // The chosen node may have left the storage or gained an excluding property since it was chosen;
  // the automatic choice then takes over.
  if (m_Chosen && (!m_Storage || !m_Storage->Exists(m_Chosen) || !IsControllable(m_Chosen)))
    m_Chosen = nullptr;
  vrex::DataNode::Pointer shown = m_Chosen ? m_Chosen : FindTopmostImage();
  const bool changed = shown != m_Current;
  m_Current = shown;
  // The drag's start window belongs to the former image and must not be written to the new one.
  if (changed)
    m_Drag = Drag::None;
  setEnabled(m_Current.IsNotNull());
  // Text typed for the image shown before is dropped: the fields show the
  // new image's values, and Enter cannot set them on an image they were not
  // typed for.
  UpdateTexts(changed);
  update();
  Q_EMIT LevelWindowChanged();
}

// Gives a default level window if there is no image or its node has none, so callers that need an
// image test m_Current themselves.
vrex::LevelWindow QvrexLevelWindowWidget::GetLevelWindow() const
{
  vrex::LevelWindow levelWindow;
  if (m_Current)
    m_Current->GetLevelWindow(levelWindow);
  return levelWindow;
}

void QvrexLevelWindowWidget::SetLevelWindow(const vrex::LevelWindow& levelWindow)
{
  if (!m_Current)
    return;
  // An equal value is not written and causes no change event. A node without a level window gets
  // one even if it equals the default.
  vrex::LevelWindow current;
  if (m_Current->GetLevelWindow(current) && current == levelWindow)
    return;
  // The node's change event reaches the render windows and this widget.
  m_Current->SetLevelWindow(levelWindow);
  UpdateTexts();
  update();
  Q_EMIT LevelWindowChanged();
}

// Each entry is name, level and width. The level is the centre, so 40 and 80 cover the values 0 to
// 80, and -600 and 1500 cover -1350 to 150.
QList<QvrexLevelWindowWidget::Preset> QvrexLevelWindowWidget::GetPresets()
{
  // The common CT windows (Hounsfield units).
  return { { tr("CT Brain"), 40, 80 },
           { tr("CT Soft tissue"), 40, 400 },
           { tr("CT Lung"), -600, 1500 },
           { tr("CT Bone"), 400, 1800 } };
}

bool QvrexLevelWindowWidget::ComputeAutoWindow(const vrex::Image* image,
                                               unsigned int timeStep,
                                               vrex::LevelWindow& levelWindow)
{
  return levelWindow.SetQuantileWindow(image, timeStep);
}

bool QvrexLevelWindowWidget::ApplyAutoWindow()
{
  const auto* image = m_Current ? dynamic_cast<const vrex::Image*>(m_Current->GetData()) : nullptr;
  if (!image)
    return false;
  // The time step on display.
  const vrex::TimePointType time =
    vrex::RenderingManager::GetInstance()->GetTimeNavigationController()->GetSelectedTimePoint();
  const vrex::TimeGeometry* timeGeometry = image->GetTimeGeometry();
  // Step 0 is used if the image has no time geometry or does not cover the selected time point.
  unsigned int step = 0;
  if (timeGeometry && timeGeometry->IsValidTimePoint(time))
    step = static_cast<unsigned int>(timeGeometry->TimePointToTimeStep(time));
  vrex::LevelWindow levelWindow = GetLevelWindow();
  if (!ComputeAutoWindow(image, step, levelWindow))
    return false;
  SetLevelWindow(levelWindow);
  return true;
}

bool QvrexLevelWindowWidget::ApplyPreset(const QString& name)
{
  if (!m_Current)
    return false;
  // Names are compared in their translated form, so the argument must be a name as GetPresets
  // returns it.
  for (const Preset& preset : GetPresets())
    if (preset.name == name)
    {
      // Starts from the current level window, so the value range comes along and just level and
      // width are replaced.
      vrex::LevelWindow levelWindow = GetLevelWindow();
      levelWindow.SetLevelWindow(preset.level, preset.window);
      SetLevelWindow(levelWindow);
      return true;
    }
  return false;
}

bool QvrexLevelWindowWidget::ApplyWholeRange()
{
  if (!m_Current)
    return false;
  vrex::LevelWindow levelWindow = GetLevelWindow();
  levelWindow.SetWindowBounds(levelWindow.GetRangeMin(), levelWindow.GetRangeMax());
  SetLevelWindow(levelWindow);
  return true;
}

bool QvrexLevelWindowWidget::Reset()
{
  const auto* image = m_Current ? dynamic_cast<const vrex::Image*>(m_Current->GetData()) : nullptr;
  if (!image)
    return false;
  // Starts from a fresh level window, unlike the presets, so nothing of the current settings
  // carries over.
  vrex::LevelWindow levelWindow;
  try
  {
    levelWindow.SetAuto(image);
  }
  catch (const std::exception&)
  {
    // An image without finite values keeps what it has.
    return false;
  }
  SetLevelWindow(levelWindow);
  return true;
}

QMenu* QvrexLevelWindowWidget::CreateContextMenu(QWidget* parent)
{
  auto* menu = new QMenu(parent);
  menu->setObjectName("levelWindowMenu");
  const bool usable = m_Current.IsNotNull();
  menu->addAction(tr("Auto (histogram)"), this, [this] { ApplyAutoWindow(); })->setEnabled(usable);
  QMenu* presets = menu->addMenu(tr("Presets"));
  presets->setEnabled(usable);
  for (const Preset& preset : GetPresets())
    presets->addAction(QString("%1 (L %2, W %3)").arg(preset.name).arg(preset.level).arg(preset.window), this,
                       [this, name = preset.name] { ApplyPreset(name); });
  menu->addAction(tr("Whole range"), this, [this] { ApplyWholeRange(); })->setEnabled(usable);
  menu->addAction(tr("Reset"), this, [this] { Reset(); })->setEnabled(usable);
  menu->addSeparator();
  // Stays enabled without a current image, so that an invisible image can still be chosen when
  // none is visible.
  QMenu* images = menu->addMenu(tr("Image"));
  auto* group = new QActionGroup(images);
  QAction* topmost = images->addAction(tr("Topmost visible image"), this, [this] { SetDataNode(nullptr); });
  topmost->setCheckable(true);
  // The check marks show the choice, not the image on display: with the automatic choice this
  // entry is marked, whichever image it finds.
  topmost->setChecked(m_Chosen.IsNull());
  group->addAction(topmost);
  for (const vrex::DataNode::Pointer& node : GetImageNodes())
  {
    // The action holds a reference to its node while the menu exists. The node may leave the
    // storage meanwhile, in which case SetDataNode ignores it.
    QAction* action = images->addAction(QString::fromStdString(node->GetName()), this,
                                        [this, node] { SetDataNode(node); });
    action->setCheckable(true);
    action->setChecked(m_Chosen == node);
    group->addAction(action);
  }
  return menu;
}

void QvrexLevelWindowWidget::contextMenuEvent(QContextMenuEvent* event)
{
  QMenu* menu = CreateContextMenu(this);
  // The popup call returns at once, so the menu has to outlive this method; it deletes itself when
  // closed instead of piling up under the widget.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

// The flag overrides the protection of a focused field. Refresh sets it when the image changes,
// and OnLevelOrWindowEdited when typing has ended.
void QvrexLevelWindowWidget::UpdateTexts(bool evenWhileTyping)
{
  const vrex::LevelWindow levelWindow = GetLevelWindow();
  const bool shown = m_Current.IsNotNull();
  // A field the user is typing in keeps the text until the typing ends.
  if (evenWhileTyping || !m_LevelEdit->hasFocus())
    m_LevelEdit->setText(shown ? NumberText(levelWindow.GetLevel()) : QString());
  if (evenWhileTyping || !m_WindowEdit->hasFocus())
    m_WindowEdit->setText(shown ? NumberText(levelWindow.GetWindow()) : QString());
  const QString name = shown ? QString::fromStdString(m_Current->GetName()) : QString();
  // The name is cut to the widget's width, less 4 pixels; the label's tool tip has it in full.
  m_NameLabel->setText(fontMetrics().elidedText(name, Qt::ElideRight, std::max(10, width() - 4)));
  m_NameLabel->setToolTip(name);
  if (shown)
    setToolTip(tr("%1: level %2, window %3 (values %4 to %5)")
                 .arg(name, NumberText(levelWindow.GetLevel()), NumberText(levelWindow.GetWindow()),
                      NumberText(levelWindow.GetRangeMin()), NumberText(levelWindow.GetRangeMax())));
}

// Both fields are read together, whichever was edited, and both must hold finite numbers or
// neither is applied. Setting the texts afterwards does not emit editingFinished, so this does not
// call itself.
void QvrexLevelWindowWidget::OnLevelOrWindowEdited()
{
  if (!m_Current)
    return;
  bool levelOk = false, windowOk = false;
  const double level = QLocale::c().toDouble(m_LevelEdit->text(), &levelOk);
  const double window = QLocale::c().toDouble(m_WindowEdit->text(), &windowOk);
  if (levelOk && windowOk && std::isfinite(level) && std::isfinite(window))
  {
    vrex::LevelWindow levelWindow = GetLevelWindow();
    levelWindow.SetLevelWindow(level, window);
    SetLevelWindow(levelWindow);
  }
  // Refused text is replaced by the values in force.
  UpdateTexts(true);
}

// The space above the name label, with 6 pixels left free at both ends. For a width of 60 and a
// label at y 240, the bar is 22 wide, starts at x 19 and y 6, and is 228 high. The height is at
// least 10, however small the widget.
QRect QvrexLevelWindowWidget::BarRect() const
{
  const int bottom = m_NameLabel->geometry().top() - 6;
  const int barWidth = std::min(22, width() - 8);
  return QRect((width() - barWidth) / 2, 6, barWidth, std::max(10, bottom - 6));
}

// The range's minimum is at the bottom. For a range of 0 to 1000 and a bar 228 high whose bottom
// is at 233, the value 250 gives 233 - 57 = 176. Values outside the range land on the bar's ends,
// and an empty range puts everything at the bottom.
double QvrexLevelWindowWidget::ValueToY(double value) const
{
  const vrex::LevelWindow levelWindow = GetLevelWindow();
  const QRect bar = BarRect();
  const double range = levelWindow.GetRange();
  const double fraction = range > 0 ? (value - levelWindow.GetRangeMin()) / range : 0.0;
  return bar.bottom() - std::clamp(fraction, 0.0, 1.0) * bar.height();
}

// Converts a distance, not a position, so there is no offset and no clamping: with 228 pixels for
// a range of 1000, 57 pixels are 250.
double QvrexLevelWindowWidget::PixelsToValue(double pixels) const
{
  const QRect bar = BarRect();
  return bar.height() > 0 ? pixels * GetLevelWindow().GetRange() / bar.height() : 0.0;
}

void QvrexLevelWindowWidget::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  const QRect bar = BarRect();
  painter.fillRect(bar, QColor(40, 40, 40));
  painter.setPen(QColor(110, 110, 110));
  painter.drawRect(bar.adjusted(0, 0, -1, -1));
  if (!m_Current)
    return;
  const vrex::LevelWindow levelWindow = GetLevelWindow();
  const int top = static_cast<int>(std::lround(ValueToY(levelWindow.GetUpperWindowBound())));
  const int bottom = static_cast<int>(std::lround(ValueToY(levelWindow.GetLowerWindowBound())));
  // The upper bound has the smaller y. A very narrow window is still drawn 2 pixels high so that
  // it can be seen.
  const QRect window(bar.left() + 2, top, bar.width() - 4, std::max(2, bottom - top));
  painter.fillRect(window, QColor(60, 120, 230));
  // The level.
  const int level = static_cast<int>(std::lround(ValueToY(levelWindow.GetLevel())));
  painter.setPen(QColor(255, 255, 255));
  painter.drawLine(bar.left() + 2, level, bar.right() - 2, level);
}

void QvrexLevelWindowWidget::mousePressEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton || !m_Current)
  {
    QWidget::mousePressEvent(event);
    return;
  }
  const vrex::LevelWindow levelWindow = GetLevelWindow();
  const double y = event->localPos().y();
  const double upper = ValueToY(levelWindow.GetUpperWindowBound());
  const double lower = ValueToY(levelWindow.GetLowerWindowBound());
  // The upper bound is tested first and wins where both are within reach, as in a narrow window. A
  // press anywhere else in the widget, even beside the bar, moves the window.
  if (std::abs(y - upper) <= kGrabMargin)
    m_Drag = Drag::Upper;
  else if (std::abs(y - lower) <= kGrabMargin)
    m_Drag = Drag::Lower;
  else
    m_Drag = Drag::Move;
  m_DragStartY = y;
  // Each mouse move applies the whole distance from the press to this copy. Clamping therefore
  // does not add up, and going back to the start restores the window.
  m_DragStartWindow = levelWindow;
  event->accept();
}

void QvrexLevelWindowWidget::mouseMoveEvent(QMouseEvent* event)
{
  if (m_Drag == Drag::None || !m_Current)
  {
    QWidget::mouseMoveEvent(event);
    return;
  }
  // Up the bar is brighter values.
  const double shift = PixelsToValue(m_DragStartY - event->localPos().y());
  vrex::LevelWindow levelWindow = m_DragStartWindow;
  const double lower = m_DragStartWindow.GetLowerWindowBound();
  const double upper = m_DragStartWindow.GetUpperWindowBound();
  // A thousandth of the range, so 2 for a range of 2000, keeps the dragged bound from reaching or
  // crossing the other one.
  const double minimumWidth = std::max(1e-6, m_DragStartWindow.GetRange() * 1e-3);
  switch (m_Drag)
  {
    case Drag::Upper:
      levelWindow.SetWindowBounds(lower, std::max(lower + minimumWidth, upper + shift));
      break;
    case Drag::Lower:
      levelWindow.SetWindowBounds(std::min(upper - minimumWidth, lower + shift), upper);
      break;
    default:
    {
      // The window keeps its width and stays within the range.
      const double width = upper - lower;
      // In a range of 0 to 1000, moving 200 to 600 up by 500 would start at 700; the limit is 1000
      // - 400, so the result is 600 to 1000. For a window wider than the range that limit would
      // fall below the minimum, and std::clamp needs ordered limits, hence the std::max.
      const double newLower = std::clamp(lower + shift, m_DragStartWindow.GetRangeMin(),
                                         std::max(m_DragStartWindow.GetRangeMin(), m_DragStartWindow.GetRangeMax() - width));
      levelWindow.SetWindowBounds(newLower, newLower + width);
      break;
    }
  }
  SetLevelWindow(levelWindow);
  event->accept();
}

void QvrexLevelWindowWidget::mouseReleaseEvent(QMouseEvent* event)
{
  // Releasing another button does not end the drag.
  if (event->button() == Qt::LeftButton)
    m_Drag = Drag::None;
  QWidget::mouseReleaseEvent(event);
}

void QvrexLevelWindowWidget::wheelEvent(QWheelEvent* event)
{
  if (!m_Current)
    return;
  // One notch moves the window by a fiftieth of the range.
  const double notches = event->angleDelta().y() / 120.0;
  vrex::LevelWindow levelWindow = GetLevelWindow();
  // Qt reports 120 for a usual wheel notch, which for a range of 1000 shifts the window by 20.
  // Finer devices send parts of it: 30 shifts by 5.
  const double shift = notches * levelWindow.GetRange() / 50.0;
  const double width = levelWindow.GetWindow();
  // Limited as in a drag of the whole window: the width is kept, and at the end of the range the
  // window stops.
  const double lower = std::clamp(levelWindow.GetLowerWindowBound() + shift, levelWindow.GetRangeMin(),
                                  std::max(levelWindow.GetRangeMin(), levelWindow.GetRangeMax() - width));
  levelWindow.SetWindowBounds(lower, lower + width);
  SetLevelWindow(levelWindow);
  event->accept();
}

void QvrexLevelWindowWidget::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  // The shortened name depends on the width.
  UpdateTexts();
}

QSize QvrexLevelWindowWidget::sizeHint() const
{
  return QSize(60, 300);
}

QSize QvrexLevelWindowWidget::minimumSizeHint() const
{
  // The width equals the minimum width set in the constructor.
  return QSize(56, 140);
}
