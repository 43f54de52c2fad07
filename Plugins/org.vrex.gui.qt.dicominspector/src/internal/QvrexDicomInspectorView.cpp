/*
 * Lists the DICOM tags of one selected node in a table and keeps the value column in step with the
 * crosshair and the selected time. A new selection stores the node and its data; UpdateData() then
 * rebuilds the tag map and the rows, ValidateAndSetCurrentPosition() works out time point, slice
 * and validity, and RenderTable() rewrites the values. A slice change needs only the last two
 * steps. Rows have no key of their own: both passes over the table walk the same map and count
 * along. Two time stamps tell whether the stored position still belongs to the current selection.
 */
#include "QvrexDicomInspectorView.h"

#include <QvrexResultViewForm.h>
#include <QvrexSelectionServiceConnector.h>
#include <QvrexSingleNodeSelectionWidget.h>
#include <vrexDataNodeSelection.h>
#include <vrexReadableText.h>
#include <vrexIRenderWindowPart.h>

#include <orvaneIWorkbenchPartSite.h>
#include <orvaneIWorkbenchWindow.h>

#include <vrexNodePredicateAnd.h>
#include <vrexNodePredicateNot.h>
#include <vrexNodePredicateProperty.h>
#include <vrexPropertyList.h>
#include <vrexRenderingManager.h>
#include <vrexTemporoSpatialStringProperty.h>
#include <vrexTimeGeometry.h>
#include <vrexTimeNavigationController.h>

#include <QHeaderView>
#include <QTableWidgetItem>

#include <cmath>
#include <limits>

const std::string QvrexDicomInspectorView::VIEW_ID = "org.vrex.views.dicominspector";

namespace
{
const char* const OutsideText = "outside data geometry";

// A field of hexadecimal digits (either case) that fits 32 bits.
bool ParseHexField(const std::string& field, unsigned int& value)
{
  // Without this check the loop would not run and an empty field, as in "DICOM..0010", would be
  // read as 0.
  if (field.empty())
    return false;
  unsigned long long number = 0;
  for (const char c : field)
  {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    // The limit is checked after each digit, so the number is below 2^32 before the multiplication
    // and cannot overflow 64 bits however long the field is. Leading zeros do no harm:
    // "0000000010" gives 16, while "100000000" is refused at its ninth digit.
    number = number * 16 + static_cast<unsigned long long>(digit);
    if (number > std::numeric_limits<std::uint32_t>::max())
      return false;
  }
  value = static_cast<unsigned int>(number);
  return true;
}

// A tag's value as the table shows it: as a person reads it (ReadableText),
// however long the file's value is and whatever bytes it holds.
QString ShownValue(std::string value)
{
  return QString::fromStdString(vrex::ReadableText(std::move(value)));
}

// The text before a position has been worked out. The property must not be null; UpdateData()
// leaves null entries out of the table.
QString PropertyValue(const vrex::BaseProperty* property)
{
  if (const auto* values = dynamic_cast<const vrex::TemporoSpatialStringProperty*>(property))
    return ShownValue(values->GetValue());
  return ShownValue(property->GetValueAsString());
}

QString PropertyValue(const vrex::BaseProperty* property, vrex::TimeStepType timeStep, std::int64_t slice)
{
  if (const auto* values = dynamic_cast<const vrex::TemporoSpatialStringProperty*>(property))
    return ShownValue(values->GetValue(timeStep, slice, true, true));
  return ShownValue(property->GetValueAsString());
}
} // namespace

QvrexDicomInspectorView::QvrexDicomInspectorView()
{
  // NaN equals no number, so the first real position is taken as new.
  m_SelectedPosition.Fill(std::numeric_limits<double>::quiet_NaN());
}

QvrexDicomInspectorView::~QvrexDicomInspectorView()
{
  // The connector is created in CreateQtPartControl(), so it is null when the view is destroyed
  // without its controls having been built.
  if (m_SelectionConnector)
    m_SelectionConnector->RemovePostSelectionListener();
}

void QvrexDicomInspectorView::SetFocus() {}

