#ifndef VREXPOINTSETSERIALIZER_H
#define VREXPOINTSETSERIALIZER_H

#include "vrexBaseDataSerializer.h"

namespace vrex
{
// Writes point sets as point-set files
// "<unique stem>_<hint>.vps" through IOUtil. Created by ITK's object
// factory as "PointSetSerializer" while libVrexSceneSerializationBase is loaded.
class VREXSCENESERIALIZATIONBASE_EXPORT PointSetSerializer : public BaseDataSerializer
{
public:
  vrexClassMacro(PointSetSerializer, BaseDataSerializer);
  itkFactorylessNewMacro(Self);

  std::string Serialize() override;

protected:
  PointSetSerializer();
  ~PointSetSerializer() override;
};
} // namespace vrex

#endif
