/*
 * Pins down the Qt meta-object interface of the chart and series data classes: property names,
 * their order, types, accessors and signals. Two tables describe the expected properties, and
 * shared helpers walk them, first comparing them with the meta-object and then writing each
 * writable property and counting the signals. The remaining tests cover defaults, construction,
 * and the calls that change several values at once. Since the order of declarations is compared
 * too, moving a property, signal or invokable in either class means updating the lists here.
 */
#include "QvrexChartData.h"
#include "QvrexChartxyData.h"

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
  /** One row of a published class's property table. */
  struct PropertyRow
  {
    const char* property;
    const char* getter;
    const char* setter; // null: not writable
    const char* signal; // null: no change signal
  };

  // Row order counts: ExpectPropertyTable compares by position, and the expected list of
  // invokables is generated from these rows as getter, setter, getter, setter.
  const std::vector<PropertyRow> ChartDataProperties = {
    {"m_xAxisLabel", "GetXAxisLabel", "SetXAxisLabel", "SignalXAxisLabelChanged"},
    {"m_yAxisLabel", "GetYAxisLabel", "SetYAxisLabel", "SignalYAxisLabelChanged"},
    {"m_chartTitle", "GetTitle", "SetTitle", "SignalTitleChanged"},
    {"m_themeName", "GetThemeName", "SetThemeName", "SignalThemeNameChanged"},
    {"m_LegendPosition", "GetLegendPosition", "SetLegendPosition", "SignalLegendPositionChanged"},
    {"m_ShowLegend", "GetShowLegend", "SetShowLegend", "SignalShowLegendChanged"},
    {"m_ShowErrorBars", "GetShowErrorBars", "SetShowErrorBars", "SignalShowErrorBarsChanged"},
    {"m_YAxisScale", "GetYAxisScale", "SetYAxisScale", "SignalYAxisScaleChanged"},
    {"m_ShowSubchart", "GetShowSubchart", "SetShowSubchart", "SignalShowSubchartChanged"},
    {"m_UsePercentageInPieChart", "GetUsePercentageInPieChart", "SetUsePercentageInPieChart",
     "SignalUsePercentageInPieChartChanged"},
    {"m_DataPointSize", "GetDataPointSize", "SetDataPointSize", "SignalDataPointSizeChanged"},
    {"m_StackedData", "GetStackedData", "SetStackedData", "SignalStackedDataChanged"},
    {"m_MinValueXView", "GetMinValueXView", "SetMinValueXView", "SignalMinValueXViewChanged"},
    {"m_MaxValueXView", "GetMaxValueXView", "SetMaxValueXView", "SignalMaxValueXViewChanged"},
    {"m_MinValueYView", "GetMinValueYView", "SetMinValueYView", "SignalMinValueYViewChanged"},
    {"m_MaxValueYView", "GetMaxValueYView", "SetMaxValueYView", "SignalMaxValueYViewChanged"}};

  // Rows follow the order in which the properties are declared. Several rows name the same signal
  // because the x and y lists share one and the four error lists share another.
  const std::vector<PropertyRow> SeriesProperties = {
    {"m_LabelCount", "GetLabelCount", nullptr, nullptr},
    {"m_YData", "GetYData", "SetYData", "SignalDataChanged"},
    {"m_XData", "GetXData", "SetXData", "SignalDataChanged"},
    {"m_XErrorDataPlus", "GetXErrorDataPlus", "SetXErrorDataPlus", "SignalErrorDataChanged"},
    {"m_XErrorDataMinus", "GetXErrorDataMinus", "SetXErrorDataMinus", "SignalErrorDataChanged"},
    {"m_YErrorDataPlus", "GetYErrorDataPlus", "SetYErrorDataPlus", "SignalErrorDataChanged"},
    {"m_YErrorDataMinus", "GetYErrorDataMinus", "SetYErrorDataMinus", "SignalErrorDataChanged"},
    {"m_PieLabels", "GetPieLabels", "SetPieLabels", "SignalPieLabelsChanged"},
    {"m_ChartType", "GetChartType", "SetChartType", "SignalDiagramTypeChanged"},
    {"m_Color", "GetColor", "SetColor", "SignalColorChanged"},
    {"m_Label", "GetLabel", "SetLabel", "SignalLabelChanged"},
    {"m_LineStyleName", "GetLineStyle", "SetLineStyle", "SignalLineStyleChanged"},
    {"m_MarkerSymbolName", "GetMarkerSymbol", "SetMarkerSymbol", "SignalMarkerSymbolChanged"}};

  // Tells the helpers which properties hold a list instead of a single variant, which decides both
  // the expected type and the kind of value written. The comparison is by text, not by pointer,
  // because the stored names are std::string. A new list property must be added here as well as to
  // its table.
  bool IsList(const char* property)
  {
    static const std::vector<std::string> lists = {"m_YData", "m_XData", "m_XErrorDataPlus", "m_XErrorDataMinus",
                                                   "m_YErrorDataPlus", "m_YErrorDataMinus", "m_PieLabels"};
    return std::find(lists.begin(), lists.end(), property) != lists.end();
  }

  // Collects the signatures of one kind of method in meta-object order, so comparing the result
  // with a list checks order as well as content. Starting at methodOffset skips what is inherited
  // from QObject.
  std::vector<std::string> MethodSignatures(const QMetaObject& meta, QMetaMethod::MethodType type)
  {
    std::vector<std::string> signatures;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
    {
      if (meta.method(i).methodType() == type)
        signatures.emplace_back(meta.method(i).methodSignature().toStdString());
    }
    return signatures;
  }

  // Returns the first method of the class itself with this name, whatever its kind or parameters.
  // If there is none, the result is an invalid QMetaMethod, which callers detect with isValid.
  QMetaMethod MethodNamed(const QMetaObject& meta, const char* name)
  {
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
    {
      if (meta.method(i).name() == name)
        return meta.method(i);
    }
    return QMetaMethod();
  }

  /** One spy per signal of the object's own class. */
  class AllSignalsSpy
  {
  public:
    // Counts from the moment of construction, so signals emitted earlier are not seen. Inherited
    // signals such as destroyed are left out.
    explicit AllSignalsSpy(QObject* object)
    {
      const QMetaObject* meta = object->metaObject();
      for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
      {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
          m_Spies.push_back(std::make_unique<QSignalSpy>(object, meta->method(i)));
      }
    }
    // Adds up the emissions of all spies. A total of 1 beside a count of 1 on one particular spy
    // proves that no other signal of the class fired.
    int Total() const
    {
      int total = 0;
      for (const auto& spy : m_Spies)
        total += spy->count();
      return total;
    }

  private:
    // Held by pointer because a QSignalSpy is a QObject and can be neither copied nor moved when
    // the vector grows.
    std::vector<std::unique_ptr<QSignalSpy>> m_Spies;
  };

  /** The property table against the meta-object: names and order, QVariant
   *  (or list) type, flags, getter, setter and change signal. */
  void ExpectPropertyTable(const QMetaObject& meta, const std::vector<PropertyRow>& table)
  {
    // Stops before the loop if the counts differ, since rows and properties are paired by index
    // below. ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(meta.propertyCount() - meta.propertyOffset(), static_cast<int>(table.size()));
    for (std::size_t row = 0; row < table.size(); ++row)
    {
      const PropertyRow& expected = table[row];
      // Rows count from 0 but property indexes include inherited ones. QObject declares
      // objectName, so for a direct subclass row 0 is property 1.
      const QMetaProperty property = meta.property(meta.propertyOffset() + static_cast<int>(row));
      // Adds the property name to failure messages, which otherwise would not say which row
      // failed.
      SCOPED_TRACE(expected.property);
      EXPECT_STREQ(property.name(), expected.property);
      EXPECT_EQ(property.userType(), IsList(expected.property) ? int(QMetaType::QVariantList) : int(QMetaType::QVariant));
      EXPECT_TRUE(property.isReadable());
      EXPECT_EQ(property.isWritable(), expected.setter != nullptr);
      // A row without a setter must be declared constant, and a row with one must not be.
      EXPECT_EQ(property.isConstant(), expected.setter == nullptr);
      EXPECT_TRUE(property.isStored());
      EXPECT_TRUE(property.isScriptable());
      EXPECT_TRUE(property.isDesignable());
      EXPECT_EQ(property.hasNotifySignal(), expected.signal != nullptr);
      if (expected.signal != nullptr)
        EXPECT_EQ(property.notifySignal().name().toStdString(), expected.signal);
      const QMetaMethod getter = MethodNamed(meta, expected.getter);
      // The kind Method means a plain invokable, so an accessor declared as a slot or signal fails
      // here.
      EXPECT_TRUE(getter.isValid() && getter.methodType() == QMetaMethod::Method && getter.parameterCount() == 0);
      if (expected.setter != nullptr)
      {
        const QMetaMethod setter = MethodNamed(meta, expected.setter);
        EXPECT_TRUE(setter.isValid() && setter.methodType() == QMetaMethod::Method && setter.parameterCount() == 1);
      }
    }
  }

  /** Each writable property, written through the property system and through
   *  its invokable setter, stores the value and emits its change signal once
   *  with it and nothing else; the silent ones emit nothing at all. */
  void ExpectEveryWriteSignalsOnce(QObject* object, const std::vector<PropertyRow>& table,
                                   const std::vector<std::string>& silent)
  {
    const QMetaObject* meta = object->metaObject();
    // Grows with every write so that each one uses a fresh value. The first property gets "value
    // 1" as a property and "value 2" through its setter; a write that stored nothing would
    // therefore show up when the value is read back.
    int round = 0;
    for (const PropertyRow& row : table)
    {
      if (row.setter == nullptr)
        continue;
      // Looked up by name, so this function does not depend on the row order.
      const QMetaProperty property = meta->property(meta->indexOfProperty(row.property));
      const bool isList = IsList(row.property);
      const bool isSilent = std::find(silent.begin(), silent.end(), row.property) != silent.end();
      for (const bool throughSetter : {false, true})
      {
        SCOPED_TRACE(std::string(row.property) + (throughSetter ? " through the setter" : " as a property"));
        ++round;
        // The list mixes a number and a text, for example 1.5 and "t" in round 1, to show that
        // elements of different types survive the trip.
        const QVariant value = isList ? QVariant(QVariantList{round + 0.5, QStringLiteral("t")})
                                      : QVariant(QStringLiteral("value %1").arg(round));
        // Created anew for each write, so the counts start at zero and earlier rounds do not add
        // to them.
        AllSignalsSpy all(object);
        std::unique_ptr<QSignalSpy> own;
        // Stays null for a silent property; the continue further down keeps the null pointer from
        // being used.
        if (!isSilent)
          own = std::make_unique<QSignalSpy>(object, property.notifySignal());
        if (throughSetter)
        {
          const QMetaMethod setter = MethodNamed(*meta, row.setter);
          bool invoked = false;
          if (isList)
          {
            // The list setters take the list itself and not a variant wrapping it. The argument
            // type must match the declared parameter, or invoke returns false.
            const QVariantList list = value.toList();
            invoked = setter.invoke(object, Qt::DirectConnection, Q_ARG(QList<QVariant>, list));
          }
          else
          {
            // A direct connection runs the setter before invoke returns, so value and signal
            // counts can be checked at once without an event loop.
            invoked = setter.invoke(object, Qt::DirectConnection, Q_ARG(QVariant, value));
          }
          ASSERT_TRUE(invoked);
        }
        else
        {
          ASSERT_TRUE(property.write(object, value));
        }
        EXPECT_EQ(property.read(object), value);
        if (isSilent)
        {
          // The value has been stored by now, as the read above shows, yet no signal of the class
          // may have fired.
          EXPECT_EQ(all.Total(), 0);
          continue;
        }
        // Must stop on failure, because the next line reads the first recorded emission.
        ASSERT_EQ(own->count(), 1);
        // The first index picks the emission, the second its argument.
        EXPECT_EQ(own->at(0).at(0), value);
        EXPECT_EQ(all.Total(), 1);
      }
    }
  }
}

