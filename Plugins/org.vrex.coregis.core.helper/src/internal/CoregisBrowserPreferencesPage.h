#ifndef COREGISBROWSERPREFERENCESPAGE_H
#define COREGISBROWSERPREFERENCESPAGE_H

#include <orvaneIQtPreferencePage.h>

#include <QObject>
#include <QStringList>

#include <string>

class QCheckBox;
class QvrexDirectoryListWidget;
class QvrexFileListWidget;

// The preference page "Coregis": where the algorithm browser looks for
// algorithm libraries (five switches and two lists, see
// CoregisBrowserConstants). The controls show the stored values once
// created and stay as edited until PerformOk stores all seven keys or
// Update shows the stored values again; PerformCancel stores nothing. The
// page itself validates nothing: the path lists take only entries that
// exist and are readable and executable. GUI thread only.
class CoregisBrowserPreferencesPage : public QObject, public orvane::IQtPreferencePage
{
  Q_OBJECT
  Q_INTERFACES(orvane::IQtPreferencePage)

public:
  orvaneObjectMacro(CoregisBrowserPreferencesPage, orvane::IQtPreferencePage)

  CoregisBrowserPreferencesPage();
  ~CoregisBrowserPreferencesPage() override;

  void Init(orvane::SmartPointer<orvane::IWorkbench> workbench) override;
  void CreateQtControl(QWidget* parent) override;
  QWidget* GetQtControl() const override;
  bool PerformOk() override;
  void PerformCancel() override;
  void Update() override;

  // The entries joined by ";" as UTF-8 (empty for an empty list).
  std::string ConvertToString(const QStringList& list) const;

private:
  QWidget* m_MainControl = nullptr;
  QCheckBox* m_DebugOutput = nullptr;
  QCheckBox* m_LoadFromHomeDir = nullptr;
  QCheckBox* m_LoadFromCurrentDir = nullptr;
  QCheckBox* m_LoadFromApplicationDir = nullptr;
  QCheckBox* m_LoadFromAutoLoadPathDir = nullptr;
  QvrexDirectoryListWidget* m_AlgDirectories = nullptr;
  QvrexFileListWidget* m_AlgFiles = nullptr;
};

#endif
