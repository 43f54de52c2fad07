#ifndef QVREXDICOMINSPECTORVIEW_H
#define QVREXDICOMINSPECTORVIEW_H

#include "ui_QvrexDicomInspectorViewControls.h"

#include <QvrexAbstractView.h>
#include <QvrexSliceNavigationListener.h>
#include <vrexIRenderWindowPartListener.h>

#include <vrexDICOMTag.h>

#include <vrexBaseData.h>
#include <vrexBaseProperty.h>
#include <vrexDataNode.h>
#include <vrexPoint.h>
#include <vrexTypes.h>

#include <itkTimeStamp.h>

#include <QList>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QvrexSelectionServiceConnector;

// Workbench view that lists the DICOM attributes stored as "DICOM.gggg.eeee"
// properties on the data of one selected node: group, element, name and the
// value of the time step of the selected time point and the slice of the
// crosshair. The node comes from the view's node selector, which follows
// the selections posted in the workbench. GUI thread only.
class QvrexDicomInspectorView : public QvrexAbstractView, public vrex::IRenderWindowPartListener
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvrexDicomInspectorView();
  ~QvrexDicomInspectorView() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget* parent) override;

  void RenderWindowPartActivated(vrex::IRenderWindowPart* part) override;
  void RenderWindowPartDeactivated(vrex::IRenderWindowPart* part) override;
  void RenderWindowPartInputChanged(vrex::IRenderWindowPart* part) override;

  // A property name "DICOM.<group>.<element>[...]" read as a tag: false when
  // it does not begin with "DICOM" or its second or third "."-field is
  // missing, not wholly hexadecimal or beyond 32 bits.
  static bool ParseTagName(const std::string& name, unsigned int& group, unsigned int& element);

protected slots:
  void OnSliceChanged();

protected:
  void SetAsSelectionListener(bool listen);
  void OnCurrentSelectionChanged(QList<vrex::DataNode::Pointer> nodes);

  void UpdateData();
  void ValidateAndSetCurrentPosition();
  void RenderTable();
  void UpdateLabels();

private:
  struct TagTableEntry
  {
    vrex::DICOMTag tag;
    // A TemporoSpatialStringProperty gives one value per time step and
    // slice; any other property its text for all of them.
    vrex::BaseProperty::ConstPointer property;
  };
  using TagTableType = std::map<std::string, TagTableEntry>;

  // Follows the new part's position and time and shows them.
  void RefreshPosition();
  vrex::TimeStepType SelectedTimeStep() const;

  Ui::QvrexDicomInspectorViewControls m_Controls;
  vrex::IRenderWindowPart* m_RenderWindowPart = nullptr;
  std::unique_ptr<QvrexSelectionServiceConnector> m_SelectionConnector;
  QMetaObject::Connection m_SelectionConnection;
  QvrexSliceNavigationListener m_SliceListener;
  vrex::DataNode::Pointer m_SelectedNode;
  vrex::BaseData::Pointer m_SelectedData;
  vrex::Point3D m_SelectedPosition;
  bool m_PositionIsValid = false;
  double m_SelectedTimePoint = 0.0;
  std::int64_t m_SelectedSlice = 0;
  itk::TimeStamp m_SelectionTime;
  itk::TimeStamp m_PositionTime;
  TagTableType m_TagTable;
  bool m_Created = false;
};

#endif
