/*
 * Keeps the chart's series and options on the C++ side and has an embedded web page draw them. The
 * widget's methods forward to Impl, where the Add methods fill a list of series found again by
 * their unique labels, and the option setters write to one QvrexChartData. Show publishes both on
 * the web channel and only then loads the chart page, since a page sees the objects registered
 * when it connects. The end of a load triggers the theme script and a chain of probes that holds
 * the busy property until the chart is drawn. Series must leave the channel before they are
 * destroyed, which RemoveData, Clear and the destructor each take care of.
 */
#include "QvrexChartWidget.h"

#include "QvrexChartData.h"
#include "QvrexChartxyData.h"

#include "vrexPseudoLogStream.h"

#include <QGridLayout>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace
{
  // Loaded at construction and by Clear, when there is nothing to draw.
  const QString EmptyPageUrl = QStringLiteral("qrc:///Chart/empty.html");
  const QString ChartPageUrl = QStringLiteral("qrc:///Chart/QvrexChartWidget.html");
  const QString ChartDataName = QStringLiteral("chartData");
  // SeriesNumberOf parses what InitializeJavaScriptChart builds from this prefix, so both follow a
  // change here.
  const QString SeriesNamePrefix = QStringLiteral("xyData");
  // Dynamic property of a widget that is drawing: the workbench's screenshot
  // waits while a shown widget has it true.
  const char* const BusyProperty = "vrexBusy";
  // True once the chart page has drawn: plotly has laid the chart out. The
  // page draws when its web channel is up, after its load has finished, in
  // one task of the page; a script run after it sees the whole drawing.
  const QString ChartDrawnScript = QStringLiteral(
    "(function () { var chart = document.getElementById('chart');"
    " return !!chart && chart._fullLayout !== undefined && chart.querySelector('.main-svg') !== null; })()");
  // How long a chart page may take to draw before it no longer counts as
  // drawing (a page that fails in its script never draws).
  constexpr int ChartDrawingLimitMs = 30000;
  // Pause between an answer of "not drawn yet" and the next question. With the limit of 30000 ms
  // this gives at most about 600 probes per load.
  constexpr int ChartDrawnProbeIntervalMs = 50;

  /** The number a published series name carries, or -1 for other names. */
  long long SeriesNumberOf(const QString& name)
  {
    // Keeps the options object, published as "chartData", out of the numbering: it yields -1 and
    // so never raises the highest number in use.
    if (!name.startsWith(SeriesNamePrefix))
      return -1;
    bool isNumber = false;
    const long long number = name.mid(SeriesNamePrefix.size()).toLongLong(&isNumber);
    // "xyData12" gives 12; "xyData" alone and "xyData-3" give -1, the first because empty text
    // does not parse, the second because of the sign.
    return isNumber && number >= 0 ? number : -1;
  }

  /** The pairs (0, first value), (1, second value), ... */
  QvrexChartWidget::DataType WithPositions(const std::vector<double>& values)
  {
    QvrexChartWidget::DataType pairs;
    pairs.reserve(values.size());
    for (std::size_t position = 0; position < values.size(); ++position)
      pairs.emplace_back(static_cast<double>(position), values[position]);
    return pairs;
  }
}

/** The chart page's web page: its console output goes to the log. */
class CustomPage : public QWebEnginePage
{
public:
  using QWebEnginePage::QWebEnginePage;

protected:
  // Level and source are dropped, so errors raised in the page's script appear in the log as plain
  // information, with their line number.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel /*level*/, const QString& message, int lineNumber,
                                const QString& /*sourceID*/) override
  {
    VREX_INFO << "JS > " << lineNumber << ": " << message.toStdString();
  }
};

// Owns the series and options and drives the web view. The channel holds raw pointers to objects
// in here, so whatever is destroyed must be deregistered first.
class QvrexChartWidget::Impl final
{
public:
  // The parent is the widget still under construction; it becomes the Qt parent of the channel,
  // the view and the layout, and the receiver of the load signal.
  explicit Impl(QvrexChartWidget* parent);
  ~Impl();
  // A copy would carry a second options object and series list that the channel knows nothing
  // about.
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void AddData2D(const DataType& data2D, const std::string& label, ChartType chartType);
  void AddChartExampleData(const DataType& data2D, const std::string& label, const std::string& type,
                           const std::string& color, const std::string& lineStyle, const std::string& pieLabelsData);
  void UpdateData2D(const DataType& data2D, const std::string& label);
  void UpdateChartExampleData(const DataType& data2D, const std::string& label, const std::string& type,
                              const std::string& color, const std::string& lineStyle, const std::string& pieLabelsData);
  void RemoveData(const std::string& label);
  void UpdateLabel(const std::string& existingLabel, const std::string& newLabel);
  // The pointer stays owned by the list and is valid until RemoveData, Clear or the widget's
  // destruction.
  QvrexChartxyData* GetDataElementByLabel(const std::string& label) const;
  QList<QVariant> GetDataLabels() const;

  void SetColor(const std::string& label, const std::string& colorName);
  void SetLineStyle(const std::string& label, LineStyle style);
  void SetMarkerSymbol(const std::string& label, MarkerSymbol symbol);
  void SetChartType(const std::string& label, ChartType chartType);
  void SetXErrorBars(const std::string& label, const std::vector<double>& errorPlus,
                     const std::vector<double>& errorMinus);
  void SetYErrorBars(const std::string& label, const std::vector<double>& errorPlus,
                     const std::vector<double>& errorMinus);
  void SetPieLabels(const std::vector<std::string>& pieLabels, const std::string& label);

