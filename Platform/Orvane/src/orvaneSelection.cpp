/*
 * Implements a list-like selection, the event that carries a selection, and a provider that stores
 * the current one and announces changes. SetSelection replaces the stored pointer under a mutex,
 * then wraps provider and selection in an event and sends it to the listeners. Listeners are
 * registered as delegates made from the object and its SelectionChanged method, so removal builds
 * an equal delegate to name the entry.
 */
#include "orvaneISelection.h"
#include "orvaneISelectionChangedListener.h"
#include "orvaneISelectionProvider.h"
#include "orvaneIStructuredSelection.h"
#include "orvaneSelectionChangedEvent.h"
#include "orvaneStructuredSelection.h"

// Key functions of the selection interfaces: their vtables and type
// information live in this library only.
namespace orvane
{
  ISelection::~ISelection() = default;
  IStructuredSelection::~IStructuredSelection() = default;
  ISelectionProvider::~ISelectionProvider() = default;
  ISelectionChangedListener::~ISelectionChangedListener() = default;

  void ISelectionChangedListener::Events::AddListener(ISelectionChangedListener* listener)
  {
    // A null listener is ignored here and in RemoveListener, so no delegate is built around a null
    // object.
    if (listener != nullptr)
      selectionChanged.AddListener(Delegate(listener, &ISelectionChangedListener::SelectionChanged));
  }

  void ISelectionChangedListener::Events::RemoveListener(ISelectionChangedListener* listener)
  {
    if (listener != nullptr)
      selectionChanged.RemoveListener(Delegate(listener, &ISelectionChangedListener::SelectionChanged));
  }

  SelectionChangedEvent::SelectionChangedEvent(ISelectionProvider::Pointer source, ISelection::ConstPointer selection)
    : m_Source(std::move(source)), m_Selection(std::move(selection))
  {
  }

  SelectionChangedEvent::~SelectionChangedEvent() = default;

  ISelection::ConstPointer SelectionChangedEvent::GetSelection() const
  {
    return m_Selection;
  }

  ISelectionProvider::Pointer SelectionChangedEvent::GetSelectionProvider() const
  {
    return m_Source;
  }

  StructuredSelection::StructuredSelection() : m_Elements(new ContainerType) {}

  StructuredSelection::StructuredSelection(const Object::Pointer& element) : m_Elements(new ContainerType)
  {
    // A null element gives an empty selection of size 0. The vector constructor below does not
    // filter: a null pointer in its input is kept and counted.
    if (element)
      m_Elements->push_back(element);
  }

  StructuredSelection::StructuredSelection(const std::vector<Object::Pointer>& elements)
    : m_Elements(new ContainerType(elements))
  {
  }

  StructuredSelection::~StructuredSelection() = default;

  bool StructuredSelection::IsEmpty() const
  {
    return m_Elements->empty();
  }

  Object::Pointer StructuredSelection::GetFirstElement() const
  {
    // Calling front() on an empty vector is undefined, so an empty selection answers with a null
    // pointer.
    return m_Elements->empty() ? Object::Pointer() : m_Elements->front();
  }

  StructuredSelection::iterator StructuredSelection::Begin() const
  {
    // Begin and End point into the container of this selection, so the selection must stay alive
    // while they are in use.
    return m_Elements->cbegin();
  }

  StructuredSelection::iterator StructuredSelection::End() const
  {
    return m_Elements->cend();
  }

  int StructuredSelection::Size() const
  {
    return static_cast<int>(m_Elements->size());
  }

  StructuredSelection::ContainerType::Pointer StructuredSelection::ToVector() const
  {
    // The caller gets a new container and can change it without touching this selection; the
    // elements themselves are shared.
    return ContainerType::Pointer(new ContainerType(*m_Elements));
  }

  bool StructuredSelection::operator==(const Object* other) const
  {
    // dynamic_cast turns a null argument into null, which compares unequal. Other implementations
    // of IStructuredSelection are accepted too.
    const auto* selection = dynamic_cast<const IStructuredSelection*>(other);
    if (selection == nullptr || selection->Size() != Size())
      return false;
    // This form of std::equal reads as many elements from the second range as the first one has,
    // so the size check must come first. Order counts: the elements a, b do not equal b, a.
    return std::equal(Begin(), End(), selection->Begin());
  }
}

#include "orvaneSelectionProvider.h"

namespace orvane
{
  SelectionProvider::SelectionProvider() = default;
  SelectionProvider::~SelectionProvider() = default;

  void SelectionProvider::AddSelectionChangedListener(ISelectionChangedListener* listener)
  {
    m_Events.AddListener(listener);
  }

  void SelectionProvider::RemoveSelectionChangedListener(ISelectionChangedListener* listener)
  {
    m_Events.RemoveListener(listener);
  }

  ISelection::ConstPointer SelectionProvider::GetSelection() const
  {
    Poco::FastMutex::ScopedLock lock(m_Mutex);
    return m_Selection;
  }

  void SelectionProvider::SetSelection(ISelection::ConstPointer selection)
  {
    {
      // The inner block releases the mutex before the event goes out. FastMutex is not recursive,
      // so a listener calling GetSelection would otherwise deadlock.
      Poco::FastMutex::ScopedLock lock(m_Mutex);
      m_Selection = selection;
    }
    // The event carries the argument and not m_Selection, which another thread may have replaced
    // by now. Setting the same selection again still sends an event.
    m_Events.selectionChanged(SelectionChangedEvent::Pointer(
      new SelectionChangedEvent(ISelectionProvider::Pointer(this), selection)));
  }

  std::size_t SelectionProvider::GetListenerCount() const
  {
    return m_Events.selectionChanged.GetListenerCount();
  }
}
