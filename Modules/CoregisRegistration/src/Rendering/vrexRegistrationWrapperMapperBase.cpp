/*
 * Turns a registration node into VTK props, separately for each renderer. An update compares the
 * change times of the node and its properties with the renderer's stamp, then rebuilds just the
 * outdated stages: deformation geometry, colours, start grid colour and the assembly of visible
 * actors. Subclasses decide on which lattice the kernel is sampled and whether a change of view
 * calls for new geometry. The stamp is renewed only at the end of a full pass, so a pass that
 * returns early or throws is tried again.
 */
#include "vrexRegistrationWrapperMapperBase.h"

#include "vrexCRGRegistrationWrapper.h"
#include "vrexRegVisColorStyleProperty.h"
#include "vrexRegVisHelper.h"

#include <vrexBaseRenderer.h>
#include <vrexDataNode.h>
#include <vrexException.h>
#include <vrexPropertyList.h>

#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>

namespace vrex
{
  // Actors and mappers are wired together once and then live as long as the storage. Later updates
  // swap only the mapper input, the lookup table or the assembly. The deformed pair shows the
  // mapped grid or glyphs, the start pair the undeformed grid.
  VREXRegistrationWrapperMapperBase::RegWrapperLocalStorage::RegWrapperLocalStorage()
  {
    m_DeformedActor = vtkSmartPointer<vtkActor>::New();
    m_DeformedMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    m_DeformedActor->SetMapper(m_DeformedMapper);
    m_StartActor = vtkSmartPointer<vtkActor>::New();
    m_StartMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    m_StartActor->SetMapper(m_StartMapper);
    m_PropAssembly = vtkSmartPointer<vtkPropAssembly>::New();
    m_ColorLookup = vtkSmartPointer<vtkColorTransferFunction>::New();
  }

  VREXRegistrationWrapperMapperBase::RegWrapperLocalStorage::~RegWrapperLocalStorage() = default;

  VREXRegistrationWrapperMapperBase::VREXRegistrationWrapperMapperBase() = default;
  VREXRegistrationWrapperMapperBase::~VREXRegistrationWrapperMapperBase() = default;

  namespace
  {
    void ReadColor(const DataNode* node, const char* key, float fallbackR, float fallbackG, float fallbackB, double rgb[3])
    {
      // The array is preloaded with the fallback, which stands if the lookup writes nothing. The
      // float array is needed for the call; the result is widened to double for VTK.
      float value[3] = { fallbackR, fallbackG, fallbackB };
      node->GetColor(value, nullptr, key);
      for (unsigned int c = 0; c < 3; ++c)
        rgb[c] = value[c];
    }

    double ReadMagnitude(const DataNode* node, const char* key)
    {
      // A missing magnitude reads as 0.
      double value = 0.0;
      node->GetDoubleProperty(key, value);
      return value;
    }
  } // namespace

