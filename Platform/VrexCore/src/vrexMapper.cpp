/*
 * Gives mappers their link to a data node and derives data, visibility and time step from it.
 * GetData and IsVisible go through GetDataNode and cope with a missing node, and Update does
 * nothing at this level.
 */
#include "vrexMapper.h"

#include "vrexBaseData.h"
#include "vrexBaseRenderer.h"
#include "vrexColorProperty.h"
#include "vrexDataNode.h"
#include "vrexGenericProperty.h"

namespace vrex
{
Mapper::BaseLocalStorage::BaseLocalStorage() = default;
Mapper::BaseLocalStorage::~BaseLocalStorage() = default;

Mapper::Mapper() = default;
Mapper::~Mapper() = default;

void Mapper::SetDataNode(DataNode* node)
{
  if (m_DataNode.Lock().GetPointer() != node)
  {
    m_DataNode = node;
    this->Modified();
  }
}

// The lock ends on return, so the raw pointer does not keep the node alive.
DataNode* Mapper::GetDataNode() const
{
  return m_DataNode.Lock().GetPointer();
}

BaseData* Mapper::GetData() const
{
  DataNode* node = GetDataNode();
  return node ? node->GetData() : nullptr;
}

void Mapper::Update(BaseRenderer*) {}

// A null key stands for "visible". A mapper without a node is not visible.
bool Mapper::IsVisible(BaseRenderer* renderer, const char* key) const
{
  DataNode* node = GetDataNode();
  return node && node->IsVisible(renderer, key ? key : "visible", true);
}

// Without a renderer the step falls back to 0.
void Mapper::CalculateTimeStep(BaseRenderer* renderer)
{
  m_TimeStep = renderer ? renderer->GetTimeStep(GetData()) : 0;
}

void Mapper::SetDefaultProperties(DataNode* node, BaseRenderer* renderer, bool overwrite)
{
  if (!node)
    return;
  node->AddProperty("visible", BoolProperty::New(true), renderer, overwrite);
  node->AddProperty("layer", IntProperty::New(0), renderer, overwrite);
  node->AddProperty("opacity", FloatProperty::New(1.0f), renderer, overwrite);
  node->AddProperty("color", ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
}
} // namespace vrex
