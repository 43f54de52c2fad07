#ifndef QVREXCOREGISMAPPER_H
#define QVREXCOREGISMAPPER_H

#include "ui_CoregisMapperControls.h"

#include <QvrexAbstractView.h>
#include <QvrexMappingSettingsControls.h>

#include <vrexBaseData.h>
#include <vrexDataNode.h>

#include <QList>
#include <QString>

#include <string>

class QvrexMappingJob;

// Workbench view that maps an image (also label sets, masks and time
// series) or a point set through a registration into the geometry of a
// reference image, or refines an image's geometry by the registration's
// affine part. Without a registration it maps with an identity
// registration. The work runs in a QvrexMappingJob on the global thread
// pool; the view stores each result as a new top-level node with its
// provenance. View code runs in the GUI thread only.
class QvrexCoregisMapper : public QvrexAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvrexCoregisMapper();
  ~QvrexCoregisMapper() override;

  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override;

protected slots:
  virtual void CreateConnections();
  void OnManualRefChecked();
  void OnLinkSampleFactorChecked();
  void OnXFactorChanged(double d);
  void OnMapBtnPushed();
  void OnRefineBtnPushed();
  void OnMapJobError(QString err);
  void OnMapResultIsAvailable(vrex::BaseData::Pointer spMappedData, const QvrexMappingJob* job);
  void OnMappingInfo(QString info);
  void OnRegNodeSelectionChanged(QList<vrex::DataNode::Pointer> nodes);
  void OnInputNodeSelectionChanged(QList<vrex::DataNode::Pointer> nodes);
  void OnReferenceNodeSelectionChanged(QList<vrex::DataNode::Pointer> nodes);

protected:
  void Error(QString msg);
  void ConfigureRegNodePredicate(const vrex::DataNode* input);
  void ConfigureNodePredicates(const vrex::DataNode* reg);
  void CheckInputs();
  vrex::DataNode::Pointer GetAutoRefNodeByReg();
  void ConfigureMappingControls();
  bool IsAbleToRefineGeometry() const;
  bool IsBinaryInput() const;
  bool IsPointSetInput() const;
  void SpawnMappingJob(bool doGeometryRefinement);

private:
  void AppendLog(const QString& text);
  QvrexMappingSettingsControls SettingsControls() const;

  Ui::CoregisMapperControls m_Form;
  QWidget* m_ParentWidget = nullptr;
  vrex::DataNode::Pointer m_RegNode;
  vrex::DataNode::Pointer m_InputNode;
  vrex::DataNode::Pointer m_ReferenceNode;
  bool m_PreparedForMask = false;
};

#endif