void QvrexDicomInspectorView::CreateQtPartControl(QWidget* parent)
{
  m_Controls.setupUi(QvrexCreateResultViewFormWidget(parent));
  m_Controls.tableTags->horizontalHeader()->setSortIndicatorShown(false);

  // Helper and hidden nodes are not offered, whatever the property's value.
  auto notHelper = vrex::NodePredicateNot::New(vrex::NodePredicateProperty::New("helper object"));
  auto notHidden = vrex::NodePredicateNot::New(vrex::NodePredicateProperty::New("hidden object"));
  auto filter = vrex::NodePredicateAnd::New(notHelper, notHidden);
  m_Controls.singleSlot->SetDataStorage(GetDataStorage());
  m_Controls.singleSlot->SetSelectionIsOptional(true);
  m_Controls.singleSlot->SetNodePredicate(filter);
  m_Controls.singleSlot->SetEmptyInfo(QString("Please select a data node"));
  m_Controls.singleSlot->SetPopUpTitel(QString("Select data node"));

  // Has to exist before SetAsSelectionListener(), which uses it without a check.
  m_SelectionConnector = std::make_unique<QvrexSelectionServiceConnector>();
  SetAsSelectionListener(true);

  m_Controls.timePointValueLabel->setText(QString());
  m_Controls.sliceNumberValueLabel->setText(QString());

  connect(m_Controls.singleSlot, &QvrexSingleNodeSelectionWidget::CurrentSelectionChanged, this,
          &QvrexDicomInspectorView::OnCurrentSelectionChanged);

  // Before this point RefreshPosition() does nothing, so a render window part that is announced
  // early is stored without touching controls that do not exist yet.
  m_Created = true;
  vrex::IRenderWindowPart* part = GetRenderWindowPart();
  RenderWindowPartActivated(part);
  m_SliceListener.RenderWindowPartActivated(part);
  connect(&m_SliceListener, &QvrexSliceNavigationListener::SliceChanged, this,
          &QvrexDicomInspectorView::OnSliceChanged);

  // The node the workbench has selected already.
  const auto service = GetSite()->GetWorkbenchWindow()->GetSelectionService();
  if (service != nullptr)
  {
    // The listener reports later selections only, so the current one is read once. This has to
    // follow the connection to CurrentSelectionChanged, through which the new selection reaches
    // the table.
    const orvane::ISelection::ConstPointer selection = service->GetSelection();
    // Null for a missing selection as well as for one that does not consist of data nodes.
    const auto* nodes = dynamic_cast<const vrex::DataNodeSelection*>(selection.GetPointer());
    if (nodes != nullptr && !nodes->IsEmpty())
    {
      const auto selected = nodes->GetSelectedDataNodes();
      if (selected.front().IsNotNull())
        m_Controls.singleSlot->SetCurrentSelection({ selected.front() });
    }
  }
}

void QvrexDicomInspectorView::SetAsSelectionListener(bool listen)
{
  if (listen)
  {
    m_SelectionConnector->AddPostSelectionListener(GetSite()->GetWorkbenchWindow()->GetSelectionService());
    // The handle is kept so that this one connection can be cut again without affecting others of
    // the connector.
    m_SelectionConnection =
      connect(m_SelectionConnector.get(), &QvrexSelectionServiceConnector::ServiceSelectionChanged,
              m_Controls.singleSlot, &QvrexSingleNodeSelectionWidget::SetCurrentSelection);
  }
  else
  {
    m_SelectionConnector->RemovePostSelectionListener();
    disconnect(m_SelectionConnection);
  }
}

void QvrexDicomInspectorView::RenderWindowPartActivated(vrex::IRenderWindowPart* part)
{
  if (part == m_RenderWindowPart)
    return;
  // Not owned; it is used until the part is deactivated, which sets it back to null. After that
  // the same part is accepted again, as it no longer equals the stored one.
  m_RenderWindowPart = part;
  m_SliceListener.RenderWindowPartActivated(part);
  RefreshPosition();
}

void QvrexDicomInspectorView::RenderWindowPartDeactivated(vrex::IRenderWindowPart* part)
{
  // Cleared before RefreshPosition(), so that the position is marked as outside and the table is
  // disabled.
  m_RenderWindowPart = nullptr;
  m_SliceListener.RenderWindowPartDeactivated(part);
  RefreshPosition();
}

void QvrexDicomInspectorView::RenderWindowPartInputChanged(vrex::IRenderWindowPart* part)
{
  m_SliceListener.RenderWindowPartInputChanged(part);
  RefreshPosition();
}