  void SetXAxisLabel(const std::string& label) { m_C3Data.SetXAxisLabel(QString::fromStdString(label)); }
  void SetYAxisLabel(const std::string& label) { m_C3Data.SetYAxisLabel(QString::fromStdString(label)); }
  void SetTitle(const std::string& title) { m_C3Data.SetTitle(QString::fromStdString(title)); }
  void SetYAxisScale(AxisScale scale) { m_C3Data.SetYAxisScale(PageString(m_AxisScaleToName, scale)); }
  void SetLegendPosition(LegendPosition position)
  {
    m_C3Data.SetLegendPosition(PageString(m_LegendPositionToName, position));
  }
  void SetShowLegend(bool show) { m_C3Data.SetShowLegend(show); }
  void SetStackedData(bool stacked) { m_C3Data.SetStackedData(stacked); }
  void SetShowErrorBars(bool show) { m_C3Data.SetShowErrorBars(show); }
  void SetShowSubchart(bool show) { m_C3Data.SetShowSubchart(show); }
  void SetShowDataPoints(bool showDataPoints);
  void SetMinMaxValueXView(double minValueX, double maxValueX);
  void SetMinMaxValueYView(double minValueY, double maxValueY);
  void SetTheme(ColorTheme theme) { m_C3Data.SetThemeName(PageString(m_ColorThemeToName, theme)); }
  QString GetThemeName() const { return m_C3Data.GetThemeName().toString(); }

  void Show(bool showSubChart);
  void Clear();
  void RunScript(const QString& script);
  // Only sends the request and returns before any image exists; the file dialog and the writing
  // happen in QvrexChartData::slotImageUrl.
  void SavePlotAsImage() { emit m_C3Data.SignalImageUrl(); }

private:
  template <typename Enumeration>
  static QString PageString(const std::map<Enumeration, std::string>& table, Enumeration value)
  {
    // map::at: a value outside the table raises std::out_of_range before anything changes.
    return QString::fromStdString(table.at(value));
  }

  // The const list is a snapshot of the labels in use, normally from GetDataLabels; the result is
  // not reserved, so it has to be stored before the next call.
  std::string GetUniqueLabelName(const QList<QVariant>& labelList, const std::string& label) const;
  void InitializeJavaScriptChart();
  void ClearJavaScriptChart();
  void DeregisterSeries(QvrexChartxyData* series);
  static QList<QVariant> ConvertVectorToQList(const std::vector<std::string>& texts);
  static QList<QVariant> ConvertErrorVectorToQList(const std::vector<double>& values);
  static QList<QVariant> SplitPieLabels(const std::string& pieLabelsData);
  static void LogScatterDataPoints();
  // The view counts as drawing (BusyProperty) from the chart page's load
  // until the page has drawn, its load failed, another load started or the
  // limit passed.
  void StartDrawing();
  // May be called when nothing is being drawn, as Clear does; it then changes nothing of
  // substance.
  void EndDrawing();
  void OnLoadFinished(bool isLoadSuccessful);
  // Asks the page whether it has drawn, again and again until it has.
  void ProbeDrawn(unsigned int drawing);

  // A child of the widget, so it is destroyed after Impl and outlives the view and the page.
  QWebChannel* m_WebChannel;
  // Also a child of the widget, but deleted early by ~Impl; Qt then removes it from the parent's
  // children, so it is not deleted twice.
  QWebEngineView* m_WebEngineView;
  // Handed to the view without a parent; released after the view (see ~Impl).
  std::unique_ptr<CustomPage> m_Page;
  // Registered on the channel by address at the first Show and kept there through Clear, so its
  // options carry over to later charts.
  QvrexChartData m_C3Data;
  // Held through pointers so that a series keeps its address when the vector grows or shrinks; the
  // channel and callers of GetDataElementByLabel refer to that address. The order is the order of
  // adding.
  std::vector<std::unique_ptr<QvrexChartxyData>> m_C3xyData;

  // These tables translate the enumerations into the strings that the page understands. They are
  // filled in the constructor and read through PageString.
  std::map<ChartType, std::string> m_ChartTypeToName;
  std::map<ChartColor, std::string> m_ChartColorToName;
  std::map<ColorTheme, std::string> m_ColorThemeToName;
  std::map<LegendPosition, std::string> m_LegendPositionToName;
  std::map<LineStyle, std::string> m_LineStyleToName;
  std::map<MarkerSymbol, std::string> m_MarkerSymbolToName;
  std::map<AxisScale, std::string> m_AxisScaleToName;
  // Number of the chart page load being waited for (0: none), so that
  // answers about an earlier load are ignored.
  unsigned int m_Drawing = 0;
  // The last number handed out. It goes on counting when m_Drawing falls back to 0, so that a new
  // load does not get the number of an earlier one.
  unsigned int m_LastDrawing = 0;
  // The load whose probes run (see ProbeDrawn).
  unsigned int m_Probing = 0;
  // Restarted by StartDrawing and compared with ChartDrawingLimitMs in ProbeDrawn.
  QElapsedTimer m_DrawingSince;
};

