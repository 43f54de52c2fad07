#ifndef VREXIDENTIFIABLE_H
#define VREXIDENTIFIABLE_H

#include "vrexCoreExports.h"

#include <memory>
#include <string>

namespace vrex
{
// An object with a UID text. A new object (and a copy) gets a fresh UID from
// UIDGenerator; SetUID replaces it. Thread-safe.
class VREXCORE_EXPORT Identifiable
{
public:
  Identifiable();
  explicit Identifiable(const std::string& uid);
  Identifiable(const Identifiable& other);
  Identifiable& operator=(const Identifiable& other);
  virtual ~Identifiable();

  virtual std::string GetUID() const;
  virtual void SetUID(const std::string& uid);

private:
  struct Impl;
  std::unique_ptr<Impl> m_Impl;
};
} // namespace vrex

#endif
