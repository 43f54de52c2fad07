/*
 * Presents the iso-dose levels of a shared set as an editable Qt table. Doses are stored relative
 * to the reference dose; data() and setData() convert them to and from percent or Gy, depending on
 * m_ShowAbsoluteDose. An edit works on a clone of the level, which then takes the old level's
 * place in the set, so a refused value leaves the set as it was. Edits to the set run inside a
 * model reset, because a new dose can move a level to another row, and they raise m_Modified; the
 * display settings do not touch that flag.
 */
#include "QvrexIsoDoseLevelSetModel.h"

#include "QvrexDoseDelegateSupport.h"
#include "vrexException.h"
#include "vrexPseudoLogStream.h"
#include "vrexRTUIConstants.h"

#include <QColor>

#include <cmath>

namespace
{
  // The column switches in data(), flags(), headerData() and setData() share these numbers, and
  // ColumnCount has to stay one above the last of them.
  constexpr int ColorColumn = 0;
  constexpr int DoseColumn = 1;
  constexpr int IsoLineColumn = 2;
  constexpr int ColorWashColumn = 3;
  constexpr int ColumnCount = 4;
  // A finite number that is no flag; false for anything else.
  bool ToDose(const QVariant& value, double& number)
  {
    // QVariant converts a bool to 0 or 1, so without this test a flag of true would pass as a dose
    // of 1.
    if (!value.isValid() || value.userType() == QMetaType::Bool)
      return false;
    bool isNumber = false;
    number = value.toDouble(&isNumber);
    // The conversion from text accepts "nan" and "inf" as numbers, hence the additional finiteness
    // test.
    return isNumber && std::isfinite(number);
  }
} // namespace

using vrex::rtui::ShowAbsoluteDoseRole;
using vrex::rtui::ToQColor;

// Starts with an empty set of its own, so that m_LevelSet is never null; setIsoDoseLevelSet()
// keeps this rule by ignoring null.
QvrexIsoDoseLevelSetModel::QvrexIsoDoseLevelSetModel(QObject* parent)
  : QAbstractTableModel(parent)
  , m_LevelSet(vrex::IsoDoseLevelSet::New())
  , m_ReferenceDose(vrex::RTUIConstants::DEFAULT_REFERENCE_DOSE_VALUE)
{
}

QvrexIsoDoseLevelSetModel::~QvrexIsoDoseLevelSetModel() = default;

void QvrexIsoDoseLevelSetModel::setIsoDoseLevelSet(vrex::IsoDoseLevelSet* pSet)
{
  if (pSet == nullptr)
    return;
  beginResetModel();
  m_LevelSet = pSet;
  m_Modified = false;
  endResetModel();
}

int QvrexIsoDoseLevelSetModel::rowCount(const QModelIndex& parent) const
{
  // A table has no child items, so Qt expects 0 rows below any valid index.
  if (parent.isValid())
    return 0;
  return static_cast<int>(m_LevelSet->Size());
}

int QvrexIsoDoseLevelSetModel::columnCount(const QModelIndex& parent) const
{
  if (parent.isValid())
    return 0;
  return ColumnCount;
}

// Guards every access by row. The row is tested for being negative before the cast, since -1 would
// turn into a huge unsigned number.
bool QvrexIsoDoseLevelSetModel::IsLevelRow(const QModelIndex& index) const
{
  return index.isValid() && index.row() >= 0 && static_cast<std::size_t>(index.row()) < m_LevelSet->Size() &&
         index.column() >= 0 && index.column() < ColumnCount;
}

QVariant QvrexIsoDoseLevelSetModel::data(const QModelIndex& index, int role) const
{
  if (!IsLevelRow(index))
    return QVariant();
  const vrex::IsoDoseLevel* level = m_LevelSet->GetIsoDoseLevel(static_cast<std::size_t>(index.row()));
  switch (index.column())
  {
    case ColorColumn:
      if (role == Qt::EditRole || role == Qt::DecorationRole)
        return ToQColor(level->GetColor());
      if (role == Qt::ToolTipRole)
        return QStringLiteral("Color of the iso dose level.");
      break;
    case DoseColumn:
    {
      // With a reference dose of 40 Gy, a stored 0.5 gives 20 in Gy and 50 in percent. The display
      // text is cut to six significant digits, while the edit role returns the unrounded number.
      const double dose =
        m_ShowAbsoluteDose ? level->GetDoseValue() * m_ReferenceDose : level->GetDoseValue() * 100.0;
      if (role == Qt::DisplayRole)
        return QString::number(dose, 'g', 6) + (m_ShowAbsoluteDose ? QStringLiteral(" Gy") : QStringLiteral(" %"));
      if (role == Qt::EditRole)
        return dose;
      if (role == Qt::ToolTipRole)
        return QStringLiteral("Minimum dose value of this level / Value of the iso line.");
      if (role == ShowAbsoluteDoseRole)
        return m_ShowAbsoluteDose;
      break;
    }
    case IsoLineColumn:
      if (role == Qt::DisplayRole || role == Qt::EditRole)
        return level->GetVisibleIsoLine();
      if (role == Qt::ToolTipRole)
        return QStringLiteral("Show isoline for this dose level.");
      break;
    case ColorWashColumn:
      if (role == Qt::DisplayRole || role == Qt::EditRole)
        return level->GetVisibleColorWash();
      if (role == Qt::ToolTipRole)
        return QStringLiteral("Show colorwash for this dose level.");
      break;
    default:
      break;
  }
  return QVariant();
}