QvrexChartWidget::Impl::Impl(QvrexChartWidget* parent)
  : m_WebChannel(new QWebChannel(parent)), m_WebEngineView(new QWebEngineView(parent))
{
  m_WebEngineView->setContextMenuPolicy(Qt::NoContextMenu);
  m_Page = std::make_unique<CustomPage>();
  // Must come before the load, the channel and the settings below: these all act on the view's
  // current page, and would otherwise reach the default page that the view makes for itself.
  m_WebEngineView->setPage(m_Page.get());
  m_WebEngineView->load(QUrl(EmptyPageUrl));
  // The main world is where the page's own scripts run, so they find the channel's transport
  // object there.
  m_WebEngineView->page()->setWebChannel(m_WebChannel, QWebEngineScript::MainWorld);
  // Keeps a page load from taking the keyboard focus away from the widget the user is working in.
  m_WebEngineView->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
  m_WebEngineView->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
  // Slots run in the order of connection: the widget's slot, which leads to the theme script,
  // comes before the drawing probes of the second connection.
  QObject::connect(m_WebEngineView, &QWebEngineView::loadFinished, parent, &QvrexChartWidget::OnLoadFinished);
  QObject::connect(m_WebEngineView, &QWebEngineView::loadFinished, m_WebEngineView,
                   [this](bool isLoadSuccessful) { OnLoadFinished(isLoadSuccessful); });

  auto* layout = new QGridLayout(parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_WebEngineView);

  // A new enumeration value needs an entry in its table, or PageString throws for it. The strings
  // can differ from the enumerator: area_spline is written "area-spline", diamond_tall
  // "diamond-tall".
  m_ChartTypeToName = {{ChartType::bar, "bar"},   {ChartType::line, "line"},
                       {ChartType::spline, "spline"}, {ChartType::pie, "pie"},
                       {ChartType::area, "area"}, {ChartType::area_spline, "area-spline"},
                       {ChartType::scatter, "scatter"}};
  m_ChartColorToName = {{ChartColor::red, "red"},         {ChartColor::orange, "orange"},
                        {ChartColor::yellow, "yellow"},   {ChartColor::green, "green"},
                        {ChartColor::blue, "blue"},       {ChartColor::purple, "purple"},
                        {ChartColor::brown, "brown"},     {ChartColor::magenta, "magenta"},
                        {ChartColor::tan, "tan"},         {ChartColor::cyan, "cyan"},
                        {ChartColor::olive, "olive"},     {ChartColor::maroon, "maroon"},
                        {ChartColor::navy, "navy"},       {ChartColor::aquamarine, "aquamarine"},
                        {ChartColor::turqouise, "turqouise"}, {ChartColor::silver, "silver"},
                        {ChartColor::lime, "lime"},       {ChartColor::teal, "teal"},
                        {ChartColor::indigo, "indigo"},   {ChartColor::violet, "violet"},
                        {ChartColor::pink, "pink"},       {ChartColor::black, "black"},
                        {ChartColor::white, "white"},     {ChartColor::grey, "grey"}};
  m_ColorThemeToName = {{ColorTheme::dark, "dark"}, {ColorTheme::light, "light"}};
  m_LegendPositionToName = {{LegendPosition::bottomMiddle, "bottomMiddle"},
                            {LegendPosition::bottomRight, "bottomRight"},
                            {LegendPosition::topRight, "topRight"},
                            {LegendPosition::topLeft, "topLeft"},
                            {LegendPosition::middleRight, "middleRight"}};
  m_LineStyleToName = {{LineStyle::solid, "solid"}, {LineStyle::dashed, "dashed"}};
  m_MarkerSymbolToName = {{MarkerSymbol::circle, "circle"},
                          {MarkerSymbol::diamond, "diamond"},
                          {MarkerSymbol::cross, "cross"},
                          {MarkerSymbol::square, "square"},
                          {MarkerSymbol::pentagon, "pentagon"},
                          {MarkerSymbol::star, "star"},
                          {MarkerSymbol::x, "x"},
                          {MarkerSymbol::diamond_tall, "diamond-tall"},
                          {MarkerSymbol::star_diamond, "star-diamond"},
                          {MarkerSymbol::star_triangle_up, "star-triangle-up"},
                          {MarkerSymbol::star_triangle_down, "star-triangle-down"},
                          {MarkerSymbol::asterisk, "asterisk"},
                          {MarkerSymbol::cross_thin, "cross-thin"},
                          {MarkerSymbol::x_thin, "x-thin"}};
  m_AxisScaleToName = {{AxisScale::linear, ""}, {AxisScale::log, "log"}};
}

QvrexChartWidget::Impl::~Impl()
{
  // The view goes before its page (a page must outlive the view's use of
  // it), and both before the channel, which the page refers to. The page may
  // still be loading: deleting it cancels the load.
  QObject::disconnect(m_WebEngineView, nullptr, m_WebEngineView->parent(), nullptr);
  delete m_WebEngineView;
  m_Page.reset();

  m_ChartTypeToName.clear();
  m_ChartColorToName.clear();
  m_ColorThemeToName.clear();
  m_LegendPositionToName.clear();
  m_LineStyleToName.clear();
  m_MarkerSymbolToName.clear();
  m_AxisScaleToName.clear();
  // The channel (destroyed after this object by the widget) must not keep
  // pointers to the series and options destroyed here.
  for (auto& series : m_C3xyData)
    DeregisterSeries(series.get());
  m_C3xyData.clear();
  m_WebChannel->deregisterObject(&m_C3Data);
}

