#include "vrexCommon.h"

#include <itkEventObject.h>
#include <itkObject.h>

namespace vrex
{
namespace detail
{
bool ReleaseReference(const itk::LightObject* object, std::atomic<int>& count) noexcept
{
  int current = count.load();
  for (;;)
  {
    if (current > 1)
    {
      if (count.compare_exchange_weak(current, current - 1))
        return false;
      continue;
    }
    // The caller holds the only reference; observers may still take one.
    if (const auto* observed = dynamic_cast<const itk::Object*>(object))
    {
      try
      {
        observed->InvokeEvent(itk::DeleteEvent());
      }
      catch (...)
      {
      }
    }
    int expected = 1;
    if (count.compare_exchange_strong(expected, 0))
      return true;
    current = count.load();
  }
}
} // namespace detail
} // namespace vrex
