/*
 * Moves the drawing settings of a registration between the selected node's properties and the Qt
 * controls, and hands the resulting grid geometry to the registration. A selection change runs
 * InitRegNode, LoadStateFromNode, CheckAndSetDefaultFOVRef and ConfigureVisualizationControls in
 * that order, so that defaults exist before they are read and the reference image can replace the
 * loaded field of view. Edits stay in the controls and in m_FOVRefOrientation until
 * OnUpdateBtnPushed checks the grid size, stores the state in the node, derives the grid from the
 * node and redraws. The two selected nodes are cached in members, which the other methods read
 * instead of asking the selectors again.
 */
#include "QvrexCoregisRegistrationVisualizer.h"

#include <QvrexResultViewForm.h>

#include <vrexCRGRegistrationWrapper.h>
#include <vrexRegVisColorStyleProperty.h>
#include <vrexRegVisDirectionProperty.h>
#include <vrexRegVisHelper.h>
#include <vrexRegVisPropertyTags.h>
#include <vrexRegistrationHelper.h>
#include <vrexResultNodeGenerationHelper.h>
#include <vrexUIDHelper.h>

#include <vrexPseudoLogStream.h>

#include <vrexColorProperty.h>
#include <vrexException.h>
#include <vrexGenericProperty.h>
#include <vrexNodePredicateAnd.h>
#include <vrexNodePredicateDataProperty.h>
#include <vrexNodePredicateFunction.h>
#include <vrexRenderingManager.h>
#include <vrexStatusBar.h>
#include <vrexStringProperty.h>
#include <vrexTimeGeometry.h>

#include <QColor>
#include <QTableWidgetItem>

#include <cmath>
#include <sstream>

const std::string QvrexCoregisRegistrationVisualizer::VIEW_ID = "org.vrex.views.coregis.visualizer";

namespace
{
// Keys of the visualizer's own properties (the others are the module's tags).
const char* const PropPoints = "coregis.RegVis.Points";
// A 3x3 matrix is kept as three vector properties, one per row. LoadStateFromNode accepts them
// only as a complete set.
const char* const PropOrientationRow[3] = { "coregis.RegVis.FOV.orientation.row.1",
                                            "coregis.RegVis.FOV.orientation.row.2",
                                            "coregis.RegVis.FOV.orientation.row.3" };

QString WrongTypeMessage(const char* key)
{
  return QString("Cannot configure plugin controls correctly. Node property ") + key + " has not the assumed type.";
}

QString UndefinedMessage(const char* key)
{
  return QString("Cannot configure plugin controls correctly. Node property ") + key + " is not correctly defined.";
}

QColor ToQColor(const float rgb[3])
{
  QColor color;
  color.setRgbF(rgb[0], rgb[1], rgb[2], 1.0);
  return color;
}

// Counterpart of ToQColor for the way back to the node. The alpha of the picked colour is dropped.
vrex::ColorProperty::Pointer ToColorProperty(const QColor& color)
{
  return vrex::ColorProperty::New(static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                                  static_cast<float>(color.blueF()));
}

// The button shows the node's colour, else the fallback.
void LoadColor(const vrex::DataNode* node, const char* key, ctkColorPickerButton* button, float r, float g, float b)
{
  // The fallback goes in first because the result of GetColor is not tested: whatever rgb holds
  // after the call becomes the button's colour, and no error is shown.
  float rgb[3] = { r, g, b };
  node->GetColor(rgb, nullptr, key);
  button->setColor(ToQColor(rgb));
}

// Null when the property is absent as well as when it has another class, since a dynamic_cast of
// null gives null. Callers therefore can't tell the two cases apart and report both with one
// message.
template <class TProperty>
TProperty* GetTypedProperty(const vrex::DataNode* node, const char* key)
{
  return dynamic_cast<TProperty*>(node->GetProperty(key));
}

// A spin box clamps a value to its range and rounds it to its number of decimals. With two
// decimals, 6.4567 would become 6.46, and that is the number CheckGridSize and StoreStateInNode
// read back later.
void SetSpinBoxes(QDoubleSpinBox* x, QDoubleSpinBox* y, QDoubleSpinBox* z, const double values[3])
{
  x->setValue(values[0]);
  y->setValue(values[1]);
  z->setValue(values[2]);
}
} // namespace

QvrexCoregisRegistrationVisualizer::QvrexCoregisRegistrationVisualizer() = default;

QvrexCoregisRegistrationVisualizer::~QvrexCoregisRegistrationVisualizer() = default;

void QvrexCoregisRegistrationVisualizer::SetFocus() {}