// Compares the whole declared interface of QvrexChartData, in order, so an added, removed or moved
// member fails here.
TEST(QvrexChartDataTest, MetaObjectHoldsThePropertyTableSignalsAndInvokables)
{
  const QMetaObject& meta = QvrexChartData::staticMetaObject;
  ExpectPropertyTable(meta, ChartDataProperties);

  const std::vector<std::string> signalsInOrder = {
    "SignalYAxisLabelChanged(QVariant)", "SignalXAxisLabelChanged(QVariant)", "SignalLegendPositionChanged(QVariant)",
    "SignalShowLegendChanged(QVariant)", "SignalShowErrorBarsChanged(QVariant)", "SignalYAxisScaleChanged(QVariant)",
    "SignalTitleChanged(QVariant)", "SignalThemeNameChanged(QVariant)", "SignalShowSubchartChanged(QVariant)",
    "SignalUsePercentageInPieChartChanged(QVariant)", "SignalDataPointSizeChanged(QVariant)",
    "SignalStackedDataChanged(QVariant)", "SignalMinValueXViewChanged(QVariant)",
    "SignalMaxValueXViewChanged(QVariant)", "SignalMinValueYViewChanged(QVariant)",
    "SignalMaxValueYViewChanged(QVariant)", "SignalImageUrl()"};
  EXPECT_EQ(MethodSignatures(meta, QMetaMethod::Signal), signalsInOrder);
  EXPECT_EQ(MethodSignatures(meta, QMetaMethod::Slot), std::vector<std::string>{"slotImageUrl(QString)"});

  std::vector<std::string> invokables;
  // Every row of this table has a setter, so building a string from row.setter never meets a null
  // pointer.
  for (const PropertyRow& row : ChartDataProperties)
  {
    invokables.push_back(std::string(row.getter) + "()");
    invokables.push_back(std::string(row.setter) + "(QVariant)");
  }
  EXPECT_EQ(MethodSignatures(meta, QMetaMethod::Method), invokables);
  // The parameter names the page sees in the change signals.
  EXPECT_EQ(MethodNamed(meta, "SignalDataPointSizeChanged").parameterNames().value(0), "showDataPoints");
  EXPECT_EQ(MethodNamed(meta, "SignalYAxisScaleChanged").parameterNames().value(0), "YAxisScale");
}

