#ifndef QVREX_CHART_XY_DATA_H
#define QVREX_CHART_XY_DATA_H

#include "VrexChartExports.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <utility>
#include <vector>

/** One data series of a chart with its style, published to the chart page
 *  as "xyData" followed by a number. Lives in the GUI thread. */
class VREXCHART_EXPORT QvrexChartxyData : public QObject
{
  Q_OBJECT

  Q_PROPERTY(QVariant m_LabelCount READ GetLabelCount CONSTANT)
  Q_PROPERTY(QList<QVariant> m_YData READ GetYData WRITE SetYData NOTIFY SignalDataChanged)
  Q_PROPERTY(QList<QVariant> m_XData READ GetXData WRITE SetXData NOTIFY SignalDataChanged)
  Q_PROPERTY(QList<QVariant> m_XErrorDataPlus READ GetXErrorDataPlus WRITE SetXErrorDataPlus NOTIFY SignalErrorDataChanged)
  Q_PROPERTY(QList<QVariant> m_XErrorDataMinus READ GetXErrorDataMinus WRITE SetXErrorDataMinus NOTIFY SignalErrorDataChanged)
  Q_PROPERTY(QList<QVariant> m_YErrorDataPlus READ GetYErrorDataPlus WRITE SetYErrorDataPlus NOTIFY SignalErrorDataChanged)
  Q_PROPERTY(QList<QVariant> m_YErrorDataMinus READ GetYErrorDataMinus WRITE SetYErrorDataMinus NOTIFY SignalErrorDataChanged)
  Q_PROPERTY(QList<QVariant> m_PieLabels READ GetPieLabels WRITE SetPieLabels NOTIFY SignalPieLabelsChanged)
  Q_PROPERTY(QVariant m_ChartType READ GetChartType WRITE SetChartType NOTIFY SignalDiagramTypeChanged)
  Q_PROPERTY(QVariant m_Color READ GetColor WRITE SetColor NOTIFY SignalColorChanged)
  Q_PROPERTY(QVariant m_Label READ GetLabel WRITE SetLabel NOTIFY SignalLabelChanged)
  Q_PROPERTY(QVariant m_LineStyleName READ GetLineStyle WRITE SetLineStyle NOTIFY SignalLineStyleChanged)
  Q_PROPERTY(QVariant m_MarkerSymbolName READ GetMarkerSymbol WRITE SetMarkerSymbol NOTIFY SignalMarkerSymbolChanged)

public:
  using DataType = std::vector<std::pair<double, double>>;

  /** Every member unset or empty. */
  QvrexChartxyData();
  /** A series of the given (x, y) pairs; colour, line style and marker
   *  symbol stay unset. */
  QvrexChartxyData(const DataType& data, const QVariant& label, const QVariant& chartType, const QVariant& position);

  /** Replaces x and y by the pairs, empties the four error lists and emits
   *  SignalDataChanged once with the y values. */
  void SetData(const DataType& data);
  /** Empties the data and error lists without a signal (not the pie labels). */
  void ClearData();

  Q_INVOKABLE QVariant GetLabelCount() const;
  Q_INVOKABLE QList<QVariant> GetYData() const;
  Q_INVOKABLE void SetYData(const QList<QVariant>& yData);
  Q_INVOKABLE QList<QVariant> GetXData() const;
  Q_INVOKABLE void SetXData(const QList<QVariant>& xData);
  Q_INVOKABLE QList<QVariant> GetXErrorDataPlus() const;
  Q_INVOKABLE void SetXErrorDataPlus(const QList<QVariant>& errorData);
  Q_INVOKABLE QList<QVariant> GetXErrorDataMinus() const;
  Q_INVOKABLE void SetXErrorDataMinus(const QList<QVariant>& errorData);
  Q_INVOKABLE QList<QVariant> GetYErrorDataPlus() const;
  Q_INVOKABLE void SetYErrorDataPlus(const QList<QVariant>& errorData);
  Q_INVOKABLE QList<QVariant> GetYErrorDataMinus() const;
  Q_INVOKABLE void SetYErrorDataMinus(const QList<QVariant>& errorData);
  Q_INVOKABLE QVariant GetChartType() const;
  Q_INVOKABLE void SetChartType(const QVariant& chartType);
  Q_INVOKABLE QVariant GetLabel() const;
  Q_INVOKABLE void SetLabel(const QVariant& label);
  Q_INVOKABLE QList<QVariant> GetPieLabels() const;
  /** Stores the slice names; emits nothing. */
  Q_INVOKABLE void SetPieLabels(const QList<QVariant>& pieLabels);
  Q_INVOKABLE QVariant GetColor() const;
  Q_INVOKABLE void SetColor(const QVariant& color);
  Q_INVOKABLE QVariant GetMarkerSymbol() const;
  Q_INVOKABLE void SetMarkerSymbol(const QVariant& markerSymbol);
  Q_INVOKABLE QVariant GetLineStyle() const;
  Q_INVOKABLE void SetLineStyle(const QVariant& lineStyle);

signals:
  void SignalDataChanged(const QList<QVariant>& data);
  void SignalErrorDataChanged(const QList<QVariant>& errorData);
  void SignalDiagramTypeChanged(const QVariant& diagramType);
  void SignalColorChanged(const QVariant& color);
  void SignalLabelChanged(const QVariant& label);
  void SignalPieLabelsChanged(const QList<QVariant>& pieLabels);
  void SignalLineStyleChanged(const QVariant& lineStyle);
  void SignalMarkerSymbolChanged(const QVariant& lineStyle);

private:
  QVariant m_LabelCount;
  QList<QVariant> m_YData;
  QList<QVariant> m_XData;
  QList<QVariant> m_XErrorDataPlus;
  QList<QVariant> m_XErrorDataMinus;
  QList<QVariant> m_YErrorDataPlus;
  QList<QVariant> m_YErrorDataMinus;
  QVariant m_Label;
  QList<QVariant> m_PieLabels;
  QVariant m_ChartType;
  QVariant m_Color;
  QVariant m_LineStyleName;
  QVariant m_MarkerSymbolName;
};

#endif