void QvrexCoregisRegistrationVisualizer::CreateQtPartControl(QWidget* parent)
{
  // Has to come first: the pointers in m_Controls are set by setupUi, and everything below uses
  // them.
  m_Controls.setupUi(QvrexCreateResultViewFormWidget(parent));
  m_Parent = parent;

  vrex::DataStorage::Pointer storage = GetDataStorage();
  m_Controls.registrationNodeSelector->SetDataStorage(storage);
  m_Controls.registrationNodeSelector->SetSelectionIsOptional(false);
  m_Controls.fovReferenceNodeSelector->SetDataStorage(storage);
  m_Controls.fovReferenceNodeSelector->SetSelectionIsOptional(false);
  m_Controls.registrationNodeSelector->SetInvalidInfo("Select registration.");
  m_Controls.registrationNodeSelector->SetPopUpTitel("Select registration.");
  m_Controls.registrationNodeSelector->SetPopUpHint(
    "Select the registration object whose registration visualization should be edited.");
  m_Controls.fovReferenceNodeSelector->SetInvalidInfo("Select a FOV reference image.");
  m_Controls.fovReferenceNodeSelector->SetPopUpTitel("Select a FOV reference image.");
  m_Controls.fovReferenceNodeSelector->SetPopUpHint(
    "Select the the image that should be used to define the field of view (FOV) for the registration "
    "visualization. The visualization will use the image geometry (size, orientation, spacing...).");

  ConfigureNodePredicates();

  for (ctkColorPickerButton* button : { m_Controls.btnVecMagColorSmall, m_Controls.btnVecMagColorMedium,
                                        m_Controls.btnVecMagColorLarge, m_Controls.btnVecMagColorNeg,
                                        m_Controls.btnUniColor, m_Controls.btnStartGridColor })
    button->setDisplayColorName(false);

  // Made before the state is loaded, so that the setChecked calls in LoadStateFromNode also switch
  // the widgets that depend on them.
  CreateConnections();

  m_Controls.radioColorUni->setChecked(false);
  m_Controls.radioColorVecMag->setChecked(true);
  // The connections follow toggles only; make the start state agree.
  m_Controls.btnUniColor->setEnabled(false);
  m_Controls.groupColorCoding->setEnabled(true);

  // Shows a selection that exists already when the view opens, with the steps of
  // OnNodeSelectionChanged except its call of CheckAndSetDefaultFOVRef. Without a registration
  // node the init and load steps return at once and the last step hides the visualization group.
  m_spSelectedRegNode = GetSelectedRegNode();
  InitRegNode();
  m_spSelectedFOVRefNode = GetSelectedDataNode();
  LoadStateFromNode();
  ConfigureVisualizationControls();

  // Only hidden: the button's state is still loaded from the node and written back under
  // PropPoints.
  m_Controls.m_pbStylePoints->setVisible(false);
}

void QvrexCoregisRegistrationVisualizer::CreateConnections()
{
  // Both selectors share one slot, which reads both selections anew and so needs neither the
  // sender nor the node list.
  connect(m_Controls.registrationNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &QvrexCoregisRegistrationVisualizer::OnNodeSelectionChanged);
  connect(m_Controls.fovReferenceNodeSelector, &QvrexAbstractNodeSelectionWidget::CurrentSelectionChanged, this,
          &QvrexCoregisRegistrationVisualizer::OnNodeSelectionChanged);
  for (QPushButton* button : { m_Controls.m_pbStyleGrid, m_Controls.m_pbStyleGlyph, m_Controls.m_pbStylePoints })
    connect(button, &QPushButton::clicked, this, &QvrexCoregisRegistrationVisualizer::OnStyleButtonPushed);
  // The signal is overloaded, so the int version has to be named for the connection to compile.
  connect(m_Controls.m_comboDirection, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &QvrexCoregisRegistrationVisualizer::OnDirectionChanged);
  connect(m_Controls.m_pbUpdateViz, &QPushButton::clicked, this, &QvrexCoregisRegistrationVisualizer::OnUpdateBtnPushed);
  connect(m_Controls.radioColorUni, &QRadioButton::toggled, m_Controls.btnUniColor, &QWidget::setEnabled);
  connect(m_Controls.radioColorVecMag, &QRadioButton::toggled, m_Controls.groupColorCoding, &QWidget::setEnabled);
  connect(m_Controls.m_pbStyleGrid, &QPushButton::toggled, m_Controls.tabGrid, &QWidget::setEnabled);
  connect(m_Controls.cbVevMagInterlolate, &QCheckBox::toggled, this,
          &QvrexCoregisRegistrationVisualizer::OnColorInterpolationChecked);
  // Uses clicked and not toggled: clicked comes from the user only, so the setChecked calls in
  // CheckAndSetDefaultFOVRef do not start four transfers. Unchecking a box also runs the transfer,
  // which then leaves that box's values as they are and refreshes the ones still checked.
  for (QCheckBox* box : { m_Controls.m_checkUseRefSize, m_Controls.m_checkUseRefSpacing, m_Controls.m_checkUseRefOrigin,
                          m_Controls.m_checkUseRefOrientation })
    connect(box, &QCheckBox::clicked, this, [this]() { TransferFOVRefGeometry(); });
}

// A click changes the button's own state and nothing in the node; StoreStateInNode picks the state
// up at the next update.
void QvrexCoregisRegistrationVisualizer::OnStyleButtonPushed() {}

void QvrexCoregisRegistrationVisualizer::OnDirectionChanged(int /*index*/)
{
  // The direction decides which image is the default reference, moving or target. A reference that
  // is already set stays, and its geometry is just transferred again. This slot also runs in the
  // middle of LoadStateFromNode when the loaded direction differs from the one shown.
  CheckAndSetDefaultFOVRef();
  ConfigureVisualizationControls();
}

