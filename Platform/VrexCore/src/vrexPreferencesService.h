#ifndef VREXPREFERENCESSERVICE_H
#define VREXPREFERENCESSERVICE_H

#include "vrexIPreferencesService.h"
#include "vrexPreferencesNode.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vrex
{
namespace detail
{
// The built-in preferences service.
class PreferencesService : public IPreferencesService
{
public:
  PreferencesService();
  ~PreferencesService() override;

  IPreferences* GetSystemPreferences() override;
  void InitializeStorage(const std::string& file) override;
  std::string GetStorageFile() const override;
  void Flush() override;

  std::recursive_mutex& Mutex() const { return m_Mutex; }
  void MarkChangedLocked() { m_Changed = true; }
  void BuryLocked(std::unique_ptr<PreferencesNode> node);

private:
  void EnsureLoadedLocked();
  void LoadLocked();

  mutable std::recursive_mutex m_Mutex;
  std::string m_File;
  bool m_Loaded = false;
  bool m_Changed = false;
  bool m_KeepDamagedFile = false;
  std::unique_ptr<PreferencesNode> m_Root;
  // Removed nodes stay alive, so that pointers held by callers never dangle.
  std::vector<std::unique_ptr<PreferencesNode>> m_Graveyard;
};

// The process-wide built-in service (leaked on purpose; see the activator).
PreferencesService* GetBuiltInPreferencesService();
} // namespace detail
} // namespace vrex

#endif
