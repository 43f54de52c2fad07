/*
 * Keeps the current algorithm selection and tells listeners when SetInfoSelection changes it. Both
 * setters write the same member, so a selection stored silently by SetSelection is also what the
 * next SetInfoSelection compares against.
 */
#include "vrexAlgorithmInfoSelectionProvider.h"

#include <orvaneSelectionChangedEvent.h>

namespace vrex
{
AlgorithmInfoSelectionProvider::AlgorithmInfoSelectionProvider() = default;

AlgorithmInfoSelectionProvider::~AlgorithmInfoSelectionProvider() = default;

void AlgorithmInfoSelectionProvider::AddSelectionChangedListener(orvane::ISelectionChangedListener* listener)
{
  m_SelectionEvents.AddListener(listener);
}

void AlgorithmInfoSelectionProvider::RemoveSelectionChangedListener(orvane::ISelectionChangedListener* listener)
{
  m_SelectionEvents.RemoveListener(listener);
}

orvane::ISelection::ConstPointer AlgorithmInfoSelectionProvider::GetSelection() const
{
  return m_CurrentSelection;
}

void AlgorithmInfoSelectionProvider::SetSelection(orvane::ISelection::ConstPointer selection)
{
  m_CurrentSelection = selection.Cast<const CRGAlgorithmInfoSelection>();
}

CRGAlgorithmInfoSelection::ConstPointer AlgorithmInfoSelectionProvider::GetInfoSelection() const
{
  return m_CurrentSelection;
}

void AlgorithmInfoSelectionProvider::SetInfoSelection(CRGAlgorithmInfoSelection::ConstPointer selection)
{
  bool equal = false;
  // Null is handled apart because operator== needs an object to be called on: two nulls are equal,
  // one null is a change and is announced.
  if (!m_CurrentSelection || !selection)
    equal = !m_CurrentSelection && !selection;
  else
    equal = m_CurrentSelection->operator==(selection.GetPointer());
  if (equal)
    return;

  // Stored before the event goes out, so a listener that calls GetSelection() already gets the new
  // selection.
  m_CurrentSelection = selection;
  const orvane::SelectionChangedEvent::Pointer event(
    new orvane::SelectionChangedEvent(orvane::ISelectionProvider::Pointer(this), selection));
  m_SelectionEvents.selectionChanged(event);
}
} // namespace vrex