Qt::ItemFlags QvrexIsoDoseLevelSetModel::flags(const QModelIndex& index) const
{
  Qt::ItemFlags result = QAbstractTableModel::flags(index);
  if (!IsLevelRow(index))
    return result;
  // The two visibility columns stay editable whatever m_VisibilityEditOnly says; the flag only
  // takes editing away from colour and dose.
  if (index.column() == IsoLineColumn || index.column() == ColorWashColumn)
    return result | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
  result |= Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (!m_VisibilityEditOnly)
    result |= Qt::ItemIsEditable;
  return result;
}

QVariant QvrexIsoDoseLevelSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QVariant();
  switch (section)
  {
    case ColorColumn:
      return QStringLiteral("Color");
    case DoseColumn:
      return m_ShowAbsoluteDose ? QStringLiteral("Dose [Gy]") : QStringLiteral("Dose [%]");
    case IsoLineColumn:
      return QStringLiteral("IsoLines");
    case ColorWashColumn:
      return QStringLiteral("ColorWash");
    default:
      return QVariant();
  }
}

bool QvrexIsoDoseLevelSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if (role != Qt::EditRole || !IsLevelRow(index))
    return false;
  const auto row = static_cast<std::size_t>(index.row());
  // Works on a clone, so each return of false below leaves the set untouched.
  vrex::IsoDoseLevel::Pointer changed = m_LevelSet->GetIsoDoseLevel(row)->Clone();
  switch (index.column())
  {
    case ColorColumn:
    {
      // Asks for exactly a QColor, because QVariant would also convert a text such as "red".
      if (value.userType() != QMetaType::QColor)
        return false;
      const QColor color = value.value<QColor>();
      if (!color.isValid())
        return false;
      vrex::Color levelColor;
      levelColor.Set(static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                     static_cast<float>(color.blueF()));
      changed->SetColor(levelColor);
      break;
    }
    case DoseColumn:
    {
      double dose = 0;
      if (!ToDose(value, dose) || dose < 0)
        return false;
      // Reverses the conversion in data(): 30 Gy at a reference dose of 40 Gy and 75 % both become
      // 0.75. The divisor is above 0, as setReferenceDose() refuses anything else.
      const vrex::DoseValueRel newValue = m_ShowAbsoluteDose ? dose / m_ReferenceDose : dose / 100.0;
      // The set keeps one level per dose: putting the edited level in would
      // replace the other level of that dose.
      for (std::size_t other = 0; other < m_LevelSet->Size(); ++other)
      {
        // The edited row itself is left out, so entering the dose it already has is accepted.
        if (other != row && vrex::AreEqualDoses(m_LevelSet->GetIsoDoseLevel(other)->GetDoseValue(), newValue))
        {
          VREX_INFO << "Iso dose level not changed: another level already has the dose " << dose
                    << (m_ShowAbsoluteDose ? " Gy." : " %.");
          return false;
        }
      }
      changed->SetDoseValue(newValue);
      break;
    }
    case IsoLineColumn:
      changed->SetVisibleIsoLine(value.toBool());
      break;
    case ColorWashColumn:
      changed->SetVisibleColorWash(value.toBool());
      break;
    default:
      return false;
  }

  emit dataChanged(index, index);
  beginResetModel();
  // The old level has to go first: SetIsoDoseLevel() replaces a level of the same dose only, so
  // after a dose change both would remain. The row may differ afterwards: with 0.2, 0.5 and 0.8,
  // changing the first to 0.6 gives 0.5, 0.6 and 0.8, which puts the edited level in row 1.
  m_LevelSet->DeleteIsoDoseLevel(row);
  m_LevelSet->SetIsoDoseLevel(changed);
  m_Modified = true;
  endResetModel();
  return true;
}

bool QvrexIsoDoseLevelSetModel::getShowAbsoluteDose() const
{
  return m_ShowAbsoluteDose;
}

double QvrexIsoDoseLevelSetModel::getReferenceDose() const
{
  return m_ReferenceDose;
}

bool QvrexIsoDoseLevelSetModel::getVisibilityEditOnly() const
{
  return m_VisibilityEditOnly;
}

bool QvrexIsoDoseLevelSetModel::isModified() const
{
  return m_Modified;
}

