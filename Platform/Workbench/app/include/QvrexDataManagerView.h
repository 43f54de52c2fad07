#ifndef QVREXDATAMANAGERVIEW_H
#define QVREXDATAMANAGERVIEW_H

#include "vrexWorkbenchHostExports.h"

#include "orvaneQtViewPart.h"
#include "orvaneSelectionProvider.h"

#include "vrexDataStorage.h"

#include <QList>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QTreeView;
class QvrexDataManagerModel;

// The data manager (view "org.vrex.views.datamanager" of the built-in
// plug-in "org.vrex.gui.qt.datamanager"): the nodes of the workbench's data
// storage in a tree (see QvrexDataManagerModel), with a context menu to
// remove, save and reinitialise the display on the selected nodes, convert
// their images to segmentations, and
// "Show helper objects". The selected rows are the view's selection: each
// change is posted as a vrex::DataNodeSelection (in the storage's order)
// through the site's selection provider. GUI thread only.
class VREXWORKBENCHHOST_EXPORT QvrexDataManagerView : public orvane::QtViewPart
{
  Q_OBJECT

public:
  static constexpr const char* VIEW_ID = "org.vrex.views.datamanager";
  static constexpr const char* PLUGIN_ID = "org.vrex.gui.qt.datamanager";

  QvrexDataManagerView();
  ~QvrexDataManagerView() override;

  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override;

  void SetDataStorage(vrex::DataStorage* storage);
  vrex::DataStorage::Pointer GetDataStorage() const;

  QTreeView* GetTreeView() const;
  QvrexDataManagerModel* GetModel() const;
  QList<vrex::DataNode::Pointer> GetSelectedNodes() const;

  QAction* GetShowHelperObjectsAction() const;
  QAction* GetRemoveAction() const;
  QAction* GetSaveAction() const;
  QAction* GetReinitAction() const;
  // "Convert to segmentation": the selected images become segmentations
  // (masks) that the mask selectors offer; enabled while a selected node
  // holds an image that is no segmentation.
  QAction* GetConvertToSegmentationAction() const;
  // The context menu, filled for the current selection.
  QMenu* GetContextMenu() const;

  // How the actions act on the selected nodes (set by the host): saving a
  // node with a dialog, and reinitialising the display on nodes.
  using NodesFunction = std::function<void(const QList<vrex::DataNode::Pointer>&)>;
  void SetSaveFunction(NodesFunction function);
  void SetReinitFunction(NodesFunction function);
  // Converting the selected nodes' images to segmentations, reporting failures.
  void SetConvertToSegmentationFunction(NodesFunction function);

signals:
  // After a changed selection was posted.
  void SelectedNodesChanged();

private:
  void OnSelectionChanged();
  void OnRemove();
  void UpdateActions();

  vrex::DataStorage::Pointer m_Storage;
  orvane::SelectionProvider::Pointer m_Provider;
  QPointer<QTreeView> m_Tree;
  QvrexDataManagerModel* m_Model = nullptr;
  QAction* m_ShowHelpers = nullptr;
  QAction* m_Remove = nullptr;
  QAction* m_Save = nullptr;
  QAction* m_Reinit = nullptr;
  QAction* m_ConvertToSegmentation = nullptr;
  QMenu* m_Menu = nullptr;
  NodesFunction m_SaveFunction;
  NodesFunction m_ReinitFunction;
  NodesFunction m_ConvertToSegmentationFunction;
  // The nodes of the selection posted last.
  QList<vrex::DataNode::Pointer> m_PostedNodes;
};

#endif
