#ifndef VREXPOINTSETIO_H
#define VREXPOINTSETIO_H

#include "vrexAbstractFileIO.h"

namespace vrex
{
// Reads and writes point sets as ".vps" files ("VREX point set reader" /
// "VREX point set writer", mime type "application/vnd.vrex.pointset",
// category "Point sets"): an XML document with one element per time step
// (its time bounds in ms) holding the points with their ids, coordinates
// (world, mm, written with 17 significant digits), kind and
// selection flag:
//
//   <vrex_point_set version="1">
//     <time_step index="0" min_time="0" max_time="1">
//       <point id="0" x="1.5" y="2" z="-3" kind="0" selected="0"/>
//     </time_step>
//   </vrex_point_set>
//
// Reading is strict: a malformed document, a missing or unparsable
// attribute, a repeated id or time step gives vrex::Exception naming the
// file and the line.
class VREXCORE_EXPORT PointSetIO : public AbstractFileIO
{
public:
  PointSetIO();
  ~PointSetIO() override;

  void Write() override;
  PointSetIO* IOClone() const override;

  static CustomMimeType PointSetMimeType();

protected:
  PointSetIO(const PointSetIO& other);
  std::vector<BaseData::Pointer> DoRead() override;
};
} // namespace vrex

#endif
