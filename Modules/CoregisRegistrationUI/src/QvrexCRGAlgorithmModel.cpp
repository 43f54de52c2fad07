/*
 * Shows an algorithm's meta properties as a table of names and values and writes edits back
 * through its property interface. The descriptions are cached in m_MetaProperties, one per row,
 * while live values are fetched on each data call through GetPropertyValue. setData passes an edit
 * to SetPropertyValue, which tries the supported types in turn, and reloads the table on success.
 * SetFrozen swaps live reading for a snapshot and refuses edits until it is lifted. Edited values
 * are first read into a Number and then fitted into the property's type, so that range errors are
 * caught.
 */
#include "QvrexCRGAlgorithmModel.h"

#include <crgMetaProperty.h>
#include <crgMetaPropertyAccessInterface.h>

#include <itkMacro.h>

#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <type_traits>

namespace
{
  enum PropertyColumnIndex
  {
    PropertyNameColumn = 0,
    PropertyValueColumn,
    PropertyColumnCount
  };

  /** The variant type that shows and edits a value type: 64-bit integers for long and unsigned
   * long, the type itself otherwise. */
  template <typename T>
  struct VariantTypeOf
  {
    using Type = T;
  };
  // long has 32 bits on some platforms and 64 on others; qlonglong can hold either.
  template <>
  struct VariantTypeOf<long>
  {
    using Type = qlonglong;
  };
  template <>
  struct VariantTypeOf<unsigned long>
  {
    using Type = qulonglong;
  };

  /** A number taken from a variant before it is fitted into the target type. */
  struct Number
  {
    // Tells which of s, u and d carries the value; the other two must not be used.
    enum Kind
    {
      Signed,
      Unsigned,
      Floating
    } kind = Signed;
    qlonglong s = 0;
    qulonglong u = 0;
    double d = 0.0;
  };

  // Tries signed, then unsigned, then floating point, so that integers keep all their digits:
  // "18446744073709551615" is too large for the signed reading but exact as unsigned, whereas a
  // double would round it to 2^64. "2.5" and "1e3" end up as Floating.
  bool parseText(const QString& raw, Number& number)
  {
    const QString text = raw.trimmed();
    if (text.isEmpty())
    {
      return false;
    }
    bool ok = false;
    number.s = text.toLongLong(&ok);
    if (ok)
    {
      number.kind = Number::Signed;
      return true;
    }
    // A text with a minus that failed as a signed integer, such as "-1.5", goes straight to the
    // floating-point reading.
    if (!text.startsWith(QLatin1Char('-')))
    {
      number.u = text.toULongLong(&ok);
      if (ok)
      {
        number.kind = Number::Unsigned;
        return true;
      }
    }
    number.d = text.toDouble(&ok);
    if (ok && std::isfinite(number.d))
    {
      number.kind = Number::Floating;
      return true;
    }
    return false;
  }

  // Sorts the variant by its stored type, so that large unsigned values do not pass through a
  // signed type. A bool counts as 0 or 1. Other types are read through their text; one without a
  // text form gives an empty string, which parseText refuses.
  bool readNumber(const QVariant& value, Number& number)
  {
    switch (value.userType())
    {
      case QMetaType::Bool:
      case QMetaType::Int:
      case QMetaType::Short:
      case QMetaType::Char:
      case QMetaType::SChar:
      case QMetaType::Long:
      case QMetaType::LongLong:
        number.kind = Number::Signed;
        number.s = value.toLongLong();
        return true;
      case QMetaType::UInt:
      case QMetaType::UShort:
      case QMetaType::UChar:
      case QMetaType::ULong:
      case QMetaType::ULongLong:
        number.kind = Number::Unsigned;
        number.u = value.toULongLong();
        return true;
      case QMetaType::Float:
      case QMetaType::Double:
        number.kind = Number::Floating;
        number.d = value.toDouble();
        return std::isfinite(number.d);
      default:
        return parseText(value.toString(), number);
    }
  }

