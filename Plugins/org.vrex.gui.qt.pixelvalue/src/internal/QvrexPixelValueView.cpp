/*
 * Fills the view's two line edits by computing them anew on every event. Changes of the crosshair,
 * the time point, the render-window part and the data storage all end in Refresh, which picks the
 * node, turns the world position into a voxel index, reads the voxel by its component type and
 * formats the number. The slice navigation listener holds the position and time point between
 * events. Nothing touches the widgets until CreateQtPartControl has built them and set m_Created;
 * from then on each early exit empties what it cannot fill, so no old value stays on show.
 */
#include "QvrexPixelValueView.h"

#include "ui_QvrexPixelValueView.h"

#include <QvrexResultViewForm.h>

#include <vrexIRenderWindowPart.h>

#include <vrexException.h>
#include <vrexImage.h>
#include <vrexImagePixelReadAccessor.h>
#include <vrexTNodePredicateDataType.h>

#include <vrexPseudoLogStream.h>

#include <cmath>
#include <locale>
#include <sstream>

// The benchmark and the host test open the view by this text, so a change has to reach them too.
const std::string QvrexPixelValueView::VIEW_ID = "org.vrex.views.pixelvalue";

namespace
{
const char* const TensorText = "See ODF Details view.";

// The typed read by the component type; false for types without a read.
bool ReadComponent(const vrex::Image* image,
                   const vrex::ImageDataItem* volume,
                   const itk::Index<3>& index,
                   unsigned int component,
                   double& value)
{
  using C = itk::IOComponentEnum;
  // The component type is known only at run time, so each case picks the matching template
  // instance. The result is widened to double, which holds integers exactly only up to 2^53: a
  // 64-bit 9007199254740993 is shown as 9007199254740992.
  switch (image->GetPixelType(0).GetComponentType())
  {
    case C::CHAR:
      value = vrex::ReadPixelComponent<char>(image, volume, index, component);
      return true;
    case C::UCHAR:
      value = vrex::ReadPixelComponent<unsigned char>(image, volume, index, component);
      return true;
    case C::SHORT:
      value = vrex::ReadPixelComponent<short>(image, volume, index, component);
      return true;
    case C::USHORT:
      value = vrex::ReadPixelComponent<unsigned short>(image, volume, index, component);
      return true;
    case C::INT:
      value = vrex::ReadPixelComponent<int>(image, volume, index, component);
      return true;
    case C::UINT:
      value = vrex::ReadPixelComponent<unsigned int>(image, volume, index, component);
      return true;
    case C::LONG:
      value = vrex::ReadPixelComponent<long>(image, volume, index, component);
      return true;
    case C::ULONG:
      value = vrex::ReadPixelComponent<unsigned long>(image, volume, index, component);
      return true;
    case C::LONGLONG:
      value = vrex::ReadPixelComponent<long long>(image, volume, index, component);
      return true;
    case C::ULONGLONG:
      value = vrex::ReadPixelComponent<unsigned long long>(image, volume, index, component);
      return true;
    case C::FLOAT:
      value = vrex::ReadPixelComponent<float>(image, volume, index, component);
      return true;
    case C::DOUBLE:
      value = vrex::ReadPixelComponent<double>(image, volume, index, component);
      return true;
    case C::LDOUBLE:
      value = vrex::ReadPixelComponent<long double>(image, volume, index, component);
      return true;
    default:
      // `value` stays as the caller set it; the caller warns and empties the value text.
      return false;
  }
}

bool IsInside(const vrex::Image* image, const itk::Index<3>& index)
{
  for (unsigned int i = 0; i < 3; ++i)
  {
    // An axis the image does not have counts as one voxel thick. In a 2D image of 256 x 256 the
    // index (10, 20, 0) is inside and (10, 20, 1) is not.
    const long size = i < image->GetSpatialDimension() ? static_cast<long>(image->GetDimension(static_cast<int>(i))) : 1;
    if (index[i] < 0 || index[i] >= size)
      return false;
  }
  return true;
}
} // namespace

QvrexPixelValueView::QvrexPixelValueView(QObject* /*parent*/)
  : m_Controls(std::make_unique<Ui::QvrexPixelValueView>())
{
}

// Defaulted here and not in the header, where Ui::QvrexPixelValueView is only declared: the
// unique_ptr needs the complete type to delete it.
QvrexPixelValueView::~QvrexPixelValueView() = default;

void QvrexPixelValueView::SetFocus() {}