// A part that comes, goes or changes its input brings its own position,
// which the slice listener takes over without a signal.
void QvrexDicomInspectorView::RefreshPosition()
{
  if (m_Created && m_SelectedNode.IsNotNull())
    OnSliceChanged();
}

void QvrexDicomInspectorView::OnCurrentSelectionChanged(QList<vrex::DataNode::Pointer> nodes)
{
  if (!nodes.isEmpty() && nodes.front().IsNotNull())
  {
    if (nodes.front() == m_SelectedNode)
      return;
    m_SelectedNode = nodes.front();
    m_SelectedData = m_SelectedNode->GetData();
    // Makes the selection newer than the stored position. Without it a new node under an unmoved
    // crosshair would keep the slice and validity of the previous one.
    m_SelectionTime.Modified();
    // Comes first because RenderTable() only fills rows that exist.
    UpdateData();
    ValidateAndSetCurrentPosition();
    m_Controls.tableTags->setEnabled(m_PositionIsValid);
    RenderTable();
  }
  else
  {
    m_SelectedNode = nullptr;
    m_SelectedData = nullptr;
    // With no data this empties the table and clears both labels.
    UpdateData();
  }
}

void QvrexDicomInspectorView::OnSliceChanged()
{
  ValidateAndSetCurrentPosition();
  m_Controls.tableTags->setEnabled(m_PositionIsValid);
  if (m_SelectedNode.IsNotNull())
    RenderTable();
}

bool QvrexDicomInspectorView::ParseTagName(const std::string& name, unsigned int& group, unsigned int& element)
{
  if (name.rfind("DICOM", 0) != 0)
    return false;
  const std::size_t first = name.find('.');
  if (first == std::string::npos)
    return false;
  const std::size_t second = name.find('.', first + 1);
  if (second == std::string::npos)
    return false;
  // In "DICOM.0008.0060" the dots are at 5 and 10 and there is no third, so the element runs to
  // the end: group 0x0008, element 0x0060. With a further field, as in "DICOM.0008.0060.x", the
  // third dot at 15 ends the element and the rest is ignored.
  const std::size_t third = name.find('.', second + 1);
  const std::string groupField = name.substr(first + 1, second - first - 1);
  const std::string elementField =
    name.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
  // The group may already be set when the element fails, so callers may use the outputs only after
  // true.
  return ParseHexField(groupField, group) && ParseHexField(elementField, element);
}

void QvrexDicomInspectorView::UpdateData()
{
  m_Controls.tableTags->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
  m_TagTable.clear();
  if (m_SelectedData.IsNotNull())
  {
    // The local pointer keeps the property list, and with it the map, alive during the loop.
    const vrex::PropertyList::Pointer properties = m_SelectedData->GetPropertyList();
    for (const auto& entry : *properties->GetMap())
    {
      unsigned int group = 0, element = 0;
      if (entry.second.IsNull() || !ParseTagName(entry.first, group, element))
        continue;
      // The key is the full property name, so two names that parse to the same tag keep separate
      // rows. The map's order by name is also the order of the rows.
      m_TagTable.emplace(entry.first, TagTableEntry{ vrex::DICOMTag(group, element), entry.second.GetPointer() });
    }
  }

  // The rows must exist before setItem(), which ignores a row beyond the count.
  m_Controls.tableTags->setRowCount(static_cast<int>(m_TagTable.size()));
  int row = 0;
  for (const auto& entry : m_TagTable)
  {
    const TagTableEntry& tag = entry.second;
    // Hexadecimal without padding: group 0x0008 shows as "8".
    m_Controls.tableTags->setItem(row, 0, new QTableWidgetItem(QString::number(tag.tag.GetGroup(), 16)));
    m_Controls.tableTags->setItem(row, 1, new QTableWidgetItem(QString::number(tag.tag.GetElement(), 16)));
    m_Controls.tableTags->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(tag.tag.GetName())));
    m_Controls.tableTags->setItem(row, 3, new QTableWidgetItem(PropertyValue(tag.property)));
    ++row;
  }
  // After a new selection the validity is still that of the previous position; the RenderTable()
  // that follows sets the labels again.
  UpdateLabels();
}