void QvrexCoregisRegistrationVisualizer::OnUpdateBtnPushed()
{
  if (!m_spSelectedRegNode)
    return;
  // Refused before anything is written, so the node keeps a grid the display can draw.
  if (!CheckGridSize())
    return;
  // Must precede the grid query below, which reads the field of view from the node and not from
  // the controls.
  StoreStateInNode();

  vrex::Geometry3D::Pointer gridDesc;
  unsigned int gridFrequ = 0;
  try
  {
    // Fills both arguments from the node's properties. Only the geometry is used here; the
    // frequency is demanded by the signature.
    vrex::GetGridGeometryFromNode(m_spSelectedRegNode, gridDesc, gridFrequ);
  }
  catch (const std::exception& e)
  {
    // At this point the node already has the new properties, but the registration keeps its former
    // geometry and no redraw is requested.
    Error(QString::fromUtf8(e.what()));
    return;
  }
  // Null when the node's data is no registration wrapper; the redraw is still done then.
  if (vrex::CRGRegistrationWrapper* registration = GetCurrentRegistration())
    registration->SetGeometry(gridDesc);
  vrex::RenderingManager::GetInstance()->ForceImmediateUpdateAll(vrex::RenderingManager::REQUEST_UPDATE_ALL);
}

// Works on the spin boxes because it runs before StoreStateInNode, when the node still holds the
// previous field of view.
bool QvrexCoregisRegistrationVisualizer::CheckGridSize()
{
  const QDoubleSpinBox* sizes[3] = { m_Controls.m_sbFOVSizeX, m_Controls.m_sbFOVSizeY, m_Controls.m_sbFOVSizeZ };
  const QDoubleSpinBox* spacings[3] = { m_Controls.m_sbGridSpX, m_Controls.m_sbGridSpY, m_Controls.m_sbGridSpZ };
  // As many points per axis as the display's lattice: the cells plus one.
  double points = 1.0;
  // A size of 100 with spacing 5 gives 20 cells and 21 points per axis, together 21 * 21 * 21 =
  // 9261. A size of 101 gives 20.2, rounded up to 21 cells and 22 points, so a partly filled last
  // cell counts in full.
  for (int i = 0; i < 3; ++i)
    points *= std::ceil(sizes[i]->value() / spacings[i]->value()) + 1.0;
  // Counting in double keeps a huge product from wrapping around as an integer would. A spacing of
  // 0 gives infinity, or NaN if the size is 0 too; the comparison is false for both, so such a
  // grid is refused. Turning the test round to "greater than" would let NaN through.
  if (points <= static_cast<double>(vrex::RegVisMaxLatticePoints))
    return true;
  // Three significant digits keep a large count short: 1030301 points are shown as 1.03e+06.
  Error(QString("Cannot update visualization. The grid of the field of view would have %1 points, more than the %2 "
                "points that can be drawn. Choose a larger spacing or a smaller size.")
          .arg(points, 0, 'g', 3)
          .arg(static_cast<qulonglong>(vrex::RegVisMaxLatticePoints)));
  return false;
}

void QvrexCoregisRegistrationVisualizer::OnColorInterpolationChecked(bool checked)
{
  // The sign tells how to read the three magnitudes: with interpolation a colour belongs to
  // exactly that value, without it to the values above.
  const QString relation = checked ? "=" : ">";
  m_Controls.labelVecMagSmall->setText(relation);
  m_Controls.labelVecMagMedium->setText(relation);
  m_Controls.labelVecMagLarge->setText(relation);
}

void QvrexCoregisRegistrationVisualizer::OnNodeSelectionChanged(QList<vrex::DataNode::Pointer> /*nodes*/)
{
  m_spSelectedRegNode = GetSelectedRegNode();
  // Before LoadStateFromNode, which reports an error for many of the properties it can't find; a
  // node selected for the first time would otherwise raise a series of them.
  InitRegNode();
  m_spSelectedFOVRefNode = GetSelectedDataNode();
  LoadStateFromNode();
  // After loading, because a reference geometry overwrites the field of view just read from the
  // node, for those parts whose box is checked. The node itself changes only at the next update.
  CheckAndSetDefaultFOVRef();
  ConfigureVisualizationControls();
}