// Tries the label itself and then the label with 0, 1, 2 and so on appended. With "a" and "a0" in
// use, "a" becomes "a1". The loop ends because the list is finite and each candidate is different.
std::string QvrexChartWidget::Impl::GetUniqueLabelName(const QList<QVariant>& labelList,
                                                       const std::string& label) const
{
  QString candidate = QString::fromStdString(label);
  int counter = 0;
  while (labelList.contains(QVariant(candidate)))
  {
    // Built from the original label and not from the last candidate, so the digits do not pile up:
    // "a1" follows "a0", not "a01".
    candidate = QString::fromStdString(label) + QString::number(counter);
    ++counter;
  }
  return candidate.toStdString();
}

QList<QVariant> QvrexChartWidget::Impl::GetDataLabels() const
{
  QList<QVariant> labels;
  for (const auto& series : m_C3xyData)
    labels.append(series->GetLabel());
  return labels;
}

// Compares exactly, case included, and returns nullptr when nothing fits. The first match is the
// only one as long as labels pass through GetUniqueLabelName; a rename made directly on the
// returned series skips that check.
QvrexChartxyData* QvrexChartWidget::Impl::GetDataElementByLabel(const std::string& label) const
{
  for (const auto& series : m_C3xyData)
  {
    if (series->GetLabel().toString().toStdString() == label)
      return series.get();
  }
  return nullptr;
}

void QvrexChartWidget::Impl::AddData2D(const DataType& data2D, const std::string& label, ChartType chartType)
{
  // Looked up first, so that a chart type outside the table throws before the list is touched.
  const QString chartTypeName = PageString(m_ChartTypeToName, chartType);
  const std::string uniqueLabel = GetUniqueLabelName(GetDataLabels(), label);
  // The index the new series is about to get, taken before push_back. It is not renumbered when an
  // earlier series is removed.
  const auto position = static_cast<unsigned int>(m_C3xyData.size());
  m_C3xyData.push_back(std::make_unique<QvrexChartxyData>(data2D, QVariant(QString::fromStdString(uniqueLabel)),
                                                          QVariant(chartTypeName), QVariant(position)));
}

// Cuts at each ";" and keeps empty names between separators: "a;;b" gives "a", "" and "b". A
// separator at the very end adds nothing, so "a;" gives just "a", and empty input gives an empty
// list.
QList<QVariant> QvrexChartWidget::Impl::SplitPieLabels(const std::string& pieLabelsData)
{
  QList<QVariant> pieLabels;
  std::string rest = pieLabelsData;
  while (!rest.empty())
  {
    const auto separator = rest.find(';');
    // Without a further separator the position is npos, and substr then takes the whole rest.
    pieLabels.append(QString::fromStdString(rest.substr(0, separator)));
    rest = separator == std::string::npos ? std::string() : rest.substr(separator + 1);
  }
  return pieLabels;
}

void QvrexChartWidget::Impl::LogScatterDataPoints()
{
  VREX_INFO << "Enabling data points for all because of scatter plot";
}

// Type, colour and line style go to the series as they are, with no table lookup and no
// CheckForCorrectHex. The type must therefore already be the page's spelling, such as
// "area-spline".
void QvrexChartWidget::Impl::AddChartExampleData(const DataType& data2D, const std::string& label,
                                                 const std::string& type, const std::string& color,
                                                 const std::string& lineStyle, const std::string& pieLabelsData)
{
  const std::string uniqueLabel = GetUniqueLabelName(GetDataLabels(), label);
  // Data points are an option of the whole chart, so one scatter series changes how the others are
  // drawn too.
  if (type == "scatter")
  {
    SetShowDataPoints(true);
    LogScatterDataPoints();
  }
  const auto position = static_cast<unsigned int>(m_C3xyData.size());
  auto series = std::make_unique<QvrexChartxyData>(data2D, QVariant(QString::fromStdString(uniqueLabel)),
                                                   QVariant(QString::fromStdString(type)), QVariant(position));
  series->SetColor(QString::fromStdString(color));
  series->SetLineStyle(QString::fromStdString(lineStyle));
  if (!pieLabelsData.empty())
    series->SetPieLabels(SplitPieLabels(pieLabelsData));
  // Moved into the list last, when it is fully styled; the series reaches the channel at the next
  // Show.
  m_C3xyData.push_back(std::move(series));
}

// An unknown label is ignored silently, whereas RemoveData throws. SetData also empties the error
// lists, so error bars have to be set again after an update.
void QvrexChartWidget::Impl::UpdateData2D(const DataType& data2D, const std::string& label)
{
  if (auto* series = GetDataElementByLabel(label))
    series->SetData(data2D);
}

