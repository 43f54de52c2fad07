/*
 * Provides the shared behaviour of view, editor and intro parts. The Init methods store the site
 * in WorkbenchPart, and the typed getters cast it back from there. Changes of name or input travel
 * through FirePropertyChange to listeners, each wrapped in a delegate that names the part as
 * source. The Qt variants turn the untyped parent into a widget before the subclass builds its
 * controls.
 */
#include "orvaneEditorPart.h"
#include "orvaneIPropertyChangeListener.h"
#include "orvaneIWorkbenchPartReference.h"
#include "orvaneIntroPart.h"
#include "orvaneQtEditorPart.h"
#include "orvaneQtIntroPart.h"
#include "orvaneQtViewPart.h"
#include "orvaneViewPart.h"

// Key functions of the part interfaces and the part base classes.
namespace orvane
{
  IPropertyChangeListener::~IPropertyChangeListener() = default;
  IWorkbenchPart::~IWorkbenchPart() = default;
  IEditorInput::~IEditorInput() = default;
  IWorkbenchPartSite::~IWorkbenchPartSite() = default;
  IViewSite::~IViewSite() = default;
  IEditorSite::~IEditorSite() = default;
  IIntroSite::~IIntroSite() = default;
  IWorkbenchPartReference::~IWorkbenchPartReference() = default;
  IViewPart::~IViewPart() = default;
  IEditorPart::~IEditorPart() = default;
  IIntroPart::~IIntroPart() = default;

  namespace
  {
    // Calls a property listener with the part as source.
    class PropertyDelegate : public MessageAbstractDelegate1<int>
    {
    public:
      PropertyDelegate(IPropertyChangeListener* listener, IWorkbenchPart* source)
        : m_Listener(listener), m_Source(source)
      {
      }
      void Execute(int propertyId) const override
      {
        // The delegate keeps a raw pointer to the part and makes a smart pointer just for the
        // call, so a part's own listener list does not keep the part alive.
        m_Listener->PropertyChange(Object::Pointer(m_Source), propertyId);
      }
      bool operator==(const MessageAbstractDelegate1<int>* other) const override
      {
        const auto* same = dynamic_cast<const PropertyDelegate*>(other);
        // Leaving the source out makes a delegate built afresh for removal equal to the one added
        // earlier for the same listener.
        return same != nullptr && same->m_Listener == m_Listener;
      }
      MessageAbstractDelegate1<int>* Clone() const override { return new PropertyDelegate(*this); }

    private:
      IPropertyChangeListener* m_Listener;
      IWorkbenchPart* m_Source;
    };
  }

  WorkbenchPart::WorkbenchPart() = default;
  WorkbenchPart::~WorkbenchPart() = default;

  IWorkbenchPartSite::Pointer WorkbenchPart::GetSite() const
  {
    return m_Site;
  }

  QString WorkbenchPart::GetPartName() const
  {
    return m_PartName;
  }

  void WorkbenchPart::SetPartName(const QString& name)
  {
    // Setting the current name again ends here, so listeners hear of real changes only.
    if (name == m_PartName)
      return;
    m_PartName = name;
    FirePropertyChange(IWorkbenchPartConstants::PROP_TITLE);
  }

  void WorkbenchPart::AddPropertyListener(IPropertyChangeListener* listener)
  {
    if (listener)
      m_PropertyChanged.AddListener(PropertyDelegate(listener, this));
  }

  void WorkbenchPart::RemovePropertyListener(IPropertyChangeListener* listener)
  {
    if (listener)
      m_PropertyChanged.RemoveListener(PropertyDelegate(listener, this));
  }

  void WorkbenchPart::FirePropertyChange(int propertyId)
  {
    m_PropertyChanged.Send(propertyId);
  }

  // An empty function brings back the plain delete in DeleteSelf.
  void WorkbenchPart::SetDestroyFunction(std::function<void()> destroy)
  {
    m_DestroyFunction = std::move(destroy);
  }

  void WorkbenchPart::DeleteSelf() const
  {
    if (m_DestroyFunction)
    {
      // The function may destroy this part and with it the member, so it runs from a local that
      // outlives both.
      const std::function<void()> destroy = std::move(m_DestroyFunction);
      // A moved-from std::function has an unspecified content, hence the explicit reset.
      m_DestroyFunction = nullptr;
      destroy();
    }
    else
    {
      delete this;
    }
  }

  void WorkbenchPart::SetSite(IWorkbenchPartSite::Pointer site)
  {
    m_Site = site;
  }

  ViewPart::ViewPart() = default;
  ViewPart::~ViewPart() = default;

  void ViewPart::Init(IViewSite::Pointer site)
  {
    SetSite(site);
  }

  IViewSite::Pointer ViewPart::GetViewSite() const
  {
    // WorkbenchPart stores the site by its base type, so the view site has to be recovered by a
    // cast.
    return GetSite().Cast<IViewSite>();
  }

  EditorPart::EditorPart() = default;
  EditorPart::~EditorPart() = default;

  void EditorPart::Init(IEditorSite::Pointer site, IEditorInput::Pointer input)
  {
    SetSite(site);
    m_Input = input;
  }

  IEditorSite::Pointer EditorPart::GetEditorSite() const
  {
    return GetSite().Cast<IEditorSite>();
  }

  IEditorInput::Pointer EditorPart::GetEditorInput() const
  {
    return m_Input;
  }

  // Replaces the input silently; SetInputWithNotify is the variant that tells the property
  // listeners.
  void EditorPart::SetInput(IEditorInput::Pointer input)
  {
    m_Input = input;
  }

  void EditorPart::SetInputWithNotify(IEditorInput::Pointer input)
  {
    // Stored before the event, so a listener that calls GetEditorInput gets the new input. There
    // is no comparison with the old one: setting the same input twice fires PROP_INPUT twice.
    m_Input = input;
    FirePropertyChange(IWorkbenchPartConstants::PROP_INPUT);
  }

  IntroPart::IntroPart() = default;
  IntroPart::~IntroPart() = default;

  void IntroPart::Init(IIntroSite::Pointer site)
  {
    SetSite(site);
  }

  IIntroSite::Pointer IntroPart::GetIntroSite() const
  {
    return GetSite().Cast<IIntroSite>();
  }

  QtViewPart::QtViewPart() = default;
  QtViewPart::~QtViewPart() = default;
  void QtViewPart::CreatePartControl(void* parent)
  {
    // The cast from void* checks nothing. The caller must have converted a QWidget* to void*,
    // since a pointer to another base of the same widget can hold a different address.
    CreateQtPartControl(static_cast<QWidget*>(parent));
  }

  QtEditorPart::QtEditorPart() = default;
  QtEditorPart::~QtEditorPart() = default;
  void QtEditorPart::CreatePartControl(void* parent)
  {
    CreateQtPartControl(static_cast<QWidget*>(parent));
  }

  QtIntroPart::QtIntroPart() = default;
  QtIntroPart::~QtIntroPart() = default;
  void QtIntroPart::CreatePartControl(void* parent)
  {
    CreateQtPartControl(static_cast<QWidget*>(parent));
  }
}
