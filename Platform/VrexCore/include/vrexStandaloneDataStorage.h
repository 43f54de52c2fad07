#ifndef VREXSTANDALONEDATASTORAGE_H
#define VREXSTANDALONEDATASTORAGE_H

#include "vrexDataStorage.h"

#include <memory>

namespace vrex
{
// The data storage on its own (see DataStorage for events and the thread
// rule). The nodes' state is guarded by one mutex; change events come from
// ITK ModifiedEvent observers that the storage attaches to a node, its
// property lists and its data when the node is added, follows when the
// node's data or lists change, and detaches when the node is removed or the
// storage dies.
class VREXCORE_EXPORT StandaloneDataStorage : public DataStorage
{
public:
  vrexClassMacro(StandaloneDataStorage, DataStorage);
  vrexNewMacro(Self);

  using DataStorage::Add;
  using DataStorage::Remove;
  void Add(DataNode* node, const SetOfObjects* parents) override;
  void Remove(const DataNode* node) override;
  bool Exists(const DataNode* node) const override;
  SetOfObjects::ConstPointer GetAll() const override;
  SetOfObjects::ConstPointer GetSources(const DataNode* node,
                                        const NodePredicateBase* condition = nullptr,
                                        bool onlyDirectSources = true) const override;
  SetOfObjects::ConstPointer GetDerivations(const DataNode* node,
                                            const NodePredicateBase* condition = nullptr,
                                            bool onlyDirectDerivations = true) const override;

protected:
  StandaloneDataStorage();
  ~StandaloneDataStorage() override;
  void PrintSelf(std::ostream& os, itk::Indent indent) const override;

private:
  struct Impl;
  std::shared_ptr<Impl> m_Impl;
};
} // namespace vrex

#endif
