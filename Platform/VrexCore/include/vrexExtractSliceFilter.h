#ifndef VREXEXTRACTSLICEFILTER_H
#define VREXEXTRACTSLICEFILTER_H

#include "vrexImageSource.h"
#include "vrexPlaneGeometry.h"

#include <vtkSmartPointer.h>

class vtkImageData;
class vtkImageReslice;

namespace vrex
{
// Cuts an image along a world plane with vtkImageReslice.
//
// Placement of the output pixel lattice (shared by the image mappers and
// the registration evaluation display):
// - The lattice is anchored at the plane's origin: output pixels lie at
//   plane millimetres (i * sx, j * sy) for integers i, j, with sx, sy the
//   output spacing (GetOutputSpacing()). On a plane of the slice navigation
//   controller these are the plane's own index points, i.e. the voxel
//   centres of the image it was built on.
// - The output covers the lattice points [p0, p1) x [q0, q1), where
//   p = floor(f / sx + 0.5) of the footprint's bounds f in plane
//   millimetres (for non-negative bounds the rounding of the evaluation
//   display's clipping bounds). The footprint is the bounding rectangle of the
//   cut of the input's physical box (voxel boxes included) with the plane,
//   or, with SetInPlaneResampleExtentByGeometry(true), the plane's own
//   bounds.
// - The output image's geometry has its origin at lattice point (p0, q0)
//   and the plane's axes: IndexToWorld(i, j, 0) is the world point whose
//   value output pixel (i, j) holds.
// - GetClippedPlaneBounds gives (p0 sx, p1 sx, q0 sy, q1 sy): a rectangle
//   laid there and shifted by half a pixel towards -x and -y, placed with
//   GetReslicer()->GetResliceAxes(), shows each output pixel centred over
//   its world point.
// - Clipping bounds computed in slice pixels from the plane's origin select
//   output pixel indices exactly when p0 = q0 = 0, which is the case for
//   every plane of the slice navigation controller through the image it was
//   built on (its footprint starts at the plane's origin); otherwise they
//   are offset by (p0, q0).
//
// Spacing: the plane's in-plane spacing with SetInPlaneResampleExtentByGeometry
// (true), otherwise the input's voxel spacing along each plane axis.
// Interpolation: 0 nearest (default), 1 linear, 3 cubic. Outside the input
// the value is 0.
// Pixel types: 64-bit integers, for which VTK's reslice has no kernels,
// are cut from a double copy of the pixel block (made once per block and
// its change, shared by every filter that cuts it, freed with the block),
// and the output then holds doubles; the input image keeps its own values.
//
// Errors: Update() without input, without plane, on an uninitialised input
// or with an invalid time step throws vrex::Exception with a plain text and
// keeps the previous output.
class VREXCORE_EXPORT ExtractSliceFilter : public ImageSource
{
public:
  vrexClassMacro(ExtractSliceFilter, ImageSource);
  vrexNewMacro(Self);

  void SetInput(const Image* image);
  const Image* GetInput() const { return m_Input; }
  // The plane is copied.
  void SetWorldGeometry(const PlaneGeometry* plane);
  const PlaneGeometry* GetWorldGeometry() const { return m_WorldGeometry; }
  void SetTimeStep(TimeStepType step);
  TimeStepType GetTimeStep() const { return m_TimeStep; }
  // The geometry that places the input's voxels in the world (default: the
  // input's geometry at the time step).
  void SetInputWorldTransform(const BaseGeometry* geometry);

  void SetInPlaneResampleExtentByGeometry(bool byGeometry);
  bool GetInPlaneResampleExtentByGeometry() const { return m_ResampleByGeometry; }
  // 0 nearest, 1 linear, 3 cubic; other values are ignored.
  void SetInterpolationMode(int mode);
  int GetInterpolationMode() const { return m_InterpolationMode; }
  // 2 (default): one slice; 3: the slices of SetOutputExtentZDirection.
  void SetOutputDimensionality(int dimensionality);
  // Spacing along the normal (default: the plane's thickness).
  void SetOutputSpacingZDirection(double spacing);
  // Slices [zMin, zMax] along the normal (in z spacings from the plane),
  // used with output dimensionality 3.
  void SetOutputExtentZDirection(int zMin, int zMax);

  // The last output as VTK image data (extent [p0, p1-1, q0, q1-1, ...] in
  // plane-origin pixels, origin 0, output spacing); null before the first
  // Update.
  vtkImageData* GetVtkOutput() const;
  // xmin, xmax, ymin, ymax of the last output's lattice rectangle (see
  // above); zeros in the remaining two. False when the plane misses the
  // input (or before the first Update).
  bool GetClippedPlaneBounds(double bounds[6]);
  // The last output's in-plane spacing (2 values).
  double* GetOutputSpacing();
  vtkImageReslice* GetReslicer() const;

protected:
  ExtractSliceFilter();
  ~ExtractSliceFilter() override;
  void GenerateData() override;
  itk::ModifiedTimeType GetInputsMTime() const override;

private:
  ExtractSliceFilter(const ExtractSliceFilter&) = delete;
  ExtractSliceFilter& operator=(const ExtractSliceFilter&) = delete;

  Image::ConstPointer m_Input;
  PlaneGeometry::Pointer m_WorldGeometry;
  BaseGeometry::ConstPointer m_InputWorldTransform;
  TimeStepType m_TimeStep = 0;
  bool m_ResampleByGeometry = false;
  int m_InterpolationMode = 0;
  int m_OutputDimensionality = 2;
  double m_ZSpacing = 0.0; // 0: the plane's thickness
  int m_ZExtent[2] = { 0, 0 };

  vtkSmartPointer<vtkImageReslice> m_Reslicer;
  double m_OutputSpacing[2] = { 1.0, 1.0 };
  double m_ClippedBounds[4] = { 0, 0, 0, 0 };
  bool m_HasClippedBounds = false;
};
} // namespace vrex

#endif
