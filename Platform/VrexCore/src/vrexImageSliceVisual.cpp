/*
 * Shows a flat cut through an image as one textured rectangle in a VTK scene. A node's properties
 * are first gathered into a settings value, paired with the image as a layer, and two layer lists
 * can be compared to see whether they would draw alike. The constructor wires the chain of slice
 * filter, level window filter, texture and actor once; each Update then feeds it an image, time
 * step, plane and settings, and places the rectangle by the reslice axes. The actor is visible
 * only after an Update that ran to its end.
 */
#include "vrexImageSliceVisual.h"

#include "vrexDataNode.h"
#include "vrexGenericProperty.h"
#include "vrexLevelWindowProperty.h"
#include "vrexLookupTable.h"
#include "vrexLookupTableProperty.h"
#include "vrexVtkResliceInterpolationProperty.h"
#include "vtkVrexLevelWindowFilter.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkScalarsToColors.h>
#include <vtkTexture.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>

namespace vrex
{
namespace
{
// A table of its own for the renderer (the node's table may be shared with
// other nodes and windows), filled entry by entry so that VTK never rebuilds
// it from its hue ranges.
vtkSmartPointer<vtkLookupTable> CopyTable(const vtkLookupTable* source, double low, double high)
{
  auto table = vtkSmartPointer<vtkLookupTable>::New();
  // The cast is needed because VTK's getters are not const; the source is only read.
  auto* from = const_cast<vtkLookupTable*>(source);
  const vtkIdType entries = from->GetNumberOfTableValues();
  table->SetNumberOfTableValues(entries);
  for (vtkIdType i = 0; i < entries; ++i)
    table->SetTableValue(i, from->GetTableValue(i));
  table->SetTableRange(low, high);
  return table;
}
} // namespace

// Properties are looked up for the given renderer, so the same node can yield different settings
// in different windows. Without a node the defaults come back, with no lookup table set here.
ImageSliceVisual::Settings ImageSliceVisual::SettingsOfNode(const DataNode* node, const BaseRenderer* renderer)
{
  Settings settings;
  if (!node)
    return settings;
  float opacity = 1.0f;
  node->GetOpacity(opacity, renderer);
  settings.opacity = opacity;
  node->GetBoolProperty("texture interpolation", settings.textureInterpolation, renderer);
  node->GetBoolProperty("in plane resample extent by geometry", settings.resampleByGeometry, renderer);
  if (auto* interpolation =
        dynamic_cast<const VtkResliceInterpolationProperty*>(node->GetProperty("reslice interpolation", renderer)))
  {
    const int mode = interpolation->GetInterpolation();
    // The property's modes are renumbered for the slice filter: 2 becomes 3, 1 stays 1, and
    // anything else falls back to 0.
    settings.resliceInterpolation = mode == 2 ? 3 : (mode == 1 ? 1 : 0);
  }

  bool binary = false;
  node->GetBoolProperty("binary", binary, renderer);
  // A binary node returns early, so its colour input and opacity bounds keep their defaults and
  // its level window is ignored. The two table entries span 0 to 1: value 0 is fully transparent,
  // value 1 has the node's colour.
  if (binary)
  {
    float rgb[3] = { 1.0f, 1.0f, 1.0f };
    node->GetColor(rgb, renderer);
    auto table = vtkSmartPointer<vtkLookupTable>::New();
    table->SetNumberOfTableValues(2);
    table->SetTableValue(0, 0.0, 0.0, 0.0, 0.0);
    table->SetTableValue(1, rgb[0], rgb[1], rgb[2], 1.0);
    table->SetTableRange(0.0, 1.0);
    settings.lookupTable = table;
    return settings;
  }

  if (const auto* image = dynamic_cast<const Image*>(node->GetData()))
    settings.colourInput = ColourInputOf(image);

  LevelWindow levelWindow;
  const bool hasLevelWindow = node->GetLevelWindow(levelWindow, renderer);
  const vtkLookupTable* source = nullptr;
  if (auto* property = dynamic_cast<const LookupTableProperty*>(node->GetProperty("LookupTable", renderer)))
    if (property->GetLookupTable())
      source = property->GetLookupTable()->GetVtkLookupTable();
  // Declared outside the branch because source is a bare pointer: this smart pointer must keep the
  // fallback table alive until CopyTable has read it.
  LookupTable::Pointer grey;
  if (!source)
  {
    grey = LookupTable::New();
    source = grey->GetVtkLookupTable();
  }
  double range[2];
  const_cast<vtkLookupTable*>(source)->GetTableRange(range);
  // The level window takes precedence over the table's own range. With bounds of -100 and 300 the
  // copy spans exactly these values, while the shared source table keeps its range.
  if (hasLevelWindow)
  {
    range[0] = levelWindow.GetLowerWindowBound();
    range[1] = levelWindow.GetUpperWindowBound();
  }
  settings.lookupTable = CopyTable(source, range[0], range[1]);

  LevelWindow opacityWindow;
  if (node->GetLevelWindow(opacityWindow, renderer, "opaclevelwindow"))
  {
    settings.minOpacity = opacityWindow.GetLowerWindowBound();
    settings.maxOpacity = opacityWindow.GetUpperWindowBound();
  }
  return settings;
}

// Both the pixel type and the component count must fit, so a three-component vector image still
// counts as Scalar. A null or uninitialised image does too, and only channel 0 is looked at.
int ImageSliceVisual::ColourInputOf(const Image* image)
{
  if (!image || !image->IsInitialized())
    return vtkVrexLevelWindowFilter::Scalar;
  const PixelType pixelType = image->GetPixelType(0);
  if (pixelType.GetPixelType() == itk::IOPixelEnum::RGB && pixelType.GetNumberOfComponents() >= 3)
    return vtkVrexLevelWindowFilter::RGB;
  if (pixelType.GetPixelType() == itk::IOPixelEnum::RGBA && pixelType.GetNumberOfComponents() >= 4)
    return vtkVrexLevelWindowFilter::RGBA;
  return vtkVrexLevelWindowFilter::Scalar;
}

// Gives one layer for a node with an initialised image and an empty list otherwise, so callers
// need no null check.
std::vector<ImageSliceLayer> ImageSliceLayer::OfNode(const DataNode* node, const BaseRenderer* renderer)
{
  std::vector<ImageSliceLayer> layers;
  const auto* image = node ? dynamic_cast<const Image*>(node->GetData()) : nullptr;
  if (image && image->IsInitialized())
    layers.push_back(ImageSliceLayer{ image, ImageSliceVisual::SettingsOfNode(node, renderer) });
  return layers;
}

namespace
{
// Compares by content, since SettingsOfNode builds a new table on each call and pointers alone
// would nearly always differ. Two nulls are equal; a null against a table is not.
bool SameTable(vtkScalarsToColors* a, vtkScalarsToColors* b)
{
  if (a == b)
    return true;
  auto* tableA = vtkLookupTable::SafeDownCast(a);
  auto* tableB = vtkLookupTable::SafeDownCast(b);
  if (!tableA || !tableB)
    return false;
  const double* rangeA = tableA->GetTableRange();
  const double* rangeB = tableB->GetTableRange();
  if (rangeA[0] != rangeB[0] || rangeA[1] != rangeB[1])
    return false;
  vtkUnsignedCharArray* colorsA = tableA->GetTable();
  vtkUnsignedCharArray* colorsB = tableB->GetTable();
  const vtkIdType bytes = colorsA->GetNumberOfValues();
  // The sizes are compared first, so that std::equal never reads past the end of a shorter table.
  return bytes == colorsB->GetNumberOfValues() &&
         std::equal(colorsA->GetPointer(0), colorsA->GetPointer(0) + bytes, colorsB->GetPointer(0));
}

bool SameSettings(const ImageSliceVisual::Settings& a, const ImageSliceVisual::Settings& b)
{
  return a.colourInput == b.colourInput && a.minOpacity == b.minOpacity && a.maxOpacity == b.maxOpacity &&
         a.resliceInterpolation == b.resliceInterpolation && a.textureInterpolation == b.textureInterpolation &&
         a.resampleByGeometry == b.resampleByGeometry && a.opacity == b.opacity && a.depthOffset == b.depthOffset &&
         SameTable(a.lookupTable, b.lookupTable);
}
} // namespace

// The order of the layers counts, and images are compared by identity only: changed pixels inside
// the same image are not noticed here.
bool ImageSliceLayer::DrawSame(const std::vector<ImageSliceLayer>& a, const std::vector<ImageSliceLayer>& b)
{
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].image != b[i].image || !SameSettings(a[i].settings, b[i].settings))
      return false;
  return true;
}

