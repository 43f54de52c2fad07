#ifndef VREXREGEVALUATIONMAPPER2D_H
#define VREXREGEVALUATIONMAPPER2D_H

#include "vrexCoregisRegistrationExports.h"

#include <vrexExtractSliceFilter.h>
#include <vrexImage.h>
#include <vrexLocalStorageHandler.h>
#include <vrexPlaneGeometry.h>
#include <vrexPoint.h>
#include <vrexSlicedGeometry3D.h>
#include <vrexVtkMapper.h>
#include <vtkVrexLevelWindowFilter.h>

#include <itkTimeStamp.h>

#include <vtkActor.h>
#include <vtkImageData.h>
#include <vtkImageExtractComponents.h>
#include <vtkLookupTable.h>
#include <vtkOpenGLTexture.h>
#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPropAssembly.h>
#include <vtkSmartPointer.h>

namespace vrex
{
  class CRGRegistrationWrapper;
  class DataNode;
  class RegEvaluationObject;

  // Draws a node holding a RegEvaluationObject in 2D windows: cuts the target
  // image along the window's plane, maps the moving image through the
  // registration onto exactly that slice, colours both through the lookup
  // table and level window of their own nodes and shows them combined in the
  // node's "coregis.RegEval.Style" as a texture on a rectangle in the plane.
  //
  // Work is cached per renderer and redone along one chain: a new plane,
  // target image or time step re-slices (and everything after it), a new
  // moving image or registration re-maps, a changed node or side node redoes
  // the colouring inputs, and a changed evaluation key redoes only the style.
  // Every "coregis.RegEval.*" key must exist on the node (SetDefaultProperties
  // writes them); a missing key or a failed mapping throws out of Update and
  // leaves the stamp, so the next redraw tries again. GUI thread only.
  class VREXCOREGISREGISTRATION_EXPORT RegEvaluationMapper2D : public VtkMapper
  {
  public:
    vrexClassMacro(RegEvaluationMapper2D, VtkMapper);
    // Constructs directly, without asking ITK's object factory.
    itkFactorylessNewMacro(Self);

    class VREXCOREGISREGISTRATION_EXPORT LocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage();
      ~LocalStorage() override;

      vtkSmartPointer<vtkActor> m_PlaneActor;
      // Part 0: a hidden actor sharing m_PlaneMapper; part 1: m_PlaneActor.
      vtkSmartPointer<vtkPropAssembly> m_PropAssembly;
      vtkSmartPointer<vtkPolyDataMapper> m_PlaneMapper;
      // Always unsigned char (1, 3 or 4 components): the texture shows the
      // scalars directly as colours.
      vtkSmartPointer<vtkImageData> m_ResultImage;
      vtkSmartPointer<vtkPolyData> m_BlankPolyData;
      vtkSmartPointer<vtkPlaneSource> m_PlaneSource;
      vtkSmartPointer<vtkOpenGLTexture> m_PlaneTexture;
      // Colours of a side node without "LookupTable" (each side colours a copy).
      vtkSmartPointer<vtkLookupTable> m_FallbackLookupTable;
      ExtractSliceFilter::Pointer m_SliceExtractor;
      Image::Pointer m_TargetSlice;
      Image::Pointer m_MovingSlice;
      itk::TimeStamp m_UpdateStamp;
      // Owned by m_SliceExtractor; null until the first extraction.
      double* m_SlicePixelSpacing = nullptr;
      vtkSmartPointer<vtkVrexLevelWindowFilter> m_TargetLevelWindow;
      vtkSmartPointer<vtkVrexLevelWindowFilter> m_MovingLevelWindow;
      vtkSmartPointer<vtkImageExtractComponents> m_TargetChannel;
      vtkSmartPointer<vtkImageExtractComponents> m_MovingChannel;
      // The target's time step that m_TargetSlice was cut at.
      TimeStepType m_SliceTimeStep = 0;
    };

    // Adds the evaluation display defaults (and then the generic mapper
    // defaults) to a node holding a RegEvaluationObject; other nodes are left
    // alone. Existing keys are kept unless overwrite is true, except
    // "LookupTable", which always gets a new default table.
    static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

    void Update(BaseRenderer* renderer) override;
    void GenerateDataForRenderer(BaseRenderer* renderer) override;
    vtkProp* GetVtkProp(BaseRenderer* renderer) override;

    // The renderer's storage, created on first use (null for a null renderer).
    LocalStorage* GetLocalStorage(BaseRenderer* renderer);

    // Members of the node's evaluation object; null when the node holds none.
    Image* GetTargetImage() const;
    Image* GetMovingImage() const;
    const DataNode* GetTargetNode() const;
    const DataNode* GetMovingNode() const;
    CRGRegistrationWrapper* GetRegistration() const;

  protected:
    RegEvaluationMapper2D();
    ~RegEvaluationMapper2D() override;

    RegEvaluationObject* GetEvaluationObject() const;

    // Colouring of one side: the side node's lookup table (or the fallback)
    // as a table of the filter's own, its range from the side's level window,
    // the opacity bounds from its opacity level window.
    void ApplyLookuptable(BaseRenderer* renderer, const DataNode* sideNode, vtkVrexLevelWindowFilter* filter);
    void ApplyLevelWindow(BaseRenderer* renderer, const DataNode* sideNode, vtkVrexLevelWindowFilter* filter);
    // The node's "opacity" for the renderer on both actors.
    void ApplyOpacity(BaseRenderer* renderer);

    // False when every corner of the volume lies on one side of the plane or
    // in it; true when either argument is null.
    static bool RenderingGeometryIntersectsImage(const PlaneGeometry* renderingGeometry,
                                                 const SlicedGeometry3D* imageGeometry);
    // The footprint of the target volume in the slice (slice pixels:
    // xmin, xmax, ymin, ymax, 0, 0), given to both level-window filters.
    static void CalculateClippingBounds(const PlaneGeometry* plane,
                                        const BaseGeometry* targetGeometry,
                                        const double slicePixelSpacing[2],
                                        double clippingBounds[6]);
    // Depth of the rectangle in front of the plane (negative: towards the
    // camera), from the camera's far clipping value and the node's "layer".
    float CalculateLayerDepth(BaseRenderer* renderer);
    void GeneratePlane(BaseRenderer* renderer, const double planeBounds[4]);
    void TransformActor(BaseRenderer* renderer);

    // The styles; each makes m_ResultImage anew from the storage's channels
    // (blend, colour blend, difference, contour) or coloured slices
    // (checkerboard, wipe).
    void PrepareBlend(const DataNode* node, LocalStorage* storage);
    void PrepareColorBlend(LocalStorage* storage);
    void PrepareCheckerBoard(const DataNode* node, LocalStorage* storage);
    void PrepareWipe(const DataNode* node, LocalStorage* storage, const Point2D& currentIndexPosition);
    void PrepareDifference(LocalStorage* storage);
    void PrepareContour(const DataNode* node, LocalStorage* storage);

    // The world point "coregis.RegEval.CurrentPosition" (origin when it is
    // no 3D point) in the plane's index coordinates.
    static Point2D WipePosition(const DataNode* node, const PlaneGeometry* plane);

    LocalStorageHandler<LocalStorage> m_LSH;

  private:
    // Runs the path of the decision chain; false when the pass ends without
    // a display (plane misses the volume, a needed slice is missing).
    bool RegenerateSlicesAndInputs(BaseRenderer* renderer, LocalStorage* storage, bool& regenerated);
  };
} // namespace vrex

#endif
