#ifndef VREXALGORITHMINFOSELECTIONPROVIDER_H
#define VREXALGORITHMINFOSELECTIONPROVIDER_H

#include "vrexCRGAlgorithmInfoSelection.h"

#include <orvaneISelectionChangedListener.h>
#include <orvaneISelectionProvider.h>

#include <QObject>

namespace vrex
{
// The selection provider of the algorithm browser. SetInfoSelection
// announces a selection only when it is unequal to the current one (records
// compare by identity, so the same algorithm after a rescan is a new
// selection); SetSelection from the framework stores without telling
// anyone. Listeners are called in the caller's thread; the listener list
// carries its own mutex, the current selection is for the GUI thread.
class AlgorithmInfoSelectionProvider : public QObject, public orvane::ISelectionProvider
{
  Q_OBJECT

public:
  orvaneObjectMacro(vrex::AlgorithmInfoSelectionProvider, QObject, orvane::ISelectionProvider)

  AlgorithmInfoSelectionProvider();
  ~AlgorithmInfoSelectionProvider() override;

  void AddSelectionChangedListener(orvane::ISelectionChangedListener* listener) override;
  void RemoveSelectionChangedListener(orvane::ISelectionChangedListener* listener) override;
  orvane::ISelection::ConstPointer GetSelection() const override;
  // Stores selection when it is a CRGAlgorithmInfoSelection, else null.
  void SetSelection(orvane::ISelection::ConstPointer selection) override;

  CRGAlgorithmInfoSelection::ConstPointer GetInfoSelection() const;
  void SetInfoSelection(CRGAlgorithmInfoSelection::ConstPointer selection);

private:
  orvane::ISelectionChangedListener::Events m_SelectionEvents;
  CRGAlgorithmInfoSelection::ConstPointer m_CurrentSelection;
};
} // namespace vrex

#endif