// Replaces data, type, colour and line style of an existing series and keeps its label and list
// position. An unknown label changes nothing.
void QvrexChartWidget::Impl::UpdateChartExampleData(const DataType& data2D, const std::string& label,
                                                    const std::string& type, const std::string& color,
                                                    const std::string& lineStyle,
                                                    const std::string& pieLabelsData)
{
  auto* series = GetDataElementByLabel(label);
  if (series == nullptr)
    return;
  series->SetData(data2D);
  series->SetChartType(QString::fromStdString(type));
  series->SetColor(QString::fromStdString(color));
  series->SetLineStyle(QString::fromStdString(lineStyle));
  // Empty text leaves the earlier slice names in place, because SetData does not touch them.
  if (!pieLabelsData.empty())
    series->SetPieLabels(SplitPieLabels(pieLabelsData));
}

void QvrexChartWidget::Impl::DeregisterSeries(QvrexChartxyData* series)
{
  // A series added since the last Show is not on the channel yet. The lookup runs from pointer to
  // name, and an empty name means that it is not registered.
  if (m_WebChannel->registeredObjects().key(series).isEmpty())
    return;
  m_WebChannel->deregisterObject(series);
}

// The later series move down one position but keep the names they were published under, so
// position and number can differ from then on; InitializeJavaScriptChart allows for that.
void QvrexChartWidget::Impl::RemoveData(const std::string& label)
{
  const auto found = std::find_if(m_C3xyData.begin(), m_C3xyData.end(), [&label](const auto& series)
                                  { return series->GetLabel().toString().toStdString() == label; });
  // Thrown before anything has changed, so a caller may catch it and go on.
  if (found == m_C3xyData.end())
    throw std::invalid_argument("Cannot Remove Data because the label does not exist.");
  // The channel would also forget a destroyed object, but only once a page
  // has connected to it; deregistering keeps its table right in every case.
  DeregisterSeries(found->get());
  m_C3xyData.erase(found);
}

void QvrexChartWidget::Impl::UpdateLabel(const std::string& existingLabel, const std::string& newLabel)
{
  auto* series = GetDataElementByLabel(existingLabel);
  if (series == nullptr)
    return;
  // The series' present label is still in the list at this point, so renaming "a" to "a" gives
  // "a0". A label that is free is taken unchanged.
  series->SetLabel(QString::fromStdString(GetUniqueLabelName(GetDataLabels(), newLabel)));
}

// A colour such as "ff0000" is stored as "#ff0000", while a name such as "red" stays as it is. An
// unknown label is ignored.
void QvrexChartWidget::Impl::SetColor(const std::string& label, const std::string& colorName)
{
  if (auto* series = GetDataElementByLabel(label))
    series->SetColor(QString::fromStdString(CheckForCorrectHex(colorName)));
}

void QvrexChartWidget::Impl::SetLineStyle(const std::string& label, LineStyle style)
{
  // Looked up before the series, so a value outside the table throws even when the label is
  // unknown.
  const QString styleName = PageString(m_LineStyleToName, style);
  if (auto* series = GetDataElementByLabel(label))
    series->SetLineStyle(styleName);
}

void QvrexChartWidget::Impl::SetMarkerSymbol(const std::string& label, MarkerSymbol symbol)
{
  const QString symbolName = PageString(m_MarkerSymbolToName, symbol);
  if (auto* series = GetDataElementByLabel(label))
    series->SetMarkerSymbol(symbolName);
}

// An unknown label returns before anything happens, so it does not switch the data points on
// either. Changing from scatter to another type leaves them on.
void QvrexChartWidget::Impl::SetChartType(const std::string& label, ChartType chartType)
{
  auto* series = GetDataElementByLabel(label);
  if (series == nullptr)
    return;
  // Must precede SetShowDataPoints: if the lookup throws, the chart options are still as they
  // were.
  const QString chartTypeName = PageString(m_ChartTypeToName, chartType);
  if (chartType == ChartType::scatter)
  {
    SetShowDataPoints(true);
    LogScatterDataPoints();
  }
  series->SetChartType(chartTypeName);
}

// Replaces both directions at once; leaving out errorMinus stores an empty list and so drops
// earlier values. The lengths are not compared with the data, and the chart-wide switch of
// SetShowErrorBars is not touched.
void QvrexChartWidget::Impl::SetXErrorBars(const std::string& label, const std::vector<double>& errorPlus,
                                           const std::vector<double>& errorMinus)
{
  if (auto* series = GetDataElementByLabel(label))
  {
    series->SetXErrorDataPlus(ConvertErrorVectorToQList(errorPlus));
    series->SetXErrorDataMinus(ConvertErrorVectorToQList(errorMinus));
  }
}

void QvrexChartWidget::Impl::SetYErrorBars(const std::string& label, const std::vector<double>& errorPlus,
                                           const std::vector<double>& errorMinus)
{
  if (auto* series = GetDataElementByLabel(label))
  {
    series->SetYErrorDataPlus(ConvertErrorVectorToQList(errorPlus));
    series->SetYErrorDataMinus(ConvertErrorVectorToQList(errorMinus));
  }
}

