/*
 * Draws a 2D comparison of a target image and a registered moving image on the plane of a
 * renderer. Update compares modification times with a stamp kept per renderer and calls
 * GenerateDataForRenderer when something is newer. That cuts the target slice, maps the moving
 * image onto the slice's grid, colours both through level window filters and lets one Prepare
 * method combine them into the result image, which becomes the texture of a plane. Slices, filters
 * and stamp stay in the per-renderer storage, so a change of style alone reuses the slices.
 */
#include "vrexRegEvaluationMapper2D.h"

#include "vrexCRGRegistrationWrapper.h"
#include "vrexImageMappingHelper.h"
#include "vrexPseudoLogStream.h"
#include "vrexRegEvalPropertyTags.h"
#include "vrexRegEvalStyleProperty.h"
#include "vrexRegEvalWipeStyleProperty.h"
#include "vrexRegEvaluationObject.h"
#include "vrexRegVisHelper.h"

#include <vrexBaseRenderer.h>
#include <vrexColorProperty.h>
#include <vrexDataNode.h>
#include <vrexGenericProperty.h>
#include <vrexImageSliceVisual.h>
#include <vrexLevelWindow.h>
#include <vrexLookupTable.h>
#include <vrexLookupTableProperty.h>
#include <vrexPropertyList.h>
#include <vrexRenderingModeProperty.h>
#include <vrexTimeGeometry.h>
#include <vrexVtkResliceInterpolationProperty.h>

#include <vtkCamera.h>
#include <vtkDoubleArray.h>
#include <vtkImageAppendComponents.h>
#include <vtkImageCast.h>
#include <vtkImageCheckerboard.h>
#include <vtkImageGradientMagnitude.h>
#include <vtkImageMathematics.h>
#include <vtkImageRectilinearWipe.h>
#include <vtkImageReslice.h>
#include <vtkImageWeightedSum.h>
#include <vtkLinearTransform.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>

namespace vrex
{
  namespace
  {
    // The tags are defined in another source file, but as pointers to string literals they are
    // constant-initialised, so copying them here during static initialisation reads finished
    // values. GenerateDataForRenderer expects each of these keys to exist on the node.
    const char* const EvaluationKeys[] = { nodeProp_RegEvalStyle,         nodeProp_RegEvalBlendFactor,
                                           nodeProp_RegEvalCheckerCount,  nodeProp_RegEvalWipeStyle,
                                           nodeProp_RegEvalTargetContour, nodeProp_RegEvalCurrentPosition };

    bool IsEvaluationKey(const std::string& key)
    {
      for (const char* evaluationKey : EvaluationKeys)
        if (key == evaluationKey)
          return true;
      return false;
    }

    // Whether a property of the list other than the evaluation keys changed
    // after the stamp. The list's own time also covers every property in it,
    // so a changed evaluation key would otherwise count as a changed node and
    // redo the colouring inputs; the style step tests those keys itself.
    bool DisplayPropertiesNewer(const PropertyList* list, itk::ModifiedTimeType stamp)
    {
      if (!list || list->GetMTime() <= stamp)
        return false;
      for (const std::string& key : list->GetPropertyKeys())
      {
        if (IsEvaluationKey(key))
          continue;
        const BaseProperty* property = list->GetProperty(key);
        if (property && stamp < property->GetMTime())
          return true;
      }
      return false;
    }

    bool NodeNewer(const DataNode* node, itk::ModifiedTimeType stamp)
    {
      return node && stamp < node->GetMTime();
    }

    // A table of the filter's own, filled entry by entry (so that VTK never
    // rebuilds it from its hue ranges): the range one side sets never reaches
    // the other side or the node's own table.
    vtkSmartPointer<vtkLookupTable> CopyTable(vtkLookupTable* source)
    {
      auto table = vtkSmartPointer<vtkLookupTable>::New();
      const vtkIdType entries = source->GetNumberOfTableValues();
      table->SetNumberOfTableValues(entries);
      for (vtkIdType i = 0; i < entries; ++i)
        table->SetTableValue(i, source->GetTableValue(i));
      table->SetTableRange(source->GetTableRange());
      return table;
    }

    // Rounds and saturates a weighted sum to 0..255: the texture needs
    // unsigned char, and values outside the byte range must not wrap.
    vtkSmartPointer<vtkImageData> SaturateToUnsignedChar(vtkImageData* input)
    {
      auto result = vtkSmartPointer<vtkImageData>::New();
      result->SetExtent(input->GetExtent());
      result->SetSpacing(input->GetSpacing());
      result->SetOrigin(input->GetOrigin());
      const int components = input->GetNumberOfScalarComponents();
      result->AllocateScalars(VTK_UNSIGNED_CHAR, components);
      vtkDataArray* from = input->GetPointData()->GetScalars();
      auto* to = vtkUnsignedCharArray::SafeDownCast(result->GetPointData()->GetScalars());
      const vtkIdType values = from->GetNumberOfTuples() * components;
      // Index i runs over tuples and components together: with 3 components, i = 7 is component 1
      // of tuple 2.
      for (vtkIdType i = 0; i < values; ++i)
      {
        // Rounding comes before the clamp: 127.5 becomes 128, -12.4 becomes -12 and then 0, and
        // 300.2 becomes 300 and then 255.
        const double value = std::round(from->GetComponent(i / components, static_cast<int>(i % components)));
        to->SetValue(i, static_cast<unsigned char>(std::clamp(value, 0.0, 255.0)));
      }
      return result;
    }

    // The first part of the assembly, the hidden actor, when there are two parts.
    vtkActor* HiddenActor(vtkPropAssembly* assembly)
    {
      vtkPropCollection* parts = assembly->GetParts();
      if (parts->GetNumberOfItems() < 2)
        return nullptr;
      // Relies on the LocalStorage constructor adding the hidden actor before the plane actor.
      return vtkActor::SafeDownCast(parts->GetItemAsObject(0));
    }

