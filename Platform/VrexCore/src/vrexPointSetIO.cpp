/*
 * Reads and writes point sets as XML, with a root element, time steps inside it and points inside
 * those. Reading first gathers the whole document into a map of steps, rejecting bad input as it
 * comes, and builds the PointSet after parsing has succeeded. Writing goes the other way: the
 * document is composed in memory, put into a staged file and then committed. Reader and writer
 * share the element and attribute names, so a change to one needs the same change in the other.
 */
#include "vrexPointSetIO.h"

#include "vrexArbitraryTimeGeometry.h"
#include "vrexException.h"
#include "vrexGeometry3D.h"
#include "vrexPointSet.h"
#include "vrexProportionalTimeGeometry.h"
#include "vrexTemporaryFile.h"
#include "vrexNumberText.h"
#include "vrexXmlFileParser.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <locale>
#include <map>
#include <type_traits>
#include <sstream>

namespace vrex
{
namespace
{
using detail::NumberToText;
using detail::XmlFileParser;

// Points are keyed by id, which is how a duplicate within one step is noticed. The times mean
// something only when hasTime is set.
struct StepData
{
  double minTime = 0;
  double maxTime = 0;
  bool hasTime = false;
  std::map<unsigned int, std::pair<Point3D, PointSet::PointDataType>> points;
};

// The elements of one document, checked as they come.
class PointSetDocument
{
public:
  // The callbacks capture this, so the object must stay where it was constructed while parsing.
  PointSetDocument()
    : m_Parser([this](const std::string& element, const char** attributes) { Start(element, attributes); },
               [this] { End(); })
  {
  }

  std::string Parse(const std::string& path)
  {
    std::string error = m_Parser.Parse(path);
    if (error.empty() && !m_SeenRoot)
      error = "the document holds no point set";
    return error;
  }

  const std::map<unsigned int, StepData>& Steps() const { return m_Steps; }

private:
  // m_Depth counts the open elements and decides what may come next: the root at 0, time_step at
  // 1, point at 2. Everything else, including a child of a point, is refused. The depth rises at
  // the end, so a refused element does not count as open.
  void Start(const std::string& element, const char** attributes)
  {
    if (m_Depth == 0)
    {
      if (element != "vrex_point_set")
        return m_Parser.Fail("the document element is <" + element + ">, not <vrex_point_set>");
      const char* version = XmlFileParser::Attribute(attributes, "version");
      // The comparison is on text, so "1.0" is refused as well.
      if (!version || std::strcmp(version, "1") != 0)
        return m_Parser.Fail("unsupported or missing version");
      m_SeenRoot = true;
    }
    else if (m_Depth == 1 && element == "time_step")
    {
      unsigned int index = 0;
      if (!Read(attributes, "index", index))
        return;
      // Every step up to the highest index becomes a mesh of its own.
      if (index >= MaximumTimeSteps)
        return m_Parser.Fail("time step " + std::to_string(index) + " is beyond the last supported step " +
                             std::to_string(MaximumTimeSteps - 1));
      if (m_Steps.count(index))
        return m_Parser.Fail("time step " + std::to_string(index) + " appears twice");
      StepData& step = m_Steps[index];
      // Times are optional, but they come as a pair: giving one attribute makes the other
      // required. Equal times are refused too, so a step has a positive duration.
      if (XmlFileParser::Attribute(attributes, "min_time") || XmlFileParser::Attribute(attributes, "max_time"))
      {
        if (!Read(attributes, "min_time", step.minTime) || !Read(attributes, "max_time", step.maxTime))
          return;
        if (!(step.minTime < step.maxTime))
          return m_Parser.Fail("time step " + std::to_string(index) + " does not end after it starts");
        step.hasTime = true;
      }
      // The pointer stays valid as further steps are added, because std::map does not move its
      // elements.
      m_CurrentStep = &step;
    }
    else if (m_Depth == 2 && element == "point" && m_CurrentStep)
    {
      unsigned int id = 0, kind = 0, selected = 0;
      Point3D point;
      if (!Read(attributes, "id", id) || !Read(attributes, "x", point[0]) || !Read(attributes, "y", point[1]) ||
          !Read(attributes, "z", point[2]))
        return;
      // kind and selected may be left out and then count as 0, but a value that is present has to
      // parse. Any nonzero selected means true.
      if (XmlFileParser::Attribute(attributes, "kind") && !Read(attributes, "kind", kind))
        return;
      if (XmlFileParser::Attribute(attributes, "selected") && !Read(attributes, "selected", selected))
        return;
      if (kind > PointSet::PTEND)
        return m_Parser.Fail("unknown point kind " + std::to_string(kind));
      if (m_CurrentStep->points.count(id))
        return m_Parser.Fail("point id " + std::to_string(id) + " appears twice in one time step");
      PointSet::PointDataType data;
      data.id = id;
      data.selected = selected != 0;
      data.pointSpec = static_cast<PointSet::PointSpecificationType>(kind);
      m_CurrentStep->points[id] = { point, data };
    }
    else
      return m_Parser.Fail("unexpected element <" + element + ">");
    ++m_Depth;
  }