void QvrexCoregisRegistrationVisualizer::TransferFOVRefGeometry()
{
  // The node may come from GetRefNodeOfReg instead of the selector, so it has not necessarily
  // passed the selector's predicate and is tested again here.
  if (!m_spSelectedFOVRefNode || !m_spSelectedFOVRefNode->GetData())
    return;
  const vrex::TimeGeometry* timeGeometry = m_spSelectedFOVRefNode->GetData()->GetTimeGeometry();
  // A reference without a first time step has no geometry to take over.
  const vrex::BaseGeometry::Pointer geometry =
    timeGeometry != nullptr && timeGeometry->CountTimeSteps() > 0 ? timeGeometry->GetGeometryForTimeStep(0) : nullptr;
  if (!geometry)
    return;

  const vrex::Vector3D spacing = geometry->GetSpacing();
  const vrex::Point3D origin = geometry->GetOrigin();
  const auto bounds = geometry->GetBounds();
  double extent[3];
  // The bounds hold a minimum and a maximum per axis, in index units: entries 0 and 1 for x, 2 and
  // 3 for y, 4 and 5 for z.
  for (int i = 0; i < 3; ++i)
    extent[i] = bounds[2 * i + 1] - bounds[2 * i];

  if (m_Controls.m_checkUseRefSize->isChecked())
  {
    // Index extent times spacing is the length in world units: 256 voxels at 0.5 give 128.
    const double size[3] = { extent[0] * spacing[0], extent[1] * spacing[1], extent[2] * spacing[2] };
    SetSpinBoxes(m_Controls.m_sbFOVSizeX, m_Controls.m_sbFOVSizeY, m_Controls.m_sbFOVSizeZ, size);
  }
  if (m_Controls.m_checkUseRefSpacing->isChecked())
  {
    // Taking over the image spacing as it is would give one grid cell per voxel. Limited to 20
    // cells, 256 voxels at 0.5 become a spacing of 0.5 * 12.8 = 6.4, and the length of 128 is then
    // covered by 20 cells.
    const double gridSpacing[3] = { GetSaveSpacing(extent[0], spacing[0], 20), GetSaveSpacing(extent[1], spacing[1], 20),
                                    GetSaveSpacing(extent[2], spacing[2], 20) };
    SetSpinBoxes(m_Controls.m_sbGridSpX, m_Controls.m_sbGridSpY, m_Controls.m_sbGridSpZ, gridSpacing);
  }
  if (m_Controls.m_checkUseRefOrigin->isChecked())
  {
    const double o[3] = { origin[0], origin[1], origin[2] };
    SetSpinBoxes(m_Controls.m_sbFOVOriginX, m_Controls.m_sbFOVOriginY, m_Controls.m_sbFOVOriginZ, o);
  }
  if (m_Controls.m_checkUseRefOrientation->isChecked())
  {
    // The orientation has no input fields. It lives in m_FOVRefOrientation, from which
    // StoreStateInNode writes it, and the table only displays it.
    const auto& matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        m_FOVRefOrientation[r][c] = matrix[r][c];
    UpdateOrientationMatrixWidget();
  }
}

void QvrexCoregisRegistrationVisualizer::ConfigureNodePredicates()
{
  m_Controls.registrationNodeSelector->SetNodePredicate(vrex::VREXRegistrationHelper::RegNodePredicate());
  // Asks for the same things as TransferFOVRefGeometry, so an image without data or without a
  // first time step can't be chosen only to have no effect. The null tests come first because the
  // later ones dereference what they check.
  auto hasFirstGeometry = vrex::NodePredicateFunction::New(
    [](const vrex::DataNode* node)
    {
      if (node == nullptr || node->GetData() == nullptr)
        return false;
      const vrex::TimeGeometry* timeGeometry = node->GetData()->GetTimeGeometry();
      return timeGeometry != nullptr && timeGeometry->CountTimeSteps() > 0 &&
             timeGeometry->GetGeometryForTimeStep(0).IsNotNull();
    });
  m_Controls.fovReferenceNodeSelector->SetNodePredicate(
    vrex::NodePredicateAnd::New(vrex::VREXRegistrationHelper::ImageNodePredicate(), hasFirstGeometry));
}

void QvrexCoregisRegistrationVisualizer::ConfigureVisualizationControls()
{
  // Drops a call that arrives while the controls are being changed below, so the method can't nest
  // into itself through their signals.
  if (m_InternalUpdate)
    return;
  m_InternalUpdate = true;
  const bool hasReg = m_spSelectedRegNode.IsNotNull();
  const bool hasRef = m_spSelectedFOVRefNode.IsNotNull();
  m_Controls.groupViz->setVisible(hasReg);
  m_Controls.m_pbUpdateViz->setEnabled(hasReg);
  m_Controls.m_boxSettings->setEnabled(hasReg);
  m_Controls.m_boxStyles->setEnabled(hasReg);
  // Called without a registration too; the info box then shows a notice instead of the details of
  // the previous selection.
  ActualizeRegInfo(GetCurrentRegistration());
  // Taking over a geometry needs a node to edit and an image to take it from.
  m_Controls.m_checkUseRefSize->setEnabled(hasReg && hasRef);
  m_Controls.m_checkUseRefOrigin->setEnabled(hasReg && hasRef);
  m_Controls.m_checkUseRefSpacing->setEnabled(hasReg && hasRef);
  m_InternalUpdate = false;
}

