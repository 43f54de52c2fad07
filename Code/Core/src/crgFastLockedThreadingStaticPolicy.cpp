#include "crgFastLockedThreadingStaticPolicy.h"

namespace crg
{
  namespace core
  {
    namespace services
    {
      std::mutex FastLockedThreadingStaticPolicy::_mutex;
    } // namespace services
  } // namespace core
} // namespace crg
