/*
 * Helpers that let a widget test act as a user and then inspect the result, while control stays
 * with the Qt event loop. Modal widgets are handled by a timer set up before the click, because
 * exec() does not return until somebody answers; the file dialog helper builds on the same timer.
 * Waiting is done by polling a condition between short spins of the loop, so queued work for the
 * GUI thread gets its turn. The remaining functions read state without a loop: log formatting,
 * embedded resources, plug-in metadata and pixels. Apart from the modal helpers, which record test
 * failures themselves, problems come back as false, null or empty values that the caller must
 * check.
 */
#include "vrexViewTestSupport.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>
#include <QXmlStreamReader>

namespace vrex::testing
{
  namespace detail
  {
    void WhenModal(const QMetaObject& type, std::function<void(QWidget*)> action, int timeoutMs)
    {
      // Parented to the application: a watcher still waiting when the
      // application goes is deleted with it.
      auto* timer = new QTimer(QCoreApplication::instance());
      timer->setInterval(20);
      // The time runs from this call, not from the click, so slow work before the click uses up
      // part of the timeout.
      QElapsedTimer clock;
      clock.start();
      // The timer keeps only this pointer, so the meta-object must outlive it; a class's
      // staticMetaObject does.
      const QMetaObject* wanted = &type;
      QObject::connect(timer, &QTimer::timeout, timer,
                       [timer, action, clock, wanted, timeoutMs]()
                       {
                         // A pop-up (a menu, also one a modal dialog opened) is in front of the modal widget.
                         QWidget* popup = QApplication::activePopupWidget();
                         QWidget* modal = QApplication::activeModalWidget();
                         QWidget* found = nullptr;
                         for (QWidget* candidate : { popup, modal })
                         {
                           // A pop-up of another type does not end the search: the modal widget
                           // behind it is still tried.
                           if (candidate != nullptr && candidate->isVisible() && candidate->metaObject()->inherits(wanted))
                           {
                             found = candidate;
                             break;
                           }
                         }
                         if (found != nullptr)
                         {
                           // Stopped before the action, since the action may run a nested event
                           // loop in which another tick would start it a second time. Deletion is
                           // deferred because the timer's connection owns the lambda that is
                           // running now.
                           timer->stop();
                           timer->deleteLater();
                           action(found);
                           return;
                         }
                         // Checked after the search, so a widget that is up at the first tick past
                         // the limit is still accepted.
                         if (!clock.hasExpired(timeoutMs))
                           return;
                         timer->stop();
                         timer->deleteLater();
                         QWidget* other = popup != nullptr ? popup : modal;
                         ADD_FAILURE() << "no modal " << wanted->className() << " showed up within " << timeoutMs
                                       << " ms"
                                       << (other != nullptr ? std::string("; closed the ") + other->metaObject()->className() +
                                                                " that was up instead"
                                                            : std::string());
                         // Rejecting ends a dialog's exec() and gives control back to the blocked
                         // test; a menu or other widget has no reject() and is closed.
                         if (auto* dialog = qobject_cast<QDialog*>(other))
                           dialog->reject();
                         else if (other != nullptr)
                           other->close();
                       });
      timer->start();
    }
  }

  void WhenFileDialogTakes(const QString& file)
  {
    WhenModal<QFileDialog>(
      [file](QFileDialog* dialog)
      {
        dialog->selectFile(file);
        // Qt's own dialog has this line edit; the full path set here replaces whatever selectFile
        // left in it.
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
          name->setText(file);
        // Called by name because QFileDialog declares accept() protected. The call is direct, so
        // the visibility check below already sees its outcome.
        QMetaObject::invokeMethod(dialog, "accept");
        if (dialog->isVisible())
        {
          ADD_FAILURE() << "the file dialog did not take " << file.toStdString();
          dialog->reject();
        }
      });
  }

  QWidget* FindForm(const QString& objectName)
  {
    QWidget* hidden = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
    {
      if (widget->objectName() != objectName)
        continue;
      if (widget->isVisible())
        return widget;
      hidden = widget;
    }
    return hidden;
  }

  bool SpinUntil(const std::function<bool()>& condition, int timeoutMs)
  {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without any
    // event being processed.
    while (!condition())
    {
      if (timer.elapsed() > timeoutMs)
        return false;
      QTest::qWait(10);
    }
    return true;
  }

