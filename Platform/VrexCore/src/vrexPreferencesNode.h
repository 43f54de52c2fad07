#ifndef VREXPREFERENCESNODE_H
#define VREXPREFERENCESNODE_H

#include "vrexIPreferences.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vrex
{
namespace detail
{
class PreferencesService;

// True for valid UTF-8 without the control characters that XML 1.0 cannot
// hold (tab, line feed and carriage return are fine).
bool IsStorableText(const std::string& text);

// A node of the preferences tree; all state is guarded by the service's
// lock.
class PreferencesNode : public IPreferences
{
public:
  PreferencesNode(PreferencesService* service, PreferencesNode* parent, const std::string& name);
  ~PreferencesNode() override;

  std::string Get(const std::string& key, const std::string& defaultValue) const override;
  void Put(const std::string& key, const std::string& value) override;
  std::vector<std::string> Keys() const override;
  bool HasKey(const std::string& key) const override;
  void Remove(const std::string& key) override;
  void Clear() override;
  void Flush() override;
  IPreferences* Node(const std::string& path) override;
  bool NodeExists(const std::string& path) const override;
  std::vector<std::string> ChildrenNames() const override;
  IPreferences* Parent() const override;
  std::string Name() const override;
  std::string AbsolutePath() const override;
  void RemoveNode() override;
  bool IsRemoved() const override;

  // Unlocked helpers for the service (the caller holds the lock).
  PreferencesNode* ChildLocked(const std::string& name, bool create);
  void DetachSubtreeLocked(std::vector<std::unique_ptr<PreferencesNode>>& graveyard);
  std::map<std::string, std::string>& ValuesLocked() { return m_Values; }
  const std::map<std::string, std::string>& ValuesLocked() const { return m_Values; }
  const std::map<std::string, std::unique_ptr<PreferencesNode>>& ChildrenLocked() const { return m_Children; }

private:
  // The node at path (relative to this node or, with a leading '/', to the
  // root); null when it does not exist and create is false.
  PreferencesNode* ResolveLocked(const std::string& path, bool create);
  void CheckNotRemovedLocked(const char* operation) const;
  void SendChanges(const std::vector<ChangeEvent>& changes);

  PreferencesService* m_Service;
  PreferencesNode* m_Parent;
  std::string m_Name;
  bool m_Removed = false;
  std::map<std::string, std::string> m_Values;
  std::map<std::string, std::unique_ptr<PreferencesNode>> m_Children;
};
} // namespace detail
} // namespace vrex

#endif
