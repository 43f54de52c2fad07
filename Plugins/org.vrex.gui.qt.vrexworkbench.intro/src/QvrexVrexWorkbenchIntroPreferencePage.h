#ifndef QVREXVREXWORKBENCHINTROPREFERENCEPAGE_H
#define QVREXVREXWORKBENCHINTROPREFERENCEPAGE_H

#include <orvaneIQtPreferencePage.h>

#include <QObject>

#include <memory>

namespace Ui
{
class QvrexVrexWorkbenchIntroPreferencePage;
}

// The preference page "Welcome Page": "show tips" of the node
// "org.vrex.qt.extapplicationintro". OK stores it (not flushed) and reloads
// the open welcome page, so that its tips follow at once; Cancel stores
// nothing. GUI thread only.
class QvrexVrexWorkbenchIntroPreferencePage : public QObject, public orvane::IQtPreferencePage
{
  Q_OBJECT
  Q_INTERFACES(orvane::IQtPreferencePage)

public:
  orvaneObjectMacro(QvrexVrexWorkbenchIntroPreferencePage, orvane::IQtPreferencePage)

  QvrexVrexWorkbenchIntroPreferencePage();
  ~QvrexVrexWorkbenchIntroPreferencePage() override;

  void Init(orvane::IWorkbench::Pointer workbench) override;
  void CreateQtControl(QWidget* parent) override;
  QWidget* GetQtControl() const override;
  bool PerformOk() override;
  void PerformCancel() override;
  void Update() override;

private:
  std::unique_ptr<Ui::QvrexVrexWorkbenchIntroPreferencePage> m_Ui;
  QWidget* m_Control = nullptr;
};

#endif
