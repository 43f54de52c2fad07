#ifndef WBTESTVIEWS_H
#define WBTESTVIEWS_H

#include "orvaneIPartListener.h"
#include "orvaneQtViewPart.h"
#include "orvaneSelectionChangedAdapter.h"
#include "orvaneSelectionProvider.h"

#include <memory>
#include <vector>

#define WBTEST_EXPORT __attribute__((visibility("default")))

// What a test view received from the selection service.
struct WBTEST_EXPORT wbTestDelivery
{
  QString partId;
  orvane::ISelection::ConstPointer selection;
};

// Listens to the window's selection service from CreateQtPartControl on and
// removes itself in its destructor through its site, as the system's views do.
class WBTEST_EXPORT wbTestListeningView : public orvane::QtViewPart
{
  Q_OBJECT

public:
  wbTestListeningView();
  ~wbTestListeningView() override;
  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override;

  void OnSelection(const orvane::IWorkbenchPart::Pointer& part, const orvane::ISelection::ConstPointer& selection);

  std::vector<wbTestDelivery> received;
  // GetSelection() of the service while the control was being built.
  orvane::ISelection::ConstPointer selectionAtCreation;

private:
  std::unique_ptr<orvane::SelectionChangedAdapter<wbTestListeningView>> m_Adapter;
};

// A listening view that also offers selections through a provider on its site.
class WBTEST_EXPORT wbTestSelectionView : public wbTestListeningView
{
  Q_OBJECT

public:
  void CreateQtPartControl(QWidget* parent) override;
  void Fire(const orvane::ISelection::ConstPointer& selection);
  // Sets a new provider on the site; returns the old one (no longer followed).
  orvane::SelectionProvider::Pointer ReplaceProvider();

private:
  orvane::SelectionProvider::Pointer m_Provider;
};

// Adds selection and part listeners, then fails to build its control.
class WBTEST_EXPORT wbTestThrowingView : public orvane::QtViewPart, public orvane::IPartListener
{
  Q_OBJECT

public:
  wbTestThrowingView();
  ~wbTestThrowingView() override;
  void CreateQtPartControl(QWidget* parent) override;
  void SetFocus() override {}
  Events::Types GetPartEventTypes() const override { return Events::ALL; }
  void OnSelection(const orvane::IWorkbenchPart::Pointer&, const orvane::ISelection::ConstPointer&) {}

private:
  std::unique_ptr<orvane::SelectionChangedAdapter<wbTestThrowingView>> m_Adapter;
};

#endif