void QvrexCoregisRegistrationVisualizer::InitRegNode()
{
  vrex::DataNode* node = m_spSelectedRegNode;
  if (node == nullptr)
    return;
  // In this order; a key the node holds already keeps its value and class.
  const auto add = [node](const char* key, vrex::BaseProperty* property) { node->AddProperty(key, property, nullptr, false); };
  add(vrex::nodeProp_RegVisGrid, vrex::BoolProperty::New(true));
  add(vrex::nodeProp_RegVisGlyph, vrex::BoolProperty::New(false));
  add(PropPoints, vrex::BoolProperty::New(false));
  add(vrex::nodeProp_RegVisDirection, vrex::RegVisDirectionProperty::New());
  // Style 1 is colouring by vector magnitude, 0 is one uniform colour; LoadStateFromNode and
  // StoreStateInNode use the same ids.
  add(vrex::nodeProp_RegVisColorStyle, vrex::RegVisColorStyleProperty::New(1));
  add(vrex::nodeProp_RegVisColorUni, vrex::ColorProperty::New(0.0f, 0.5f, 0.0f));
  add(vrex::nodeProp_RegVisGridFrequence, vrex::IntProperty::New(3));
  add(vrex::nodeProp_RegVisGridShowStart, vrex::BoolProperty::New(false));
  add(vrex::nodeProp_RegVisGridStartColor, vrex::ColorProperty::New(0.5f, 0.0f, 0.0f));
  // With the spacing of 5 set next, this size gives 20 cells per axis and passes CheckGridSize as
  // 9261 points.
  add(vrex::nodeProp_RegVisFOVSize, vrex::Vector3DProperty::New(vrex::Vector3D(100.0, 100.0, 100.0)));
  add(vrex::nodeProp_RegVisFOVSpacing, vrex::Vector3DProperty::New(vrex::Vector3D(5.0, 5.0, 5.0)));
  add(vrex::nodeProp_RegVisColor1Value, vrex::ColorProperty::New(0.0f, 0.0f, 0.5f));
  add(vrex::nodeProp_RegVisColor2Value, vrex::ColorProperty::New(0.0f, 0.7f, 0.0f));
  // The magnitudes of colours 2 to 4 rise from small over medium to large: 1, 5, 15. Colour 1 has
  // no magnitude of its own.
  add(vrex::nodeProp_RegVisColor2Magnitude, vrex::DoubleProperty::New(1.0));
  add(vrex::nodeProp_RegVisColor3Value, vrex::ColorProperty::New(1.0f, 1.0f, 0.0f));
  add(vrex::nodeProp_RegVisColor3Magnitude, vrex::DoubleProperty::New(5.0));
  add(vrex::nodeProp_RegVisColor4Value, vrex::ColorProperty::New(1.0f, 0.0f, 0.0f));
  add(vrex::nodeProp_RegVisColor4Magnitude, vrex::DoubleProperty::New(15.0));
  add(vrex::nodeProp_RegVisColorInterpolate, vrex::BoolProperty::New(true));
  add(vrex::nodeProp_RegVisFOVOrigin, vrex::Point3dProperty::New(vrex::Point3D(0.0, 0.0, 0.0)));
  // The three rows together form the identity matrix, a field of view that is not rotated.
  add(PropOrientationRow[0], vrex::Vector3DProperty::New(vrex::Vector3D(1.0, 0.0, 0.0)));
  add(PropOrientationRow[1], vrex::Vector3DProperty::New(vrex::Vector3D(0.0, 1.0, 0.0)));
  add(PropOrientationRow[2], vrex::Vector3DProperty::New(vrex::Vector3D(0.0, 0.0, 1.0)));
}