// The series must already have type pie, so a change of type comes first. For another type the
// call is logged and changes nothing.
void QvrexChartWidget::Impl::SetPieLabels(const std::vector<std::string>& pieLabels, const std::string& label)
{
  auto* series = GetDataElementByLabel(label);
  if (series == nullptr)
    return;
  const QString chartType = series->GetChartType().toString();
  if (chartType != QLatin1String("pie"))
  {
    VREX_INFO << "label" << label << "has chart type " << chartType.toStdString() << ", but pie is required";
    return;
  }
  series->SetPieLabels(ConvertVectorToQList(pieLabels));
  const auto valueCount = series->GetYData().size();
  // Only logged: the names are already stored. Three values with two names, for example, keep both
  // names and produce this message.
  if (static_cast<std::size_t>(valueCount) != pieLabels.size())
  {
    VREX_INFO << "data has " << valueCount << " entries whereas pie labels have " << pieLabels.size()
              << " entries. Unnamed pie labels automatically get a numerical label.";
  }
}

// Expressed as a point size, with 0 standing for no points, which is also the initial value in
// QvrexChartData.
void QvrexChartWidget::Impl::SetShowDataPoints(bool showDataPoints)
{
  if (showDataPoints)
    m_C3Data.SetDataPointSize(QVariant(6.5));
  else
    m_C3Data.SetDataPointSize(QVariant(0));
}

// The limits are stored as given. Each setter emits its own signal, so a listener briefly sees the
// new minimum together with the old maximum.
void QvrexChartWidget::Impl::SetMinMaxValueXView(double minValueX, double maxValueX)
{
  m_C3Data.SetMinValueXView(minValueX);
  m_C3Data.SetMaxValueXView(maxValueX);
}

void QvrexChartWidget::Impl::SetMinMaxValueYView(double minValueY, double maxValueY)
{
  m_C3Data.SetMinValueYView(minValueY);
  m_C3Data.SetMaxValueYView(maxValueY);
}

QList<QVariant> QvrexChartWidget::Impl::ConvertVectorToQList(const std::vector<std::string>& texts)
{
  QList<QVariant> list;
  for (const auto& text : texts)
    list.append(QString::fromStdString(text));
  return list;
}

QList<QVariant> QvrexChartWidget::Impl::ConvertErrorVectorToQList(const std::vector<double>& values)
{
  QList<QVariant> list;
  for (const double value : values)
    list.append(value);
  return list;
}

// Publishes what is not on the channel yet and can be called at each Show: objects already
// registered keep their names. It has to run before the chart page loads, because a page that is
// already connected does not learn of later registrations.
void QvrexChartWidget::Impl::InitializeJavaScriptChart()
{
  // A copy of the channel's table. It is extended by hand below, so that names given out in this
  // run count as taken for the series that follow.
  auto registered = m_WebChannel->registeredObjects();
  if (registered.key(&m_C3Data).isEmpty())
  {
    m_WebChannel->registerObject(ChartDataName, &m_C3Data);
    registered.insert(ChartDataName, &m_C3Data);
  }
  // A series is published as "xyData" with its list position, unless an
  // earlier published series (the list may have shrunk since) still carries
  // that name: then with the number one above the highest in use. The page
  // orders its traces by these numbers.
  for (std::size_t position = 0; position < m_C3xyData.size(); ++position)
  {
    QvrexChartxyData* series = m_C3xyData[position].get();
    if (!registered.key(series).isEmpty())
      continue;
    // Example: xyData0 to xyData2 are published, the first series is removed and a new one added.
    // The new one is at position 2, but "xyData2" is taken, so with 2 as the highest number it
    // becomes "xyData3".
    QString name = SeriesNamePrefix + QString::number(position);
    if (registered.contains(name))
    {
      long long highest = -1;
      // The hash has no order, so every entry is looked at; names without a series number count as
      // -1.
      for (auto entry = registered.cbegin(); entry != registered.cend(); ++entry)
        highest = std::max(highest, SeriesNumberOf(entry.key()));
      name = SeriesNamePrefix + QString::number(highest + 1);
    }
    m_WebChannel->registerObject(name, series);
    registered.insert(name, series);
  }
}

// Without any series the page is loaded all the same, after a warning and with the appearance
// options left as they were.
void QvrexChartWidget::Impl::Show(bool showSubChart)
{
  if (m_C3xyData.empty())
  {
    VREX_WARN << "no data available for display in chart";
  }
  else
  {
    // Only the first series decides whether percentages are used. The argument also replaces a
    // value stored earlier by SetShowSubchart.
    m_C3Data.SetAppearance(showSubChart, m_C3xyData.front()->GetChartType().toString() == QLatin1String("pie"));
  }
  // Registration comes before the load, so that the connecting page finds the options and all
  // series.
  InitializeJavaScriptChart();
  m_WebEngineView->load(QUrl(ChartPageUrl));
  StartDrawing();
}

// Ending the drawing sets the number to 0, so a probe answer still on its way is ignored.
void QvrexChartWidget::Impl::ClearJavaScriptChart()
{
  m_WebEngineView->load(QUrl(EmptyPageUrl));
  EndDrawing();
}

void QvrexChartWidget::Impl::StartDrawing()
{
  // Show, Clear, Show gives 1, 0, 2: an answer that belongs to load 1 matches neither 0 nor 2.
  // Counting starts at 1, which keeps 0 free for "none".
  m_Drawing = ++m_LastDrawing;
  m_DrawingSince.start();
  m_WebEngineView->setProperty(BusyProperty, true);
}

void QvrexChartWidget::Impl::EndDrawing()
{
  m_Drawing = 0;
  m_WebEngineView->setProperty(BusyProperty, false);
}

