#ifndef VREXLOCALSTORAGEHANDLER_H
#define VREXLOCALSTORAGEHANDLER_H

#include "vrexBaseRenderer.h"
#include "vrexCoreExports.h"

#include <map>
#include <memory>

namespace vrex
{
// The untyped side of a LocalStorageHandler, as the renderers know it.
class VREXCORE_EXPORT LocalStorageHandlerBase
{
public:
  LocalStorageHandlerBase();
  virtual ~LocalStorageHandlerBase();
  LocalStorageHandlerBase(const LocalStorageHandlerBase&) = delete;
  LocalStorageHandlerBase& operator=(const LocalStorageHandlerBase&) = delete;

  // Deletes the renderer's storage; with unregisterFromRenderer the renderer
  // forgets this handler (a dying renderer passes false).
  virtual void ClearLocalStorage(BaseRenderer* renderer, bool unregisterFromRenderer = true) = 0;
};

// One storage of type L (a Mapper::BaseLocalStorage) per renderer, created
// on first request. The handler registers with each renderer it serves: a
// dying renderer clears its storage here, and a dying handler unregisters
// from every renderer, so neither side is ever left with a dangling pointer.
// GUI thread only.
template <class L>
class LocalStorageHandler : public LocalStorageHandlerBase
{
public:
  LocalStorageHandler() = default;
  ~LocalStorageHandler() override
  {
    for (auto& entry : m_Storages)
      entry.first->UnregisterLocalStorageHandler(this);
    m_Storages.clear();
  }

  // Null for a null renderer.
  L* GetLocalStorage(BaseRenderer* renderer)
  {
    if (!renderer)
      return nullptr;
    auto it = m_Storages.find(renderer);
    if (it == m_Storages.end())
    {
      it = m_Storages.emplace(renderer, std::make_unique<L>()).first;
      renderer->RegisterLocalStorageHandler(this);
    }
    return it->second.get();
  }

  void ClearLocalStorage(BaseRenderer* renderer, bool unregisterFromRenderer = true) override
  {
    auto it = m_Storages.find(renderer);
    if (it == m_Storages.end())
      return;
    // Erase before deleting, so a storage destructor that reaches back into
    // the handler finds a consistent map.
    std::unique_ptr<L> storage = std::move(it->second);
    m_Storages.erase(it);
    storage.reset();
    if (unregisterFromRenderer)
      renderer->UnregisterLocalStorageHandler(this);
  }

  bool HasLocalStorage(const BaseRenderer* renderer) const
  {
    return m_Storages.count(const_cast<BaseRenderer*>(renderer)) > 0;
  }
  std::size_t GetNumberOfLocalStorages() const { return m_Storages.size(); }

private:
  std::map<BaseRenderer*, std::unique_ptr<L>> m_Storages;
};
} // namespace vrex

#endif
