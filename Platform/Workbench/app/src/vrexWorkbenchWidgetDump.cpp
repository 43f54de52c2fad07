/*
 * Turns the visible widget tree of a main window into JSON text. DescribeWidgets writes the outer
 * object, and describeChildren walks the tree depth first, adding a flat entry per widget, parent
 * before children, so that the path alone carries the nesting. Helpers climb the parent chain to
 * find the part and dock and to clip the rectangle. describeContent then adds fields by widget
 * type and passes item views to describeItemView. No state is kept between calls.
 */
#include "vrexWorkbenchWidgetDump.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

#include <nlohmann/json.hpp>

namespace vrex
{
namespace
{
using Json = nlohmann::ordered_json;

// The workbench presentation marks each part's container (a view's dock
// widget content, inside the dock's scroll area, or an editor's page) with
// this property and names it "<part id>.container".
const char* const PartContainerProperty = "orvanePartContainer";
const char* const PartContainerSuffix = ".container";

// toStdString gives UTF-8, the encoding nlohmann::json needs for its strings.
std::string text(const QString& value)
{
  return value.toStdString();
}

// "a.b.container" gives "a.b"; a name without the suffix comes back whole.
QString partIdOf(const QWidget* container)
{
  QString id = container->objectName();
  if (id.endsWith(PartContainerSuffix))
    id.chop(static_cast<int>(qstrlen(PartContainerSuffix)));
  return id;
}

bool isPartContainer(const QWidget* widget)
{
  return widget != nullptr && widget->property(PartContainerProperty).toBool();
}

// The id of the part whose container holds widget (a view's dock counts as
// its view's), else "".
QString partOf(const QWidget* widget, const QWidget* window)
{
  // The climb ends below the window, so a widget outside both containers and docks gets an empty
  // id.
  for (const QWidget* w = widget; w != nullptr && w != window; w = w->parentWidget())
  {
    if (isPartContainer(w))
      return partIdOf(w);
    if (auto* dock = qobject_cast<const QDockWidget*>(w))
    {
      // Reached from what lies outside the container, such as the dock itself, its title bar or
      // the scroll area. The dock's content is unwrapped from the scroll area to see whether the
      // dock belongs to a part; a dock without content gives "".
      const QWidget* content = dock->widget();
      if (auto* scroll = qobject_cast<const QScrollArea*>(content))
        content = scroll->widget();
      return isPartContainer(content) ? dock->objectName() : QString();
    }
  }
  return QString();
}

QString dockOf(const QWidget* widget, const QWidget* window)
{
  for (const QWidget* w = widget; w != nullptr && w != window; w = w->parentWidget())
  {
    if (auto* dock = qobject_cast<const QDockWidget*>(w))
      return dock->objectName();
  }
  return QString();
}

QString nameInPath(const QWidget* widget)
{
  // An unnamed widget appears under its class name, so unnamed siblings of one class share the
  // same path.
  return widget->objectName().isEmpty() ? QString(widget->metaObject()->className()) : widget->objectName();
}

// The part of widget the window shows: its rectangle clipped by every
// ancestor, in window coordinates.
QRect shownRect(const QWidget* widget, const QWidget* window)
{
  // The window must be an ancestor of the widget for mapTo. A 50x40 widget at (10, 90) in a
  // 100x100 parent at the window's origin is cut to 50x10.
  QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
  for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget())
  {
    shown &= QRect(w == window ? QPoint(0, 0) : w->mapTo(window, QPoint(0, 0)), w->size());
    if (w == window)
      break;
  }
  return shown;
}

// The columns an item view shows, in display order.
std::vector<int> shownColumns(const QAbstractItemView* view, const QModelIndex& root)
{
  // The caller has checked that the view has a model.
  const QAbstractItemModel* model = view->model();
  const QHeaderView* header = nullptr;
  if (auto* tree = qobject_cast<const QTreeView*>(view))
    header = tree->header();
  else if (auto* table = qobject_cast<const QTableView*>(view))
    header = table->horizontalHeader();
  std::vector<int> columns;
  if (header == nullptr)
  {
    auto* list = qobject_cast<const QListView*>(view);
    // Without a header one column is reported: a list's modelColumn, or column 0 for other views.
    columns.push_back(list ? list->modelColumn() : 0);
    return columns;
  }
  // Visual positions are turned into model columns, so sections the user moved keep their shown
  // order: with three columns in the order 2, 0, 1 and column 1 hidden, the result is 2, 0.
  for (int visual = 0; visual < header->count(); ++visual)
  {
    const int logical = header->logicalIndex(visual);
    if (logical >= 0 && logical < model->columnCount(root) && !header->isSectionHidden(logical))
      columns.push_back(logical);
  }
  return columns;
}

// The shown rows of an item view in display order (trees as far as they
// are expanded), each as its first-column index and its depth.
std::vector<std::pair<QModelIndex, int>> shownRows(const QAbstractItemView* view, const QModelIndex& root)
{
  const QAbstractItemModel* model = view->model();
  std::vector<std::pair<QModelIndex, int>> rows;
  if (auto* tree = qobject_cast<const QTreeView*>(view))
  {
    // The tree names the next row it shows, so children of collapsed items do not turn up. An
    // empty model gives an invalid first index and ends the loop at once.
    for (QModelIndex index = model->index(0, 0, root); index.isValid(); index = tree->indexBelow(index))
    {
      int depth = 0;
      // Counts the ancestors below the view's root: 0 for a top-level row, 1 for its child.
      for (QModelIndex parent = index.parent(); parent.isValid() && parent != root; parent = parent.parent())
        ++depth;
      rows.emplace_back(index.sibling(index.row(), 0), depth);
    }
    return rows;
  }
  auto* table = qobject_cast<const QTableView*>(view);
  auto* list = qobject_cast<const QListView*>(view);
  const int count = model->rowCount(root);
  for (int visual = 0; visual < count; ++visual)
  {
    // A table's rows can be reordered through its vertical header, so the position is mapped to a
    // model row; in other views the two are equal.
    const int row = table ? table->verticalHeader()->logicalIndex(visual) : visual;
    if (row < 0 || (table && table->isRowHidden(row)) || (list && list->isRowHidden(row)))
      continue;
    rows.emplace_back(model->index(row, 0, root), 0);
  }
  return rows;
}

QString displayText(const QAbstractItemView* view, const QModelIndex& index)
{
  // Looks for a delegate in the order the view itself uses: row, column, then the default. A
  // styled delegate formats the value by the view's locale, so the number 1.5 can read "1,5" as it
  // does on screen.
  QAbstractItemDelegate* delegate = view->itemDelegateForRow(index.row());
  if (delegate == nullptr)
    delegate = view->itemDelegateForColumn(index.column());
  if (delegate == nullptr)
    delegate = view->itemDelegate();
  const QVariant value = index.data(Qt::DisplayRole);
  if (auto* styled = qobject_cast<QStyledItemDelegate*>(delegate))
    return value.isValid() ? styled->displayText(value, view->locale()) : QString();
  return value.toString();
}

void describeItemView(const QAbstractItemView* view, Json& entry)
{
  const QAbstractItemModel* model = view->model();
  Json headers = Json::array();
  Json rows = Json::array();
  // Like the entries of selectedRows, a position in the "rows" array and not a model row, which
  // would be ambiguous in a tree. It stays -1 when there is no current item or its row is not
  // shown.
  int currentRow = -1;
  Json selectedRows = Json::array();
  if (model != nullptr)
  {
    const QModelIndex root = view->rootIndex();
    const std::vector<int> columns = shownColumns(view, root);
    if (qobject_cast<const QTreeView*>(view) || qobject_cast<const QTableView*>(view))
    {
      for (int column : columns)
        headers.push_back(text(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
    }
    const QModelIndex current = view->currentIndex();
    const QItemSelectionModel* selection = view->selectionModel();
    int position = 0;
    for (const auto& row : shownRows(view, root))
    {
      Json cells = Json::array();
      for (int column : columns)
        cells.push_back(text(displayText(view, row.first.sibling(row.first.row(), column))));
      rows.push_back(Json{{"cells", cells}, {"depth", row.second}});
      // Row and parent are compared but not the column, so a current cell anywhere in the row
      // marks it.
      if (current.isValid() && current.row() == row.first.row() && current.parent() == row.first.parent())
        currentRow = position;
      // isRowSelected needs the whole row; the second test also counts a row of which the first
      // column's cell is selected.
      if (selection != nullptr &&
          (selection->isRowSelected(row.first.row(), row.first.parent()) || selection->isSelected(row.first)))
        selectedRows.push_back(position);
      ++position;
    }
  }
  // Written without a model too, so a reader finds the four keys for every item view, if need be
  // with empty arrays and -1.
  entry["headers"] = headers;
  entry["rows"] = rows;
  entry["currentRow"] = currentRow;
  entry["selectedRows"] = selectedRows;
}

void describeContent(const QWidget* widget, Json& entry)
{
  // The first matching type decides the fields. A widget of another type adds none, but its
  // children still get entries of their own.
  if (auto* label = qobject_cast<const QLabel*>(widget))
    entry["text"] = text(label->text());
  else if (auto* edit = qobject_cast<const QLineEdit*>(widget))
    entry["text"] = text(edit->text());
  else if (auto* textEdit = qobject_cast<const QTextEdit*>(widget))
    entry["text"] = text(textEdit->toPlainText());
  else if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
    entry["text"] = text(plain->toPlainText());
  else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
  {
    entry["text"] = text(button->text());
    if (button->isCheckable())
      entry["checked"] = button->isChecked();
  }
  else if (auto* group = qobject_cast<const QGroupBox*>(widget))
  {
    entry["text"] = text(group->title());
    if (group->isCheckable())
      entry["checked"] = group->isChecked();
  }
  else if (auto* dock = qobject_cast<const QDockWidget*>(widget))
    entry["text"] = text(dock->windowTitle());
  else if (auto* spin = qobject_cast<const QSpinBox*>(widget))
    entry["value"] = spin->value();
  else if (auto* doubleSpin = qobject_cast<const QDoubleSpinBox*>(widget))
    entry["value"] = doubleSpin->value();
  else if (auto* slider = qobject_cast<const QAbstractSlider*>(widget))
    entry["value"] = slider->value();
  else if (auto* progress = qobject_cast<const QProgressBar*>(widget))
    entry["value"] = progress->value();
  else if (auto* combo = qobject_cast<const QComboBox*>(widget))
  {
    entry["currentText"] = text(combo->currentText());
    entry["currentIndex"] = combo->currentIndex();
  }
  else if (auto* tabs = qobject_cast<const QTabWidget*>(widget))
  {
    // A tab widget without tabs has index -1 and gets an empty text.
    entry["currentText"] = text(tabs->currentIndex() >= 0 ? tabs->tabText(tabs->currentIndex()) : QString());
    entry["currentIndex"] = tabs->currentIndex();
  }
  else if (auto* view = qobject_cast<const QAbstractItemView*>(widget))
    describeItemView(view, entry);
}

void describeChildren(const QWidget* parent, const QString& parentPath, const QMainWindow* window, double ratio,
                      Json& widgets)
{
  for (const QObject* object : parent->children())
  {
    auto* widget = qobject_cast<const QWidget*>(object);
    // Separate windows (menus, tool tips, dialogs, floating docks) are not
    // in the picture of the main window.
    if (widget == nullptr || !widget->isVisible() || widget->isWindow())
      continue;
    const QRect shown = shownRect(widget, window);
    // Skipping a fully clipped widget skips its children too; they are clipped by the same
    // rectangle, so nothing shown is lost.
    if (shown.isEmpty())
      continue;
    const QString path = parentPath + "/" + nameInPath(widget);
    Json entry;
    entry["class"] = widget->metaObject()->className();
    entry["objectName"] = text(widget->objectName());
    entry["path"] = text(path);
    entry["part"] = text(partOf(widget, window));
    entry["dock"] = text(dockOf(widget, window));
    entry["enabled"] = widget->isEnabled();
    // From widget units to the picture's pixels: at ratio 1.5 the rectangle 10, 20, 100, 30
    // becomes 15, 30, 150, 45.
    entry["geometry"] = {qRound(shown.x() * ratio), qRound(shown.y() * ratio), qRound(shown.width() * ratio),
                         qRound(shown.height() * ratio)};
    describeContent(widget, entry);
    // Added before the descent, which puts a parent ahead of its children in the array.
    widgets.push_back(std::move(entry));
    describeChildren(widget, path, window, ratio, widgets);
  }
}
} // namespace

std::string DescribeWidgets(const QMainWindow* window, const QString& screenshot, const QSize& size,
                            double pixelRatio)
{
  Json dump;
  dump["screenshot"] = text(screenshot);
  dump["size"] = {size.width(), size.height()};
  Json widgets = Json::array();
  // A null window still gives a complete document, with an empty "widgets" array.
  if (window != nullptr)
    describeChildren(window, nameInPath(window), window, pixelRatio, widgets);
  dump["widgets"] = std::move(widgets);
  return dump.dump(2);
}
} // namespace vrex
