#ifndef VREXVIEWTESTSUPPORT_H
#define VREXVIEWTESTSUPPORT_H

// The tools widget and view tests share (target VrexViewTestSupport; Qt,
// QtTest and GoogleTest only):
// - driving the modal dialogs and pop-up menus a click opens (WhenModal,
//   WhenFileDialogTakes);
// - the widgets of a form, found by their object names (FindForm, FormChild);
// - spinning the event loop while jobs run (SpinUntil, SpinUntilPoolIdle);
// - reading the rich-text logs of the views (IsRedBoldLine);
// - turning the mouse wheel over a widget (TurnWheel);
// - reading what a plug-in library embeds, independently of the plug-in
//   framework (ReadManifest, ReadContributions, ReadQtPluginMetaData);
// - the pixels a widget shows, GL children included (GrabAsShown), and
//   screenshots for whoever looks at them (SaveScreenshot).

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QJsonObject>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QTextEdit;

namespace vrex::testing
{
  /** How long WhenModal waits for its widget by default. */
  constexpr int DefaultModalTimeoutMs = 30000;

  namespace detail
  {
    /** WhenModal without the template: type is the meta-object T must inherit. */
    void WhenModal(const QMetaObject& type, std::function<void(QWidget*)> action, int timeoutMs);
  }

  /**
   * Runs the action on the first modal dialog or pop-up menu of type T (or a
   * subclass) that shows up. Polls from a repeating timer, so the action also
   * runs inside the nested event loop of exec() or of a static dialog
   * function; call it before the click that opens the widget. When no such
   * widget shows up within timeoutMs, the test fails (a non-fatal failure)
   * and the modal widget or pop-up that is up instead is closed (a dialog
   * rejected), so that no test hangs. The event loop must run (a click, exec
   * or SpinUntil) for anything to happen.
   */
  template <class T>
  void WhenModal(std::function<void(T*)> action, int timeoutMs = DefaultModalTimeoutMs)
  {
    detail::WhenModal(
      T::staticMetaObject, [action](QWidget* widget) { action(static_cast<T*>(widget)); }, timeoutMs);
  }

  /**
   * Answers the next modal file dialog as a user who types the file's full
   * name and accepts (WhenModal); a dialog that does not take the name is
   * closed with a test failure rather than left open.
   */
  void WhenFileDialogTakes(const QString& file);

  /** The widget of that object name; a visible one before a hidden one (null when there is none). */
  QWidget* FindForm(const QString& objectName);

  /** The widget of that name and type below the form; a test failure when it is missing. */
  template <class T>
  T* FormChild(const QWidget* form, const QString& name)
  {
    T* widget = form != nullptr ? form->findChild<T*>(name) : nullptr;
    EXPECT_NE(widget, nullptr) << name.toStdString() << " (a " << T::staticMetaObject.className() << ") in "
                               << (form != nullptr ? form->objectName().toStdString() : std::string("no form"));
    return widget;
  }

  /** The widget of that name and type below any widget named formName (null when there is none). */
  template <class T>
  T* FindInForms(const QString& formName, const QString& name)
  {
    const QWidget* form = FindForm(formName);
    T* widget = form != nullptr ? form->findChild<T*>(name) : nullptr;
    if (widget == nullptr)
    {
      for (QWidget* candidate : QApplication::allWidgets())
      {
        if (candidate->objectName() == formName && (widget = candidate->findChild<T*>(name)) != nullptr)
          break;
      }
    }
    return widget;
  }

  /** FindInForms with a test failure when the widget is missing. */
  template <class T>
  T* FormChild(const QString& formName, const QString& name)
  {
    T* widget = FindInForms<T>(formName, name);
    EXPECT_NE(widget, nullptr) << name.toStdString() << " (a " << T::staticMetaObject.className() << ") in "
                               << formName.toStdString();
    return widget;
  }

  /** Spins the event loop until the condition holds; false after the timeout. */
  bool SpinUntil(const std::function<bool()>& condition, int timeoutMs = 180000);

  /** Spins until no job of QThreadPool::globalInstance() runs any more (jobs
   *  whose results wait for the GUI thread need the spinning). */
  bool SpinUntilPoolIdle(int timeoutMs = 180000);

  /** Whether the log holds the text (blanks simplified) as a line in red bold. */
  bool IsRedBoldLine(const QTextEdit* log, const QString& text);

  /**
   * One notch of the mouse wheel over the widget's middle (angleDelta in
   * eighths of a degree, negative towards the user), sent to the widget as
   * the window passes it on; whether a widget took it. Qt hands such a
   * synthesized wheel to no parent by itself.
   */
  bool TurnWheel(QWidget* widget, int angleDelta = -120);

  /** "Key: value" lines of ":/<symbolic name>/META-INF/MANIFEST.MF" (empty without it). */
  std::map<QString, QString> ReadManifest(const QString& symbolicName);

  using Attributes = std::map<QString, QString>;

  /** The attributes of every element named tag inside the extensions of that
   *  point in ":/<symbolic name>/plugin.xml" (read with QXmlStreamReader);
   *  error gets the parser's complaint, empty when the file is well-formed. */
  std::vector<Attributes> ReadContributions(const QString& symbolicName, const QString& point, const QString& tag,
                                            QString* error = nullptr);

  /** The metadata qtplugininfo reads from the library (IID, className, ...);
   *  empty when it cannot. */
  QJsonObject ReadQtPluginMetaData(const QString& library);

  /** The widget's pixels as the screen shows them (RGB32): the widget grab
   *  with the frames of its visible GL children (render windows; the
   *  surfaces web views draw on) drawn in, which the grab does not read on
   *  every platform. */
  QImage GrabAsShown(QWidget* widget);

  /** Writes the image as "<name>.png" into $VREX_TEST_SCREENSHOT_DIR (created
   *  when missing; the current directory when unset). Answers the file's
   *  path, empty when it could not be written. */
  QString SaveScreenshot(const QImage& image, const QString& name);
}

#endif