    // Runs a filter and detaches its output. The shallow copy shares the pixel arrays by reference
    // count, so the image stays valid after the local filters of a Prepare method are destroyed.
    vtkSmartPointer<vtkImageData> OutputOf(vtkAlgorithm* filter)
    {
      filter->Update();
      auto result = vtkSmartPointer<vtkImageData>::New();
      result->ShallowCopy(vtkImageData::SafeDownCast(filter->GetOutputDataObject(0)));
      return result;
    }
  } // namespace

  RegEvaluationMapper2D::LocalStorage::LocalStorage()
    : m_PlaneActor(vtkSmartPointer<vtkActor>::New())
    , m_PropAssembly(vtkSmartPointer<vtkPropAssembly>::New())
    , m_PlaneMapper(vtkSmartPointer<vtkPolyDataMapper>::New())
    , m_ResultImage(vtkSmartPointer<vtkImageData>::New())
    , m_BlankPolyData(vtkSmartPointer<vtkPolyData>::New())
    , m_PlaneSource(vtkSmartPointer<vtkPlaneSource>::New())
    , m_PlaneTexture(vtkSmartPointer<vtkOpenGLTexture>::New())
    , m_SliceExtractor(ExtractSliceFilter::New())
    , m_TargetLevelWindow(vtkSmartPointer<vtkVrexLevelWindowFilter>::New())
    , m_MovingLevelWindow(vtkSmartPointer<vtkVrexLevelWindowFilter>::New())
    , m_TargetChannel(vtkSmartPointer<vtkImageExtractComponents>::New())
    , m_MovingChannel(vtkSmartPointer<vtkImageExtractComponents>::New())
  {
    LookupTable::Pointer fallback = LookupTable::New();
    fallback->SetType(static_cast<LookupTable::LookupTableType>(3));
    m_FallbackLookupTable = fallback->GetVtkLookupTable();

    auto hiddenActor = vtkSmartPointer<vtkActor>::New();
    hiddenActor->SetMapper(m_PlaneMapper);
    hiddenActor->VisibilityOff();
    m_PlaneActor->SetMapper(m_PlaneMapper);
    // The texture's colours are shown as they are, not shaded.
    for (vtkActor* actor : { hiddenActor.GetPointer(), m_PlaneActor.GetPointer() })
    {
      vtkProperty* property = actor->GetProperty();
      property->LightingOff();
      property->SetAmbient(1.0);
      property->SetDiffuse(0.0);
      property->SetSpecular(0.0);
      property->SetColor(1.0, 1.0, 1.0);
    }
    // The colours come from the texture alone, so the mapper must not colour by scalars. The blank
    // poly data set next gives it an input until the first plane is generated.
    m_PlaneMapper->ScalarVisibilityOff();
    m_PlaneMapper->SetInputData(m_BlankPolyData);
    m_PropAssembly->AddPart(hiddenActor);
    m_PropAssembly->AddPart(m_PlaneActor);
    // Without repeat and with edge clamping, an interpolated texture does not mix border pixels
    // with those of the opposite border.
    m_PlaneTexture->RepeatOff();
    m_PlaneTexture->EdgeClampOn();
    m_TargetChannel->SetComponents(0);
    m_MovingChannel->SetComponents(0);
  }

  RegEvaluationMapper2D::LocalStorage::~LocalStorage() = default;

  RegEvaluationMapper2D::RegEvaluationMapper2D() = default;
  RegEvaluationMapper2D::~RegEvaluationMapper2D() = default;

  RegEvaluationMapper2D::LocalStorage* RegEvaluationMapper2D::GetLocalStorage(BaseRenderer* renderer)
  {
    return m_LSH.GetLocalStorage(renderer);
  }

  vtkProp* RegEvaluationMapper2D::GetVtkProp(BaseRenderer* renderer)
  {
    LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
    return storage ? storage->m_PropAssembly.GetPointer() : nullptr;
  }

  // Data of another type gives null, as does missing data. The getters below pass that null on
  // instead of failing, so their callers must test for it.
  RegEvaluationObject* RegEvaluationMapper2D::GetEvaluationObject() const
  {
    return dynamic_cast<RegEvaluationObject*>(GetData());
  }

  Image* RegEvaluationMapper2D::GetTargetImage() const
  {
    RegEvaluationObject* object = GetEvaluationObject();
    return object ? object->GetTargetImage() : nullptr;
  }

  Image* RegEvaluationMapper2D::GetMovingImage() const
  {
    RegEvaluationObject* object = GetEvaluationObject();
    return object ? object->GetMovingImage() : nullptr;
  }

  const DataNode* RegEvaluationMapper2D::GetTargetNode() const
  {
    RegEvaluationObject* object = GetEvaluationObject();
    return object ? object->GetTargetNode() : nullptr;
  }

  const DataNode* RegEvaluationMapper2D::GetMovingNode() const
  {
    RegEvaluationObject* object = GetEvaluationObject();
    return object ? object->GetMovingNode() : nullptr;
  }

  CRGRegistrationWrapper* RegEvaluationMapper2D::GetRegistration() const
  {
    RegEvaluationObject* object = GetEvaluationObject();
    return object ? object->GetRegistration() : nullptr;
  }