  // Dropping back to depth 1 means a time_step has just closed, so no later point can land in it.
  void End()
  {
    --m_Depth;
    if (m_Depth == 1)
      m_CurrentStep = nullptr;
  }

  // Reports the failure to the parser itself, so callers just return on false. The comma
  // expression discards the result of Fail and yields false.
  template <class T>
  bool Read(const char** attributes, const char* name, T& value)
  {
    const char* text = XmlFileParser::Attribute(attributes, name);
    if (!text)
      return m_Parser.Fail(std::string("the attribute \"") + name + "\" is missing"), false;
    if (!detail::TextToNumber(text, value))
    {
      const char* kind = std::is_floating_point<T>::value ? "a finite number" : "an unsigned integer";
      return m_Parser.Fail(std::string("the attribute \"") + name + "\" is not " + kind + ": \"" + text + "\""),
             false;
    }
    return true;
  }

  // Far above any real series.
  static constexpr unsigned int MaximumTimeSteps = 100000;

  XmlFileParser m_Parser;
  int m_Depth = 0;
  bool m_SeenRoot = false;
  StepData* m_CurrentStep = nullptr;
  std::map<unsigned int, StepData> m_Steps;
};

PointSet::Pointer ParsePointSetFile(const std::string& path)
{
  PointSetDocument document;
  const std::string parseError = document.Parse(path);
  if (!parseError.empty())
    vrexThrow() << "Cannot read the point set \"" << path << "\": " << parseError << ".";

  const auto& steps = document.Steps();
  unsigned int count = 1;
  // The highest index decides the number of steps: indices 0 and 3 give a count of 4, with two
  // empty steps between. A document without steps still gives one.
  for (const auto& step : steps)
    count = std::max(count, step.first + 1);
  auto pointSet = PointSet::New();
  pointSet->Expand(count);
  for (const auto& step : steps)
    for (const auto& point : step.second.points)
    {
      pointSet->SetPoint(point.first, point.second.first, point.second.second.pointSpec,
                         static_cast<int>(step.first));
      // SetPoint passes on the kind but not the selection, so the complete data replaces the entry
      // it has just written. The order matters, as SetPoint would reset the flag again.
      pointSet->GetPointSet(static_cast<int>(step.first))->GetPointData()->InsertElement(point.first,
                                                                                          point.second.second);
    }

  // Time bounds: only when every step carries them.
  bool allTimed = steps.size() == count;
  for (const auto& step : steps)
    allTimed = allTimed && step.second.hasTime;
  if (allTimed)
  {
    bool increasing = true;
    double previousMax = -std::numeric_limits<double>::infinity();
    for (const auto& step : steps)
    {
      // Steps may touch or leave a gap but not overlap: 0 to 1 followed by 1 to 2 passes, 0 to 1.5
      // followed by 1 to 2 throws. Infinity lets the first step pass.
      increasing = increasing && step.second.minTime >= previousMax;
      previousMax = step.second.maxTime;
    }
    if (!increasing)
      vrexThrow() << "Cannot read the point set \"" << path << "\": the time steps overlap.";
    auto timeGeometry = ArbitraryTimeGeometry::New();
    for (const auto& step : steps)
      timeGeometry->AppendNewTimeStep(Geometry3D::New(), step.second.minTime, step.second.maxTime);
    pointSet->SetTimeGeometry(timeGeometry);
  }
  // Has to follow SetTimeGeometry, because the bounds are stored in the geometries of the time
  // geometry in use.
  pointSet->UpdateOutputInformation();
  return pointSet;
}

void WritePointSetFile(const PointSet* pointSet, std::ostream& out)
{
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vrex_point_set version=\"1\">\n";
  const TimeGeometry* timeGeometry = pointSet->GetTimeGeometry();
  // An empty series is still written as one time step without points.
  const unsigned int steps = std::max<unsigned int>(pointSet->GetPointSetSeriesSize(), 1);
  for (unsigned int t = 0; t < steps; ++t)
  {
    out << "  <time_step index=\"" << t << "\"";
    if (timeGeometry && t < timeGeometry->CountTimeSteps())
      out << " min_time=\"" << NumberToText(timeGeometry->GetMinimumTimePoint(t)) << "\" max_time=\""
          << NumberToText(timeGeometry->GetMaximumTimePoint(t)) << "\"";
    out << ">\n";
    const PointSet::DataType* mesh = pointSet->GetPointSet(static_cast<int>(t));
    if (mesh)
      for (auto it = mesh->GetPoints()->Begin(); it != mesh->GetPoints()->End(); ++it)
      {
        PointSet::PointDataType data;
        // If an id has no data entry, data keeps its default values and those are written.
        mesh->GetPointData(it->Index(), &data);
        const auto& point = it->Value();
        out << "    <point id=\"" << it->Index() << "\" x=\"" << NumberToText(point[0]) << "\" y=\""
            << NumberToText(point[1]) << "\" z=\"" << NumberToText(point[2]) << "\" kind=\""
            << static_cast<int>(data.pointSpec) << "\" selected=\"" << (data.selected ? 1 : 0) << "\"/>\n";
      }
    out << "  </time_step>\n";
  }
  out << "</vrex_point_set>\n";
}
} // namespace

CustomMimeType PointSetIO::PointSetMimeType()
{
  CustomMimeType mimeType("application/vnd.vrex.pointset");
  mimeType.SetCategory("Point sets");
  mimeType.SetComment("Point sets with ids per time step");
  mimeType.AddExtension("vps");
  return mimeType;
}

PointSetIO::PointSetIO()
  : AbstractFileIO("PointSet", PointSetMimeType(), "VREX point set")
{
  SetReaderDescription("VREX point set reader");
  SetWriterDescription("VREX point set writer");
}

PointSetIO::PointSetIO(const PointSetIO& other) = default;
PointSetIO::~PointSetIO() = default;

PointSetIO* PointSetIO::IOClone() const
{
  return new PointSetIO(*this);
}

std::vector<BaseData::Pointer> PointSetIO::DoRead()
{
  return { ParsePointSetFile(GetRequiredLocalFileName("a point set")).GetPointer() };
}

void PointSetIO::Write()
{
  const PointSet* pointSet = GetInputAs<PointSet>("a point set");
  std::ostringstream document;
  // The classic locale keeps digit grouping out of the integers streamed directly, such as ids and
  // step indices.
  document.imbue(std::locale::classic());
  WritePointSetFile(pointSet, document);
  WriteToOutput([&document](const std::string& path) {
    detail::FileWriteTransaction transaction(path);
    {
      std::ofstream file(transaction.GetStagedPath(), std::ios::binary | std::ios::trunc);
      file << document.str();
      // Closing before the test brings out errors from the final flush. A failure throws before
      // Commit is reached, and on success the file is closed by the time Commit runs.
      file.close();
      if (!file)
        vrexThrow() << "Cannot write the point set \"" << path << "\".";
    }
    transaction.Commit();
  });
}
} // namespace vrex
