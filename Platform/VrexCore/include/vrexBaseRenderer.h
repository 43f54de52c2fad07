#ifndef VREXBASERENDERER_H
#define VREXBASERENDERER_H

#include "vrexCommon.h"
#include "vrexCoreExports.h"
#include "vrexMapper.h"
#include "vrexPlaneGeometry.h"
#include "vrexTypes.h"

#include <itkObject.h>
#include <itkTimeStamp.h>

#include <vtkSmartPointer.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class vtkProp;
class vtkRenderWindow;
class vtkRenderer;

namespace vrex
{
class BaseData;
class DataStorage;
class LocalStorageHandlerBase;
class SliceNavigationController;

// A view onto a data storage: a vtkRenderer (always, also without a
// window), the mapper slot it asks the nodes for, the world plane it shows
// (2D), the time point, the mappers' local storages registered with it and
// its slice navigation controller. Without a render window it is a headless
// renderer (tests, off-line drawing). GUI thread only.
class VREXCORE_EXPORT BaseRenderer : public itk::Object
{
public:
  vrexClassMacro(BaseRenderer, itk::Object);

  enum StandardMapperSlot : MapperSlotId
  {
    Standard2D = 1,
    Standard3D = 2
  };

  // The renderer is added to the window when one is given.
  static Pointer New(const char* name = "renderer", vtkRenderWindow* renderWindow = nullptr);

  const std::string& GetName() const { return m_Name; }
  // A number no other renderer of the process has or will have (unlike the
  // renderer's address, which the allocator may give to a later one).
  std::uint64_t GetInstanceId() const { return m_InstanceId; }
  vtkRenderer* GetVtkRenderer() const;
  vtkRenderWindow* GetRenderWindow() const;

  MapperSlotId GetMapperID() const { return m_MapperID; }
  void SetMapperID(MapperSlotId id);

  // The plane a 2D renderer shows (a copy of the one set); null until set.
  const PlaneGeometry* GetCurrentWorldPlaneGeometry() const { return m_CurrentWorldPlaneGeometry; }
  // Keeps a copy. Setting a plane equal to the current one (transform,
  // bounds, image flag and reference geometry) changes nothing; null clears.
  void SetCurrentWorldPlaneGeometry(const PlaneGeometry* plane);
  // The time of the last real change of the current plane.
  unsigned long GetCurrentWorldPlaneGeometryUpdateTime() const { return m_CurrentWorldPlaneGeometryUpdateTime; }

  TimePointType GetTime() const { return m_Time; }
  void SetTime(TimePointType timePoint);
  // The data's time step at the renderer's time point (0 for data without a
  // valid time geometry).
  TimeStepType GetTimeStep(const BaseData* data) const;

  void RegisterLocalStorageHandler(LocalStorageHandlerBase* handler);
  void UnregisterLocalStorageHandler(LocalStorageHandlerBase* handler);
  std::size_t GetNumberOfRegisteredLocalStorageHandlers() const { return m_LocalStorageHandlers.size(); }

  SliceNavigationController* GetSliceNavigationController() const;

  DataStorage* GetDataStorage() const { return m_DataStorage; }
  void SetDataStorage(DataStorage* storage);

  // Brings the drawing up to date and renders the window (without a window
  // only the first part): the nodes of the storage that are visible for
  // this renderer and have data, sorted by "layer" (stable, lowest first),
  // get their mapper for the renderer's slot updated, and the props of the
  // VTK mappers become the vtkRenderer's props in that order (props that
  // others added stay). A mapper that throws is reported once per node and
  // modification time through vrex::platform::Diagnostics; the other nodes
  // still draw. Nodes without data or without a mapper are skipped. Never
  // throws. A 2D renderer's camera follows its plane along the normal.
  void Render();
  void PrepareRender();
  // The props the last PrepareRender gave the vtkRenderer, in order.
  const std::vector<vtkSmartPointer<vtkProp>>& GetMapperProps() const { return m_MapperProps; }

  // 2D: a parallel camera fitted to the current plane (FitParallelCamera);
  // 3D: vtkRenderer::ResetCamera over the visible props.
  void ResetCamera();

  // Points the renderer's camera along the geometry's third axis (view up
  // against its second axis, so that its first axis runs to the right and
  // its second downwards) with parallel projection, centred on the
  // geometry's physical box and zoomed so that the whole box, enlarged by
  // the margin factor, fits the renderer's viewport. Does nothing for an
  // invalid geometry.
  static void FitParallelCamera(vtkRenderer* renderer, const BaseGeometry* geometry, double margin = 1.0);

protected:
  BaseRenderer(const char* name, vtkRenderWindow* renderWindow);
  ~BaseRenderer() override;

private:
  BaseRenderer(const BaseRenderer&) = delete;
  BaseRenderer& operator=(const BaseRenderer&) = delete;

  std::string m_Name;
  const std::uint64_t m_InstanceId;
  vtkSmartPointer<vtkRenderer> m_VtkRenderer;
  vtkRenderWindow* m_RenderWindow = nullptr;
  MapperSlotId m_MapperID = Standard2D;
  PlaneGeometry::Pointer m_CurrentWorldPlaneGeometry;
  unsigned long m_CurrentWorldPlaneGeometryUpdateTime = 0;
  TimePointType m_Time = 0.0;
  std::set<LocalStorageHandlerBase*> m_LocalStorageHandlers;
  itk::SmartPointer<SliceNavigationController> m_SliceNavigationController;
  itk::SmartPointer<DataStorage> m_DataStorage;
  std::vector<vtkSmartPointer<vtkProp>> m_MapperProps;
  // The modification time of each node whose mapper failed last (reported once).
  std::map<const void*, itk::ModifiedTimeType> m_ReportedFailures;
};
} // namespace vrex

#endif