// Reads each property of a fresh object through the property system. An invalid QVariant in the
// table means that the property starts unset, which differs from holding an empty text, 0 or
// false.
TEST(QvrexChartDataTest, DefaultsTable)
{
  const QvrexChartData data;
  struct Default
  {
    const char* property;
    QVariant value;
  };
  const std::vector<Default> defaults = {
    {"m_xAxisLabel", QVariant()},        {"m_yAxisLabel", QVariant()},
    {"m_chartTitle", QVariant()},        {"m_themeName", QStringLiteral("dark")},
    {"m_LegendPosition", QStringLiteral("topRight")}, {"m_ShowLegend", true},
    {"m_ShowErrorBars", QVariant()},     {"m_YAxisScale", QStringLiteral("")},
    {"m_ShowSubchart", true},            {"m_UsePercentageInPieChart", QVariant()},
    {"m_DataPointSize", 0},              {"m_StackedData", false},
    {"m_MinValueXView", QVariant()},     {"m_MaxValueXView", QVariant()},
    {"m_MinValueYView", QVariant()},     {"m_MaxValueYView", QVariant()}};
  for (const Default& expected : defaults)
  {
    SCOPED_TRACE(expected.property);
    const QVariant value = data.property(expected.property);
    // Validity and type are compared separately because QVariant equality may convert between
    // types: 0 and false can compare equal, though one is an int and the other a bool.
    EXPECT_EQ(value.isValid(), expected.value.isValid());
    EXPECT_EQ(value.userType(), expected.value.userType());
    EXPECT_EQ(value, expected.value);
  }
  // The empty text, not a null one: the page receives "" for a linear axis.
  EXPECT_FALSE(data.GetYAxisScale().toString().isNull());
}