// Starts at most one chain of probes per chart load. It does nothing for the empty page, where the
// number is 0, or when a second load signal arrives while the chain for the current load already
// exists.
void QvrexChartWidget::Impl::OnLoadFinished(bool /*isLoadSuccessful*/)
{
  // Also after a failed load: the end of an earlier load that the chart
  // page's load cut short reports a failure too. The probes go on until the
  // page has drawn or the limit has passed.
  if (m_Drawing == 0 || m_Probing == m_Drawing)
    return;
  m_Probing = m_Drawing;
  ProbeDrawn(m_Drawing);
}

// One link of the chain: the script is sent, the page answers later in the callback, and a "not
// yet" sets a timer that calls this method again. The number passed along ties the chain to its
// load.
void QvrexChartWidget::Impl::ProbeDrawn(unsigned int drawing)
{
  // The page's answers come only while the page lives (it goes with this).
  m_WebEngineView->page()->runJavaScript(
    ChartDrawnScript, QWebEngineScript::MainWorld,
    [this, drawing](const QVariant& drawn)
    {
      // Another Show, a Clear or the end of drawing happened while the page was answering. The old
      // chain ends here; a newer load starts its own.
      if (drawing != m_Drawing)
        return;
      // A script that yields no value counts as not drawn, because an invalid QVariant converts to
      // false. The time limit ends the chain for a page that goes on answering so.
      if (drawn.toBool() || m_DrawingSince.elapsed() >= ChartDrawingLimitMs)
      {
        EndDrawing();
        return;
      }
      // With the view as context object, the timer's callback is dropped when the view is deleted,
      // so it cannot reach a destroyed Impl.
      QTimer::singleShot(ChartDrawnProbeIntervalMs, m_WebEngineView,
                         [this, drawing]
                         {
                           // Checked again, because Show or Clear may have run during the pause.
                           if (drawing == m_Drawing)
                             ProbeDrawn(drawing);
                         });
    });
}

// Deregisters the series while they still exist, destroys them and then loads the empty page.
// Pointers obtained from GetDataElementByLabel are invalid afterwards; the options object stays
// registered for the next Show.
void QvrexChartWidget::Impl::Clear()
{
  for (auto& series : m_C3xyData)
    DeregisterSeries(series.get());
  m_C3xyData.clear();
  ClearJavaScriptChart();
}

// Returns at once and discards the script's result. The main world is needed to reach functions
// that the page itself defines, such as Reload and changeTheme.
void QvrexChartWidget::Impl::RunScript(const QString& script)
{
  m_WebEngineView->page()->runJavaScript(script, QWebEngineScript::MainWorld);
}

std::string CheckForCorrectHex(const std::string& colorName)
{
  // Not anchored, so the run of digits may stand anywhere in the text. Being static, the
  // expression is built only once.
  static const QRegularExpression hexDigits(QStringLiteral("([A-Fa-f0-9]{6}|[A-Fa-f0-9]{3})"));
  // The test for empty text must come first, since front() on an empty string is undefined.
  // "00ff00" becomes "#00ff00"; "#fff" is returned unchanged, and so is "red", where only "ed" are
  // hexadecimal digits.
  if (!colorName.empty() && colorName.front() != '#' && hexDigits.match(QString::fromStdString(colorName)).hasMatch())
    return "#" + colorName;
  return colorName;
}

QvrexChartWidget::QvrexChartWidget(QWidget* parent) : QWidget(parent), m_Impl(std::make_unique<Impl>(this))
{
  // Completes the path from a finished load to the theme: loadFinished, OnLoadFinished,
  // PageSuccessfullyLoaded, OnPageSuccessfullyLoaded. Made in the constructor, this connection
  // runs before those that users of the widget add to the signal.
  connect(this, &QvrexChartWidget::PageSuccessfullyLoaded, this, &QvrexChartWidget::OnPageSuccessfullyLoaded);
}

// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
QvrexChartWidget::~QvrexChartWidget() = default;

void QvrexChartWidget::AddData1D(const std::vector<double>& data1D, const std::string& label, ChartType chartType)
{
  // The values 4 and 9 become the pairs (0, 4) and (1, 9); from there on the series is like a
  // two-dimensional one.
  m_Impl->AddData2D(WithPositions(data1D), label, chartType);
}

void QvrexChartWidget::AddData2D(const DataType& data2D, const std::string& label, ChartType chartType)
{
  m_Impl->AddData2D(data2D, label, chartType);
}

void QvrexChartWidget::AddChartExampleData(const DataType& data2D, const std::string& label, const std::string& type,
                                           const std::string& color, const std::string& style,
                                           const std::string& pieLabelsData)
{
  m_Impl->AddChartExampleData(data2D, label, type, color, style, pieLabelsData);
}

// The x values are numbered from 0 again, so any x values the series had before are lost.
void QvrexChartWidget::UpdateData1D(const std::vector<double>& data1D, const std::string& label)
{
  m_Impl->UpdateData2D(WithPositions(data1D), label);
}

void QvrexChartWidget::UpdateData2D(const DataType& data2D, const std::string& label)
{
  m_Impl->UpdateData2D(data2D, label);
}

void QvrexChartWidget::UpdateChartExampleData(const DataType& data2D, const std::string& label,
                                              const std::string& type, const std::string& color,
                                              const std::string& style, const std::string& pieLabelsData)
{
  m_Impl->UpdateChartExampleData(data2D, label, type, color, style, pieLabelsData);
}