  // Decides whether this renderer's picture must be rebuilt. An invisible node, a missing target
  // or a time step outside the target returns before the stamp is touched, so changes made
  // meanwhile still count as newer on the next full pass.
  void RegEvaluationMapper2D::Update(BaseRenderer* renderer)
  {
    DataNode* node = GetDataNode();
    if (!renderer || !node || !node->IsVisible(renderer, "visible", true))
      return;
    Image* target = GetTargetImage();
    if (!target)
      return;
    // The slice shows the target's step at the renderer's time point (the
    // evaluation object's own time geometry has a single step).
    const TimeGeometry* timeGeometry = target->GetTimeGeometry();
    if (!timeGeometry || timeGeometry->CountTimeSteps() == 0 ||
        !timeGeometry->IsValidTimeStep(renderer->GetTimeStep(target)))
      return;
    // Brings the image information up to date first, so that the pipeline time compared below
    // includes upstream changes.
    target->UpdateOutputInformation();

    LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
    // The renderer's lists are created on first use: create them before any
    // time is compared, so that their creation never counts as a change.
    const PropertyList* rendererList = node->GetPropertyList(renderer);
    const DataNode* targetNode = GetTargetNode();
    const DataNode* movingNode = GetMovingNode();
    const PropertyList* targetRendererList = targetNode ? targetNode->GetPropertyList(renderer) : nullptr;
    const PropertyList* movingRendererList = movingNode ? movingNode->GetPropertyList(renderer) : nullptr;

    const itk::ModifiedTimeType stamp = storage->m_UpdateStamp.GetMTime();
    const PlaneGeometry* plane = renderer->GetCurrentWorldPlaneGeometry();
    // Besides the nodes and the plane, the moving image and the registration:
    // a new mapping must be drawn even when no node changed.
    auto newer = [stamp](const itk::Object* object) { return object && stamp < object->GetMTime(); };
    // A change of the renderer's time step need not touch the modification time of these objects,
    // so the step is compared by value, and only once a slice exists.
    const bool outdated = stamp < node->GetMTime() || stamp < target->GetPipelineMTime() ||
                          stamp < renderer->GetCurrentWorldPlaneGeometryUpdateTime() || newer(plane) ||
                          newer(node->GetPropertyList()) || newer(rendererList) || newer(targetNode) ||
                          newer(movingNode) || (targetNode && newer(targetNode->GetPropertyList())) ||
                          newer(targetRendererList) || (movingNode && newer(movingNode->GetPropertyList())) ||
                          newer(movingRendererList) || newer(GetMovingImage()) || newer(GetRegistration()) ||
                          (storage->m_TargetSlice && storage->m_SliceTimeStep != renderer->GetTimeStep(target));
    if (outdated)
      GenerateDataForRenderer(renderer);
    // Stamped on each pass that gets here, also when nothing was rebuilt; later passes then react
    // only to changes made after this point.
    storage->m_UpdateStamp.Modified();
  }