// Fills the controls from the node, the reverse of StoreStateInNode. A property that can't be read
// does not stop the loading: its control keeps the former value, or gets a fallback, and the next
// property follows.
void QvrexCoregisRegistrationVisualizer::LoadStateFromNode()
{
  const vrex::DataNode* node = m_spSelectedRegNode;
  if (node == nullptr)
    return;

  // The combo box index doubles as the property's id, so the order of the entries has to match the
  // ids. A changed index runs OnDirectionChanged at once, which may put a reference geometry into
  // the field-of-view controls; the node's own values, loaded further down, then replace it.
  if (auto* direction = GetTypedProperty<vrex::RegVisDirectionProperty>(node, vrex::nodeProp_RegVisDirection))
    m_Controls.m_comboDirection->setCurrentIndex(static_cast<int>(direction->GetValueAsId()));
  else
    Error(WrongTypeMessage(vrex::nodeProp_RegVisDirection));

  bool flag = false;
  if (node->GetBoolProperty(vrex::nodeProp_RegVisGrid, flag))
  {
    m_Controls.m_pbStyleGrid->setChecked(flag);
    // Set directly because toggled is emitted only on a change: if the button already had this
    // state, the connection would leave the tab as it was.
    m_Controls.tabGrid->setEnabled(flag);
  }
  else
    Error(WrongTypeMessage(vrex::nodeProp_RegVisGrid));
  if (node->GetBoolProperty(vrex::nodeProp_RegVisGlyph, flag))
    m_Controls.m_pbStyleGlyph->setChecked(flag);
  else
    Error(WrongTypeMessage(vrex::nodeProp_RegVisGlyph));
  if (node->GetBoolProperty(PropPoints, flag))
    m_Controls.m_pbStylePoints->setChecked(flag);
  else
    Error(WrongTypeMessage(PropPoints));

  if (auto* style = GetTypedProperty<vrex::RegVisColorStyleProperty>(node, vrex::nodeProp_RegVisColorStyle))
  {
    // Any other id leaves the radio buttons as they are.
    if (style->GetValueAsId() == 0)
      m_Controls.radioColorUni->setChecked(true);
    else if (style->GetValueAsId() == 1)
      m_Controls.radioColorVecMag->setChecked(true);
  }
  else
    Error(WrongTypeMessage(vrex::nodeProp_RegVisColorStyle));

  LoadColor(node, vrex::nodeProp_RegVisColorUni, m_Controls.btnUniColor, 0.0f, 0.0f, 0.0f);
  LoadColor(node, vrex::nodeProp_RegVisColor1Value, m_Controls.btnVecMagColorNeg, 0.0f, 0.0f, 0.0f);
  LoadColor(node, vrex::nodeProp_RegVisColor2Value, m_Controls.btnVecMagColorSmall, 0.25f, 0.25f, 0.25f);
  LoadColor(node, vrex::nodeProp_RegVisColor3Value, m_Controls.btnVecMagColorMedium, 0.5f, 0.5f, 0.5f);
  LoadColor(node, vrex::nodeProp_RegVisColor4Value, m_Controls.btnVecMagColorLarge, 1.0f, 1.0f, 1.0f);

  // A magnitude that is missing or of another class becomes 0.0 without an error message.
  const auto magnitude = [node](const char* key)
  {
    auto* property = GetTypedProperty<vrex::DoubleProperty>(node, key);
    return property != nullptr ? property->GetValue() : 0.0;
  };
  m_Controls.sbVecMagSmall->setValue(magnitude(vrex::nodeProp_RegVisColor2Magnitude));
  m_Controls.sbVecMagMedium->setValue(magnitude(vrex::nodeProp_RegVisColor3Magnitude));
  m_Controls.sbVecMagLarge->setValue(magnitude(vrex::nodeProp_RegVisColor4Magnitude));

  // The result of the query is ignored, so true remains when the property can't be read, the same
  // as the default in InitRegNode.
  bool interpolate = true;
  node->GetBoolProperty(vrex::nodeProp_RegVisColorInterpolate, interpolate);
  m_Controls.cbVevMagInterlolate->setChecked(interpolate);

  if (node->GetBoolProperty(vrex::nodeProp_RegVisGridShowStart, flag))
    m_Controls.m_groupShowStartGrid->setChecked(flag);
  else
    Error(UndefinedMessage(vrex::nodeProp_RegVisGridShowStart));
  int frequency = 0;
  if (node->GetIntProperty(vrex::nodeProp_RegVisGridFrequence, frequency))
    m_Controls.m_sbGridFrequency->setValue(frequency);
  else
    Error(UndefinedMessage(vrex::nodeProp_RegVisGridFrequence));
  LoadColor(node, vrex::nodeProp_RegVisGridStartColor, m_Controls.btnStartGridColor, 0.0f, 0.0f, 0.0f);

  if (auto* size = GetTypedProperty<vrex::Vector3DProperty>(node, vrex::nodeProp_RegVisFOVSize))
  {
    const vrex::Vector3D v = size->GetValue();
    const double values[3] = { v[0], v[1], v[2] };
    SetSpinBoxes(m_Controls.m_sbFOVSizeX, m_Controls.m_sbFOVSizeY, m_Controls.m_sbFOVSizeZ, values);
  }
  else
    Error(UndefinedMessage(vrex::nodeProp_RegVisFOVSize));
  if (auto* spacing = GetTypedProperty<vrex::Vector3DProperty>(node, vrex::nodeProp_RegVisFOVSpacing))
  {
    const vrex::Vector3D v = spacing->GetValue();
    const double values[3] = { v[0], v[1], v[2] };
    SetSpinBoxes(m_Controls.m_sbGridSpX, m_Controls.m_sbGridSpY, m_Controls.m_sbGridSpZ, values);
  }
  else
    Error(UndefinedMessage(vrex::nodeProp_RegVisFOVSpacing));
  if (auto* origin = GetTypedProperty<vrex::Point3dProperty>(node, vrex::nodeProp_RegVisFOVOrigin))
  {
    const vrex::Point3D p = origin->GetValue();
    const double values[3] = { p[0], p[1], p[2] };
    SetSpinBoxes(m_Controls.m_sbFOVOriginX, m_Controls.m_sbFOVOriginY, m_Controls.m_sbFOVOriginZ, values);
  }
  else
    Error(UndefinedMessage(vrex::nodeProp_RegVisFOVOrigin));

  vrex::Vector3DProperty* rows[3];
  for (int r = 0; r < 3; ++r)
    rows[r] = GetTypedProperty<vrex::Vector3DProperty>(node, PropOrientationRow[r]);
  // All three rows or none: mixing stored rows with default ones could give a matrix that is no
  // orientation at all. If one is missing, the identity is used for the whole matrix and the error
  // is reported.
  if (rows[0] != nullptr && rows[1] != nullptr && rows[2] != nullptr)
  {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        m_FOVRefOrientation[r][c] = rows[r]->GetValue()[c];
  }
  else
  {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        m_FOVRefOrientation[r][c] = r == c ? 1.0 : 0.0;
    Error(QString("Cannot configure plugin controls correctly. One of the node propertiesy ") + PropOrientationRow[0] +
          PropOrientationRow[1] + PropOrientationRow[2] + " is not correctly defined.");
  }
  UpdateOrientationMatrixWidget();
}

