#ifndef ORVANEWORKBENCH_H
#define ORVANEWORKBENCH_H

#include "orvaneIWorkbench.h"
#include "orvaneIWorkbenchPresentation.h"
#include "orvaneIWorkbenchStateStore.h"
#include "orvaneIWorkbenchWindow.h"
#include "orvaneMessage.h"

#include <QStringList>

#include <memory>

class ctkPluginFramework;

namespace orvane
{
  class WorkbenchPage;
  class WorkbenchWindow;

  // The workbench model: one window with one page on a presentation, parts
  // created from the extension registry of the framework's started plug-ins,
  // the perspective registry (with the "org.orvane.ui.perspectives"
  // elements) and the intro manager of one product. GUI thread only.
  class ORVANE_EXPORT Workbench : public IWorkbench
  {
    orvaneObjectMacro(orvane::Workbench, IWorkbench)

    // The presentation and the framework must outlive the workbench. The
    // workbench becomes PlatformUI::GetWorkbench().
    static Pointer Create(IWorkbenchPresentation* presentation, ctkPluginFramework* framework,
                          const QString& productId = QString());
    ~Workbench() override;

    IWorkbenchPage::Pointer ShowPerspective(const QString& perspectiveId, IWorkbenchWindow::Pointer window) override;
    bool IsClosing() const override;
    IPerspectiveRegistry* GetPerspectiveRegistry() const override;
    IIntroManager* GetIntroManager() const override;
    IWorkbenchWindow::Pointer GetActiveWorkbenchWindow() const override;
    ExtensionRegistry* GetExtensionRegistry() const override;
    bool Close() override;

    QString GetProductId() const;
    IWorkbenchPresentation* GetPresentation() const;
    // Reads the plugin.xml of plug-ins started since (and their perspectives).
    void RefreshExtensions();
    // Not owned; must outlive the workbench. Null: state kept in memory only.
    void SetStateStore(IWorkbenchStateStore* store);
    IWorkbenchStateStore* GetStateStore() const;
    // The perspective shown last, as the state store keeps it (a new store
    // may hold the one of an earlier run); empty when none is stored or the
    // registry does not know it (any more).
    QString GetLastActivePerspective() const;

    // Every problem reported (parts that failed, unknown perspectives, ...),
    // also written to vrex::platform::Diagnostics; ProblemReported lets the
    // host show them.
    QStringList GetProblems() const;
    Message1<const QString&> ProblemReported;
    void ReportProblem(const QString& problem);

  protected:
    Workbench(IWorkbenchPresentation* presentation, ctkPluginFramework* framework, const QString& productId);

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
  };
}

#endif