  /** Fits the number into T without loss: integers within T's range (a floating-point number only
   * when it is integral), floating-point numbers finite and within T's range. */
  template <typename T>
  bool fitNumber(const Number& number, T& result)
  {
    using Limits = std::numeric_limits<T>;
    // Only range is checked here, not precision: 0.1 is accepted for a float and rounded to the
    // nearest one.
    if constexpr (std::is_floating_point_v<T>)
    {
      double d = number.d;
      if (number.kind == Number::Signed)
      {
        d = static_cast<double>(number.s);
      }
      else if (number.kind == Number::Unsigned)
      {
        d = static_cast<double>(number.u);
      }
      // For float this refuses 1e39, which lies beyond the largest float of about 3.4e38; the cast
      // below needs a value within range.
      if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(Limits::max()))
      {
        return false;
      }
      result = static_cast<T>(d);
      return true;
    }
    else
    {
      switch (number.kind)
      {
        case Number::Signed:
          // Negative numbers need their own test, because cast to unsigned, -1 would turn into
          // 2^64 - 1. An unsigned T refuses them at once; a 32-bit int refuses -3000000000, which
          // is below -2147483648.
          if (number.s < 0)
          {
            if (!Limits::is_signed || number.s < static_cast<qlonglong>(Limits::min()))
            {
              return false;
            }
          }
          else if (static_cast<qulonglong>(number.s) > static_cast<qulonglong>(Limits::max()))
          {
            return false;
          }
          result = static_cast<T>(number.s);
          return true;
        case Number::Unsigned:
          if (number.u > static_cast<qulonglong>(Limits::max()))
          {
            return false;
          }
          result = static_cast<T>(number.u);
          return true;
        case Number::Floating:
        {
          // The exclusive upper bound 2^digits and the inclusive lower bound are exact doubles.
          const double upper = std::ldexp(1.0, Limits::digits);
          const double lower = Limits::is_signed ? -upper : 0.0;
          if (std::floor(number.d) != number.d || number.d < lower || number.d >= upper)
          {
            return false;
          }
          result = static_cast<T>(number.d);
          return true;
        }
      }
      return false;
    }
  }

  /** Converts the variant into T with success and range checked. */
  template <typename T>
  bool convertChecked(const QVariant& value, T& result)
  {
    using VariantType = typename VariantTypeOf<T>::Type;
    // The variant already holds exactly T, so nothing can be lost and no range test is needed.
    if (value.userType() == qMetaTypeId<T>())
    {
      result = value.value<T>();
      return true;
    }
    // Differs from the test above only for long and unsigned long, whose cells carry 64-bit
    // integers. The value is still fitted, since long may be narrower.
    if (value.userType() == qMetaTypeId<VariantType>())
    {
      Number number;
      return readNumber(value, number) && fitNumber(number, result);
    }
    // Adds the words true and false, in any case, for bool. Other texts go on to the number
    // reading, where "1" and "0" are accepted and "2" is out of range.
    if constexpr (std::is_same_v<T, bool>)
    {
      if (value.userType() == QMetaType::QString)
      {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        {
          result = true;
          return true;
        }
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        {
          result = false;
          return true;
        }
      }
    }
    Number number;
    return readNumber(value, number) && fitNumber(number, result);
  }

  // Compares exact types, without conversions, so a property matches at most one of the types that
  // GetPropertyValue tries.
  template <typename T>
  bool propertyHolds(const crg::core::MetaPropertyBase& property)
  {
    return property.getMetaPropertyTypeInfo() == typeid(T);
  }

  /** The property's value as a variant of the value type's variant type; false when the property
   * holds another type, unchanged result when it offers no typed access. */
  template <typename T>
  bool readAs(const crg::core::MetaPropertyBase& property, QVariant& result)
  {
    if (!propertyHolds<T>(property))
    {
      return false;
    }
    const auto* access = dynamic_cast<const crg::core::MetaPropertyAccessInterface<T>*>(&property);
    if (access != nullptr)
    {
      if constexpr (std::is_same_v<T, std::string>)
      {
        result = QString::fromStdString(access->getValue());
      }
      else
      {
        result = QVariant::fromValue(static_cast<typename VariantTypeOf<T>::Type>(access->getValue()));
      }
    }
    return true;
  }

  // Returns an empty name for a null description, so the error texts can be built without a test
  // of their own.
  QString nameOf(const crg::algorithm::MetaPropertyInfo* pInfo)
  {
    return pInfo == nullptr ? QString() : QString::fromStdString(pInfo->getName());
  }
}

