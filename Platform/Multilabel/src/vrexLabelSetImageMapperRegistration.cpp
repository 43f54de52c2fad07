// Registers the label-set mappers and display defaults with the core
// factory's built-in part while the library is loaded, so that a node with
// a label-set image draws without further calls.
#include "vrexLabelSetImageVtkMapper2D.h"
#include "vrexLabelSetImageVtkMapper3D.h"

#include <vrexBaseRenderer.h>
#include <vrexCoreObjectFactory.h>
#include <vrexDataNode.h>
#include <vrexGenericProperty.h>
#include <vrexVtkResliceInterpolationProperty.h>

namespace vrex
{
namespace
{
Mapper::Pointer CreateLabelSetMapper(DataNode*, MapperSlotId slot)
{
  if (slot == BaseRenderer::Standard2D)
    return LabelSetImageVtkMapper2D::New().GetPointer();
  if (slot == BaseRenderer::Standard3D)
    return LabelSetImageVtkMapper3D::New().GetPointer();
  return nullptr;
}

void SetLabelSetDefaults(DataNode* node)
{
  node->AddProperty("binary", BoolProperty::New(false));
  node->AddProperty("reslice interpolation", VtkResliceInterpolationProperty::New());
  node->AddProperty("texture interpolation", BoolProperty::New(false));
  node->AddProperty("in plane resample extent by geometry", BoolProperty::New(false));
  node->AddProperty("bounding box", BoolProperty::New(false));
}

struct LabelSetImageMapperRegistration
{
  LabelSetImageMapperRegistration()
  {
    CoreObjectFactory::GetInstance()->RegisterBuiltInDataClass("LabelSetImage", CreateLabelSetMapper,
                                                               SetLabelSetDefaults);
  }
  // The factory is leaked, so it is still there when the library unloads.
  ~LabelSetImageMapperRegistration() { CoreObjectFactory::GetInstance()->UnRegisterBuiltInDataClass("LabelSetImage"); }
};

const LabelSetImageMapperRegistration registration;
} // namespace
} // namespace vrex
