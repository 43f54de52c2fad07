#ifndef VREXIMAGESLICEVISUAL_H
#define VREXIMAGESLICEVISUAL_H

#include "vrexCoreExports.h"
#include "vrexExtractSliceFilter.h"
#include "vrexImage.h"
#include "vrexPlaneGeometry.h"
#include "vrexTypes.h"

#include <vtkSmartPointer.h>

#include <limits>
#include <vector>

class vtkActor;
class vtkImageData;
class vtkPoints;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkScalarsToColors;
class vtkTexture;
class vtkVrexLevelWindowFilter;

namespace vrex
{
class BaseRenderer;
class DataNode;

// One image cut along a world plane and shown as a textured rectangle:
// ExtractSliceFilter, then vtkVrexLevelWindowFilter, then a texture on a
// plane actor. The rectangle covers the slice's lattice rectangle shifted by
// half a pixel, placed with the reslicer's axes, so that each texel is
// centred over the world point whose value it holds. The actor is unlit
// (the texture's colours reach the screen unchanged) and carries the
// settings' opacity. Shared by the image and label-set mappers of the 2D
// and 3D views. GUI thread only.
class VREXCORE_EXPORT ImageSliceVisual
{
public:
  struct Settings
  {
    // Colours over the table's own range (null: grey over 0 to 255). The
    // table is used as given; callers hand in their own copy.
    vtkSmartPointer<vtkScalarsToColors> lookupTable;
    // vtkVrexLevelWindowFilter::ColourInput: how the pixels' components
    // are read (a colour image's components coloured over the table's
    // range, or component 0 through the table).
    int colourInput = 0;
    // Opacity ramp of vtkVrexLevelWindowFilter; the default (both lowest)
    // makes every pixel of the footprint opaque.
    double minOpacity = std::numeric_limits<double>::lowest();
    double maxOpacity = std::numeric_limits<double>::lowest();
    // ExtractSliceFilter's mode: 0 nearest, 1 linear, 3 cubic.
    int resliceInterpolation = 0;
    bool textureInterpolation = false;
    bool resampleByGeometry = false;
    double opacity = 1.0;
    // Shift of the rectangle against the plane normal (towards a 2D view's
    // camera), in millimetres.
    double depthOffset = 0.0;
  };

  // How an image node asks to be drawn for a renderer:
  // - "binary" true: values of 0.5 and above in the node's "color", the
  //   others transparent;
  // - otherwise the "LookupTable" (grey without one) over the
  //   "levelwindow" bounds (an RGB or RGBA image's components each windowed
  //   over them, as colour), with the "opaclevelwindow" bounds (when the
  //   node has one) as opacity ramp;
  // - "opacity", "reslice interpolation" (nearest, linear, cubic),
  //   "texture interpolation" and "in plane resample extent by geometry".
  // The depth offset is left at 0.
  static Settings SettingsOfNode(const DataNode* node, const BaseRenderer* renderer);
  // The colour input of an image's pixels: RGB and RGBA pixel types are
  // colour, every other (scalars, vectors, tensors) is a scalar.
  static int ColourInputOf(const Image* image);

  ImageSliceVisual();
  ~ImageSliceVisual();
  ImageSliceVisual(const ImageSliceVisual&) = delete;
  ImageSliceVisual& operator=(const ImageSliceVisual&) = delete;

  // Cuts the image's time step along the plane and refreshes the actor. A
  // 2D image (zero thickness) counts as one slice thick. Returns false, and
  // hides the actor, when the plane misses the image or is not a valid
  // plane (no area, as a 2D image's side views have). Errors of the slicing
  // (invalid time step, uninitialised image) are thrown as vrex::Exception
  // with the actor hidden.
  bool Update(const Image* image, TimeStepType timeStep, const PlaneGeometry* plane, const Settings& settings);
  void Hide();

  vtkActor* GetActor() const;
  ExtractSliceFilter* GetSliceFilter() const { return m_SliceFilter; }
  // The coloured slice (RGBA) of the last Update.
  vtkImageData* GetColoredSlice() const;

private:
  ExtractSliceFilter::Pointer m_SliceFilter;
  vtkSmartPointer<vtkVrexLevelWindowFilter> m_LevelWindowFilter;
  vtkSmartPointer<vtkTexture> m_Texture;
  vtkSmartPointer<vtkPoints> m_Corners;
  vtkSmartPointer<vtkPolyData> m_Rectangle;
  vtkSmartPointer<vtkPolyDataMapper> m_Mapper;
  vtkSmartPointer<vtkActor> m_Actor;
  // A 2D image's geometry made one slice thick, and what it was made from.
  BaseGeometry::Pointer m_ThickGeometry;
  BaseGeometry::ConstPointer m_ThickGeometrySource;
  itk::ModifiedTimeType m_ThickGeometryTime = 0;
};
// One image to cut and how to colour it; the image mappers draw a list of
// them (the label-set mappers one per layer).
struct VREXCORE_EXPORT ImageSliceLayer
{
  Image::ConstPointer image;
  ImageSliceVisual::Settings settings;

  // The node's initialised image with SettingsOfNode; empty otherwise.
  static std::vector<ImageSliceLayer> OfNode(const DataNode* node, const BaseRenderer* renderer);

  // True when both lists cut the same images with the same settings (lookup
  // tables compared by their colours and range), so that one slice of each
  // serves views on the same plane.
  static bool DrawSame(const std::vector<ImageSliceLayer>& a, const std::vector<ImageSliceLayer>& b);
};
} // namespace vrex

#endif