  // Rebuilds as little as possible, in three nested levels: a new target slice implies a new
  // mapped moving slice, which implies new colouring inputs. A return value of false means there
  // is nothing to draw and the caller must stop. True with regenerated false means the existing
  // inputs still hold, so the caller only needs to look at the style keys; true with regenerated
  // true means the result must be composed again.
  bool RegEvaluationMapper2D::RegenerateSlicesAndInputs(BaseRenderer* renderer,
                                                        LocalStorage* storage,
                                                        bool& regenerated)
  {
    regenerated = false;
    DataNode* node = GetDataNode();
    Image* target = GetTargetImage();
    Image* moving = GetMovingImage();
    CRGRegistrationWrapper* registration = GetRegistration();
    const PlaneGeometry* plane = renderer->GetCurrentWorldPlaneGeometry();
    const itk::ModifiedTimeType stamp = storage->m_UpdateStamp.GetMTime();
    const TimeStepType timeStep = renderer->GetTimeStep(target);

    const bool reslice = stamp < target->GetMTime() || stamp < renderer->GetCurrentWorldPlaneGeometryUpdateTime() ||
                         stamp < plane->GetMTime() ||
                         (storage->m_TargetSlice && storage->m_SliceTimeStep != timeStep);
    const bool remap = reslice || stamp < moving->GetMTime() || (registration && stamp < registration->GetMTime());
    // Display changes, such as another lookup table on a side node, reuse both slices and only
    // redo the colouring.
    const bool inputs = remap || DisplayPropertiesNewer(node->GetPropertyList(), stamp) ||
                        DisplayPropertiesNewer(node->GetPropertyList(renderer), stamp) ||
                        NodeNewer(GetTargetNode(), stamp) || NodeNewer(GetMovingNode(), stamp);
    if (!inputs)
      return true;
    // The slices are dropped when the plane misses the target, so without a new cut there is
    // nothing to colour. A missing moving slice is no obstacle when remap is set, because it is
    // made below.
    if (!reslice && (!storage->m_TargetSlice || (!remap && !storage->m_MovingSlice)))
      return false;

    if (reslice)
    {
      target->Update();
      if (!RenderingGeometryIntersectsImage(plane, target->GetSlicedGeometry(0)))
      {
        // Nothing to show here; forgetting the slices keeps later passes
        // that do not re-slice from showing the slices of another plane.
        storage->m_ResultImage = nullptr;
        storage->m_TargetSlice = nullptr;
        storage->m_MovingSlice = nullptr;
        storage->m_PlaneMapper->SetInputData(storage->m_BlankPolyData);
        return false;
      }

      ExtractSliceFilter* extractor = storage->m_SliceExtractor;
      extractor->SetInput(target);
      extractor->SetWorldGeometry(plane);
      extractor->SetTimeStep(timeStep);
      extractor->SetInputWorldTransform(target->GetGeometry(timeStep));
      bool resampleByGeometry = false;
      node->GetBoolProperty("in plane resample extent by geometry", resampleByGeometry, renderer);
      extractor->SetInPlaneResampleExtentByGeometry(resampleByGeometry);

      // The mode stays 0 for images with fewer than three dimensions or a single slice. Otherwise
      // a missing property gives 0, property ids 0 and 1 map to the same mode number, id 2 maps to
      // mode 3, and an id beyond these keeps the extractor's current mode.
      int mode = 0;
      if (target->GetDimension() >= 3 && target->GetDimension(2) >= 2)
      {
        mode = extractor->GetInterpolationMode();
        const auto* interpolation =
          dynamic_cast<const VtkResliceInterpolationProperty*>(node->GetProperty("reslice interpolation"));
        if (!interpolation)
          mode = 0;
        else if (interpolation->GetValueAsId() == 0)
          mode = 0;
        else if (interpolation->GetValueAsId() == 1)
          mode = 1;
        else if (interpolation->GetValueAsId() == 2)
          mode = 3;
      }
      extractor->SetInterpolationMode(mode);
      extractor->SetOutputDimensionality(2);
      extractor->SetOutputSpacingZDirection(1.0);
      extractor->SetOutputExtentZDirection(0, 0);
      extractor->Modified();
      extractor->Update();
      // A copy: the next extraction must not change the slice the mapped
      // moving slice and the colouring were made for.
      storage->m_TargetSlice = extractor->GetOutput()->Clone();
      storage->m_SliceTimeStep = timeStep;
    }

    if (remap)
    {
      // The target slice's geometry is the output grid, so both slices match pixel for pixel and
      // can be combined without further resampling. Pixels the mapping cannot fill are allowed and
      // get 0.0.
      storage->m_MovingSlice = ImageMappingHelper::map(moving,
                                                       registration,
                                                       false,
                                                       0.0,
                                                       storage->m_TargetSlice->GetGeometry(0),
                                                       false,
                                                       0.0,
                                                       ImageMappingInterpolator::Linear);
    }

    ExtractSliceFilter* extractor = storage->m_SliceExtractor;
    double planeBounds[6] = { 0, 0, 0, 0, 0, 0 };
    // When no new cut was made, the extractor still holds the bounds and spacing of the last one,
    // which belong to the kept target slice.
    extractor->GetClippedPlaneBounds(planeBounds);
    storage->m_SlicePixelSpacing = extractor->GetOutputSpacing();

    double clippingBounds[6];
    CalculateClippingBounds(plane, target->GetGeometry(0), storage->m_SlicePixelSpacing, clippingBounds);
    // The bounds count plane lattice points from the plane's origin; the
    // slice's first pixel is the lattice point where the extracted cut
    // starts (its clipped plane bounds). Counted from there, the picture
    // covers every target pixel of the cut whatever the plane's origin.
    for (int axis = 0; axis < 2; ++axis)
    {
      // With 2 mm pixels and a cut starting at 30 mm, start is floor(15 + 0.5) = 15, so lattice
      // bounds 15 to 114 become slice bounds 0 to 99.
      const double start = std::floor(planeBounds[2 * axis] / storage->m_SlicePixelSpacing[axis] + 0.5);
      clippingBounds[2 * axis] -= start;
      clippingBounds[2 * axis + 1] -= start;
    }
    storage->m_TargetLevelWindow->SetClippingBounds(clippingBounds);
    storage->m_MovingLevelWindow->SetClippingBounds(clippingBounds);

    // The tables must be set before the level windows: ApplyLevelWindow writes its range into the
    // table that the filter holds at that moment.
    ApplyLookuptable(renderer, GetTargetNode(), storage->m_TargetLevelWindow);
    ApplyLookuptable(renderer, GetMovingNode(), storage->m_MovingLevelWindow);
    ApplyLevelWindow(renderer, GetTargetNode(), storage->m_TargetLevelWindow);
    ApplyLevelWindow(renderer, GetMovingNode(), storage->m_MovingLevelWindow);

    storage->m_TargetLevelWindow->SetInputData(storage->m_TargetSlice->GetVtkImageData(0, 0));
    storage->m_MovingLevelWindow->SetInputData(storage->m_MovingSlice->GetVtkImageData(0, 0));
    storage->m_TargetChannel->SetInputConnection(storage->m_TargetLevelWindow->GetOutputPort());
    storage->m_MovingChannel->SetInputConnection(storage->m_MovingLevelWindow->GetOutputPort());
    storage->m_TargetChannel->SetComponents(0);
    storage->m_MovingChannel->SetComponents(0);
    regenerated = true;
    return true;
  }

