#ifndef VREX_CHART_PAGE_TEST_SUPPORT_H
#define VREX_CHART_PAGE_TEST_SUPPORT_H

// What the chart widget tests share: the widget's web view, scripts run in
// its page with their results, waiting for a drawn chart page, and a log
// back end that records every record of the test program.

#include "QvrexChartWidget.h"
#include "vrexLogTestBackends.h"

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <functional>

#include <memory>
#include <string>
#include <vector>

class QWebEngineView;

namespace vrex::testing
{
  /** The web view inside the widget (the widget's only one). */
  QWebEngineView* ViewOf(const QvrexChartWidget& widget);

  /** Runs the script in the widget's page and answers its result (an
   *  invalid value when none arrives within the timeout; a failure then). */
  QVariant RunScript(const QvrexChartWidget& widget, const QString& script, int timeoutMs = 60000);

  /** The script's result passed through JSON.stringify and parsed back, for
   *  plotly's objects (null, arrays and nested objects kept as JSON has them). */
  QJsonValue RunScriptAsJson(const QvrexChartWidget& widget, const QString& expression);

  /** A value of the page's plotly chart element, e.g. "data[0].x" or
   *  "_fullLayout._size", through RunScriptAsJson. */
  QJsonValue Plot(const QvrexChartWidget& widget, const QString& path);

  /** Waits for the page load started by the call (PageSuccessfullyLoaded)
   *  and, for the chart page, for its first drawing; false after the timeout. */
  bool WaitForPage(QvrexChartWidget& widget, const std::function<void()>& startLoad, bool chartPage = true);

  /** Spins until the expression is true in the page (live updates arrive
   *  asynchronously); false after a minute. */
  bool PageReaches(const QvrexChartWidget& widget, const QString& expression);

  /** Show(showSubChart) and WaitForPage. */
  bool ShowAndWait(QvrexChartWidget& widget, bool showSubChart = false);

  /** A widget shown at a fixed size on the screen, so that the page lays out
   *  and draws as a user sees it; waits for its empty page. */
  std::unique_ptr<QvrexChartWidget> MakeShownChartWidget(int width = 800, int height = 500);

  /** Every log record since the program started (registered once). */
  RecordingBackend& Records();

  /** The texts of the records at that level and of that module since index from. */
  std::vector<std::string> RecordTexts(std::size_t from, LogLevel level, const std::string& module = "VrexChart");
}

#endif
