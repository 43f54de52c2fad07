#include "vrexPointSetIO.h"

#include "vrexArbitraryTimeGeometry.h"
#include "vrexException.h"
#include "vrexGeometry3D.h"
#include "vrexPointSet.h"
#include "vrexProportionalTimeGeometry.h"
#include "vrexTemporaryFile.h"

#include <expat.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <locale>
#include <map>
#include <set>
#include <sstream>

namespace vrex
{
namespace
{
std::string FormatDouble(double value)
{
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream.precision(17);
  stream << value;
  return stream.str();
}

struct StepData
{
  double minTime = 0;
  double maxTime = 0;
  bool hasTime = false;
  std::map<unsigned int, std::pair<Point3D, PointSet::PointDataType>> points;
};

// Parser state of one document.
class PointSetDocument
{
public:
  explicit PointSetDocument(XML_Parser parser)
    : m_Parser(parser)
  {
  }

  void Start(const char* name, const char** attributes)
  {
    if (!m_Error.empty())
      return;
    const std::string element(name);
    if (m_Depth == 0)
    {
      if (element != "vrex_point_set")
        return Fail("the document element is <" + element + ">, not <vrex_point_set>");
      const char* version = Attribute(attributes, "version");
      if (!version || std::strcmp(version, "1") != 0)
        return Fail("unsupported or missing version");
      m_SeenRoot = true;
    }
    else if (m_Depth == 1 && element == "time_step")
    {
      unsigned int index = 0;
      if (!ReadUnsigned(attributes, "index", index))
        return;
      if (m_Steps.count(index))
        return Fail("time step " + std::to_string(index) + " appears twice");
      StepData& step = m_Steps[index];
      const char* minTime = Attribute(attributes, "min_time");
      const char* maxTime = Attribute(attributes, "max_time");
      if (minTime || maxTime)
      {
        if (!ReadDouble(attributes, "min_time", step.minTime) || !ReadDouble(attributes, "max_time", step.maxTime))
          return;
        if (!(step.minTime < step.maxTime))
          return Fail("time step " + std::to_string(index) + " does not end after it starts");
        step.hasTime = true;
      }
      m_CurrentStep = &step;
    }
    else if (m_Depth == 2 && element == "point" && m_CurrentStep)
    {
      unsigned int id = 0, spec = 0, selected = 0;
      double x = 0, y = 0, z = 0;
      if (!ReadUnsigned(attributes, "id", id) || !ReadDouble(attributes, "x", x) || !ReadDouble(attributes, "y", y) ||
          !ReadDouble(attributes, "z", z))
        return;
      if (Attribute(attributes, "spec") && !ReadUnsigned(attributes, "spec", spec))
        return;
      if (Attribute(attributes, "selected") && !ReadUnsigned(attributes, "selected", selected))
        return;
      if (spec > PointSet::PTEND)
        return Fail("unknown point specification " + std::to_string(spec));
      if (m_CurrentStep->points.count(id))
        return Fail("point id " + std::to_string(id) + " appears twice in one time step");
      PointSet::PointDataType data;
      data.id = id;
      data.selected = selected != 0;
      data.pointSpec = static_cast<PointSet::PointSpecificationType>(spec);
      Point3D point;
      point[0] = x;
      point[1] = y;
      point[2] = z;
      m_CurrentStep->points[id] = { point, data };
    }
    else
      return Fail("unexpected element <" + element + ">");
    ++m_Depth;
  }

  void End(const char*)
  {
    if (!m_Error.empty())
      return;
    --m_Depth;
    if (m_Depth == 1)
      m_CurrentStep = nullptr;
  }

  const std::string& Error() const { return m_Error; }
  bool SeenRoot() const { return m_SeenRoot; }
  const std::map<unsigned int, StepData>& Steps() const { return m_Steps; }

private:
  static const char* Attribute(const char** attributes, const char* name)
  {
    for (int i = 0; attributes[i]; i += 2)
      if (std::strcmp(attributes[i], name) == 0)
        return attributes[i + 1];
    return nullptr;
  }

  bool ReadDouble(const char** attributes, const char* name, double& value)
  {
    const char* text = Attribute(attributes, name);
    if (!text)
      return Fail(std::string("the attribute \"") + name + "\" is missing"), false;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
      return Fail(std::string("the attribute \"") + name + "\" is not a finite number: \"" + text + "\""), false;
    return true;
  }

  bool ReadUnsigned(const char** attributes, const char* name, unsigned int& value)
  {
    const char* text = Attribute(attributes, name);
    if (!text)
      return Fail(std::string("the attribute \"") + name + "\" is missing"), false;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    if (result.ec != std::errc() || result.ptr != end)
      return Fail(std::string("the attribute \"") + name + "\" is not an unsigned integer: \"" + text + "\""), false;
    return true;
  }

  void Fail(const std::string& reason)
  {
    if (m_Error.empty())
      m_Error = "line " + std::to_string(XML_GetCurrentLineNumber(m_Parser)) + ": " + reason;
    XML_StopParser(m_Parser, XML_FALSE);
  }

