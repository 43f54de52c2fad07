/*
 * Holds what readers and writers have in common: options, mime type, description, ranking and the
 * service registration. The state sits in a detail::FileIOHalf to which the methods pass their
 * calls, while TInterface decides under which service interface the object is registered. A
 * registered object has to be withdrawn before it is taken apart, which the destructors see to.
 */
#include "vrexAbstractFileIOHalf.h"

#include "vrexFileIOHalf.h"

namespace vrex
{
template <class TInterface>
AbstractFileIOHalf<TInterface>::AbstractFileIOHalf()
  : m_Half(new detail::FileIOHalf())
{
}

template <class TInterface>
AbstractFileIOHalf<TInterface>::AbstractFileIOHalf(const CustomMimeType& mimeType, const std::string& description)
  : m_Half(new detail::FileIOHalf())
{
  m_Half->SetMimeType(mimeType);
  m_Half->description = description;
}

template <class TInterface>
AbstractFileIOHalf<TInterface>::AbstractFileIOHalf(const AbstractFileIOHalf& other)
  : TInterface(other)
  , m_Half(new detail::FileIOHalf(*other.m_Half))
{
}

template <class TInterface>
AbstractFileIOHalf<TInterface>::~AbstractFileIOHalf()
{
  // AbstractFileReader and AbstractFileWriter withdraw the service in their own destructors first,
  // so this call can meet a service that is already withdrawn.
  m_Half->Unregister();
}

template <class TInterface>
IFileIO::Options AbstractFileIOHalf<TInterface>::GetOptions() const
{
  return m_Half->options;
}

template <class TInterface>
px::Any AbstractFileIOHalf<TInterface>::GetOption(const std::string& name) const
{
  // An unknown name gives an empty Any; operator[] would add an entry for it instead.
  const auto it = m_Half->options.find(name);
  return it == m_Half->options.end() ? px::Any() : it->second;
}

template <class TInterface>
void AbstractFileIOHalf<TInterface>::SetOptions(const IFileIO::Options& options)
{
  m_Half->options = options;
}

template <class TInterface>
void AbstractFileIOHalf<TInterface>::SetOption(const std::string& name, const px::Any& value)
{
  m_Half->options[name] = value;
}

template <class TInterface>
const CustomMimeType* AbstractFileIOHalf<TInterface>::GetMimeType() const
{
  return m_Half->GetMimeType();
}

template <class TInterface>
std::string AbstractFileIOHalf<TInterface>::GetDescription() const
{
  return m_Half->description;
}

template <class TInterface>
int AbstractFileIOHalf<TInterface>::GetRanking() const
{
  return m_Half->ranking;
}

template <class TInterface>
void AbstractFileIOHalf<TInterface>::SetMimeType(const CustomMimeType& mimeType)
{
  m_Half->SetMimeType(mimeType);
}

template <class TInterface>
void AbstractFileIOHalf<TInterface>::SetDescription(const std::string& description)
{
  m_Half->description = description;
}

template <class TInterface>
void AbstractFileIOHalf<TInterface>::SetRanking(int ranking)
{
  // UpdateRanking takes no argument, so the new number must be stored first.
  m_Half->ranking = ranking;
  m_Half->UpdateRanking();
}

template <class TInterface>
void AbstractFileIOHalf<TInterface>::RegisterService(px::ModuleContext* context)
{
  // The cast picks the interface's own subobject; an object with both halves has one for reading
  // and one for writing.
  m_Half->Register(context, px::ServiceInterfaceId<TInterface>(), static_cast<TInterface*>(this),
                   GetAdditionalServiceProperties());
}

template <class TInterface>
void AbstractFileIOHalf<TInterface>::UnregisterService()
{
  m_Half->Unregister();
}

template <class TInterface>
px::ServiceProperties AbstractFileIOHalf<TInterface>::GetAdditionalServiceProperties() const
{
  return {};
}

// The member bodies are visible only here, so another interface needs its own line to link.
template class AbstractFileIOHalf<IFileReader>;
template class AbstractFileIOHalf<IFileWriter>;
} // namespace vrex