  // Rebuilds the picture for one renderer in a fixed order: slices and inputs, composition by
  // style, then opacity, texture, actor transform and plane. It returns early while an image, a
  // valid plane or the plane's reference geometry is missing. The transform and plane steps read
  // the extractor's state, so they must follow the slicing.
  void RegEvaluationMapper2D::GenerateDataForRenderer(BaseRenderer* renderer)
  {
    LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
    DataNode* node = GetDataNode();
    RegEvaluationObject* object = GetEvaluationObject();
    if (!storage || !node || !object)
      return;
    Image* target = object->GetTargetImage();
    Image* moving = object->GetMovingImage();
    if (!target || !target->IsInitialized() || !moving || !moving->IsInitialized())
      return;
    const PlaneGeometry* plane = renderer->GetCurrentWorldPlaneGeometry();
    if (!plane || !plane->IsValid() || !plane->HasReferenceGeometry())
      return;
    node->GetPropertyList(renderer);

    bool regenerated = false;
    if (!RegenerateSlicesAndInputs(renderer, storage, regenerated))
      return;

    // Every key is tested (a missing one throws), whatever the others say.
    bool keyOutdated = false;
    // The call stands on the left of the || operator, so short-circuiting cannot skip it.
    for (const char* key : EvaluationKeys)
      keyOutdated = PropertyIsOutdated(node, key, storage->m_UpdateStamp) || keyOutdated;
    if (!regenerated && !keyOutdated)
      return;

    const auto* styleProperty = dynamic_cast<const RegEvalStyleProperty*>(node->GetProperty(nodeProp_RegEvalStyle));
    // The ids are those registered in RegEvalStyleProperty; a missing property counts as 0, the
    // blend. An id without a case leaves the previous result image in place.
    switch (styleProperty ? styleProperty->GetValueAsId() : 0)
    {
      case 0:
        PrepareBlend(node, storage);
        break;
      case 1:
        PrepareColorBlend(storage);
        break;
      case 2:
        PrepareCheckerBoard(node, storage);
        break;
      case 3:
        PrepareWipe(node, storage, WipePosition(node, plane));
        break;
      case 4:
        PrepareDifference(storage);
        break;
      case 5:
        PrepareContour(node, storage);
        break;
      default:
        break;
    }

    ApplyOpacity(renderer);
    bool textureInterpolation = false;
    node->GetBoolProperty("texture interpolation", textureInterpolation, renderer);
    // The result already holds display colours as bytes, so the texture must use them directly
    // instead of passing them through a lookup table.
    storage->m_PlaneTexture->SetColorModeToDirectScalars();
    storage->m_PlaneTexture->SetInterpolate(textureInterpolation ? 1 : 0);
    if (storage->m_ResultImage)
      storage->m_PlaneTexture->SetInputData(storage->m_ResultImage);
    TransformActor(renderer);
    double planeBounds[6] = { 0, 0, 0, 0, 0, 0 };
    storage->m_SliceExtractor->GetClippedPlaneBounds(planeBounds);
    GeneratePlane(renderer, planeBounds);
    if (storage->m_ResultImage)
      storage->m_PlaneMapper->SetInputConnection(storage->m_PlaneSource->GetOutputPort());
    else
      storage->m_PlaneMapper->SetInputData(storage->m_BlankPolyData);
    storage->m_PlaneActor->SetTexture(storage->m_PlaneTexture);
    if (vtkActor* hidden = HiddenActor(storage->m_PropAssembly))
      hidden->VisibilityOff();
    storage->m_UpdateStamp.Modified();
  }

  // Gives the filter a private copy of the side node's own table, or of the fallback table when
  // the node has none. The copy matters because ApplyLevelWindow then sets a range on it, and the
  // two sides may have different ranges.
  void RegEvaluationMapper2D::ApplyLookuptable(BaseRenderer* renderer,
                                               const DataNode* sideNode,
                                               vtkVrexLevelWindowFilter* filter)
  {
    LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
    vtkLookupTable* source = storage ? storage->m_FallbackLookupTable.GetPointer() : nullptr;
    if (sideNode)
      if (const auto* property = dynamic_cast<const LookupTableProperty*>(sideNode->GetProperty("LookupTable")))
        if (const LookupTable* table = property->GetLookupTable())
          source = table->GetVtkLookupTable();
    if (source)
      filter->SetLookupTable(CopyTable(source));
  }

  void RegEvaluationMapper2D::ApplyLevelWindow(BaseRenderer* renderer,
                                               const DataNode* sideNode,
                                               vtkVrexLevelWindowFilter* filter)
  {
    LevelWindow levelWindow(127.5, 255.0);
    if (sideNode)
      sideNode->GetLevelWindow(levelWindow, renderer, "levelwindow");
    if (vtkScalarsToColors* table = filter->GetLookupTable())
      table->SetRange(levelWindow.GetLowerWindowBound(), levelWindow.GetUpperWindowBound());

    LevelWindow opacityWindow;
    if (sideNode && sideNode->GetLevelWindow(opacityWindow, renderer, "opaclevelwindow"))
    {
      filter->SetMinOpacity(opacityWindow.GetLowerWindowBound());
      filter->SetMaxOpacity(opacityWindow.GetUpperWindowBound());
    }
    else
    {
      // Opaque, as the node's own image in a 2D window. An opacity ramp
      // over the grey values 0 to 255 would make the dark pixels of the
      // checkerboard and wipe fields (which keep the level window's alpha)
      // transparent over the black background: much darker than the image.
      const ImageSliceVisual::Settings plain;
      filter->SetMinOpacity(plain.minOpacity);
      filter->SetMaxOpacity(plain.maxOpacity);
    }
  }

  void RegEvaluationMapper2D::ApplyOpacity(BaseRenderer* renderer)
  {
    LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
    float opacity = 1.0f;
    if (DataNode* node = GetDataNode())
      node->GetOpacity(opacity, renderer, "opacity");
    storage->m_PlaneActor->GetProperty()->SetOpacity(opacity);
    if (vtkActor* hidden = HiddenActor(storage->m_PropAssembly))
      hidden->GetProperty()->SetOpacity(opacity);
  }

  // Tells whether the plane cuts the image's box by the signs of the corner distances. Corners on
  // opposite sides have distances of opposite sign, so their product is negative: 3 and -2 give -6
  // and end the loop with true, while 3 and 5 give 15 and do not. A missing geometry counts as an
  // intersection, so the slice is tried.
  bool RegEvaluationMapper2D::RenderingGeometryIntersectsImage(const PlaneGeometry* renderingGeometry,
                                                              const SlicedGeometry3D* imageGeometry)
  {
    if (!renderingGeometry || !imageGeometry)
      return true;
    const ScalarType first = renderingGeometry->SignedDistance(imageGeometry->GetCornerPoint(0));
    for (int i = 1; i < 8; ++i)
      if (renderingGeometry->SignedDistance(imageGeometry->GetCornerPoint(i)) * first < 0)
        return true;
    return false;
  }