QvrexCRGAlgorithmModel::QvrexCRGAlgorithmModel(QObject* parent)
  : QAbstractTableModel(parent), m_pMetaInterface(nullptr)
{
}

// The cast gives null for a null algorithm and for one without the property interface; the table
// is then empty.
void QvrexCRGAlgorithmModel::SetAlgorithm(crg::algorithm::RegistrationAlgorithmBase* pAlgorithm)
{
  this->SetAlgorithm(dynamic_cast<MetaPropertyInterface*>(pAlgorithm));
}

// Also ends a freeze, because the snapshot belongs to the previous algorithm. The descriptions are
// reloaded inside the reset, since the number of rows may change.
void QvrexCRGAlgorithmModel::SetAlgorithm(MetaPropertyInterface* pMetaInterface)
{
  beginResetModel();
  m_Frozen = false;
  m_FrozenValues.clear();
  m_pMetaInterface = pMetaInterface;
  this->UpdateMetaProperties();
  endResetModel();
}

// Freezing stores what each value cell shows and then answers from that store; unfreezing drops it
// and reloads from the algorithm. A repeated call with the same state does nothing, so an existing
// snapshot is not taken again.
void QvrexCRGAlgorithmModel::SetFrozen(bool frozen)
{
  if (frozen == m_Frozen)
  {
    return;
  }
  if (frozen)
  {
    // Collected in a local vector while m_Frozen is still false: with the flag set first, data
    // would look into the still empty m_FrozenValues instead of asking the algorithm.
    std::vector<FrozenValue> values;
    values.reserve(m_MetaProperties.size());
    for (int row = 0; row < this->rowCount(); ++row)
    {
      const QModelIndex cell = this->index(row, PropertyValueColumn);
      // Both roles are kept, because an unfrozen cell may show a message for display and yet have
      // no edit value.
      values.push_back({this->data(cell, Qt::DisplayRole), this->data(cell, Qt::EditRole)});
    }
    m_FrozenValues = std::move(values);
    m_Frozen = true;
    // Cells look the same, but none is editable any more.
    if (this->rowCount() > 0)
    {
      Q_EMIT dataChanged(this->index(0, PropertyValueColumn), this->index(this->rowCount() - 1, PropertyValueColumn));
    }
    return;
  }
  // A full reset rather than dataChanged, because the reloaded descriptions may differ in number
  // from the old ones.
  beginResetModel();
  m_Frozen = false;
  m_FrozenValues.clear();
  this->UpdateMetaProperties();
  endResetModel();
}

bool QvrexCRGAlgorithmModel::IsFrozen() const
{
  return m_Frozen;
}

// Refills the row cache and thereby changes rowCount, so callers must wrap it in a model reset.
// Without an interface, or when the query throws, the cache ends up empty.
void QvrexCRGAlgorithmModel::UpdateMetaProperties() const
{
  m_MetaProperties.clear();
  if (m_pMetaInterface == nullptr)
  {
    return;
  }
  try
  {
    m_MetaProperties = m_pMetaInterface->getPropertyInfos();
  }
  catch (...)
  {
    // An algorithm that cannot describe its parameters shows none.
    m_MetaProperties.clear();
  }
}

int QvrexCRGAlgorithmModel::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : static_cast<int>(m_MetaProperties.size());
}

int QvrexCRGAlgorithmModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : PropertyColumnCount;
}

QVariant QvrexCRGAlgorithmModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || m_pMetaInterface == nullptr || index.row() < 0 ||
      static_cast<std::size_t>(index.row()) >= m_MetaProperties.size())
  {
    return QVariant();
  }
  const MetaPropertyInfo* pInfo = m_MetaProperties[index.row()];

  if (index.column() == PropertyNameColumn)
  {
    return role == Qt::DisplayRole && pInfo != nullptr ? QVariant(nameOf(pInfo)) : QVariant();
  }
  if (index.column() != PropertyValueColumn)
  {
    return QVariant();
  }
  // While frozen, a value cell returns here and no property is read from the algorithm. Roles
  // other than display and edit give nothing.
  if (m_Frozen)
  {
    const std::size_t row = static_cast<std::size_t>(index.row());
    if (row >= m_FrozenValues.size())
    {
      return QVariant();
    }
    return role == Qt::DisplayRole ? m_FrozenValues[row].display
                                   : (role == Qt::EditRole ? m_FrozenValues[row].edit : QVariant());
  }

  if (pInfo == nullptr)
  {
    // The facet reports a missing description itself (GetPropertyValue shows its error text).
    return role == Qt::DisplayRole ? this->GetPropertyValue(pInfo, role) : QVariant();
  }
  if (role == Qt::DisplayRole)
  {
    return pInfo->isReadable() ? this->GetPropertyValue(pInfo, role) : QVariant(tr("value is not accessible"));
  }
  // Only a property that can be both read and written has an edit value; flags relies on this to
  // decide whether a cell is editable.
  if (role == Qt::EditRole && pInfo->isReadable() && pInfo->isWritable())
  {
    return this->GetPropertyValue(pInfo, role);
  }
  return QVariant();
}

// Reads one property and wraps it as a variant. Failures depend on the role: for display they
// become a text in the cell, for editing an invalid variant, so that an error message cannot be
// taken for a value to edit.
QVariant QvrexCRGAlgorithmModel::GetPropertyValue(const MetaPropertyInfo* pInfo, int role) const
{
  if (m_pMetaInterface == nullptr)
  {
    return QVariant();
  }

  try
  {
    const crg::core::MetaPropertyBase::Pointer spProperty = m_pMetaInterface->getProperty(pInfo);
    if (spProperty.IsNull())
    {
      return QVariant();
    }

    // This preset survives when readAs recognises the type but finds no typed access. For the edit
    // role it stays invalid, which keeps the cell from being editable.
    QVariant result;
    if (role == Qt::DisplayRole)
    {
      result = QString("Error. Cannot unwrap MetaProperty. Name: ") + nameOf(pInfo);
    }

    const crg::core::MetaPropertyBase& property = *spProperty;
    // Stops at the first type that matches. If none does, the display role gets the text about the
    // unsupported type below.
    const bool handled = readAs<bool>(property, result) || readAs<int>(property, result) ||
                         readAs<unsigned int>(property, result) || readAs<long>(property, result) ||
                         readAs<unsigned long>(property, result) || readAs<float>(property, result) ||
                         readAs<double>(property, result) || readAs<std::string>(property, result);
    if (!handled && role == Qt::DisplayRole)
    {
      result = QString("Error. Cannot offer MetaProperty because of unsupported type. Property name: ") +
               nameOf(pInfo) + QString("; type name: ") + QString::fromStdString(property.getMetaPropertyTypeName());
    }
    return result;
  }
  catch (const itk::ExceptionObject& e)
  {
    // The description without ITK's file and line prefix.
    return role == Qt::DisplayRole ? QVariant(QString::fromUtf8(e.GetDescription())) : QVariant();
  }
  catch (const std::exception& e)
  {
    return role == Qt::DisplayRole ? QVariant(QString::fromUtf8(e.what())) : QVariant();
  }
  catch (...)
  {
    return role == Qt::DisplayRole
             ? QVariant(QString("Error. Unknown error while reading MetaProperty. Name: ") + nameOf(pInfo))
             : QVariant();
  }
}

