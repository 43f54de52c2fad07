// The queued signals of the data generation carry these types. Qt drops a
// queued call whose argument types are unknown to its meta-type system (with
// only a warning), so the library registers them, under the spellings of the
// signal and slot declarations, as soon as it is loaded.
#include "QvrexDataGeneratorBase.h"

#include <QMetaType>

namespace
{
struct DataGenerationMetaTypeRegistration
{
  DataGenerationMetaTypeRegistration()
  {
    // The generator's slot spells the job's result map by its own alias.
    const int resultMap =
      qRegisterMetaType<QvrexDataGenerationJobBase::ResultMapType>("QvrexDataGenerationJobBase::ResultMapType");
    QMetaType::registerTypedef("JobResultMapType", resultMap);
    qRegisterMetaType<const QvrexDataGenerationJobBase*>("const QvrexDataGenerationJobBase*");
    qRegisterMetaType<vrex::DataStorage::SetOfObjects::ConstPointer>("vrex::DataStorage::SetOfObjects::ConstPointer");
    qRegisterMetaType<const vrex::DataNode*>("const vrex::DataNode*");
  }
};

const DataGenerationMetaTypeRegistration registrationAtLoad;
} // namespace
