/*
 * Looks up, by data class name, a function that makes a new image or point set mapper for the 2D
 * or 3D slot.
 */
#include "vrexBuiltInMappers.h"

#include "vrexBaseRenderer.h"
#include "vrexImageVtkMapper2D.h"
#include "vrexImageVtkMapper3D.h"
#include "vrexPointSetVtkMapper2D.h"
#include "vrexPointSetVtkMapper3D.h"

namespace vrex
{
CoreObjectFactory::MapperCreator BuiltInMapperCreator(const std::string& dataClassName)
{
  if (dataClassName == "Image")
    return [](DataNode*, MapperSlotId slot) -> Mapper::Pointer {
      if (slot == BaseRenderer::Standard2D)
        return ImageVtkMapper2D::New().GetPointer();
      if (slot == BaseRenderer::Standard3D)
        return ImageVtkMapper3D::New().GetPointer();
      // Null for another slot lets CoreObjectFactory::CreateMapper go on to ask the extra
      // factories.
      return nullptr;
    };
  if (dataClassName == "PointSet")
    return [](DataNode*, MapperSlotId slot) -> Mapper::Pointer {
      if (slot == BaseRenderer::Standard2D)
        return PointSetVtkMapper2D::New().GetPointer();
      if (slot == BaseRenderer::Standard3D)
        return PointSetVtkMapper3D::New().GetPointer();
      return nullptr;
    };
  return {};
}
} // namespace vrex