ImageSliceVisual::ImageSliceVisual()
  : m_SliceFilter(ExtractSliceFilter::New())
  , m_LevelWindowFilter(vtkSmartPointer<vtkVrexLevelWindowFilter>::New())
  , m_Texture(vtkSmartPointer<vtkTexture>::New())
  , m_Corners(vtkSmartPointer<vtkPoints>::New())
  , m_Rectangle(vtkSmartPointer<vtkPolyData>::New())
  , m_Mapper(vtkSmartPointer<vtkPolyDataMapper>::New())
  , m_Actor(vtkSmartPointer<vtkActor>::New())
{
  m_LevelWindowFilter->SetInputConnection(m_SliceFilter->GetReslicer()->GetOutputPort());
  m_Texture->SetInputConnection(m_LevelWindowFilter->GetOutputPort());
  // The filter's output already holds final colours, so the texture must use them directly and not
  // map them through a table again.
  m_Texture->SetColorModeToDirectScalars();
  m_Texture->RepeatOff();
  // Clamping without repeat keeps interpolation at the border from mixing in texels of the
  // opposite edge.
  m_Texture->EdgeClampOn();
  m_Texture->InterpolateOff();

  m_Corners->SetNumberOfPoints(4);
  auto textureCoordinates = vtkSmartPointer<vtkFloatArray>::New();
  textureCoordinates->SetNumberOfComponents(2);
  // The order must match the corners set in Update: point 0 is (x0, y0), 1 is (x1, y0), 2 is (x1,
  // y1) and 3 is (x0, y1). Another order would mirror or twist the slice.
  const float tcoords[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
  for (const auto& t : tcoords)
    textureCoordinates->InsertNextTuple(t);
  auto polygon = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType ids[4] = { 0, 1, 2, 3 };
  polygon->InsertNextCell(4, ids);
  m_Rectangle->SetPoints(m_Corners);
  m_Rectangle->SetPolys(polygon);
  m_Rectangle->GetPointData()->SetTCoords(textureCoordinates);
  m_Mapper->SetInputData(m_Rectangle);
  m_Mapper->ScalarVisibilityOff();

  m_Actor->SetMapper(m_Mapper);
  m_Actor->SetTexture(m_Texture);
  vtkProperty* property = m_Actor->GetProperty();
  // With no lighting and a white, purely ambient surface, the texel colours reach the screen
  // unshaded.
  property->LightingOff();
  property->SetAmbient(1.0);
  property->SetDiffuse(0.0);
  property->SetSpecular(0.0);
  property->SetColor(1.0, 1.0, 1.0);
  // The corners have no coordinates yet, so the actor stays hidden until the first successful
  // Update.
  m_Actor->VisibilityOff();
}

ImageSliceVisual::~ImageSliceVisual() = default;

vtkActor* ImageSliceVisual::GetActor() const
{
  return m_Actor;
}

// Returns what the filter last produced without running it; Hide does not clear it, so an earlier
// slice can still be here after an Update that returned false.
vtkImageData* ImageSliceVisual::GetColoredSlice() const
{
  return m_LevelWindowFilter->GetOutput();
}

void ImageSliceVisual::Hide()
{
  m_Actor->VisibilityOff();
}

bool ImageSliceVisual::Update(const Image* image,
                              TimeStepType timeStep,
                              const PlaneGeometry* plane,
                              const Settings& settings)
{
  // A plane without area (a 2D image's sagittal and coronal cuts) shows
  // nothing: the window stays empty, which is no fault.
  if (!image || !plane || !plane->IsValid())
  {
    Hide();
    return false;
  }
  // A 2D image has no thickness along z; cut it as one slice.
  const BaseGeometry* geometry = image->GetGeometry(timeStep);
  const BaseGeometry* placement = geometry;
  if (geometry && geometry->GetExtent(2) == 0)
  {
    // The thickened clone is kept and rebuilt only when the geometry is another object or was
    // modified, so redrawing the same 2D image does not clone each time.
    if (m_ThickGeometrySource.GetPointer() != geometry || m_ThickGeometryTime != geometry->GetMTime())
    {
      m_ThickGeometry = geometry->Clone();
      auto bounds = m_ThickGeometry->GetBounds();
      // Flat bounds of 0 to 0 along z become 0 to 1, one slice thick. Only the clone changes,
      // never the image's own geometry.
      bounds[5] = bounds[4] + 1;
      m_ThickGeometry->SetBounds(bounds);
      m_ThickGeometrySource = geometry;
      m_ThickGeometryTime = geometry->GetMTime();
    }
    placement = m_ThickGeometry;
  }

  m_SliceFilter->SetInput(image);
  m_SliceFilter->SetTimeStep(timeStep);
  m_SliceFilter->SetWorldGeometry(plane);
  // Null is passed on purpose for images with thickness: it replaces a thick geometry left from an
  // earlier 2D image.
  m_SliceFilter->SetInputWorldTransform(placement == geometry ? nullptr : placement);
  m_SliceFilter->SetInterpolationMode(settings.resliceInterpolation);
  m_SliceFilter->SetInPlaneResampleExtentByGeometry(settings.resampleByGeometry);
  try
  {
    m_SliceFilter->Update();
  }
  catch (...)
  {
    // Hidden before the exception goes on, so that the slice of an earlier call does not stay on
    // screen as if it were current.
    Hide();
    throw;
  }
  double bounds[6];
  if (!m_SliceFilter->GetClippedPlaneBounds(bounds))
  {
    Hide();
    return false;
  }

  if (m_LevelWindowFilter->GetLookupTable() != settings.lookupTable.GetPointer())
    m_LevelWindowFilter->SetLookupTable(settings.lookupTable);
  m_LevelWindowFilter->SetColourInput(settings.colourInput);
  m_LevelWindowFilter->SetMinOpacity(settings.minOpacity);
  m_LevelWindowFilter->SetMaxOpacity(settings.maxOpacity);
  // Run here rather than left to the next render, so that GetColoredSlice matches this call at
  // once.
  m_LevelWindowFilter->Update();
  m_Texture->SetInterpolate(settings.textureInterpolation ? 1 : 0);

  // The lattice rectangle, shifted by half a pixel so that texel centres
  // sit on the lattice points; plane millimetres, placed by the axes.
  const double* spacing = m_SliceFilter->GetOutputSpacing();
  // For example, 200 texels at spacing 0.5 with bounds 0 to 100 give a rectangle from -0.25 to
  // 99.75. The centre of texel 0 then lies at 0 and that of texel 199 at 99.5.
  const double x0 = bounds[0] - 0.5 * spacing[0];
  const double x1 = bounds[1] - 0.5 * spacing[0];
  const double y0 = bounds[2] - 0.5 * spacing[1];
  const double y1 = bounds[3] - 0.5 * spacing[1];
  // A positive depth offset moves the rectangle against the third reslice axis.
  const double z = -settings.depthOffset;
  m_Corners->SetPoint(0, x0, y0, z);
  m_Corners->SetPoint(1, x1, y0, z);
  m_Corners->SetPoint(2, x1, y1, z);
  m_Corners->SetPoint(3, x0, y1, z);
  // SetPoint does not mark the points as changed; without these calls the mapper would go on
  // drawing the old corners.
  m_Corners->Modified();
  m_Rectangle->Modified();

  auto axes = vtkSmartPointer<vtkMatrix4x4>::New();
  // A copy, because the reslicer's own matrix can change in a later Update, which would move the
  // actor even if that Update then failed.
  axes->DeepCopy(m_SliceFilter->GetReslicer()->GetResliceAxes());
  m_Actor->SetUserMatrix(axes);
  m_Actor->GetProperty()->SetOpacity(settings.opacity);
  m_Actor->VisibilityOn();
  return true;
}
} // namespace vrex