void QvrexPixelValueView::CreateQtPartControl(QWidget* parent)
{
  m_Controls->setupUi(QvrexCreateResultViewFormWidget(parent));
  // Set only after setupUi, since it allows Clear and Refresh to use the line edits that setupUi
  // creates.
  m_Created = true;
  vrex::IRenderWindowPart* part = GetRenderWindowPart();
  // A part may have been active before the view was opened, so its position is fetched here. The
  // signals are connected afterwards, and the Update at the end computes the first texts.
  m_SliceNavigationListener.RenderWindowPartActivated(part);
  // This flag only ever goes from false to true. When a part is deactivated the texts therefore
  // stay on the last known position.
  m_HasCrosshair = m_HasCrosshair || part != nullptr;
  connect(&m_SliceNavigationListener, &QvrexSliceNavigationListener::SelectedPositionChanged, this,
          &QvrexPixelValueView::OnSelectedPositionChanged);
  connect(&m_SliceNavigationListener, &QvrexSliceNavigationListener::SelectedTimePointChanged, this,
          &QvrexPixelValueView::OnSelectedTimePointChanged);
  Update();
}

// A part that comes, goes or changes its input brings its own position: the
// listener takes it over without a signal, so the texts are computed anew.
void QvrexPixelValueView::RenderWindowPartActivated(vrex::IRenderWindowPart* part)
{
  // This also works before the controls exist: the listener and the flag take note of the part,
  // and Update returns at once.
  m_SliceNavigationListener.RenderWindowPartActivated(part);
  m_HasCrosshair = m_HasCrosshair || part != nullptr;
  Update();
}

void QvrexPixelValueView::RenderWindowPartDeactivated(vrex::IRenderWindowPart* part)
{
  m_SliceNavigationListener.RenderWindowPartDeactivated(part);
  Update();
}

void QvrexPixelValueView::RenderWindowPartInputChanged(vrex::IRenderWindowPart* part)
{
  m_SliceNavigationListener.RenderWindowPartInputChanged(part);
  Update();
}

void QvrexPixelValueView::NodeAdded(const vrex::DataNode* /*node*/)
{
  Update();
}

void QvrexPixelValueView::NodeChanged(const vrex::DataNode* /*node*/)
{
  // Refresh has to leave the nodes unchanged, or its own change could lead back here.
  Update();
}

void QvrexPixelValueView::NodeRemoved(const vrex::DataNode* node)
{
  Refresh(node);
}

void QvrexPixelValueView::OnSelectedPositionChanged(const vrex::Point<double, 3>& /*position*/)
{
  // The argument is not used: Refresh asks the listener, so every trigger computes from the same
  // position and time point.
  Update();
}

void QvrexPixelValueView::OnSelectedTimePointChanged(const double& /*timePoint*/)
{
  Update();
}

void QvrexPixelValueView::Clear()
{
  if (!m_Created)
    return;
  m_Controls->imageNameLineEdit->clear();
  m_Controls->pixelValueLineEdit->clear();
}

void QvrexPixelValueView::Update()
{
  Refresh(nullptr);
}

