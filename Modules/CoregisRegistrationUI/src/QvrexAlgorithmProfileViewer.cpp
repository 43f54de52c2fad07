/*
 * Builds an HTML page from the UID and the profile text of a DLLInfo record and shows it in a text
 * widget. The profile is parsed once; the table rows are then put together by AddInfoTableRow,
 * fixedRow and dimensionCell, which put a grey marker where a value is missing. updateInfo
 * replaces the shown page, and the slot OnInfoChanged forwards to it.
 */
#include "QvrexAlgorithmProfileViewer.h"

#include "QvrexAlgorithmProfileHTML.h"

#include <crgAlgorithmProfileHelper.h>
#include <crgConvert.h>

#include <sstream>

namespace
{
  // This is markup itself, so it works only in cells that are inserted unescaped.
  const char* const unknownMarker = "<font color='gray'><i>unknown / not defined</i></font>";

  // The separator goes between values only: "a" and "b" with "; " give "a; b", one value stays as
  // it is, and no values give an empty text.
  std::string join(const std::vector<std::string>& values, const std::string& separator)
  {
    std::string result;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
      if (i > 0)
      {
        result += separator;
      }
      result += values[i];
    }
    return result;
  }

  // Adds the colon after the label itself, so callers pass the label without one.
  std::string fixedRow(const std::string& label, const std::string& cell)
  {
    return "<tr><td><b>" + label + ":</b></td><td>" + cell + "</td></tr>";
  }

  using DimensionGetter = bool (*)(const crg::algorithm::profile::ElementType*, unsigned int&);

  // The getter's return value, not the number, tells whether the profile states a dimension: a
  // reported 3 becomes "3D", a false return becomes the marker.
  std::string dimensionCell(const crg::algorithm::profile::ElementType* profile, DimensionGetter getter)
  {
    unsigned int dimension = 0;
    if (getter(profile, dimension))
    {
      return crg::core::convert::toStr(dimension) + "D";
    }
    return unknownMarker;
  }
}

// The values win over the default text, and the marker appears only when both are empty. Several
// values share one cell, each on its own line.
std::string AddInfoTableRow(const std::string& label, const std::vector<std::string>& values,
                            const std::string& defaultText)
{
  std::string cell;
  if (!values.empty())
  {
    cell = join(values, "<br/>");
  }
  else if (!defaultText.empty())
  {
    cell = defaultText;
  }
  else
  {
    cell = unknownMarker;
  }
  return fixedRow(label, cell);
}

std::string vrex::GenerateAlgorithmProfileHTML(const crg::deployment::DLLInfo& info)
{
  namespace profile = crg::algorithm::profile;
  // A profile that cannot be parsed leaves the element null; every accessor then reports its value
  // as missing.
  const profile::ElementType::Pointer spProfile = profile::parseProfileString(info.getAlgorithmProfileStr());
  // Borrowed from spProfile, which must stay in scope until the last accessor has run.
  const profile::ElementType* pProfile = spProfile.GetPointer();
  const crg::algorithm::UID* uid = info.getAlgorithmUID();
  // Default-constructed and so empty, which makes AddInfoTableRow fall through to the marker for a
  // characteristic without values.
  const std::string none;

  std::ostringstream html;
  html << "<h1>Identification</h1><p><b>Namespace:</b> " << uid->getNamespace() << "<br/>"
       << "<b>Name:</b> " << uid->getName() << "<br/>"
       << "<b>Version:</b> " << uid->getVersion() << "<br/>"
       << "<b>BuildTag:</b> " << uid->getBuildTag() << "<br/>"
       << "<b>Location:</b> " << info.getLibraryFilePath() << "</p>";

  // Description and keywords get no marker; when the profile has none, the paragraph under the
  // heading stays empty.
  html << "<h1>Description</h1><p>" << profile::getDescription(pProfile) << "</p>";
  html << "<h1>Keywords</h1><p>" << join(profile::getKeywords(pProfile), "; ") << "</p>";

  html << "<h1>Characteristics</h1><table>";
  html << AddInfoTableRow("data type(s)", profile::getDataType(pProfile), none);
  html << AddInfoTableRow("computation style", profile::getComputationStyle(pProfile), none);
  // The accessor answers with a plain bool, so this row reads yes or no and has no unknown state.
  html << fixedRow("deterministic", profile::isDeterministic(pProfile) ? "yes" : "no");
  html << AddInfoTableRow("resolution style", profile::getResolutionStyle(pProfile), none);
  html << fixedRow("moving dim", dimensionCell(pProfile, &profile::getMovingDimensions));
  html << AddInfoTableRow("moving modality", profile::getMovingModality(pProfile), none);
  html << fixedRow("target dim", dimensionCell(pProfile, &profile::getTargetDimensions));
  html << AddInfoTableRow("target modality", profile::getTargetModality(pProfile), none);
  html << AddInfoTableRow("subject", profile::getSubject(pProfile), none);
  html << AddInfoTableRow("object", profile::getObject(pProfile), none);
  html << AddInfoTableRow("transform model", profile::getTransformModel(pProfile), none);
  html << AddInfoTableRow("transform domain", profile::getTransformDomain(pProfile), none);
  html << AddInfoTableRow("metric", profile::getMetric(pProfile), none);
  html << AddInfoTableRow("optimization", profile::getOptimization(pProfile), none);
  html << AddInfoTableRow("interaction", profile::getInteraction(pProfile), none);
  html << "</table>";

  html << "<h1>Contact & Usage</h1><table>";
  html << AddInfoTableRow("contact", profile::getContact(pProfile), none);
  std::string terms;
  // The condition is evaluated first, so getTerms has filled the text before the chosen branch
  // reads it.
  html << fixedRow("terms", profile::getTerms(pProfile, terms) ? terms : std::string(unknownMarker));
  html << AddInfoTableRow("citation", profile::getCitation(pProfile), none);
  html << "</table>";

  return html.str();
}

QvrexAlgorithmProfileViewer::QvrexAlgorithmProfileViewer(QWidget* parent) : QWidget(parent)
{
  this->setupUi(this);
}

void QvrexAlgorithmProfileViewer::updateInfo(const crg::deployment::DLLInfo* newInfo)
{
  // Clearing comes before the null test, so a null record leaves an empty view, and before the
  // insertion, which would otherwise add to the previous page.
  m_teAlgorithmDetails->clear();
  if (newInfo == nullptr)
  {
    return;
  }
  m_teAlgorithmDetails->insertHtml(QString::fromUtf8(vrex::GenerateAlgorithmProfileHTML(*newInfo).c_str()));
}

void QvrexAlgorithmProfileViewer::OnInfoChanged(const crg::deployment::DLLInfo* newInfo)
{
  this->updateInfo(newInfo);
}