Qt::ItemFlags QvrexCRGAlgorithmModel::flags(const QModelIndex& index) const
{
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (!m_Frozen && index.isValid() && index.column() == PropertyValueColumn && index.row() >= 0 &&
      static_cast<std::size_t>(index.row()) < m_MetaProperties.size())
  {
    const MetaPropertyInfo* pInfo = m_MetaProperties[index.row()];
    // Being writable is not enough: the edit value must also be valid, so a writable property that
    // cannot be read or has an unsupported type stays read-only. This test reads the property from
    // the algorithm each time the flags are asked for.
    if (pInfo != nullptr && pInfo->isWritable() && index.model()->data(index, Qt::EditRole).isValid())
    {
      flags |= Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    }
  }
  return flags;
}

QVariant QvrexCRGAlgorithmModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
  {
    return QVariant();
  }
  switch (section)
  {
    case PropertyNameColumn:
      return tr("Property");
    case PropertyValueColumn:
      return tr("Value");
    default:
      return QVariant();
  }
}

// Returns true only when the algorithm took the value; a refused edit leaves the table without a
// reset, so the old value stays visible.
bool QvrexCRGAlgorithmModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if (m_Frozen || !index.isValid() || index.row() < 0 ||
      static_cast<std::size_t>(index.row()) >= m_MetaProperties.size() || index.column() != PropertyValueColumn ||
      role != Qt::EditRole)
  {
    return false;
  }

  bool accepted = false;
  try
  {
    accepted = this->SetPropertyValue(m_MetaProperties[index.row()], value);
  }
  catch (...)
  {
    // A facet that refuses the value by an exception leaves the table as it is.
    accepted = false;
  }
  if (!accepted)
  {
    return false;
  }

  // All rows are reset, not just the edited cell, because the reload replaces every cached
  // description. Views lose their selection with it.
  beginResetModel();
  this->UpdateMetaProperties();
  endResetModel();
  return true;
}

// A false from CheckCastAndSetProp means either another type or a refused value, so the chain
// simply goes on. For an int property and the text "abc", the int attempt refuses the value, the
// other types do not match, and the result is false.
bool QvrexCRGAlgorithmModel::SetPropertyValue(const MetaPropertyInfo* pInfo, const QVariant& value)
{
  if (m_pMetaInterface == nullptr || pInfo == nullptr)
  {
    return false;
  }

  if (this->CheckCastAndSetProp<bool>(pInfo, value) || this->CheckCastAndSetProp<int>(pInfo, value) ||
      this->CheckCastAndSetProp<unsigned int>(pInfo, value) || this->CheckCastAndSetProp<long>(pInfo, value) ||
      this->CheckCastAndSetProp<unsigned long>(pInfo, value) || this->CheckCastAndSetProp<float>(pInfo, value) ||
      this->CheckCastAndSetProp<double>(pInfo, value))
  {
    return true;
  }

  // Text is stored as entered, without trimming. Any variant that converts to a string is
  // accepted, numbers included.
  if (pInfo->getTypeInfo() == typeid(std::string))
  {
    if (!value.canConvert<QString>())
    {
      return false;
    }
    const std::string text = value.toString().toStdString();
    const auto spProperty = crg::core::MetaProperty<std::string>::New(text);
    return m_pMetaInterface->setProperty(pInfo, spProperty);
  }
  return false;
}

template <typename TValueType>
bool QvrexCRGAlgorithmModel::CheckCastAndSetProp(const MetaPropertyInfo* pInfo, const QVariant& value)
{
  // canConvert only tells that the two variant types have a conversion, not that this value
  // survives it: a string counts as convertible to int even when it reads "abc". That is why the
  // value itself is checked next.
  if (pInfo->getTypeInfo() != typeid(TValueType) || !value.canConvert<TValueType>())
  {
    return false;
  }
  // Unlike a plain variant conversion, a value that is no number of the type (or lies outside its
  // range) is refused instead of becoming 0.
  TValueType converted{};
  // For an int property, "70000000000" is read as a signed number and then refused, as it exceeds
  // 2147483647.
  if (!convertChecked(value, converted))
  {
    return false;
  }
  // The value travels in a new property object, and the interface has the last word: its answer is
  // returned, so it can still turn down a value that fits the type.
  const auto spProperty = crg::core::MetaProperty<TValueType>::New(converted);
  return m_pMetaInterface->setProperty(pInfo, spProperty);
}