TEST(QvrexChartDataTest, EveryWriteEmitsItsSignalOnceAndSetAppearanceNothing)
{
  QvrexChartData data;
  // The empty list says that no property of this class is silent.
  ExpectEveryWriteSignalsOnce(&data, ChartDataProperties, {});

  // Created after the writes above, so it counts only what SetAppearance emits.
  AllSignalsSpy all(&data);
  // The first argument sets the subchart flag, the second the percentage flag. Before this call
  // the two hold the texts "value 18" and "value 20" from the rounds above, so reading back false
  // and true shows that both were really written.
  data.SetAppearance(false, true);
  EXPECT_EQ(all.Total(), 0);
  EXPECT_EQ(data.GetShowSubchart(), QVariant(false));
  EXPECT_EQ(data.GetUsePercentageInPieChart(), QVariant(true));
}

// The same comparison for the series class, which has no slots of its own and one property that
// cannot be written.
TEST(QvrexChartxyDataTest, MetaObjectHoldsThePropertyTableSignalsAndInvokables)
{
  const QMetaObject& meta = QvrexChartxyData::staticMetaObject;
  ExpectPropertyTable(meta, SeriesProperties);
  // moc writes QList<QVariant> by its typedef name QVariantList.

  const std::vector<std::string> signalsInOrder = {
    "SignalDataChanged(QVariantList)", "SignalErrorDataChanged(QVariantList)",
    "SignalDiagramTypeChanged(QVariant)", "SignalColorChanged(QVariant)", "SignalLabelChanged(QVariant)",
    "SignalPieLabelsChanged(QVariantList)", "SignalLineStyleChanged(QVariant)",
    "SignalMarkerSymbolChanged(QVariant)"};
  EXPECT_EQ(MethodSignatures(meta, QMetaMethod::Signal), signalsInOrder);
  EXPECT_TRUE(MethodSignatures(meta, QMetaMethod::Slot).empty());
  // Spelled out and not generated from the table, because the accessors are declared in another
  // order than the properties and m_LabelCount has no setter.
  const std::vector<std::string> invokables = {
    "GetLabelCount()", "GetYData()", "SetYData(QVariantList)", "GetXData()", "SetXData(QVariantList)",
    "GetXErrorDataPlus()", "SetXErrorDataPlus(QVariantList)", "GetXErrorDataMinus()",
    "SetXErrorDataMinus(QVariantList)", "GetYErrorDataPlus()", "SetYErrorDataPlus(QVariantList)",
    "GetYErrorDataMinus()", "SetYErrorDataMinus(QVariantList)", "GetChartType()", "SetChartType(QVariant)",
    "GetLabel()", "SetLabel(QVariant)", "GetPieLabels()", "SetPieLabels(QVariantList)", "GetColor()",
    "SetColor(QVariant)", "GetMarkerSymbol()", "SetMarkerSymbol(QVariant)", "GetLineStyle()",
    "SetLineStyle(QVariant)"};
  EXPECT_EQ(MethodSignatures(meta, QMetaMethod::Method), invokables);

  // m_LabelCount cannot be written, not even by the page.
  QvrexChartxyData series({{1, 2}}, QStringLiteral("a"), QStringLiteral("bar"), 4u);
  // setProperty returns false for a property without a write accessor, and the count given to the
  // constructor must remain.
  EXPECT_FALSE(series.setProperty("m_LabelCount", 9));
  EXPECT_EQ(series.GetLabelCount(), QVariant(4u));
}