// `leaving` is only compared by address. Update passes null, which excludes no node.
void QvrexPixelValueView::Refresh(const vrex::DataNode* leaving)
{
  if (!m_Created)
    return;
  // Without a render-window part so far there is no crosshair (the
  // listener keeps the last part's position once there was one).
  if (!m_HasCrosshair)
    return Clear();
  const vrex::Point3D position = m_SliceNavigationListener.GetCurrentSelectedPosition();
  const vrex::TimePointType timePoint = m_SliceNavigationListener.GetCurrentSelectedTimePoint();

  const vrex::DataStorage::Pointer storage = GetDataStorage();
  if (storage.IsNull())
    return Clear();
  auto all = storage->GetSubset(vrex::TNodePredicateDataType<vrex::Image>::New());
  auto images = vrex::DataStorage::SetOfObjects::New();
  for (const vrex::DataNode::Pointer& candidate : *all)
    if (candidate.GetPointer() != leaving)
      images->push_back(candidate);
  if (images->empty())
    return Clear();
  const vrex::DataNode::Pointer node = vrex::FindTopmostVisibleNode(images, position, timePoint);
  if (node.IsNull())
    return Clear();

  // A segmentation is valued by its source image where that is visible.
  const vrex::DataNode* valued = node;
  bool binary = false;
  node->GetBoolProperty("binary", binary);
  if (binary)
  {
    const auto direct = storage->GetSources(node, nullptr, true);
    auto sources = vrex::DataStorage::SetOfObjects::New();
    for (const vrex::DataNode::Pointer& source : *direct)
      if (source.GetPointer() != leaving)
        sources->push_back(source);
    if (!sources->empty())
    {
      const vrex::DataNode::Pointer source = vrex::FindTopmostVisibleNode(sources, position, timePoint);
      // Without a visible source at this point the segmentation's own voxel is read. `valued` is a
      // bare pointer that outlives the smart pointers of this block, so it relies on the storage
      // to keep the node.
      if (source.IsNotNull())
        valued = source;
    }
  }
  // Taken from the valued node, not the named one: for a segmentation the source image's displayed
  // component counts.
  int component = 0;
  valued->GetIntProperty("Image.Displayed Component", component);
  const auto* image = dynamic_cast<const vrex::Image*>(valued->GetData());
  if (image == nullptr || !image->IsInitialized())
    return Clear();

  // The name comes from the top-most node even if another one is valued. It is set before the
  // read, so the later exits empty only the value and the name stays.
  m_Controls->imageNameLineEdit->setText(QString::fromStdString(node->GetName()));

  vrex::Point3D continuous;
  image->GetGeometry(0)->WorldToIndex(position, continuous);
  // Voxel centres lie at whole indices, so adding 0.5 before floor gives the nearest voxel, with
  // halves going up: 2.5 becomes 3 and -0.5 becomes 0, while -0.6 becomes -1 and is outside. A
  // plain cast would cut -0.6 to 0 and show an edge voxel for a point beside the volume.
  itk::Index<3> index;
  for (unsigned int i = 0; i < 3; ++i)
    index[i] = static_cast<itk::IndexValueType>(std::floor(continuous[i] + 0.5));

  const vrex::PixelType type = image->GetPixelType(0);
  const itk::IOPixelEnum kind = type.GetPixelType();
  if (kind == itk::IOPixelEnum::SYMMETRICSECONDRANKTENSOR || kind == itk::IOPixelEnum::DIFFUSIONTENSOR3D)
  {
    // Decided before the bounds and component checks, so a tensor image shows this text without a
    // voxel being read.
    m_Controls->pixelValueLineEdit->setText(TensorText);
    return;
  }
  // "Image.Displayed Component" is a node property anyone may set: a read
  // outside the voxel or the volume shows no value.
  if (!IsInside(image, index) || component < 0 || static_cast<std::size_t>(component) >= type.GetNumberOfComponents())
  {
    // With three components 0 to 2 are read, while 3 and -1 end here.
    m_Controls->pixelValueLineEdit->clear();
    return;
  }
  // Update runs from Qt slots, and an exception must not leave a slot. A failed read becomes a
  // warning and an empty value.
  try
  {
    if (kind == itk::IOPixelEnum::RGB || kind == itk::IOPixelEnum::RGBA)
    {
      m_Controls->pixelValueLineEdit->setText(
        QString::fromStdString(vrex::ConvertCompositePixelValueToString(image, index)));
      return;
    }
    // The image's own time geometry turns the time point into its step: with frames starting at 0,
    // 1000, 2500 and 4000 ms, 2600 ms falls into step 2. The smart pointer holds the volume during
    // the read.
    const vrex::ImageDataItem::Pointer volume =
      image->GetVolumeData(static_cast<int>(image->GetTimeGeometry()->TimePointToTimeStep(timePoint)), 0);
    double value = 0.0;
    if (!ReadComponent(image, volume, index, static_cast<unsigned int>(component), value))
    {
      VREX_WARN << "Cannot show pixels of component type " << type.GetComponentTypeAsString() << " of the image "
                << node->GetName() << ".";
      m_Controls->pixelValueLineEdit->clear();
      return;
    }
    m_Controls->pixelValueLineEdit->setText(QString::fromStdString(FormatValue(value)));
  }
  catch (const std::exception& e)
  {
    VREX_WARN << "Cannot read the pixel value of " << node->GetName() << ": " << e.what();
    m_Controls->pixelValueLineEdit->clear();
  }
}

std::string QvrexPixelValueView::FormatValue(double value)
{
  std::ostringstream stream;
  // The global locale could bring a decimal comma or grouped digits; the classic one gives the
  // same text everywhere.
  stream.imbue(std::locale::classic());
  stream.precision(2);
  // The magnitude is tested so that negative values follow the same limits: -0.005 gives
  // "-5.00e-03" and 1234567 gives "1.23e+06". Both limits themselves are still fixed: 0.01 gives
  // "0.01" and 1000000 gives "1000000.00". For NaN both comparisons are false, so it takes the
  // fixed branch.
  const double magnitude = std::fabs(value);
  if (magnitude > 1000000.0 || magnitude < 0.01)
    stream << std::scientific << value;
  else
    stream << std::fixed << value;
  return stream.str();
}
