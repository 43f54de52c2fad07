// Chart page script. Reads the chart options ("chartData") and the series
// ("xyData" followed by a number) from the widget's web channel once per
// load, draws them with plotly.js and follows part of their later changes.
// Everything written to the console reaches the application log.

document.body.style.backgroundColor = 'rgb(240, 240, 240)';

var chartElementId = 'chart';
var chartData = null;

// Per series, by trace number (the numeric order of the published names),
// as read at load; x and y end in one null so that the last tick is drawn
// fully.
var xValues = [];
var yValues = [];
var xErrorValuesPlus = [];
var xErrorValuesMinus = [];
var yErrorValuesPlus = [];
var yErrorValuesMinus = [];
var pieDataLabels = [];
var dataLabels = [];
// By label: colour, chart type, line style ("dashed" unless "solid") and marker symbol.
var chartStyles = {};

var backgroundColor = '#f0f0f0';
var foregroundColor = 'black';

var minValueX = null;
var maxValueX = null;
var minValueY = null;
var maxValueY = null;

function chartElement() {
  return document.getElementById(chartElementId);
}

// The number of a published series name; other names sort last.
function seriesNumber(name) {
  var match = /^xyData(\d+)$/.exec(name);
  return match ? parseInt(match[1], 10) : Number.MAX_SAFE_INTEGER;
}

function compareSeriesNames(first, second) {
  var difference = seriesNumber(first) - seriesNumber(second);
  if (difference !== 0) {
    return difference;
  }
  return first < second ? -1 : (first > second ? 1 : 0);
}

function setThemeColors(color) {
  if (color === 'dark') {
    backgroundColor = '#2d2d30';
    foregroundColor = 'white';
  } else {
    backgroundColor = '#f0f0f0';
    foregroundColor = 'black';
  }
}

// Run by the widget after every load. The plot keeps its colours until it is drawn again.
function changeTheme(color) {
  setThemeColors(color);
  document.getElementsByTagName('link')[0].href = color === 'dark' ? 'Chart_dark.css' : 'Chart.css';
}

// plotly's trace type for a chart type. plotly 1.44.1 knows no cartesian
// "spline", "area", "area-spline" or "scatterOnly" trace and draws them as its
// default "scatter", with the line shape, fill and mode set below.
function getPlotlyChartType(chartType) {
  if (chartType === 'line') {
    return 'scatter';
  }
  if (chartType === 'scatter') {
    return 'scatterOnly';
  }
  return chartType;
}

function generateTraceByChartType(chartType) {
  var trace = {
    type: getPlotlyChartType(chartType),
    mode: chartData.m_DataPointSize > 0 ? 'lines+markers' : 'lines',
    line: {}
  };
  if (chartType === 'spline') {
    trace.line.shape = 'spline';
  } else if (chartType === 'area') {
    trace.fill = 'tozeroy';
  } else if (chartType === 'area-spline') {
    trace.fill = 'tozeroy';
    trace.line.shape = 'spline';
  } else if (chartType === 'scatter') {
    trace.mode = 'markers';
  }
  return trace;
}

function generateErrorBars(errorPlus, errorMinus) {
  var errorBars = {type: 'data', array: errorPlus, visible: chartData.m_ShowErrorBars};
  if (errorMinus && errorMinus.length > 0) {
    errorBars.arrayminus = errorMinus;
    errorBars.symmetric = false;
  }
  return errorBars;
}

function generatePlotData() {
  var traces = [];
  for (var number = 0; number < dataLabels.length; ++number) {
    var label = dataLabels[number];
    var style = chartStyles[label];
    var trace = generateTraceByChartType(style.chartType);
    trace.x = xValues[number].slice();
    trace.y = yValues[number].slice();
    trace.name = label;
    if (style.chartType === 'pie') {
      trace.values = trace.y;
      if (pieDataLabels[number] && pieDataLabels[number].length > 0) {
        trace.labels = pieDataLabels[number];
      }
    }
    if (xErrorValuesPlus[number] !== undefined) {
      trace.error_x = generateErrorBars(xErrorValuesPlus[number], xErrorValuesMinus[number]);
    }
    if (yErrorValuesPlus[number] !== undefined) {
      trace.error_y = generateErrorBars(yErrorValuesPlus[number], yErrorValuesMinus[number]);
    }
    trace.line.color = style.color;
    trace.marker = {size: 6.5, line: {width: 1, color: style.color}, color: style.color, symbol: style.markerSymbol};
    if (style.lineStyle === 'dashed') {
      trace.line.dash = 'dot';
    }
    traces.push(trace);
  }
  return traces;
}