void QvrexDicomInspectorView::ValidateAndSetCurrentPosition()
{
  // Without a render-window part there is no position: nothing is inside,
  // and the next part's position counts as new.
  if (m_RenderWindowPart == nullptr)
  {
    m_SelectedPosition.Fill(std::numeric_limits<double>::quiet_NaN());
    m_PositionIsValid = false;
    m_PositionTime.Modified();
    return;
  }
  const vrex::Point3D position = m_RenderWindowPart->GetSelectedPosition();
  // Whole, non-negative milliseconds.
  const double selected = vrex::RenderingManager::GetInstance()->GetTimeNavigationController()->GetSelectedTimePoint();
  // NaN, infinite and negative times become 0, and 1234.9 becomes 1234.
  const double timePoint = std::isfinite(selected) && selected > 0.0 ? std::trunc(selected) : 0.0;

  // Skips the work only if place and time are unchanged and the selection is not newer than the
  // last evaluation. Validity and slice then stay as they were.
  if (position == m_SelectedPosition && timePoint == m_SelectedTimePoint &&
      m_SelectionTime.GetMTime() <= m_PositionTime.GetMTime())
    return;

  m_SelectedPosition = position;
  m_SelectedTimePoint = timePoint;
  m_PositionTime.Modified();
  // Each early return below leaves the position marked as outside.
  m_PositionIsValid = false;

  if (m_SelectedData.IsNull() || m_SelectedData->GetTimeGeometry() == nullptr)
    return;
  const vrex::TimeGeometry* timeGeometry = m_SelectedData->GetTimeGeometry();
  vrex::BaseGeometry::Pointer geometry = timeGeometry->GetGeometryForTimePoint(m_SelectedTimePoint);
  // A time point without a geometry falls back to the first time step, so data can still be
  // matched to the crosshair at such times.
  if (geometry.IsNull())
    geometry = timeGeometry->GetGeometryForTimeStep(0);
  if (geometry.IsNull())
    return;

  m_PositionIsValid = geometry->IsInside(position);
  vrex::Point3D index;
  geometry->WorldToIndex(position, index);
  // Rounded half up, also outside; kept within the slice index's range.
  const double slice = std::floor(index[2] + 0.5);
  // Just below 2^63, about 9.22e18: converting a double outside the integer's range would be
  // undefined. Rounding gives 5 for an index of 4.5 and -1 for -0.6; a value that is not finite
  // becomes slice 0.
  const double limit = 9.0e18;
  m_SelectedSlice = std::isfinite(slice) ? static_cast<std::int64_t>(std::max(-limit, std::min(limit, slice))) : 0;
}

vrex::TimeStepType QvrexDicomInspectorView::SelectedTimeStep() const
{
  if (m_SelectedData.IsNull() || m_SelectedData->GetTimeGeometry() == nullptr)
    return 0;
  return m_SelectedData->GetTimeGeometry()->TimePointToTimeStep(m_SelectedTimePoint);
}

void QvrexDicomInspectorView::RenderTable()
{
  const vrex::TimeStepType timeStep = SelectedTimeStep();
  int row = 0;
  for (const auto& entry : m_TagTable)
  {
    // The table owns its items and deletes the one that is replaced. The row number is right only
    // because the map has not changed since UpdateData().
    m_Controls.tableTags->setItem(
      row, 3, new QTableWidgetItem(PropertyValue(entry.second.property, timeStep, m_SelectedSlice)));
    ++row;
  }
  UpdateLabels();
}

void QvrexDicomInspectorView::UpdateLabels()
{
  if (m_SelectedData.IsNull())
  {
    m_Controls.timePointValueLabel->setText(QString());
    m_Controls.sliceNumberValueLabel->setText(QString());
  }
  else if (m_PositionIsValid)
  {
    // Time step 2 at 1500 ms reads "2(1.5 [s])".
    m_Controls.timePointValueLabel->setText(QString::number(SelectedTimeStep()) + "(" +
                                            QString::number(m_SelectedTimePoint / 1000.0, 'g', 6) + " [s])");
    m_Controls.sliceNumberValueLabel->setText(QString::number(m_SelectedSlice));
  }
  else
  {
    m_Controls.timePointValueLabel->setText(OutsideText);
    m_Controls.sliceNumberValueLabel->setText(OutsideText);
  }
}