void QvrexChartWidget::RemoveData(const std::string& label)
{
  m_Impl->RemoveData(label);
}

void QvrexChartWidget::UpdateLabel(const std::string& existingLabel, const std::string& newLabel)
{
  m_Impl->UpdateLabel(existingLabel, newLabel);
}

QvrexChartxyData* QvrexChartWidget::GetDataElementByLabel(const std::string& label) const
{
  return m_Impl->GetDataElementByLabel(label);
}

void QvrexChartWidget::SetColor(const std::string& label, const std::string& colorName)
{
  m_Impl->SetColor(label, colorName);
}

void QvrexChartWidget::SetLineStyle(const std::string& label, LineStyle style)
{
  m_Impl->SetLineStyle(label, style);
}

void QvrexChartWidget::SetMarkerSymbol(const std::string& label, MarkerSymbol symbol)
{
  m_Impl->SetMarkerSymbol(label, symbol);
}

void QvrexChartWidget::SetChartType(const std::string& label, ChartType type)
{
  m_Impl->SetChartType(label, type);
}

void QvrexChartWidget::SetXErrorBars(const std::string& label, const std::vector<double>& errorPlus,
                                     const std::vector<double>& errorMinus)
{
  m_Impl->SetXErrorBars(label, errorPlus, errorMinus);
}

void QvrexChartWidget::SetYErrorBars(const std::string& label, const std::vector<double>& errorPlus,
                                     const std::vector<double>& errorMinus)
{
  m_Impl->SetYErrorBars(label, errorPlus, errorMinus);
}

void QvrexChartWidget::SetPieLabels(const std::vector<std::string>& pieLabels, const std::string& label)
{
  m_Impl->SetPieLabels(pieLabels, label);
}

void QvrexChartWidget::SetXAxisLabel(const std::string& label)
{
  m_Impl->SetXAxisLabel(label);
}

void QvrexChartWidget::SetYAxisLabel(const std::string& label)
{
  m_Impl->SetYAxisLabel(label);
}

void QvrexChartWidget::SetTitle(const std::string& title)
{
  m_Impl->SetTitle(title);
}

void QvrexChartWidget::SetYAxisScale(AxisScale scale)
{
  m_Impl->SetYAxisScale(scale);
}

void QvrexChartWidget::SetLegendPosition(LegendPosition position)
{
  m_Impl->SetLegendPosition(position);
}

void QvrexChartWidget::SetShowLegend(bool show)
{
  m_Impl->SetShowLegend(show);
}

void QvrexChartWidget::SetStackedData(bool stacked)
{
  m_Impl->SetStackedData(stacked);
}

void QvrexChartWidget::SetShowErrorBars(bool showErrorBars)
{
  m_Impl->SetShowErrorBars(showErrorBars);
}

// Show overwrites this with its own argument when there is at least one series, so a value set
// here lasts only until then.
void QvrexChartWidget::SetShowSubchart(bool showSubChart)
{
  m_Impl->SetShowSubchart(showSubChart);
}

void QvrexChartWidget::SetShowDataPoints(bool showDataPoints)
{
  m_Impl->SetShowDataPoints(showDataPoints);
}

void QvrexChartWidget::SetMinMaxValueXView(double minValueX, double maxValueX)
{
  m_Impl->SetMinMaxValueXView(minValueX, maxValueX);
}

void QvrexChartWidget::SetMinMaxValueYView(double minValueY, double maxValueY)
{
  m_Impl->SetMinMaxValueYView(minValueY, maxValueY);
}

// Stores the name only; OnPageSuccessfullyLoaded turns it into a script call when a page has
// loaded.
void QvrexChartWidget::SetTheme(ColorTheme themeEnabled)
{
  m_Impl->SetTheme(themeEnabled);
}

void QvrexChartWidget::Show(bool showSubChart)
{
  m_Impl->Show(showSubChart);
}

void QvrexChartWidget::Clear()
{
  m_Impl->Clear();
}

// Runs the page's own Reload function. Nothing is registered here, so a series added since the
// last Show needs another Show.
void QvrexChartWidget::Reload()
{
  m_Impl->RunScript(QStringLiteral("Reload()"));
}

void QvrexChartWidget::SavePlotAsImage()
{
  m_Impl->SavePlotAsImage();
}

QSize QvrexChartWidget::sizeHint() const
{
  // The preferred size, which a layout may go above or below.
  return QSize(400, 300);
}

// Runs for the empty page too, so PageSuccessfullyLoaded does not mean that a chart is shown, nor
// that it has finished drawing. A failed load emits nothing.
void QvrexChartWidget::OnLoadFinished(bool isLoadSuccessful)
{
  if (isLoadSuccessful)
    emit PageSuccessfullyLoaded();
}

// Reads the theme at the end of the load, so a SetTheme made while the page was loading still
// counts. Any name other than "dark" gives the light theme.
void QvrexChartWidget::OnPageSuccessfullyLoaded()
{
  if (m_Impl->GetThemeName() == QLatin1String("dark"))
    m_Impl->RunScript(QStringLiteral("changeTheme('dark')"));
  else
    m_Impl->RunScript(QStringLiteral("changeTheme('light')"));
}