  // Updates the stored props of one renderer. Cheap exits come first: no node, an invisible node,
  // no display keys, or nothing newer than the stamp. The remaining stages each test their own
  // keys against the same stamp, so a colour change alone does not resample the kernel.
  void VREXRegistrationWrapperMapperBase::GenerateDataForRenderer(BaseRenderer* renderer)
  {
    DataNode::Pointer node = this->GetDataNode();
    if (node.IsNull())
      return;
    if (!node->IsVisible(renderer, "visible", true))
      return;

    RegWrapperLocalStorage* storage = m_LSH.GetLocalStorage(renderer);
    if (!storage)
      return;
    // A registration node is drawn once it has been set up for display. One
    // that carries none of the display keys (a fresh result of a
    // registration, a loaded file) shows nothing, and nothing failed; its
    // stamp stays, so the first keys set rebuild everything.
    if (!HasRegVisDisplayKeys(node))
    {
      // Something may still be shown from a time when the node had display keys. Replacing the
      // assembly only when it has parts avoids creating a new one on each pass.
      if (storage->m_PropAssembly->GetParts()->GetNumberOfItems() != 0)
        storage->m_PropAssembly = vtkSmartPointer<vtkPropAssembly>::New();
      return;
    }
    const itk::ModifiedTimeType stamp = storage->m_UpdateStamp.GetMTime();
    const bool geometryOutdated = this->RendererGeometryIsOutdated(renderer, storage->m_UpdateStamp);

    // The renderer's list is created on first use: fetch it before any time
    // is compared, so that its creation never counts as a later change.
    const itk::ModifiedTimeType rendererListTime = node->GetPropertyList(renderer)->GetMTime();
    // Any one newer time is enough to go on: the node, its common property list, this renderer's
    // own list, or the view geometry.
    if (!(stamp < node->GetMTime() || stamp < node->GetPropertyList()->GetMTime() || stamp < rendererListTime ||
          geometryOutdated))
      return;

    // The switches start as off, so a style whose key is missing counts as not chosen.
    bool showGrid = false;
    bool showGlyph = false;
    bool showPoints = false;
    bool showStart = false;
    node->GetBoolProperty(nodeProp_RegVisGrid, showGrid);
    node->GetBoolProperty(nodeProp_RegVisGlyph, showGlyph);
    node->GetBoolProperty(nodeProp_RegVisPoints, showPoints);
    node->GetBoolProperty(nodeProp_RegVisGridShowStart, showStart);
    // This is a reference to the live stamp, not a copy. Touching the stamp before the last check
    // would make the remaining properties look up to date.
    const itk::TimeStamp& reference = storage->m_UpdateStamp;
    const bool gridStyleOutdated = PropertyIsOutdated(node, nodeProp_RegVisGrid, reference);
    const bool glyphStyleOutdated = PropertyIsOutdated(node, nodeProp_RegVisGlyph, reference);
    const bool pointsStyleOutdated = PropertyIsOutdated(node, nodeProp_RegVisPoints, reference);
    const bool showStartOutdated = PropertyIsOutdated(node, nodeProp_RegVisGridShowStart, reference);

    BaseData::Pointer data = node->GetData();
    // The dynamic_cast also accepts subclasses of the wrapper. Leaving here keeps the old stamp,
    // so the update runs once suitable data is set.
    if (data.IsNull() || !dynamic_cast<CRGRegistrationWrapper*>(data.GetPointer()))
      return;

    // Sampling the kernel is needed only when the lattice, the style or the view geometry has
    // changed.
    if (GridIsOutdated(node, reference) || gridStyleOutdated || glyphStyleOutdated || pointsStyleOutdated ||
        geometryOutdated)
    {
      const RegVisKernelType* kernel = GetRelevantRegKernelOfNode(node);
      if (!kernel)
        vrexThrow() << "No reg kernel for visualization";

      BaseGeometry::ConstPointer geometry;
      unsigned int frequency = 1;
      // The 2D mapper returns false while its renderer has no valid plane with a reference
      // geometry. The stamp is then left alone, and the next call tries again.
      if (!this->GetGeometryDescription(renderer, geometry, frequency))
        return;

      // Grid takes precedence when both grid and glyph are switched on; the assembly below applies
      // the same order.
      if (showGrid)
      {
        storage->m_DeformedData = Generate3DDeformationGrid(geometry, frequency, kernel);
        // The same lattice without a kernel gives the undeformed start grid. It is built even
        // while hidden, so switching it on later needs only a new assembly.
        storage->m_StartData = Generate3DDeformationGrid(geometry, frequency, nullptr);
        storage->m_DeformedMapper->SetInputData(storage->m_DeformedData);
        storage->m_StartMapper->SetInputData(storage->m_StartData);
      }
      else if (showGlyph)
      {
        storage->m_DeformedData = Generate3DDeformationGlyph(geometry, kernel);
        // Glyph style has no start grid. The start mapper can be left as it is, because the start
        // actor joins the assembly only in grid style.
        storage->m_StartData = nullptr;
        storage->m_DeformedMapper->SetInputData(storage->m_DeformedData);
      }
      else
        vrexThrow() << "No reg kernel visualization style activated.";
    }

    bool colorOutdated = false;
    for (const char* key : { nodeProp_RegVisColorStyle,
                             nodeProp_RegVisColorUni,
                             nodeProp_RegVisColor1Value,
                             nodeProp_RegVisColor2Value,
                             nodeProp_RegVisColor3Value,
                             nodeProp_RegVisColor4Value,
                             nodeProp_RegVisColor2Magnitude,
                             nodeProp_RegVisColor3Magnitude,
                             nodeProp_RegVisColor4Magnitude,
                             nodeProp_RegVisColorInterpolate })
      colorOutdated = PropertyIsOutdated(node, key, reference) || colorOutdated;

    // The whole lookup is rebuilt when any one colour key has changed, since the points depend on
    // each other's magnitudes.
    if (colorOutdated)
    {
      vtkPolyDataMapper* mapper = storage->m_DeformedMapper;
      mapper->ScalarVisibilityOn();
      mapper->SetScalarMode(VTK_SCALAR_MODE_USE_POINT_DATA);
      mapper->SelectColorArray("VectorMagnitude");

      const auto* colorStyle = dynamic_cast<const RegVisColorStyleProperty*>(node->GetProperty(nodeProp_RegVisColorStyle));
      double uni[3], color1[3], color2[3], color3[3], color4[3];
      ReadColor(node, nodeProp_RegVisColorUni, 1.0f, 1.0f, 1.0f, uni);
      ReadColor(node, nodeProp_RegVisColor1Value, 0.0f, 0.0f, 0.0f, color1);
      ReadColor(node, nodeProp_RegVisColor2Value, 0.25f, 0.25f, 0.25f, color2);
      ReadColor(node, nodeProp_RegVisColor3Value, 0.5f, 0.5f, 0.5f, color3);
      ReadColor(node, nodeProp_RegVisColor4Value, 1.0f, 1.0f, 1.0f, color4);
      const double m2 = ReadMagnitude(node, nodeProp_RegVisColor2Magnitude);
      const double m3 = ReadMagnitude(node, nodeProp_RegVisColor3Magnitude);
      const double m4 = ReadMagnitude(node, nodeProp_RegVisColor4Magnitude);
      bool interpolate = true;
      node->GetBoolProperty(nodeProp_RegVisColorInterpolate, interpolate);

      mapper->SelectColorArray("VectorMagnitude");
      // Makes the mapper take its scalar range from the lookup table, so colours stay tied to
      // absolute magnitudes and not to the mapper's own range.
      mapper->UseLookupTableScalarRangeOn();

      // A fresh function drops the points of the previous settings, which would otherwise mix with
      // the new ones.
      storage->m_ColorLookup = vtkSmartPointer<vtkColorTransferFunction>::New();
      vtkColorTransferFunction* lookup = storage->m_ColorLookup;
      // Style id 1 maps magnitude to the four colours. Any other id, or a missing or differently
      // typed property, gives the uniform colour.
      if (colorStyle && colorStyle->GetValueAsId() == 1)
      {
        lookup->AddRGBPoint(0.0, color1[0], color1[1], color1[2]);
        lookup->AddRGBPoint(m2, color2[0], color2[1], color2[2]);
        lookup->AddRGBPoint(m3, color3[0], color3[1], color3[2]);
        lookup->AddRGBPoint(m4, color4[0], color4[1], color4[2]);
        if (!interpolate)
        {
          // Each colour holds up to 99 % of the next magnitude.
          lookup->AddRGBPoint(0.99 * m2, color1[0], color1[1], color1[2]);
          lookup->AddRGBPoint(0.99 * m3, color2[0], color2[1], color2[2]);
          lookup->AddRGBPoint(0.99 * m4, color3[0], color3[1], color3[2]);
        }
      }
      else
        lookup->AddRGBSegment(0.0, uni[0], uni[1], uni[2], 1.0, uni[0], uni[1], uni[2]);
      lookup->Build();
      mapper->SetLookupTable(lookup);
      mapper->Update();
    }

    if (PropertyIsOutdated(node, nodeProp_RegVisGridStartColor, reference))
    {
      storage->m_StartMapper->ScalarVisibilityOn();
      storage->m_StartMapper->SetScalarMode(VTK_SCALAR_MODE_USE_POINT_FIELD_DATA);
      storage->m_StartMapper->SelectColorArray(static_cast<const char*>(nullptr));
      float startColor[3];
      // Without a stored start colour the array is never filled, so the actor keeps its present
      // colour.
      if (node->GetColor(startColor, nullptr, nodeProp_RegVisGridStartColor))
        storage->m_StartActor->GetProperty()->SetColor(startColor[0], startColor[1], startColor[2]);
    }

    // New geometry alone needs no new assembly, since the same actors stay in it and their mappers
    // already have the new input.
    if (gridStyleOutdated || glyphStyleOutdated || pointsStyleOutdated || showStartOutdated)
    {
      // Starting from an empty assembly removes the actors of the previous style. If neither grid
      // nor glyph is on, it stays empty.
      storage->m_PropAssembly = vtkSmartPointer<vtkPropAssembly>::New();
      if (showGrid)
      {
        storage->m_PropAssembly->AddPart(storage->m_DeformedActor);
        if (showStart)
          storage->m_PropAssembly->AddPart(storage->m_StartActor);
      }
      else if (showGlyph)
        storage->m_PropAssembly->AddPart(storage->m_DeformedActor);
    }

    // Must stay the last step: it marks all the stages above as up to date in one go.
    storage->m_UpdateStamp.Modified();
  }

  // Returns the assembly held at this moment. Updates may replace that object, so fetch it again
  // after each one instead of keeping the pointer.
  vtkProp* VREXRegistrationWrapperMapperBase::GetVtkProp(BaseRenderer* renderer)
  {
    RegWrapperLocalStorage* storage = m_LSH.GetLocalStorage(renderer);
    return storage ? storage->m_PropAssembly.GetPointer() : nullptr;
  }

  VREXRegistrationWrapperMapperBase::RegWrapperLocalStorage* VREXRegistrationWrapperMapperBase::GetLocalStorage(
    BaseRenderer* renderer)
  {
    return m_LSH.GetLocalStorage(renderer);
  }

  void VREXRegistrationWrapperMapperBase::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
  {
    Mapper::SetDefaultProperties(node, renderer, overwrite);
  }
} // namespace vrex
