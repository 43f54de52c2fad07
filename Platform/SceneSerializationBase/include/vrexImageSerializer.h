#ifndef VREXIMAGESERIALIZER_H
#define VREXIMAGESERIALIZER_H

#include "vrexBaseDataSerializer.h"

namespace vrex
{
// Writes images as NRRD files "<unique stem>_<hint>.nrrd" through IOUtil;
// label-set images too, which IOUtil hands to the label-set writer of
// libVrexMultilabel when that library is loaded. Created by ITK's object
// factory as "ImageSerializer" while libVrexSceneSerializationBase is loaded.
class VREXSCENESERIALIZATIONBASE_EXPORT ImageSerializer : public BaseDataSerializer
{
public:
  vrexClassMacro(ImageSerializer, BaseDataSerializer);
  itkFactorylessNewMacro(Self);

  std::string Serialize() override;

protected:
  ImageSerializer();
  ~ImageSerializer() override;
};
} // namespace vrex

#endif
