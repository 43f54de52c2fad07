#ifndef PXSERVICEINTERFACE_H
#define PXSERVICEINTERFACE_H

#include <map>
#include <string>

namespace px
{
// Maps an interface id to the service object's address seen as that
// interface (the addresses differ under multiple inheritance).
using InterfaceMap = std::map<std::string, void*>;

// Interface id of a service interface; declared with
// PX_DECLARE_SERVICE_INTERFACE. Using an undeclared interface is a compile
// error.
template <class I>
struct ServiceInterfaceTraits;

template <class I>
const char* ServiceInterfaceId()
{
  return ServiceInterfaceTraits<I>::Id();
}
} // namespace px

// Use at global namespace scope, after the interface's declaration:
//   PX_DECLARE_SERVICE_INTERFACE(vrex::IFileReader, "org.vrex.IFileReader")
#define PX_DECLARE_SERVICE_INTERFACE(Interface, IdText)                                                                \
  namespace px                                                                                                         \
  {                                                                                                                    \
  template <>                                                                                                          \
  struct ServiceInterfaceTraits<Interface>                                                                             \
  {                                                                                                                    \
    static const char* Id() { return IdText; }                                                                         \
  };                                                                                                                   \
  }

#endif
