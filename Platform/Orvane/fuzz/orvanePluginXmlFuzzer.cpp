// Fuzz entry point: the bytes as the plugin.xml of a plug-in that the
// extension registry reads; the registry keeps the elements of a sound file
// and refuses any other with a reason.

#include "orvaneExtensionRegistry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  orvane::ExtensionRegistry registry;
  const bool accepted =
    registry.AddContribution("fuzz", QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
  if (accepted != registry.GetProblems().isEmpty())
    std::abort(); // a refusal without a reason, or a reason without a refusal
  return 0;
}