  XML_Parser m_Parser;
  int m_Depth = 0;
  bool m_SeenRoot = false;
  StepData* m_CurrentStep = nullptr;
  std::map<unsigned int, StepData> m_Steps;
  std::string m_Error;
};

void XMLCALL OnStart(void* userData, const XML_Char* name, const XML_Char** attributes)
{
  static_cast<PointSetDocument*>(userData)->Start(name, attributes);
}

void XMLCALL OnEnd(void* userData, const XML_Char* name)
{
  static_cast<PointSetDocument*>(userData)->End(name);
}

PointSet::Pointer ParsePointSetFile(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  if (!file)
    vrexThrow() << "Cannot read the point set \"" << path << "\": the file cannot be opened.";
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser)
    vrexThrow() << "Cannot read the point set \"" << path << "\": out of memory.";
  PointSetDocument document(parser);
  XML_SetUserData(parser, &document);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  std::string parseError;
  char buffer[65536];
  bool done = false;
  while (!done && document.Error().empty())
  {
    file.read(buffer, sizeof(buffer));
    const std::streamsize count = file.gcount();
    done = count < static_cast<std::streamsize>(sizeof(buffer));
    if (XML_Parse(parser, buffer, static_cast<int>(count), done) == XML_STATUS_ERROR && document.Error().empty())
    {
      parseError = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                   XML_ErrorString(XML_GetErrorCode(parser));
      break;
    }
  }
  XML_ParserFree(parser);
  if (!document.Error().empty())
    parseError = document.Error();
  if (parseError.empty() && !document.SeenRoot())
    parseError = "the document holds no point set";
  if (!parseError.empty())
    vrexThrow() << "Cannot read the point set \"" << path << "\": " << parseError << ".";

  const auto& steps = document.Steps();
  unsigned int count = 1;
  for (const auto& step : steps)
    count = std::max(count, step.first + 1);
  auto pointSet = PointSet::New();
  pointSet->Expand(count);
  for (const auto& step : steps)
    for (const auto& point : step.second.points)
    {
      pointSet->SetPoint(point.first, point.second.first, point.second.second.pointSpec,
                         static_cast<int>(step.first));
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
  pointSet->UpdateOutputInformation();
  return pointSet;
}

void WritePointSetFile(const PointSet* pointSet, std::ostream& out)
{
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vrex_point_set version=\"1\">\n";
  const TimeGeometry* timeGeometry = pointSet->GetTimeGeometry();
  const unsigned int steps = std::max<unsigned int>(pointSet->GetPointSetSeriesSize(), 1);
  for (unsigned int t = 0; t < steps; ++t)
  {
    out << "  <time_step index=\"" << t << "\"";
    if (timeGeometry && t < timeGeometry->CountTimeSteps())
      out << " min_time=\"" << FormatDouble(timeGeometry->GetMinimumTimePoint(t)) << "\" max_time=\""
          << FormatDouble(timeGeometry->GetMaximumTimePoint(t)) << "\"";
    out << ">\n";
    const PointSet::DataType* mesh = pointSet->GetPointSet(static_cast<int>(t));
    if (mesh)
      for (auto it = mesh->GetPoints()->Begin(); it != mesh->GetPoints()->End(); ++it)
      {
        PointSet::PointDataType data;
        mesh->GetPointData(it->Index(), &data);
        const auto& point = it->Value();
        out << "    <point id=\"" << it->Index() << "\" x=\"" << FormatDouble(point[0]) << "\" y=\""
            << FormatDouble(point[1]) << "\" z=\"" << FormatDouble(point[2]) << "\" spec=\""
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
  const std::string file = GetLocalFileName();
  if (file.empty())
    vrexThrow() << "Cannot read a point set: no input file is set.";
  return { ParsePointSetFile(file).GetPointer() };
}

void PointSetIO::Write()
{
  const BaseData* data = GetInput();
  if (!data)
    vrexThrow() << "Cannot write a point set: no input data is set.";
  const auto* pointSet = dynamic_cast<const PointSet*>(data);
  if (!pointSet)
    vrexThrow() << "Cannot write data of type " << data->GetNameOfClass() << " as a point set.";
  std::ostringstream document;
  document.imbue(std::locale::classic());
  WritePointSetFile(pointSet, document);
  if (std::ostream* stream = GetOutputStream())
  {
    *stream << document.str();
    if (!*stream)
      vrexThrow() << "Cannot write the point set into the output stream for \"" << GetOutputLocation() << "\".";
    return;
  }
  const std::string path = GetOutputLocation();
  detail::FileWriteTransaction transaction(path);
  {
    std::ofstream file(transaction.GetStagedPath(), std::ios::binary | std::ios::trunc);
    file << document.str();
    file.close();
    if (!file)
      vrexThrow() << "Cannot write the point set \"" << path << "\".";
  }
  transaction.Commit();
}
} // namespace vrex
