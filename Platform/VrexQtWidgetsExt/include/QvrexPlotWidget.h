#ifndef QVREXPLOTWIDGET_H
#define QVREXPLOTWIDGET_H

#include "vrexQtWidgetsExtExports.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QColor>
#include <QWidget>

#include <map>
#include <utility>
#include <vector>

class QwtLegend;
class QwtSymbol;

// A plot of curves on a QwtPlot. Curves are addressed by the id
// InsertCurve returns; an unknown id is refused with vrex::Exception and
// changes nothing. Changes show after Replot(). GUI thread only.
class VREXQTWIDGETSEXT_EXPORT QvrexPlotWidget : public QWidget
{
  Q_OBJECT

public:
  using DataVector = std::vector<std::pair<double, double>>;
  using XYDataVector = std::vector<double>;

  explicit QvrexPlotWidget(QWidget* parent = nullptr, const char* title = nullptr);
  ~QvrexPlotWidget() override;

  QwtPlot* GetPlot() const;

  // Removes every curve.
  void Clear();
  // axis: QwtPlot::Axis.
  void SetAxisTitle(int axis, const QString& title);
  void SetPlotTitle(const QString& title);
  void SetPlotTitle(const QwtText& title);

  unsigned int InsertCurve(const QString& title, const QColor& color = QColor(Qt::black));
  void SetCurveData(unsigned int curveId, const DataVector& data);
  // xValues and yValues of equal length.
  void SetCurveData(unsigned int curveId, const XYDataVector& xValues, const XYDataVector& yValues);
  void SetCurvePen(unsigned int curveId, const QPen& pen);
  void SetCurveBrush(unsigned int curveId, const QBrush& brush);
  void SetCurveStyle(unsigned int curveId, const QwtPlotCurve::CurveStyle style);
  // Takes ownership of symbol.
  void SetCurveSymbol(unsigned int curveId, QwtSymbol* symbol);
  void SetCurveTitle(unsigned int curveId, const QString& title);
  // The plot takes ownership of legend.
  void SetLegend(QwtLegend* legend, QwtPlot::LegendPosition position = QwtPlot::RightLegend, double ratio = -1);
  void SetLegendAttribute(unsigned int curveId, const QwtPlotCurve::LegendAttribute& attribute);

  // The curve of curveId; throws vrex::Exception for an unknown id.
  QwtPlotCurve* GetCurve(unsigned int curveId) const;
  std::vector<unsigned int> GetCurveIds() const;

  void Replot();

private:
  QwtPlot* m_Plot;
  std::map<unsigned int, QwtPlotCurve*> m_Curves;
  unsigned int m_NextId = 0;
};

#endif
