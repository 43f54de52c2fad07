#ifndef VREXREGISTRATIONWRAPPERMAPPERBASE_H
#define VREXREGISTRATIONWRAPPERMAPPERBASE_H

#include "vrexCoregisRegistrationExports.h"

#include <vrexBaseGeometry.h>
#include <vrexLocalStorageHandler.h>
#include <vrexVtkMapper.h>

#include <itkTimeStamp.h>

#include <vtkActor.h>
#include <vtkColorTransferFunction.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPropAssembly.h>
#include <vtkSmartPointer.h>

namespace vrex
{
  // Draws a node holding a CRGRegistrationWrapper as a deformation grid
  // (optionally with the undeformed start grid) or as arrow glyphs, steered
  // by the node's "coregis.RegVis.*" properties. Keeps one storage per
  // renderer and rebuilds only what changed after the storage's stamp: the
  // lattice when the grid keys, the style or the renderer geometry changed,
  // the transfer function when a colour key changed, the assembly when the
  // style changed. GUI thread only. Subclasses say over which geometry the
  // lattice is built.
  class VREXCOREGISREGISTRATION_EXPORT VREXRegistrationWrapperMapperBase : public VtkMapper
  {
  public:
    vrexClassMacro(VREXRegistrationWrapperMapperBase, VtkMapper);

    class VREXCOREGISREGISTRATION_EXPORT RegWrapperLocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      RegWrapperLocalStorage();
      ~RegWrapperLocalStorage() override;

      vtkSmartPointer<vtkPolyData> m_DeformedData;
      vtkSmartPointer<vtkPolyData> m_StartData;
      vtkSmartPointer<vtkActor> m_DeformedActor;
      vtkSmartPointer<vtkPolyDataMapper> m_DeformedMapper;
      vtkSmartPointer<vtkActor> m_StartActor;
      vtkSmartPointer<vtkPolyDataMapper> m_StartMapper;
      vtkSmartPointer<vtkPropAssembly> m_PropAssembly;
      vtkSmartPointer<vtkColorTransferFunction> m_ColorLookup;
      // Older than every object until the first completed update.
      itk::TimeStamp m_UpdateStamp;
    };

    // Brings the renderer's storage up to date. Throws vrex::Exception when
    // the node cannot be drawn (no kernel, no style, bad or missing keys);
    // the stamp then stays, so the next update tries again.
    void GenerateDataForRenderer(BaseRenderer* renderer) override;
    // The renderer's assembly (the storage is created when missing).
    vtkProp* GetVtkProp(BaseRenderer* renderer) override;

    // False: nothing to draw for this renderer now.
    virtual bool GetGeometryDescription(BaseRenderer* renderer,
                                        BaseGeometry::ConstPointer& gridDesc,
                                        unsigned int& gridFrequ) const = 0;
    virtual bool RendererGeometryIsOutdated(BaseRenderer* renderer, const itk::TimeStamp& time) const = 0;

    // The generic mapper defaults only; the "coregis.RegVis.*" keys are left
    // to the registration visualizer.
    static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

    // The renderer's storage (created when missing); for inspection.
    RegWrapperLocalStorage* GetLocalStorage(BaseRenderer* renderer);

  protected:
    VREXRegistrationWrapperMapperBase();
    ~VREXRegistrationWrapperMapperBase() override;

    LocalStorageHandler<RegWrapperLocalStorage> m_LSH;
  };
} // namespace vrex

#endif