// Writes every setting without checking it against the grid limit; OnUpdateBtnPushed has called
// CheckGridSize before.
void QvrexCoregisRegistrationVisualizer::StoreStateInNode()
{
  vrex::DataNode* node = m_spSelectedRegNode;
  if (node == nullptr)
    return;
  // The index is stored as the id, the same mapping LoadStateFromNode uses in the other direction.
  node->SetProperty(vrex::nodeProp_RegVisDirection,
                    vrex::RegVisDirectionProperty::New(
                      static_cast<vrex::EnumerationProperty::IdType>(m_Controls.m_comboDirection->currentIndex())));
  node->SetBoolProperty(vrex::nodeProp_RegVisGrid, m_Controls.m_pbStyleGrid->isChecked());
  node->SetBoolProperty(vrex::nodeProp_RegVisGlyph, m_Controls.m_pbStyleGlyph->isChecked());
  node->SetBoolProperty(PropPoints, m_Controls.m_pbStylePoints->isChecked());
  node->SetProperty(vrex::nodeProp_RegVisColorStyle,
                    vrex::RegVisColorStyleProperty::New(m_Controls.radioColorUni->isChecked() ? 0 : 1));

  // Unlike the lambda in InitRegNode this one replaces what the key holds. The raw pointer is good
  // only during the call, as the smart pointer returned by ToColorProperty is a temporary that
  // ends with the statement.
  const auto put = [node](const char* key, vrex::BaseProperty* property) { node->AddProperty(key, property, nullptr, true); };
  put(vrex::nodeProp_RegVisColorUni, ToColorProperty(m_Controls.btnUniColor->color()));
  put(vrex::nodeProp_RegVisColor1Value, ToColorProperty(m_Controls.btnVecMagColorNeg->color()));
  put(vrex::nodeProp_RegVisColor2Value, ToColorProperty(m_Controls.btnVecMagColorSmall->color()));
  put(vrex::nodeProp_RegVisColor2Magnitude, vrex::DoubleProperty::New(m_Controls.sbVecMagSmall->value()));
  put(vrex::nodeProp_RegVisColor3Value, ToColorProperty(m_Controls.btnVecMagColorMedium->color()));
  put(vrex::nodeProp_RegVisColor3Magnitude, vrex::DoubleProperty::New(m_Controls.sbVecMagMedium->value()));
  put(vrex::nodeProp_RegVisColor4Value, ToColorProperty(m_Controls.btnVecMagColorLarge->color()));
  put(vrex::nodeProp_RegVisColor4Magnitude, vrex::DoubleProperty::New(m_Controls.sbVecMagLarge->value()));
  put(vrex::nodeProp_RegVisColorInterpolate, vrex::BoolProperty::New(m_Controls.cbVevMagInterlolate->isChecked()));

  // The display takes grid indices modulo the frequency: never below 1.
  node->SetIntProperty(vrex::nodeProp_RegVisGridFrequence, std::max(1, m_Controls.m_sbGridFrequency->value()));
  node->SetBoolProperty(vrex::nodeProp_RegVisGridShowStart, m_Controls.m_groupShowStartGrid->isChecked());
  put(vrex::nodeProp_RegVisGridStartColor, ToColorProperty(m_Controls.btnStartGridColor->color()));

  node->SetProperty(vrex::nodeProp_RegVisFOVSize,
                    vrex::Vector3DProperty::New(vrex::Vector3D(m_Controls.m_sbFOVSizeX->value(),
                                                               m_Controls.m_sbFOVSizeY->value(),
                                                               m_Controls.m_sbFOVSizeZ->value())));
  node->SetProperty(vrex::nodeProp_RegVisFOVSpacing,
                    vrex::Vector3DProperty::New(vrex::Vector3D(
                      m_Controls.m_sbGridSpX->value(), m_Controls.m_sbGridSpY->value(), m_Controls.m_sbGridSpZ->value())));
  node->SetProperty(vrex::nodeProp_RegVisFOVOrigin,
                    vrex::Point3dProperty::New(vrex::Point3D(m_Controls.m_sbFOVOriginX->value(),
                                                             m_Controls.m_sbFOVOriginY->value(),
                                                             m_Controls.m_sbFOVOriginZ->value())));
  // Taken from the member, not from the table, whose cells show rounded text.
  for (int r = 0; r < 3; ++r)
    node->SetProperty(PropOrientationRow[r],
                      vrex::Vector3DProperty::New(vrex::Vector3D(m_FOVRefOrientation[r][0], m_FOVRefOrientation[r][1],
                                                                 m_FOVRefOrientation[r][2])));
}

void QvrexCoregisRegistrationVisualizer::ActualizeRegInfo(vrex::CRGRegistrationWrapper* registration)
{
  // The text below is inserted, not set, so without clearing it would be added to that of the last
  // registration.
  m_Controls.m_teRegInfo->clear();
  // The HTML is collected here and inserted in one piece at the end, for both branches.
  std::stringstream info;
  // A wrapper without a registration has nothing to tell (its queries would throw).
  if (registration != nullptr && registration->GetRegistration() != nullptr)
  {
    info << "Moving dimension: " << registration->GetMovingDimensions() << "<br/>";
    info << "Target dimension: " << registration->GetTargetDimensions() << "<br/>";
    info << "Limited moving representation: " << registration->HasLimitedMovingRepresentation() << "<br/>";
    info << "Limited target representation: " << registration->HasLimitedTargetRepresentation() << "<br/>";
    info << "<br/><b>Tags:</b><br/>";
    for (const auto& tag : registration->GetTags())
      info << tag.first << " : " << tag.second << "<br/>";
  }
  else
  {
    info << "<font color='red'>no registration selected!</font>";
  }
  m_Controls.m_teRegInfo->insertHtml(QString::fromStdString(info.str()));
}

