#ifndef VREXMAPPER_H
#define VREXMAPPER_H

#include "vrexCommon.h"
#include "vrexCoreExports.h"
#include "vrexTypes.h"
#include "vrexWeakPointer.h"

#include <itkObject.h>

#include <string>

namespace vrex
{
class BaseData;
class BaseRenderer;
class DataNode;

// Mapper slots: which kind of renderer a mapper serves (the renderers'
// GetMapperID()).
using MapperSlotId = unsigned int;

// Turns the data of one node into something a renderer draws. A mapper
// belongs to one node (the node holds it, the mapper observes the node
// weakly) and keeps per-renderer state in local storages. GUI thread only.
class VREXCORE_EXPORT Mapper : public itk::Object
{
public:
  vrexClassMacro(Mapper, itk::Object);

  // Base of the per-renderer state of a mapper (see LocalStorageHandler).
  class VREXCORE_EXPORT BaseLocalStorage
  {
  public:
    BaseLocalStorage();
    virtual ~BaseLocalStorage();
    BaseLocalStorage(const BaseLocalStorage&) = delete;
    BaseLocalStorage& operator=(const BaseLocalStorage&) = delete;
  };

  virtual void SetDataNode(DataNode* node);
  // Null once the node is gone.
  DataNode* GetDataNode() const;
  // The node's data, null without node or data.
  BaseData* GetData() const;

  // Brings the renderer's drawing up to date; the base does nothing.
  virtual void Update(BaseRenderer* renderer);

  // The node's bool property key for the renderer (true without one); false
  // without a node.
  bool IsVisible(BaseRenderer* renderer, const char* key = "visible") const;

  // The time step computed by the last CalculateTimeStep.
  TimeStepType GetTimestep() const { return m_TimeStep; }

  // Adds "visible" true, "layer" 0, "opacity" 1.0f and "color" (1, 1, 1) to
  // the node's list for the renderer (null: renderer-independent); existing
  // keys are kept unless overwrite is true.
  static void SetDefaultProperties(DataNode* node, BaseRenderer* renderer = nullptr, bool overwrite = false);

protected:
  Mapper();
  ~Mapper() override;

  // The renderer's time step of the data (BaseRenderer::GetTimeStep).
  virtual void CalculateTimeStep(BaseRenderer* renderer);

private:
  Mapper(const Mapper&) = delete;
  Mapper& operator=(const Mapper&) = delete;

  WeakPointer<DataNode> m_DataNode;
  TimeStepType m_TimeStep = 0;
};
} // namespace vrex

#endif
