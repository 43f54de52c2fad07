#ifndef ORVANEIWORKBENCHPRESENTATION_H
#define ORVANEIWORKBENCHPRESENTATION_H

#include "orvaneExports.h"

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace orvane
{
  // How a page's parts are shown: each part gets a container widget (its
  // control's parent) in a view dock or in the editor area. The page drives
  // the presentation; the presentation reports what the user did (focus, tab
  // and dock changes, close buttons) to its listener. GUI thread only.
  class ORVANE_EXPORT IWorkbenchPresentation
  {
  public:
    enum class PartKind
    {
      View,
      Editor
    };

    class ORVANE_EXPORT Listener
    {
    public:
      virtual ~Listener();
      virtual void PartVisibilityChanged(QWidget* container, bool visible) = 0;
      virtual void PartActivatedByUser(QWidget* container) = 0;
      // The user closed the dock or tab; the page closes the part.
      virtual void PartCloseRequested(QWidget* container) = 0;
    };

    virtual ~IWorkbenchPresentation();

    virtual void SetListener(Listener* listener) = 0;
    virtual QWidget* GetShell() const = 0;

    // A new container for a part, shown (and current, for an editor).
    virtual QWidget* AddPart(PartKind kind, const QString& id, const QString& title, const QIcon& icon) = 0;
    // Removes the part's dock or tab; the container is hidden and unparented,
    // and the caller deletes it once the part is destroyed (the part's
    // destructor may still use its widgets).
    virtual void RemovePart(QWidget* container) = 0;
    virtual void ShowPart(QWidget* container) = 0;
    virtual void HidePart(QWidget* container) = 0;
    // Shows the part and brings it to the front (raises its dock, makes its tab current).
    virtual void ActivatePart(QWidget* container) = 0;
    virtual bool IsPartVisible(QWidget* container) const = 0;
    virtual void SetPartTitle(QWidget* container, const QString& title) = 0;

    // The dock state (QMainWindow::saveState), and its restoration.
    virtual QByteArray SaveLayout() const = 0;
    virtual bool RestoreLayout(const QByteArray& state) = 0;
    // A perspective's default layout: hide every view dock (editorAreaOnly),
    // or show the listed views' docks and hide the others (an empty list
    // leaves the docks as they are).
    virtual void ApplyDefaultLayout(bool editorAreaOnly, const QStringList& viewIds) = 0;
  };
}

#endif
