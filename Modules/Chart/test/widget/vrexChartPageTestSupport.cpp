/*
 * Lets tests drive a chart widget's page synchronously although loads, scripts and drawing are
 * asynchronous. Each wait spins the event loop through SpinUntil until a signal, a script result
 * or a page expression arrives, or a time limit passes. Page queries all go through RunScript, so
 * they need a live view. The log half keeps one recording back end for the whole program; tests
 * note its count first and read only later records.
 */
#include "vrexChartPageTestSupport.h"

#include "vrexLogBackendRegistry.h"
#include "vrexViewTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <memory>

namespace vrex::testing
{
  QWebEngineView* ViewOf(const QvrexChartWidget& widget)
  {
    return widget.findChild<QWebEngineView*>();
  }

  QVariant RunScript(const QvrexChartWidget& widget, const QString& script, int timeoutMs)
  {
    // Shared with the callback, because a result may still arrive after the timeout, when this
    // function has returned.
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    ViewOf(widget)->page()->runJavaScript(script, [result](const QVariant& value) { *result = {true, value}; });
    if (!SpinUntil([&result] { return result->first; }, timeoutMs))
    {
      ADD_FAILURE() << "no result of the script " << script.toStdString();
      return QVariant();
    }
    return result->second;
  }

  QJsonValue RunScriptAsJson(const QvrexChartWidget& widget, const QString& expression)
  {
    // The array brackets keep the text valid JSON for a single number or for undefined, which
    // becomes null; at(0) unwraps the value again.
    const QString text = RunScript(widget, QStringLiteral("JSON.stringify([%1])").arg(expression)).toString();
    return QJsonDocument::fromJson(text.toUtf8()).array().at(0);
  }

  QJsonValue Plot(const QvrexChartWidget& widget, const QString& path)
  {
    return RunScriptAsJson(widget, QStringLiteral("document.getElementById('chart').") + path);
  }

  bool WaitForPage(QvrexChartWidget& widget, const std::function<void()>& startLoad, bool chartPage)
  {
    // Connected before the load starts, so a signal sent during startLoad() is counted too.
    QSignalSpy loaded(&widget, &QvrexChartWidget::PageSuccessfullyLoaded);
    startLoad();
    if (!SpinUntil([&loaded] { return loaded.count() > 0; }, 120000))
      return false;
    if (!chartPage)
      return true;
    // The page draws once its web channel is up, after the load has finished.
    return PageReaches(widget, QStringLiteral("location.href.endsWith('QvrexChartWidget.html') && "
                                              "document.getElementById('chart')._fullLayout !== undefined"));
  }

  bool PageReaches(const QvrexChartWidget& widget, const QString& expression)
  {
    // The double negation turns any script value into a boolean, so an object counts as true and
    // undefined as false.
    return SpinUntil([&] { return RunScript(widget, QStringLiteral("!!(%1)").arg(expression)).toBool(); }, 60000);
  }

  bool ShowAndWait(QvrexChartWidget& widget, bool showSubChart)
  {
    return WaitForPage(widget, [&widget, showSubChart] { widget.Show(showSubChart); });
  }

  std::unique_ptr<QvrexChartWidget> MakeShownChartWidget(int width, int height)
  {
    auto widget = std::make_unique<QvrexChartWidget>();
    // The empty page's load started in the constructor; its end arrives as an event.
    QSignalSpy loaded(widget.get(), &QvrexChartWidget::PageSuccessfullyLoaded);
    widget->resize(width, height);
    widget->show();
    EXPECT_TRUE(SpinUntil([&loaded] { return loaded.count() > 0; }, 120000)) << "the empty page did not load";
    return widget;
  }

  RecordingBackend& Records()
  {
    // Created and registered on the first call only, so records made before that call are missing
    // and a second registration cannot double them.
    static RecordingBackend* backend = []
    {
      auto* recording = new RecordingBackend();
      vrex::RegisterBackend(recording);
      return recording;
    }();
    return *backend;
  }

  std::vector<std::string> RecordTexts(std::size_t from, LogLevel level, const std::string& module)
  {
    std::vector<std::string> texts;
    const auto messages = Records().Messages();
    for (std::size_t i = from; i < messages.size(); ++i)
    {
      if (messages[i].level == level && messages[i].moduleName == module)
        texts.push_back(messages[i].message);
    }
    return texts;
  }
}