function generateStackPlotData() {
  var traces = [];
  for (var number = 0; number < dataLabels.length; ++number) {
    var label = dataLabels[number];
    var style = chartStyles[label];
    traces.push({
      x: xValues[number].slice(),
      y: yValues[number].slice(),
      stackgroup: 'one',
      name: label,
      type: getPlotlyChartType(style.chartType),
      marker: {color: style.color}
    });
  }
  return traces;
}

var legendPositions = {
  bottomMiddle: {x: 0.5, y: -0.75},
  bottomRight: {x: 1, y: 0},
  topRight: {x: 1, y: 1},
  topLeft: {x: 0, y: 1},
  middleRight: {x: 1, y: 0.5}
};

function generateLegendPosition(legendPosition) {
  var legend = {font: {color: foregroundColor}};
  var position = legendPositions.hasOwnProperty(legendPosition) ? legendPositions[legendPosition] : null;
  if (position) {
    legend.x = position.x;
    legend.y = position.y;
  }
  return legend;
}

function generateChart() {
  console.log('generate chart');
  var traces = chartData.m_StackedData ? generateStackPlotData() : generatePlotData();
  var title = chartData.m_chartTitle;
  var layout = {
    paper_bgcolor: backgroundColor,
    plot_bgcolor: backgroundColor,
    title: {text: title, font: {color: foregroundColor}},
    xaxis: {title: {text: chartData.m_xAxisLabel}, color: foregroundColor},
    yaxis: {title: {text: chartData.m_yAxisLabel}, color: foregroundColor},
    margin: {l: 50, r: 10, b: 40, t: (title === null || title === undefined) ? 10 : 50, pad: 4},
    showlegend: chartData.m_ShowLegend,
    legend: generateLegendPosition(chartData.m_LegendPosition)
  };
  if (chartData.m_StackedData) {
    layout.barmode = 'stack';
  }
  if (chartData.m_YAxisScale) {
    layout.yaxis.type = 'log';
  }
  if (chartData.m_ShowSubchart) {
    layout.xaxis.rangeslider = {};
  }
  Plotly.react(chartElement(), traces, layout, {displayModeBar: false, responsive: true});
  if (minValueX !== null && maxValueX !== null) {
    UpdateMinMaxValueXView(minValueX, maxValueX);
  }
  if (minValueY !== null && maxValueY !== null) {
    UpdateMinMaxValueYView(minValueY, maxValueY);
  }
}

// Restyles one trace with a trace object: array values are wrapped (restyle
// reads an outer array as one value per trace), nested objects become
// dotted keys so that attributes the object does not mention stay, and a
// line shape or fill that the object does not set goes back to plotly's
// default.
function restyleTrace(traceNumber, trace) {
  var update = {'line.shape': null, fill: null};
  (function flatten(object, prefix) {
    Object.keys(object).forEach(function (key) {
      var value = object[key];
      if (Array.isArray(value)) {
        update[prefix + key] = [value];
      } else if (value !== null && typeof value === 'object') {
        flatten(value, prefix + key + '.');
      } else {
        update[prefix + key] = value;
      }
    });
  })(trace, '');
  Plotly.restyle(chartElement(), update, [traceNumber]);
}

function relayout(update) {
  Plotly.relayout(chartElement(), update);
}

function connectChartDataSignals() {
  chartData.SignalImageUrl.connect(function () {
    Plotly.toImage(chartElement(), {format: 'svg', width: 800, height: 500, filename: 'test_plot'})
      .then(function (url) {
        chartData.slotImageUrl(url);
      });
  });
  chartData.SignalXAxisLabelChanged.connect(function (label) {
    relayout({'xaxis.title.text': label, 'xaxis.color': foregroundColor});
  });
  chartData.SignalYAxisLabelChanged.connect(function (label) {
    relayout({'yaxis.title.text': label, 'yaxis.color': foregroundColor});
  });
  chartData.SignalTitleChanged.connect(function (title) {
    relayout({'title.text': title, 'title.font.color': foregroundColor});
  });
  chartData.SignalLegendPositionChanged.connect(function () {
    relayout({legend: generateLegendPosition(chartData.m_LegendPosition)});
  });
  chartData.SignalYAxisScaleChanged.connect(function (scale) {
    relayout({'yaxis.type': scale});
  });
  chartData.SignalShowLegendChanged.connect(function (show) {
    relayout({showlegend: show});
  });
  chartData.SignalShowSubchartChanged.connect(function (showSubchart) {
    relayout({'xaxis.rangeslider.visible': !!showSubchart});
  });
}

