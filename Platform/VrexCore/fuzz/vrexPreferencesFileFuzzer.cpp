// Fuzz entry point: a preferences file loaded by the preferences service,
// then saved again.

#include "vrexCoreServices.h"
#include "vrexIPreferencesService.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const char* path = "input.xml";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  vrex::IPreferencesService* service = vrex::CoreServices::GetPreferencesService(nullptr);
  service->InitializeStorage(path);
  service->GetSystemPreferences()->Node("fuzz")->Put("key", "value");
  service->Flush();
  return 0;
}
