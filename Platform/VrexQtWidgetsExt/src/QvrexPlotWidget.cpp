/*
 * Wraps a QwtPlot that fills the widget and keeps its curves in a map from id to curve.
 * InsertCurve attaches a new curve to the plot and hands out its id; the setters that take an id
 * find the curve through GetCurve, which throws before anything is altered, and pass the value on
 * to Qwt. The plot and the map point to the same curve objects, so Clear must take a curve off the
 * plot and out of the map together.
 */
#include "QvrexPlotWidget.h"

#include <vrexException.h>

#include <qwt_legend.h>
#include <qwt_symbol.h>

#include <QVBoxLayout>

QvrexPlotWidget::QvrexPlotWidget(QWidget* parent, const char* title)
  : QWidget(parent)
  , m_Plot(new QwtPlot(this))
{
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_Plot);
  if (title)
    m_Plot->setTitle(QString::fromUtf8(title));
  m_Plot->setCanvasBackground(QColor(Qt::white));
}

QvrexPlotWidget::~QvrexPlotWidget()
{
  // The legend goes before the curves, and both before the plot: the plot
  // destroys the items still attached to it, and a legend still there is
  // updated for each of them, which looks the items up through Qt's
  // meta-type registry (already gone when the plot is destroyed at the
  // program's exit).
  m_Plot->insertLegend(nullptr);
  Clear();
}

QwtPlot* QvrexPlotWidget::GetPlot() const
{
  return m_Plot;
}

// m_NextId is not reset, so ids handed out before stay unknown: after curves 0 and 1 are cleared
// the next curve gets 2, and a caller with an old id gets an exception instead of a different
// curve.
void QvrexPlotWidget::Clear()
{
  for (auto& entry : m_Curves)
  {
    entry.second->detach();
    delete entry.second;
  }
  m_Curves.clear();
}

void QvrexPlotWidget::SetAxisTitle(int axis, const QString& title)
{
  if (axis < 0 || axis >= QwtPlot::axisCnt)
    vrexThrow() << "Cannot set the title of plot axis " << axis << ": there is no such axis.";
  m_Plot->setAxisTitle(axis, title);
}

void QvrexPlotWidget::SetPlotTitle(const QString& title)
{
  m_Plot->setTitle(title);
}

void QvrexPlotWidget::SetPlotTitle(const QwtText& title)
{
  m_Plot->setTitle(title);
}

// Ids count up from 0, so 0 is a valid id and no sign of failure.
unsigned int QvrexPlotWidget::InsertCurve(const QString& title, const QColor& color)
{
  auto* curve = new QwtPlotCurve(title);
  curve->setPen(QPen(color));
  curve->setRenderHint(QwtPlotItem::RenderAntialiased);
  curve->attach(m_Plot);
  const unsigned int id = m_NextId++;
  m_Curves[id] = curve;
  return id;
}

QwtPlotCurve* QvrexPlotWidget::GetCurve(unsigned int curveId) const
{
  const auto it = m_Curves.find(curveId);
  if (it == m_Curves.end())
    vrexThrow() << "The plot has no curve with the id " << curveId << ".";
  return it->second;
}

// Ascending by id, as the map is ordered, which is also the order of insertion.
std::vector<unsigned int> QvrexPlotWidget::GetCurveIds() const
{
  std::vector<unsigned int> ids;
  for (const auto& entry : m_Curves)
    ids.push_back(entry.first);
  return ids;
}

void QvrexPlotWidget::SetCurveData(unsigned int curveId, const DataVector& data)
{
  QwtPlotCurve* curve = GetCurve(curveId);
  QVector<QPointF> points;
  points.reserve(static_cast<int>(data.size()));
  for (const auto& point : data)
    points.append(QPointF(point.first, point.second));
  curve->setSamples(points);
}

void QvrexPlotWidget::SetCurveData(unsigned int curveId, const XYDataVector& xValues, const XYDataVector& yValues)
{
  QwtPlotCurve* curve = GetCurve(curveId);
  // Checked after the look-up, so an unknown id is reported first, and before setSamples, so the
  // curve keeps its old samples.
  if (xValues.size() != yValues.size())
    vrexThrow() << "Cannot set the data of plot curve " << curveId << ": " << xValues.size() << " x values but "
                << yValues.size() << " y values.";
  curve->setSamples(QVector<double>(xValues.begin(), xValues.end()), QVector<double>(yValues.begin(), yValues.end()));
}

void QvrexPlotWidget::SetCurvePen(unsigned int curveId, const QPen& pen)
{
  GetCurve(curveId)->setPen(pen);
}

void QvrexPlotWidget::SetCurveBrush(unsigned int curveId, const QBrush& brush)
{
  GetCurve(curveId)->setBrush(brush);
}

void QvrexPlotWidget::SetCurveStyle(unsigned int curveId, const QwtPlotCurve::CurveStyle style)
{
  GetCurve(curveId)->setStyle(style);
}

void QvrexPlotWidget::SetCurveSymbol(unsigned int curveId, QwtSymbol* symbol)
{
  QwtPlotCurve* curve;
  try
  {
    curve = GetCurve(curveId);
  }
  catch (...)
  {
    // The symbol was handed over; it is not leaked when refused.
    delete symbol;
    throw;
  }
  // From here the curve owns the symbol, and it deletes the one it had.
  curve->setSymbol(symbol);
}

void QvrexPlotWidget::SetCurveTitle(unsigned int curveId, const QString& title)
{
  GetCurve(curveId)->setTitle(title);
}

void QvrexPlotWidget::SetLegend(QwtLegend* legend, QwtPlot::LegendPosition position, double ratio)
{
  m_Plot->insertLegend(legend, position, ratio);
}

void QvrexPlotWidget::SetLegendAttribute(unsigned int curveId, const QwtPlotCurve::LegendAttribute& attribute)
{
  // The fixed true means an attribute can be switched on here but not off; those set earlier
  // remain.
  GetCurve(curveId)->setLegendAttribute(attribute, true);
}

void QvrexPlotWidget::Replot()
{
  m_Plot->replot();
}
