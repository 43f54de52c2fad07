/*
 * Builds identifiers from a fixed prefix and 32 hex digits, which come from two 64-bit draws of a
 * random engine.
 */
#include "vrexUIDGenerator.h"

#include <cstdint>
#include <random>

namespace vrex
{
namespace
{
std::mt19937_64& Engine()
{
  // Each thread seeds its own engine on first use, so concurrent calls share no state and need no
  // lock.
  thread_local std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{ device(), device(), device(), device(), device(), device(), device(), device() };
    return std::mt19937_64(seed);
  }();
  return engine;
}

void AppendHex(std::string& text, std::uint64_t value)
{
  static const char digits[] = "0123456789abcdef";
  // Goes from the top four bits down and keeps leading zeros, so a value always gives 16 digits:
  // 0x1f ends in "001f".
  for (int shift = 60; shift >= 0; shift -= 4)
    text += digits[(value >> shift) & 0xF];
}
} // namespace

UIDGenerator::UIDGenerator(const char* prefix)
  : m_Prefix(prefix ? prefix : "")
{
}

std::string UIDGenerator::GetUID()
{
  std::string uid = m_Prefix;
  uid.reserve(m_Prefix.size() + 32);
  auto& engine = Engine();
  AppendHex(uid, engine());
  AppendHex(uid, engine());
  return uid;
}
} // namespace vrex