// Checks that the constructor splits the points into two lists: (1, 10) and (2, 20) become x 1, 2
// and y 10, 20.
TEST(QvrexChartxyDataTest, ConstructionStoresTheSeriesAndLeavesTheStyleUnset)
{
  const QvrexChartxyData series({{1, 10}, {2, 20}}, QStringLiteral("a"), QStringLiteral("line"), 3u);
  EXPECT_EQ(series.GetLabelCount(), QVariant(3u));
  EXPECT_EQ(series.GetXData(), (QVariantList{1.0, 2.0}));
  EXPECT_EQ(series.GetYData(), (QVariantList{10.0, 20.0}));
  // The points were written as integer literals but are stored as doubles.
  EXPECT_EQ(series.GetYData().at(0).userType(), int(QMetaType::Double));
  EXPECT_EQ(series.GetLabel(), QVariant(QStringLiteral("a")));
  EXPECT_EQ(series.GetChartType(), QVariant(QStringLiteral("line")));
  // The constructor takes no style values, so these stay invalid variants and are not empty texts.
  EXPECT_FALSE(series.GetColor().isValid());
  EXPECT_FALSE(series.GetLineStyle().isValid());
  EXPECT_FALSE(series.GetMarkerSymbol().isValid());
  EXPECT_TRUE(series.GetPieLabels().isEmpty());
  EXPECT_TRUE(series.GetXErrorDataPlus().isEmpty());

  // Without arguments nothing is filled in, not even the label count.
  const QvrexChartxyData empty;
  EXPECT_FALSE(empty.GetLabelCount().isValid());
  EXPECT_FALSE(empty.GetLabel().isValid());
  EXPECT_TRUE(empty.GetXData().isEmpty());
}