// Live updates of a series go to the trace drawn for it at load.
function connectSeriesSignals(series, traceNumber) {
  series.SignalDiagramTypeChanged.connect(function (chartType) {
    restyleTrace(traceNumber, generateTraceByChartType(chartType));
  });
  series.SignalLineStyleChanged.connect(function (lineStyle) {
    Plotly.restyle(chartElement(), {'line.dash': lineStyle === 'dashed' ? 'dot' : 'solid'}, [traceNumber]);
  });
  series.SignalColorChanged.connect(function (color) {
    Plotly.restyle(chartElement(), {'marker.color': color, 'line.color': color}, [traceNumber]);
  });
  series.SignalDataChanged.connect(function () {
    var trace = generateTraceByChartType(series.m_ChartType);
    var style = chartStyles[series.m_Label];
    if (style && style.lineStyle === 'dashed') {
      trace.line.dash = 'dot';
    }
    trace.x = series.m_XData;
    trace.y = series.m_YData;
    trace.name = series.m_Label;
    restyleTrace(traceNumber, trace);
  });
  series.SignalLabelChanged.connect(function (label) {
    Plotly.restyle(chartElement(), {name: label}, [traceNumber]);
  });
}

function loadSeries(series, traceNumber) {
  connectSeriesSignals(series, traceNumber);
  var label = series.m_Label;
  xErrorValuesPlus.push(series.m_XErrorDataPlus);
  xErrorValuesMinus.push(series.m_XErrorDataMinus);
  yErrorValuesPlus.push(series.m_YErrorDataPlus);
  yErrorValuesMinus.push(series.m_YErrorDataMinus);
  pieDataLabels.push(series.m_PieLabels);
  dataLabels.push(label);
  console.log('loading datalabel: ' + label);
  xValues.push(series.m_XData.concat([null]));
  yValues.push(series.m_YData.concat([null]));
  chartStyles[label] = {
    color: series.m_Color,
    chartType: series.m_ChartType,
    lineStyle: series.m_LineStyleName === 'solid' ? '' : 'dashed',
    markerSymbol: series.m_MarkerSymbolName
  };
}

window.onload = function () {
  chartElement().style.height = (window.innerHeight - window.innerHeight * 0.05) + 'px';
  new QWebChannel(qt.webChannelTransport, function (channel) {
    chartData = channel.objects.chartData;
    connectChartDataSignals();
    var names = Object.keys(channel.objects).filter(function (name) {
      return name !== 'chartData';
    });
    names.sort(compareSeriesNames);
    names.forEach(function (name, traceNumber) {
      loadSeries(channel.objects[name], traceNumber);
    });
    minValueX = chartData.m_MinValueXView;
    maxValueX = chartData.m_MaxValueXView;
    minValueY = chartData.m_MinValueYView;
    maxValueY = chartData.m_MaxValueYView;
    setThemeColors(chartData.m_themeName);
    generateChart();
  });
};

// Redraws from the current chart options and the series read at load.
function Reload() {
  console.log('Reload chart');
  generateChart();
}

function SetShowSubchart(showSubchart) {
  chartData.m_ShowSubchart = showSubchart;
}

function SetStackDataString(stackDataString) {
  chartData.m_StackedData = stackDataString;
}

function SetShowErrorBars(showErrorBars) {
  chartData.m_ShowErrorBars = showErrorBars;
}

function transformView(transformTo) {
  console.log('transform view');
  console.log(transformTo);
  if (dataLabels.length > 0) {
    chartStyles[dataLabels[0]].chartType = transformTo;
  }
  Plotly.restyle(chartElement(), {type: getPlotlyChartType(transformTo)}, [0]);
}

function UpdateMinMaxValueXView(minValueX, maxValueX) {
  relayout({'xaxis.range': [minValueX, maxValueX]});
}

function UpdateMinMaxValueYView(minValueY, maxValueY) {
  relayout({'yaxis.range': [minValueY, maxValueY]});
}