// Applies change to a clone of each level and puts the clone back. The change must leave the dose
// alone: another dose would add a level instead of replacing one, and would shift rows while the
// loop walks over them. Being private and called only below, the template can be defined here.
template <class Change>
void QvrexIsoDoseLevelSetModel::ChangeEveryLevel(Change change)
{
  beginResetModel();
  for (std::size_t row = 0; row < m_LevelSet->Size(); ++row)
  {
    vrex::IsoDoseLevel::Pointer level = m_LevelSet->GetIsoDoseLevel(row)->Clone();
    change(*level);
    // Replaces the level of the same dose, in the same row.
    m_LevelSet->SetIsoDoseLevel(level);
  }
  m_Modified = true;
  endResetModel();
}

void QvrexIsoDoseLevelSetModel::switchVisibilityIsoLines(bool showIsoLines)
{
  ChangeEveryLevel([showIsoLines](vrex::IsoDoseLevel& level) { level.SetVisibleIsoLine(showIsoLines); });
}

void QvrexIsoDoseLevelSetModel::switchVisibilityColorWash(bool showColorWash)
{
  ChangeEveryLevel([showColorWash](vrex::IsoDoseLevel& level) { level.SetVisibleColorWash(showColorWash); });
}

void QvrexIsoDoseLevelSetModel::invertVisibilityIsoLines()
{
  // Each level flips on its own, so a mixture of shown and hidden lines remains a mixture.
  ChangeEveryLevel([](vrex::IsoDoseLevel& level) { level.SetVisibleIsoLine(!level.GetVisibleIsoLine()); });
}

void QvrexIsoDoseLevelSetModel::invertVisibilityColorWash()
{
  ChangeEveryLevel([](vrex::IsoDoseLevel& level) { level.SetVisibleColorWash(!level.GetVisibleColorWash()); });
}

void QvrexIsoDoseLevelSetModel::swapVisibility()
{
  ChangeEveryLevel([](vrex::IsoDoseLevel& level) {
    // Kept aside because the next line overwrites it. A level with its line shown and its wash
    // hidden ends with the line hidden and the wash shown.
    const bool isoLine = level.GetVisibleIsoLine();
    level.SetVisibleIsoLine(level.GetVisibleColorWash());
    level.SetVisibleColorWash(isoLine);
  });
}

void QvrexIsoDoseLevelSetModel::addLevel()
{
  vrex::DoseValueRel dose = 0.01;
  // The last row holds the highest dose, so the sum, for example 0.96 after 0.95, lies above every
  // existing level. The size test also keeps the unsigned Size() - 1 from wrapping in an empty
  // set.
  if (m_LevelSet->Size() > 0)
    dose = m_LevelSet->GetIsoDoseLevel(m_LevelSet->Size() - 1)->GetDoseValue() + 0.01;
  vrex::Color black;
  black.Fill(0.0f);
  beginResetModel();
  m_LevelSet->SetIsoDoseLevel(vrex::IsoDoseLevel::New(dose, black, true, true));
  m_Modified = true;
  endResetModel();
}

void QvrexIsoDoseLevelSetModel::deleteLevel(const QModelIndex& index)
{
  // An invalid index, as a view gives when nothing is current, causes neither a reset nor a
  // modified flag.
  if (!IsLevelRow(index))
    return;
  beginResetModel();
  m_LevelSet->DeleteIsoDoseLevel(static_cast<std::size_t>(index.row()));
  m_Modified = true;
  endResetModel();
}

void QvrexIsoDoseLevelSetModel::setReferenceDose(double newReferenceDose)
{
  // Written as a negation so that NaN is refused too: every comparison with NaN is false, and a
  // test for <= 0 would let it through.
  if (!(newReferenceDose > 0))
    vrexThrow() << "Error. Passed prescribed dose is negative or equals 0.";
  if (newReferenceDose == m_ReferenceDose)
    return;
  // Only Gy values depend on the reference dose: going from 40 to 60 Gy turns a shown 20 Gy into
  // 30 Gy, while the stored 0.5 stays. In percent nothing shown changes, so views are spared a
  // reset.
  if (m_ShowAbsoluteDose)
  {
    beginResetModel();
    m_ReferenceDose = newReferenceDose;
    endResetModel();
  }
  else
    m_ReferenceDose = newReferenceDose;
}

void QvrexIsoDoseLevelSetModel::setShowAbsoluteDose(bool showAbsoluteDose)
{
  // A needless reset would cost the views their selection and open editors.
  if (showAbsoluteDose == m_ShowAbsoluteDose)
    return;
  beginResetModel();
  m_ShowAbsoluteDose = showAbsoluteDose;
  endResetModel();
}

void QvrexIsoDoseLevelSetModel::setVisibilityEditOnly(bool onlyVisibility)
{
  if (onlyVisibility == m_VisibilityEditOnly)
    return;
  // Here the item flags change and no value does; the reset makes the views ask for them again.
  beginResetModel();
  m_VisibilityEditOnly = onlyVisibility;
  endResetModel();
}
