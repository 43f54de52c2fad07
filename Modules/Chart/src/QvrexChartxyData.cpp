/*
 * Holds one chart series as Qt variants: x and y lists, error lists, pie labels and style values,
 * each with a getter. Apart from SetPieLabels, the setters store first and then emit a change
 * signal carrying the new value, without comparing it with the old one, so writing the same value
 * twice signals twice. SetData replaces the points in bulk and reports that through one signal. X
 * and y writes share a signal, as do the four error lists, so a receiver cannot tell from the
 * signal alone which list changed.
 */
#include "QvrexChartxyData.h"

QvrexChartxyData::QvrexChartxyData() = default;

QvrexChartxyData::QvrexChartxyData(const DataType& data, const QVariant& label, const QVariant& chartType,
                                   const QVariant& position)
  : m_LabelCount(position), m_Label(label), m_ChartType(chartType)
{
  // Nobody can be connected to the object yet, so the signal emitted in this call reaches no
  // receiver.
  SetData(data);
}

void QvrexChartxyData::SetData(const DataType& data)
{
  // Makes the call a replacement instead of an append. The error lists go as well, so errors must
  // be set after the points.
  ClearData();
  for (const auto& [x, y] : data)
  {
    m_XData.append(QVariant(x));
    m_YData.append(QVariant(y));
  }
  // Carries only the y values; a receiver needing x calls GetXData. It is emitted for empty data
  // too.
  emit SignalDataChanged(m_YData);
}

// Emits nothing and leaves the label, chart type, style and pie labels as they were.
void QvrexChartxyData::ClearData()
{
  m_YData.clear();
  m_XData.clear();
  m_XErrorDataPlus.clear();
  m_XErrorDataMinus.clear();
  m_YErrorDataPlus.clear();
  m_YErrorDataMinus.clear();
}

QVariant QvrexChartxyData::GetLabelCount() const
{
  return m_LabelCount;
}

QList<QVariant> QvrexChartxyData::GetYData() const
{
  return m_YData;
}

// Replaces y alone, with no check that its length still matches the x list.
void QvrexChartxyData::SetYData(const QList<QVariant>& yData)
{
  m_YData = yData;
  emit SignalDataChanged(yData);
}

QList<QVariant> QvrexChartxyData::GetXData() const
{
  return m_XData;
}

void QvrexChartxyData::SetXData(const QList<QVariant>& xData)
{
  m_XData = xData;
  emit SignalDataChanged(xData);
}

QList<QVariant> QvrexChartxyData::GetXErrorDataPlus() const
{
  return m_XErrorDataPlus;
}

void QvrexChartxyData::SetXErrorDataPlus(const QList<QVariant>& errorData)
{
  m_XErrorDataPlus = errorData;
  emit SignalErrorDataChanged(errorData);
}

QList<QVariant> QvrexChartxyData::GetXErrorDataMinus() const
{
  return m_XErrorDataMinus;
}

void QvrexChartxyData::SetXErrorDataMinus(const QList<QVariant>& errorData)
{
  m_XErrorDataMinus = errorData;
  emit SignalErrorDataChanged(errorData);
}

QList<QVariant> QvrexChartxyData::GetYErrorDataPlus() const
{
  return m_YErrorDataPlus;
}

void QvrexChartxyData::SetYErrorDataPlus(const QList<QVariant>& errorData)
{
  m_YErrorDataPlus = errorData;
  emit SignalErrorDataChanged(errorData);
}

QList<QVariant> QvrexChartxyData::GetYErrorDataMinus() const
{
  return m_YErrorDataMinus;
}

void QvrexChartxyData::SetYErrorDataMinus(const QList<QVariant>& errorData)
{
  m_YErrorDataMinus = errorData;
  emit SignalErrorDataChanged(errorData);
}

QVariant QvrexChartxyData::GetChartType() const
{
  return m_ChartType;
}

void QvrexChartxyData::SetChartType(const QVariant& chartType)
{
  m_ChartType = chartType;
  emit SignalDiagramTypeChanged(chartType);
}

QVariant QvrexChartxyData::GetLabel() const
{
  return m_Label;
}

void QvrexChartxyData::SetLabel(const QVariant& label)
{
  m_Label = label;
  emit SignalLabelChanged(label);
}

QVariant QvrexChartxyData::GetColor() const
{
  return m_Color;
}

void QvrexChartxyData::SetColor(const QVariant& color)
{
  m_Color = color;
  emit SignalColorChanged(color);
}

QVariant QvrexChartxyData::GetMarkerSymbol() const
{
  return m_MarkerSymbolName;
}

void QvrexChartxyData::SetMarkerSymbol(const QVariant& markerSymbol)
{
  m_MarkerSymbolName = markerSymbol;
  emit SignalMarkerSymbolChanged(markerSymbol);
}

QVariant QvrexChartxyData::GetLineStyle() const
{
  return m_LineStyleName;
}

void QvrexChartxyData::SetLineStyle(const QVariant& lineStyle)
{
  m_LineStyleName = lineStyle;
  emit SignalLineStyleChanged(lineStyle);
}

QList<QVariant> QvrexChartxyData::GetPieLabels() const
{
  return m_PieLabels;
}

void QvrexChartxyData::SetPieLabels(const QList<QVariant>& pieLabels)
{
  m_PieLabels = pieLabels;
}
