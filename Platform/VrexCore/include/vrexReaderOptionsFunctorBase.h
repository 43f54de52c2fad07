#ifndef VREXREADEROPTIONSFUNCTORBASE_H
#define VREXREADEROPTIONSFUNCTORBASE_H

#include "vrexCoreExports.h"
#include "vrexLoadInfo.h"

namespace vrex
{
// Lets a caller of IOUtil::Load choose among the readers of a file: it may
// reorder or remove LoadInfo::readers. Returning false cancels the load.
class VREXCORE_EXPORT ReaderOptionsFunctorBase
{
public:
  virtual ~ReaderOptionsFunctorBase();
  virtual bool operator()(LoadInfo& loadInfo) const = 0;
};
} // namespace vrex

#endif