  // Finds the rectangle, in slice pixels, that covers the cut of the plane through the target's
  // box. The eight box corners are moved into plane coordinates, where the plane is z = 0. Each
  // box edge that crosses it yields one point, and the extremes of these points, converted to
  // millimetres and then to pixels, are the bounds.
  void RegEvaluationMapper2D::CalculateClippingBounds(const PlaneGeometry* plane,
                                                      const BaseGeometry* targetGeometry,
                                                      const double slicePixelSpacing[2],
                                                      double clippingBounds[6])
  {
    // The volume's box in its index coordinates (voxel faces for an image).
    double box[6];
    // For an image geometry, whole indices are voxel centres, so bounds 0 to 10 become -0.5 to
    // 9.5, the outer faces of voxels 0 to 9.
    for (int i = 0; i < 6; ++i)
      box[i] = targetGeometry->GetBounds()[i] - (targetGeometry->GetImageGeometry() ? 0.5 : 0.0);
    // The edge table below depends on this corner order: 0 to 3 lie on the low x side, 4 to 7 on
    // the high x side in the same y and z order.
    const double corners[8][3] = { { box[0], box[2], box[4] }, { box[0], box[2], box[5] }, { box[0], box[3], box[5] },
                                   { box[0], box[3], box[4] }, { box[1], box[2], box[4] }, { box[1], box[2], box[5] },
                                   { box[1], box[3], box[5] }, { box[1], box[3], box[4] } };

    // Volume index -> world -> plane index (the plane at z = 0).
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Identity();
    transform->PreMultiply();
    // With PreMultiply the transform added last acts first on a point: target index to world, then
    // world to plane. Swapping the two lines would give a wrong cut.
    transform->Concatenate(plane->GetVtkTransform()->GetLinearInverse());
    transform->Concatenate(targetGeometry->GetVtkTransform());
    double transformed[8][3];
    for (int i = 0; i < 8; ++i)
      transform->TransformPoint(corners[i], transformed[i]);

    // Inverted start values, so that the first crossing point replaces all four; the test after
    // the loop recognises when none did.
    double xMin = 10000000, xMax = -10000000, yMin = 10000000, yMax = -10000000;
    const int edges[12][2] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 }, { 0, 4 }, { 1, 5 },
                               { 2, 6 }, { 3, 7 }, { 4, 5 }, { 5, 6 }, { 6, 7 }, { 7, 4 } };
    for (const auto& edge : edges)
    {
      const double* p = transformed[edge[0]];
      const double* q = transformed[edge[1]];
      // Skips edges parallel to the plane and edges with both ends on one side. The first test
      // also keeps the divisions below from dividing by zero. An end exactly on the plane gives
      // product 0 and is kept.
      if (p[2] == q[2] || p[2] * q[2] > 0)
        continue;
      // Linear interpolation to z = 0. From p with x = 0, z = -1 to q with x = 10, z = 3 the
      // result is (0 * 3 - 10 * -1) / (3 + 1) = 2.5, a quarter of the way.
      const double x = (p[0] * q[2] - q[0] * p[2]) / (q[2] - p[2]);
      const double y = (p[1] * q[2] - q[1] * p[2]) / (q[2] - p[2]);
      xMin = std::min(xMin, x);
      xMax = std::max(xMax, x);
      yMin = std::min(yMin, y);
      yMax = std::max(yMax, y);
    }
    if (xMin <= 9999999 && yMin <= 9999999 && xMax >= -9999999 && yMax >= -9999999)
    {
      const Vector3D spacing = plane->GetSpacing();
      xMin *= spacing[0];
      xMax *= spacing[0];
      yMin *= spacing[1];
      yMax *= spacing[1];
    }
    // Plane lattice points, rounded as the slice extractor rounds the cut:
    // half up, with a little slack so that a bound that is mathematically a
    // half-integer pixel does not flip with the last bit (a rotated target
    // would otherwise lose its last row or column).
    const auto latticeBound = [](double mm, double pixel) { return std::floor(mm / pixel + 0.5 + 1e-7); };
    // With 2 mm pixels a bound of 29 mm lies at 14.5 pixels and gives 15. If rounding error left
    // 14.49999999 instead, the slack still lifts it to 15, where plain rounding would give 14.
    clippingBounds[0] = latticeBound(xMin, slicePixelSpacing[0]);
    clippingBounds[1] = latticeBound(xMax, slicePixelSpacing[0]);
    clippingBounds[2] = latticeBound(yMin, slicePixelSpacing[1]);
    clippingBounds[3] = latticeBound(yMax, slicePixelSpacing[1]);
    clippingBounds[4] = 0;
    clippingBounds[5] = 0;
  }

  // The depth is minus 1 percent of the camera's far clipping distance plus ten units per layer.
  // With a far distance of 2000 the base is -20: layer 0 lies at -20, layer 1 at -10, and layer 3
  // would lie at +10, which is limited to 0 with a warning. Layers beyond that limit therefore
  // share the depth 0.
  float RegEvaluationMapper2D::CalculateLayerDepth(BaseRenderer* renderer)
  {
    double range[2] = { 0.0, 0.0 };
    renderer->GetVtkRenderer()->GetActiveCamera()->GetClippingRange(range);
    const float clippingDepth = static_cast<float>(range[1] * -0.01);
    int layer = 0;
    if (DataNode* node = GetDataNode())
      node->GetIntProperty("layer", layer, renderer);
    const float depth = static_cast<float>(layer * 10) + clippingDepth;
    if (depth > 0)
    {
      VREX_WARN << "Layer value exceeds clipping range. Set to minimum instead.";
      return 0;
    }
    return depth;
  }

  // Spans the plane from its low corner along both axes. planeBounds holds the minimum and maximum
  // of x, then those of y; only these four entries are read, although the caller passes an array
  // of six.
  void RegEvaluationMapper2D::GeneratePlane(BaseRenderer* renderer, const double planeBounds[4])
  {
    LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
    const float depth = CalculateLayerDepth(renderer);
    storage->m_PlaneSource->SetOrigin(planeBounds[0], planeBounds[2], depth);
    storage->m_PlaneSource->SetPoint1(planeBounds[1], planeBounds[2], depth);
    storage->m_PlaneSource->SetPoint2(planeBounds[0], planeBounds[3], depth);
  }

  void RegEvaluationMapper2D::TransformActor(BaseRenderer* renderer)
  {
    LocalStorage* storage = m_LSH.GetLocalStorage(renderer);
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // The reslice axes carry the cut from the slice's own coordinates to world space, where the
    // flat rectangle of the plane source must appear.
    transform->SetMatrix(storage->m_SliceExtractor->GetReslicer()->GetResliceAxes());
    const double* spacing = storage->m_SlicePixelSpacing ? storage->m_SlicePixelSpacing
                                                         : storage->m_SliceExtractor->GetOutputSpacing();
    storage->m_PlaneActor->SetUserTransform(transform);
    // Pixel positions refer to centres, so the textured plane is moved back by half a pixel: with
    // 2 mm spacing, by 1 mm in x and y. The position acts before the user transform, so the shift
    // runs along the slice axes.
    storage->m_PlaneActor->SetPosition(-0.5 * spacing[0], -0.5 * spacing[1], 0.0);
    if (vtkActor* hidden = HiddenActor(storage->m_PropAssembly))
    {
      hidden->SetUserTransform(transform);
      hidden->SetPosition(-0.5 * spacing[0], -0.5 * spacing[1], 0.0);
    }
  }

  Point2D RegEvaluationMapper2D::WipePosition(const DataNode* node, const PlaneGeometry* plane)
  {
    Point3D world;
    if (const auto* position = dynamic_cast<const Point3dProperty*>(node->GetProperty(nodeProp_RegEvalCurrentPosition)))
      world = position->GetValue();
    Point2D millimetres;
    Point2D index;
    if (plane)
    {
      // Two steps: the world point is expressed on the plane in millimetres, then converted to
      // plane index units, which PrepareWipe takes as a pixel position.
      plane->Map(world, millimetres);
      plane->WorldToIndex(millimetres, index);
    }
    return index;
  }

  void RegEvaluationMapper2D::PrepareBlend(const DataNode* node, LocalStorage* storage)
  {
    int factor = 50;
    if (const auto* property = dynamic_cast<const IntProperty*>(node->GetProperty(nodeProp_RegEvalBlendFactor)))
      factor = property->GetValue();
    // Summed in double precision and saturated afterwards: a factor outside
    // 0..100 gives a negative weight, and the byte sum would wrap.
    auto targetValues = vtkSmartPointer<vtkImageCast>::New();
    targetValues->SetInputConnection(storage->m_TargetChannel->GetOutputPort());
    targetValues->SetOutputScalarTypeToDouble();
    auto movingValues = vtkSmartPointer<vtkImageCast>::New();
    movingValues->SetInputConnection(storage->m_MovingChannel->GetOutputPort());
    movingValues->SetOutputScalarTypeToDouble();
    auto sum = vtkSmartPointer<vtkImageWeightedSum>::New();
    sum->AddInputConnection(targetValues->GetOutputPort());
    sum->AddInputConnection(movingValues->GetOutputPort());
    // The factor is the moving image's share in percent: 30 gives weights 0.7 and 0.3, so values
    // 200 and 100 give 170. Factor 120 gives -0.2 and 1.2, and 200 with 10 sums to -28, stored as
    // 0. The weights add up to 1, so the filter's normalisation by total weight changes nothing.
    sum->SetWeight(0, (100.0 - factor) / 100.0);
    sum->SetWeight(1, factor / 100.0);
    sum->Update();
    storage->m_ResultImage = SaturateToUnsignedChar(sum->GetOutput());
  }

  // Red and green come from the moving side and blue from the target: pixels that agree look grey,
  // a brighter moving image looks yellow and a brighter target blue. The order of the three inputs
  // decides the colours.
  void RegEvaluationMapper2D::PrepareColorBlend(LocalStorage* storage)
  {
    auto append = vtkSmartPointer<vtkImageAppendComponents>::New();
    append->AddInputConnection(storage->m_MovingChannel->GetOutputPort());
    append->AddInputConnection(storage->m_MovingChannel->GetOutputPort());
    append->AddInputConnection(storage->m_TargetChannel->GetOutputPort());
    storage->m_ResultImage = OutputOf(append);
  }

  void RegEvaluationMapper2D::PrepareCheckerBoard(const DataNode* node, LocalStorage* storage)
  {
    int count = 5;
    if (const auto* property = dynamic_cast<const IntProperty*>(node->GetProperty(nodeProp_RegEvalCheckerCount)))
      count = property->GetValue();
    auto checker = vtkSmartPointer<vtkImageCheckerboard>::New();
    // The coloured level window outputs are used, not the single channels, so the fields show each
    // image with its own lookup table.
    checker->SetInputConnection(0, storage->m_TargetLevelWindow->GetOutputPort());
    checker->SetInputConnection(1, storage->m_MovingLevelWindow->GetOutputPort());
    checker->SetNumberOfDivisions(count, count, 1);
    storage->m_ResultImage = OutputOf(checker);
  }

  void RegEvaluationMapper2D::PrepareWipe(const DataNode* node, LocalStorage* storage, const Point2D& currentIndexPosition)
  {
    unsigned int wipeStyle = 0;
    if (const auto* property = dynamic_cast<const RegEvalWipeStyleProperty*>(node->GetProperty(nodeProp_RegEvalWipeStyle)))
      wipeStyle = property->GetValueAsId();
    auto wipe = vtkSmartPointer<vtkImageRectilinearWipe>::New();
    wipe->SetInputConnection(0, storage->m_TargetLevelWindow->GetOutputPort());
    wipe->SetInputConnection(1, storage->m_MovingLevelWindow->GetOutputPort());
    // The cast drops the fraction: 12.7 becomes pixel 12.
    wipe->SetPosition(static_cast<int>(currentIndexPosition[0]), static_cast<int>(currentIndexPosition[1]));
    if (wipeStyle == 0)
      wipe->SetWipe(VTK_WIPE_QUAD);
    else if (wipeStyle == 1)
      wipe->SetWipe(VTK_WIPE_HORIZONTAL);
    else if (wipeStyle == 2)
      wipe->SetWipe(VTK_WIPE_VERTICAL);
    storage->m_ResultImage = OutputOf(wipe);
  }

  // Computes the absolute difference without leaving the unsigned byte range, as maximum minus
  // minimum. For 40 and 200 this gives 200 - 40 = 160, whereas subtracting 200 from 40 directly
  // would wrap to 96.
  void RegEvaluationMapper2D::PrepareDifference(LocalStorage* storage)
  {
    auto minimum = vtkSmartPointer<vtkImageMathematics>::New();
    minimum->SetInputConnection(0, storage->m_TargetChannel->GetOutputPort());
    minimum->SetInputConnection(1, storage->m_MovingChannel->GetOutputPort());
    minimum->SetOperationToMin();
    auto maximum = vtkSmartPointer<vtkImageMathematics>::New();
    maximum->SetInputConnection(0, storage->m_TargetChannel->GetOutputPort());
    maximum->SetInputConnection(1, storage->m_MovingChannel->GetOutputPort());
    maximum->SetOperationToMax();
    auto difference = vtkSmartPointer<vtkImageMathematics>::New();
    difference->SetInputConnection(0, maximum->GetOutputPort());
    difference->SetInputConnection(1, minimum->GetOutputPort());
    difference->SetOperationToSubtract();
    storage->m_ResultImage = OutputOf(difference);
  }

  // Shows the edges of one image over the other: the gradient magnitude of the chosen side fills
  // red and green and so appears yellow, while the other side fills blue. Without a usable
  // property the contour is taken from the target.
  void RegEvaluationMapper2D::PrepareContour(const DataNode* node, LocalStorage* storage)
  {
    bool targetContour = true;
    if (const auto* property = dynamic_cast<const BoolProperty*>(node->GetProperty(nodeProp_RegEvalTargetContour)))
      targetContour = property->GetValue();
    vtkImageExtractComponents* contourChannel =
      targetContour ? storage->m_TargetChannel.GetPointer() : storage->m_MovingChannel.GetPointer();
    vtkImageExtractComponents* otherChannel =
      targetContour ? storage->m_MovingChannel.GetPointer() : storage->m_TargetChannel.GetPointer();
    auto gradient = vtkSmartPointer<vtkImageGradientMagnitude>::New();
    gradient->SetInputConnection(contourChannel->GetOutputPort());
    auto append = vtkSmartPointer<vtkImageAppendComponents>::New();
    append->AddInputConnection(gradient->GetOutputPort());
    append->AddInputConnection(gradient->GetOutputPort());
    append->AddInputConnection(otherChannel->GetOutputPort());
    storage->m_ResultImage = OutputOf(append);
  }

  // Applies only to nodes that hold a RegEvaluationObject. Properties added with a null renderer
  // and false go to the node's general list and keep a value already there; those added with
  // renderer and overwrite follow the caller's choice.
  void RegEvaluationMapper2D::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
  {
    if (!node)
      return;
    auto* object = dynamic_cast<RegEvaluationObject*>(node->GetData());
    if (!object)
      return;

    node->AddProperty("depthOffset", FloatProperty::New(0.0f), renderer, overwrite);
    const Image* target = object->GetTargetImage();
    // A rotated target starts with interpolation id 2, which the slicing step turns into mode 3.
    VtkResliceInterpolationProperty::Pointer interpolation = target && target->IsRotated()
                                                                ? VtkResliceInterpolationProperty::New(2)
                                                                : VtkResliceInterpolationProperty::New();
    node->AddProperty("reslice interpolation", interpolation, nullptr, false);
    node->AddProperty("texture interpolation", BoolProperty::New(false), nullptr, false);
    node->AddProperty("in plane resample extent by geometry", BoolProperty::New(false), nullptr, false);
    node->AddProperty("bounding box", BoolProperty::New(false), nullptr, false);
    node->AddProperty("Image Rendering.Mode", RenderingModeProperty::New(), nullptr, false);
    node->SetProperty("LookupTable", LookupTableProperty::New(LookupTable::New()));
    node->AddProperty("opacity", FloatProperty::New(1.0f), renderer, overwrite);
    node->AddProperty("color", ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
    node->AddProperty("binary", BoolProperty::New(false), renderer, overwrite);
    node->AddProperty("layer", IntProperty::New(0), renderer, overwrite);
    // The six evaluation keys must all be present, because the renderer pass tests each of them
    // and a missing one throws.
    node->AddProperty(nodeProp_RegEvalStyle, RegEvalStyleProperty::New(RegEvalStyleProperty::IdType(0)), renderer, overwrite);
    node->AddProperty(nodeProp_RegEvalBlendFactor, IntProperty::New(50), renderer, overwrite);
    node->AddProperty(nodeProp_RegEvalCheckerCount, IntProperty::New(3), renderer, overwrite);
    node->AddProperty(nodeProp_RegEvalTargetContour, BoolProperty::New(true), renderer, overwrite);
    node->AddProperty(
      nodeProp_RegEvalWipeStyle, RegEvalWipeStyleProperty::New(RegEvalWipeStyleProperty::IdType(0)), renderer, overwrite);
    node->AddProperty(nodeProp_RegEvalCurrentPosition, Point3dProperty::New(Point3D()), renderer, overwrite);
    Mapper::SetDefaultProperties(node, renderer, overwrite);
  }
} // namespace vrex
