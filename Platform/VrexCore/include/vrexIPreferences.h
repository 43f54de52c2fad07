#ifndef VREXIPREFERENCES_H
#define VREXIPREFERENCES_H

#include "vrexCoreExports.h"
#include "vrexMessage.h"

#include <string>
#include <vector>

namespace vrex
{
// One node of the preferences tree: text values by key (UTF-8) and named
// child nodes. Typed values are stored as text ("true"/"false", decimal
// numbers in the "C" notation); a typed getter answers its default when the
// key is missing or its text does not parse.
//
// Paths: "a/b" is relative to this node, "/a/b" starts at the root, so from
// the root Node("/x") and Node("x") are the same node; "" is this node.
// Node creates missing nodes; an empty path component ("a//b", "a/") is
// refused with vrex::Exception.
//
// Every value change (Put of a new value, Remove, Clear) sends OnChanged per
// key and then OnPropertyChanged once, synchronously, outside the tree's
// lock. A removed node stays a valid object: it reads as empty and refuses
// changes with vrex::Exception. The tree is meant for the GUI thread; it is
// guarded by one lock all the same.
class VREXCORE_EXPORT IPreferences
{
public:
  class VREXCORE_EXPORT ChangeEvent
  {
  public:
    ChangeEvent(const IPreferences* source,
                const std::string& property,
                const std::string& oldValue,
                const std::string& newValue);
    const IPreferences* GetSource() const { return m_Source; }
    std::string GetProperty() const { return m_Property; }
    // "" when the key did not exist before, or no longer exists.
    std::string GetOldValue() const { return m_OldValue; }
    std::string GetNewValue() const { return m_NewValue; }

  private:
    const IPreferences* m_Source;
    std::string m_Property;
    std::string m_OldValue;
    std::string m_NewValue;
  };

  virtual ~IPreferences();

  virtual std::string Get(const std::string& key, const std::string& defaultValue) const = 0;
  virtual void Put(const std::string& key, const std::string& value) = 0;
  bool GetBool(const std::string& key, bool defaultValue) const;
  void PutBool(const std::string& key, bool value);
  int GetInt(const std::string& key, int defaultValue) const;
  void PutInt(const std::string& key, int value);
  float GetFloat(const std::string& key, float defaultValue) const;
  void PutFloat(const std::string& key, float value);
  double GetDouble(const std::string& key, double defaultValue) const;
  void PutDouble(const std::string& key, double value);

  // Keys of this node in byte order.
  virtual std::vector<std::string> Keys() const = 0;
  virtual bool HasKey(const std::string& key) const = 0;
  virtual void Remove(const std::string& key) = 0;
  // Removes every key of this node (not of its children).
  virtual void Clear() = 0;
  // Writes the whole tree to its file.
  virtual void Flush() = 0;

  virtual IPreferences* Node(const std::string& path) = 0;
  virtual bool NodeExists(const std::string& path) const = 0;
  virtual std::vector<std::string> ChildrenNames() const = 0;
  // Null for the root.
  virtual IPreferences* Parent() const = 0;
  // "" for the root.
  virtual std::string Name() const = 0;
  // "/" for the root, else "/a/b".
  virtual std::string AbsolutePath() const = 0;
  // Removes this node and its subtree from the tree (the root refuses).
  virtual void RemoveNode() = 0;
  virtual bool IsRemoved() const = 0;

  Message1<const ChangeEvent&> OnChanged;
  Message1<const IPreferences*> OnPropertyChanged;
};
} // namespace vrex

#endif
