#ifndef QVREXMULTIWIDGETCONFIGURATIONTOOLBAR_H
#define QVREXMULTIWIDGETCONFIGURATIONTOOLBAR_H

#include "vrexMxNLayoutReader.h"
#include "vrexQtWidgetsExports.h"

#include <vrexDataNode.h>
#include <vrexDataStorage.h>
#include <vrexInteractionSchemeSwitcher.h>

#include <nlohmann/json.hpp>

#include <QList>
#include <QPointer>
#include <QToolBar>

#include <functional>
#include <iosfwd>

class QAction;
class QvrexAbstractMultiWidget;

// The configuration of a multi-widget: layout presets and a custom layout,
// synchronisation, the interaction scheme, a data-based layout and saving
// and loading the layout. The tool bar only signals; the editor connects
// the signals to the multi-widget. A layout file that cannot be opened or
// parsed, or whose layout vrex::MxNLayoutReader refuses, is reported with
// its name and nothing is signalled; one that names nodes the storage does
// not hold is loaded and those nodes are reported with the file's name. A
// layout saved under a name without extension gets ".json". GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexMultiWidgetConfigurationToolBar : public QToolBar
{
  Q_OBJECT

public:
  // Chooses a layout file for saving (save true) or loading; empty: cancelled.
  using FileChooser = std::function<QString(bool save)>;
  using ErrorReporter = std::function<void(const QString& message)>;

  explicit QvrexMultiWidgetConfigurationToolBar(QvrexAbstractMultiWidget* multiWidget);
  ~QvrexMultiWidgetConfigurationToolBar() override;

  // The storage whose nodes the data-based layout shows.
  void SetDataStorage(vrex::DataStorage* storage);
  vrex::DataStorage* GetDataStorage() const { return m_DataStorage; }

  // File dialogs and message boxes by default.
  void SetFileChooser(FileChooser chooser);
  void SetErrorReporter(ErrorReporter reporter);

  // The layout presets (rows x columns) and the other actions, by object name:
  // "layout.<r>x<c>", "synchronize", "scheme.standard", "scheme.pacs",
  // "dataBasedLayout", "saveLayout", "loadLayout".
  QAction* GetAction(const QString& objectName) const;
  // The nodes a data-based layout shows: the storage's nodes with data that
  // are no helper and no hidden objects, in storage order.
  QList<vrex::DataNode::Pointer> GetDataBasedLayoutNodes() const;

Q_SIGNALS:
  void LayoutSet(int rows, int columns);
  void Synchronized(bool synchronized);
  void InteractionSchemeChanged(vrex::InteractionSchemeSwitcher::InteractionScheme scheme);
  void SetDataBasedLayout(const QList<vrex::DataNode::Pointer>& nodes);
  // Emitted with a stream that is open only during the emission.
  void SaveLayout(std::ostream* stream);
  void LoadLayout(const nlohmann::json* description);

private:
  void OnCustomLayout();
  void OnSaveLayout();
  void OnLoadLayout();
  void ReportError(const QString& message);
  // The layout's node names that the storage lacks, each with its window; empty when none (or no storage).
  QString MissingNodes(const vrex::MxNLayoutReader::Layout& layout) const;

  QPointer<QvrexAbstractMultiWidget> m_MultiWidget;
  vrex::DataStorage::Pointer m_DataStorage;
  FileChooser m_FileChooser;
  ErrorReporter m_ErrorReporter;
};

#endif