  bool SpinUntilPoolIdle(int timeoutMs)
  {
    return SpinUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, timeoutMs);
  }

  bool TurnWheel(QWidget* widget, int angleDelta)
  {
    const QPoint at = widget->rect().center();
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, angleDelta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers synchronously and does not take ownership, so the event can live on the
    // stack and its accepted flag is final here.
    QApplication::sendEvent(widget, &wheel);
    return wheel.isAccepted();
  }

  bool IsRedBoldLine(const QTextEdit* log, const QString& text)
  {
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next())
    {
      if (block.text().simplified() != text.simplified())
        continue;
      // The first line with this text decides, and only its first fragment is examined: a later
      // identical line or a format change within the line has no influence.
      const QTextCharFormat format = block.begin().fragment().charFormat();
      return format.foreground().color() == QColor("red") && format.fontWeight() >= QFont::Bold;
    }
    return false;
  }

  std::map<QString, QString> ReadManifest(const QString& symbolicName)
  {
    QFile file(":/" + symbolicName + "/META-INF/MANIFEST.MF");
    std::map<QString, QString> headers;
    if (!file.open(QIODevice::ReadOnly))
      return headers;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
    {
      const int colon = line.indexOf(": ");
      // Splits at the first separator: "Key: a: b" has colon 3, giving "Key" and, from index 5,
      // "a: b". Lines without a separator or with an empty key are skipped, and a repeated key
      // keeps its last value.
      if (colon > 0)
        headers[line.left(colon)] = line.mid(colon + 2);
    }
    return headers;
  }

  std::vector<Attributes> ReadContributions(const QString& symbolicName, const QString& point, const QString& tag,
                                            QString* error)
  {
    QFile file(":/" + symbolicName + "/plugin.xml");
    std::vector<Attributes> elements;
    if (!file.open(QIODevice::ReadOnly))
    {
      if (error)
        *error = "no plugin.xml";
      return elements;
    }
    QXmlStreamReader xml(&file);
    QString currentPoint;
    // atEnd() also turns true on a parse error, so malformed XML ends the loop.
    while (!xml.atEnd())
    {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == QLatin1String("extension"))
        currentPoint = xml.attributes().value("point").toString();
      else if (xml.isStartElement() && xml.name() == tag && currentPoint == point)
      {
        Attributes attributes;
        for (const QXmlStreamAttribute& attribute : xml.attributes())
          attributes[attribute.name().toString()] = attribute.value().toString();
        elements.push_back(attributes);
      }
    }
    // Elements read before a parse error are still returned, so only the error text tells a
    // partial list from a complete one.
    if (error)
      *error = xml.hasError() ? xml.errorString() : QString();
    return elements;
  }

  QJsonObject ReadQtPluginMetaData(const QString& library)
  {
    QProcess process;
#ifdef VREX_QTPLUGININFO
    const QString program = VREX_QTPLUGININFO;
#else
    const QString program = "qtplugininfo";
#endif
    process.start(program, { "--full-json", QFileInfo(library).absoluteFilePath() });
    // False both when the program cannot be started and when it runs longer than 30 seconds.
    if (!process.waitForFinished(30000))
      return QJsonObject();
    // The JSON object comes first; a complaint about the (absent) user data may follow.
    const QByteArray output = process.readAllStandardOutput();
    // Without any brace lastIndexOf gives -1, so left(0) is empty and the result is an empty
    // object.
    return QJsonDocument::fromJson(output.left(output.lastIndexOf('}') + 1)).object();
  }

  QImage GrabAsShown(QWidget* widget)
  {
    if (widget == nullptr)
      return QImage();
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // GL widgets draw into frame buffers of their own; the widget grab does
    // not read them on every platform. Web views draw on such a widget too.
    QPainter painter(&image);
    for (QOpenGLWidget* gl : widget->findChildren<QOpenGLWidget*>())
    {
      if (!gl->isVisible() || gl->width() <= 0 || gl->height() <= 0)
        continue;
      const QImage frame = gl->grabFramebuffer();
      if (frame.isNull())
        continue;
      // The target is in logical coordinates while the frame has device pixels: at a ratio of 2, a
      // 100 x 50 child yields a 200 x 100 frame that still lands on its own area.
      painter.drawImage(QRectF(gl->mapTo(widget, QPoint(0, 0)), QSizeF(gl->size())), frame);
    }
    return image;
  }

  QString SaveScreenshot(const QImage& image, const QString& name)
  {
    QString directory = qEnvironmentVariable("VREX_TEST_SCREENSHOT_DIR");
    if (directory.isEmpty())
      directory = QDir::currentPath();
    // mkpath also succeeds for a directory that already exists.
    if (image.isNull() || !QDir().mkpath(directory))
      return QString();
    const QString path = QDir(directory).filePath(name + ".png");
    return image.save(path, "PNG") ? path : QString();
  }
}