TEST(QvrexChartxyDataTest, EveryWriteEmitsItsSignalOnceButPieLabelsNothing)
{
  QvrexChartxyData series;
  // m_LabelCount is skipped for want of a setter, so the other twelve properties are written twice
  // each. The pie labels are still expected to be stored, only without a signal.
  ExpectEveryWriteSignalsOnce(&series, SeriesProperties, {"m_PieLabels"});
}

TEST(QvrexChartxyDataTest, SetDataReplacesDataAndErrorsAndSignalsTheYValuesOnce)
{
  QvrexChartxyData series({{0, 1}}, QStringLiteral("a"), QStringLiteral("bar"), 0u);
  // Fills all four error lists, so that finding them empty later proves SetData cleared them and
  // not that they were empty from the start.
  series.SetXErrorDataPlus({1.0});
  series.SetXErrorDataMinus({1.0});
  series.SetYErrorDataPlus({2.0});
  series.SetYErrorDataMinus({2.0});
  series.SetPieLabels({QStringLiteral("kept")});
  // Both spies come after the preparation, whose setters emit signals of their own that must not
  // be counted.
  AllSignalsSpy all(&series);
  QSignalSpy dataChanged(&series, &QvrexChartxyData::SignalDataChanged);

  // Three points replace one, so a leftover first point would show as a fourth element.
  series.SetData({{1, 4}, {2, 5}, {3, 6}});

  EXPECT_EQ(series.GetXData(), (QVariantList{1.0, 2.0, 3.0}));
  EXPECT_EQ(series.GetYData(), (QVariantList{4.0, 5.0, 6.0}));
  EXPECT_TRUE(series.GetXErrorDataPlus().isEmpty());
  EXPECT_TRUE(series.GetXErrorDataMinus().isEmpty());
  EXPECT_TRUE(series.GetYErrorDataPlus().isEmpty());
  EXPECT_TRUE(series.GetYErrorDataMinus().isEmpty());
  ASSERT_EQ(dataChanged.count(), 1);
  EXPECT_EQ(dataChanged.at(0).at(0).toList(), (QVariantList{4.0, 5.0, 6.0}));
  // Clearing the error lists must not emit an error signal of its own; the data signal is the only
  // one.
  EXPECT_EQ(all.Total(), 1);

  // Still 1 afterwards, because ClearData is silent. The pie labels outlast both SetData and
  // ClearData.
  series.ClearData();
  EXPECT_TRUE(series.GetXData().isEmpty());
  EXPECT_TRUE(series.GetYData().isEmpty());
  EXPECT_EQ(series.GetPieLabels().size(), 1);
  EXPECT_EQ(all.Total(), 1);
}
