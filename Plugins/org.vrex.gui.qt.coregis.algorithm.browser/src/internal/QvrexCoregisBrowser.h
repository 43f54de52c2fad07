#ifndef QVREXCOREGISBROWSER_H
#define QVREXCOREGISBROWSER_H

#include "ui_CoregisBrowserControls.h"
#include "vrexAlgorithmInfoSelectionProvider.h"

#include <QvrexAbstractView.h>

#include <crgDeploymentDLLInfo.h>
#include <itkEventObject.h>
#include <itkObject.h>

#include <QStringList>

#include <vector>

class QSortFilterProxyModel;
class QvrexAlgorithmListModel;

// The workbench view from which the user picks a registration algorithm.
// A scan ("Rescan", or any change of the algorithm-search preferences)
// inspects the algorithm libraries of the configured search locations and
// lists the valid ones in a filterable table; a mouse click on a row shows
// the algorithm's profile and publishes its record as a
// vrex::CRGAlgorithmInfoSelection through the view's selection provider.
// Creating the view starts no scan. Every failure of a scan goes to the
// status bar and the log. Everything runs in the GUI thread; a scan blocks
// it while the candidate libraries are opened and closed.
class QvrexCoregisBrowser : public QvrexAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvrexCoregisBrowser();
  ~QvrexCoregisBrowser() override;

  void SetFocus() override;

protected:
  void CreateQtPartControl(QWidget* parent) override;
  void SetSelectionProvider() override;
  void OnPreferencesChanged(const vrex::IPreferences* preferences) override;

protected Q_SLOTS:
  virtual void CreateConnections();
  void OnSearchFolderButtonPushed();
  void OnAlgoListSelectionChanged(const QModelIndex& index);
  void OnSearchChanged(const QString& text);

protected:
  void OnValidDeploymentEvent(const itk::Object* caller, const itk::EventObject& event);
  void OnInvalidDeploymentEvent(const itk::Object* caller, const itk::EventObject& event);
  // Builds the search list from the preferences (and the environment).
  void RetrieveAndStorePreferenceValues();
  vrex::IPreferences* RetrievePreferences() const;
  void Error(QString message);

private:
  using AlgorithmListType = std::vector<crg::deployment::DLLInfo::Pointer>;

  Ui::CoregisBrowserControls m_Controls;
  QWidget* m_Parent = nullptr;
  vrex::AlgorithmInfoSelectionProvider::Pointer m_SelectionProvider;
  AlgorithmListType m_DLLInfoList;
  QStringList m_currentSearchPaths;
  QvrexAlgorithmListModel* m_algModel = nullptr;
  QSortFilterProxyModel* m_filterProxy = nullptr;
};

#endif
