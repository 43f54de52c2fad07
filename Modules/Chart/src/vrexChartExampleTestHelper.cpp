/*
 * Builds five fixed example series and feeds the chosen one to the chart widget the helper holds.
 * Add picks a series by number, turns its Qt variants back into standard pairs and strings, and
 * passes them on; the temporary series is destroyed when Add returns. The string-to-enumeration
 * functions are independent of that path and translate option names through fixed tables.
 */
#include "vrexChartExampleTestHelper.h"

#include "vrexPseudoLogStream.h"

#include <algorithm>
#include <map>

namespace
{
  // Makes ten points on the diagonal, with x equal to y, counting up from first: 10 gives (10, 10)
  // to (19, 19). The five callers start ten apart, so their ranges follow each other without
  // overlapping. The caller owns the result.
  std::unique_ptr<QvrexChartxyData> MakeExampleData(double first, const char* label, const char* color)
  {
    QvrexChartxyData::DataType data;
    for (int step = 0; step < 10; ++step)
      data.emplace_back(first + step, first + step);
    auto series = std::make_unique<QvrexChartxyData>();
    series->SetData(data);
    series->SetLabel(QString::fromLatin1(label));
    series->SetChartType(QStringLiteral("bar"));
    series->SetColor(QString::fromLatin1(color));
    series->SetLineStyle(QStringLiteral("solid"));
    return series;
  }

  // Matches the whole text, case included. Unknown text raises no error but gives the
  // enumeration's zero value, so a caller cannot tell a miss from a real entry with that value.
  template <typename Enumeration>
  Enumeration LookUp(const std::map<std::string, Enumeration>& table, const std::string& text)
  {
    const auto found = table.find(text);
    return found == table.end() ? Enumeration{} : found->second;
  }
}

namespace vrex
{
  ChartExampleTestHelper::ChartExampleTestHelper() = default;
  ChartExampleTestHelper::~ChartExampleTestHelper() = default;

  std::unique_ptr<QvrexChartxyData> ChartExampleTestHelper::GetDataOne()
  {
    return MakeExampleData(0, "DataOne", "red");
  }

  std::unique_ptr<QvrexChartxyData> ChartExampleTestHelper::GetDataTwo()
  {
    return MakeExampleData(10, "DataTwo", "green");
  }

  std::unique_ptr<QvrexChartxyData> ChartExampleTestHelper::GetDataThree()
  {
    return MakeExampleData(20, "DataThree", "blue");
  }

  std::unique_ptr<QvrexChartxyData> ChartExampleTestHelper::GetDataFour()
  {
    return MakeExampleData(30, "DataFour", "yellow");
  }

  std::unique_ptr<QvrexChartxyData> ChartExampleTestHelper::GetDataFive()
  {
    return MakeExampleData(40, "DataFive", "black");
  }

  QvrexChartWidget::ChartType ChartExampleTestHelper::ReturnChartTypeByString(std::string chartTypeString)
  {
    using Type = QvrexChartWidget::ChartType;
    // Static, so the table is built on the first call and reused by later ones.
    static const std::map<std::string, Type> table = {
      {"bar", Type::bar},   {"line", Type::line},           {"spline", Type::spline}, {"pie", Type::pie},
      {"area", Type::area}, {"area_spline", Type::area_spline}, {"scatter", Type::scatter}};
    return LookUp(table, chartTypeString);
  }

  QvrexChartWidget::ChartColor ChartExampleTestHelper::ReturnChartColorByString(std::string colorString)
  {
    using Color = QvrexChartWidget::ChartColor;
    static const std::map<std::string, Color> table = {
      {"red", Color::red},         {"orange", Color::orange},         {"yellow", Color::yellow},
      {"green", Color::green},     {"blue", Color::blue},             {"purple", Color::purple},
      {"brown", Color::brown},     {"magenta", Color::magenta},       {"tan", Color::tan},
      {"cyan", Color::cyan},       {"olive", Color::olive},           {"maroon", Color::maroon},
      {"navy", Color::navy},       {"aquamarine", Color::aquamarine}, {"turqouise", Color::turqouise},
      {"silver", Color::silver},   {"lime", Color::lime},             {"teal", Color::teal},
      {"indigo", Color::indigo},   {"violet", Color::violet},         {"pink", Color::pink},
      {"black", Color::black},     {"white", Color::white},           {"grey", Color::grey}};
    return LookUp(table, colorString);
  }

  QvrexChartWidget::LineStyle ChartExampleTestHelper::ReturnChartStyleByString(std::string styleString)
  {
    using Style = QvrexChartWidget::LineStyle;
    static const std::map<std::string, Style> table = {{"solid", Style::solid}, {"dashed", Style::dashed}};
    return LookUp(table, styleString);
  }

  std::vector<std::pair<double, double>> ChartExampleTestHelper::ToStdPairList(QList<QVariant> xData,
                                                                              QList<QVariant> yData)
  {
    // Pairs up to the shorter list: a short y list would otherwise be read past its end.
    const int count = std::min(xData.size(), yData.size());
    std::vector<std::pair<double, double>> pairs;
    pairs.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      pairs.emplace_back(xData.at(i).toDouble(), yData.at(i).toDouble());
    return pairs;
  }

  // Accepts 1 to 5. Other numbers log a warning and leave the widget untouched.
  void ChartExampleTestHelper::Add(int dataSet)
  {
    std::unique_ptr<QvrexChartxyData> data;
    switch (dataSet)
    {
      case 1:
        data = GetDataOne();
        break;
      case 2:
        data = GetDataTwo();
        break;
      case 3:
        data = GetDataThree();
        break;
      case 4:
        data = GetDataFour();
        break;
      case 5:
        data = GetDataFive();
        break;
      default:
        VREX_WARN << "No example data set " << dataSet << ": the example data sets are 1 to 5";
        // Leaves before the code below dereferences data, which is still null on this path.
        return;
    }
    // The widget takes standard types, so each variant is converted through QString to
    // std::string.
    m_ChartWidget.AddChartExampleData(ToStdPairList(data->GetXData(), data->GetYData()),
                                      data->GetLabel().toString().toStdString(),
                                      data->GetChartType().toString().toStdString(),
                                      data->GetColor().toString().toStdString(),
                                      data->GetLineStyle().toString().toStdString(), std::string());
  }

  void ChartExampleTestHelper::ClearMemory()
  {
    m_ChartWidget.Clear();
  }

  // Hands out the helper's own widget, not a copy, so the caller sees what Add and ClearMemory do
  // to it. The reference must not outlive the helper.
  QvrexChartWidget& ChartExampleTestHelper::GetChartWidget()
  {
    return m_ChartWidget;
  }
}