void QvrexCoregisRegistrationVisualizer::CheckAndSetDefaultFOVRef()
{
  // Index 1 of the direction box asks for the target image, every other index for the moving
  // image.
  const vrex::DataNode::Pointer candidate = GetRefNodeOfReg(m_Controls.m_comboDirection->currentIndex() == 1);
  if (candidate && !m_spSelectedFOVRefNode)
  {
    // Set before the selector is told: the nested selection handling reads the node back from the
    // selector, finds a reference and so doesn't enter this branch a second time.
    m_spSelectedFOVRefNode = candidate;
    // Runs the selection handling at once (nested) when the selector takes the node.
    m_Controls.fovReferenceNodeSelector->SetCurrentSelection({ candidate });
    // A reference found automatically is taken over completely. Setting the boxes emits no clicked
    // signal, hence the explicit transfer at the end of the method.
    m_Controls.m_checkUseRefSize->setChecked(true);
    m_Controls.m_checkUseRefOrigin->setChecked(true);
    m_Controls.m_checkUseRefSpacing->setChecked(true);
    m_Controls.m_checkUseRefOrientation->setChecked(true);
  }
  if (m_spSelectedFOVRefNode)
    TransferFOVRefGeometry();
}

vrex::DataNode::Pointer QvrexCoregisRegistrationVisualizer::GetRefNodeOfReg(bool target) const
{
  // Finds the image by the UID that the registration's data carries as a property for its target
  // or moving input. The result is null without a selected node, data, such an entry or a storage,
  // and the caller then leaves the reference as it is.
  if (!m_spSelectedRegNode || !m_spSelectedRegNode->GetData())
    return nullptr;
  const vrex::BaseProperty::Pointer usedData = m_spSelectedRegNode->GetData()->GetProperty(
    target ? vrex::Provenance::UsedTargetData : vrex::Provenance::UsedMovingData);
  const vrex::DataStorage::Pointer storage = GetDataStorage();
  if (!usedData || !storage)
    return nullptr;
  // The stored value is turned into a string property because the predicate compares it with the
  // UID property of each data object in the storage.
  auto predicate = vrex::NodePredicateDataProperty::New(vrex::DataUIDPropertyKey,
                                                        vrex::StringProperty::New(usedData->GetValueAsString()));
  return storage->GetNode(predicate);
}

void QvrexCoregisRegistrationVisualizer::UpdateOrientationMatrixWidget()
{
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
    {
      // Cells are created on the first call and reused later. The table owns an item once setItem
      // has taken it, so nothing is deleted here. With ItemIsEnabled as the only flag a cell can
      // be neither selected nor edited.
      QTableWidgetItem* cell = m_Controls.m_tableOrientation->item(r, c);
      if (cell == nullptr)
      {
        cell = new QTableWidgetItem;
        cell->setFlags(Qt::ItemIsEnabled);
        m_Controls.m_tableOrientation->setItem(r, c, cell);
      }
      // Six significant digits for display: 0.70710678 appears as 0.707107, while
      // m_FOVRefOrientation keeps the full value.
      cell->setText(QString::number(m_FOVRefOrientation[r][c], 'g', 6));
    }
}

double QvrexCoregisRegistrationVisualizer::GetSaveSpacing(double extent, double spacing, unsigned int maxCells) const
{
  // The ratio tells how many index units one cell must span. An extent of 200 at spacing 1 with 20
  // cells gives 10 and thus a spacing of 10. An extent of 10 gives 0.5, and the spacing stays 1
  // with 10 cells, so it is never refined. maxCells must not be 0, which would make the ratio
  // infinite or NaN.
  const double ratio = extent / static_cast<double>(maxCells);
  return ratio > 1.0 ? spacing * ratio : spacing;
}

vrex::CRGRegistrationWrapper* QvrexCoregisRegistrationVisualizer::GetCurrentRegistration()
{
  if (!m_spSelectedRegNode)
    return nullptr;
  // A plain pointer into the node's data, without ownership: use it at once and don't keep it
  // beyond the node. Null for data of another class.
  return dynamic_cast<vrex::CRGRegistrationWrapper*>(m_spSelectedRegNode->GetData());
}

vrex::DataNode::Pointer QvrexCoregisRegistrationVisualizer::GetSelectedRegNode() const
{
  return m_Controls.registrationNodeSelector->GetSelectedNode();
}

vrex::DataNode::Pointer QvrexCoregisRegistrationVisualizer::GetSelectedDataNode()
{
  // The data node of this method is the field-of-view reference; the registration comes from
  // GetSelectedRegNode.
  return m_Controls.fovReferenceNodeSelector->GetSelectedNode();
}

void QvrexCoregisRegistrationVisualizer::Error(QString message)
{
  // Reports only, in the status bar and in the log; stopping is left to the caller. The converted
  // byte arrays are temporaries, so their pointers hold only until the end of each statement.
  vrex::StatusBar::GetInstance()->DisplayErrorText(message.toLatin1().constData());
  vrex::PseudoLogStream(vrex::LogLevel::Error, __FILE__, __LINE__, "Error") << message.toUtf8().constData();
}
