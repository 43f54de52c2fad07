#include "vrexDICOMSeriesSteps.h"

#include "vrexDICOMHelperWork.h"

#include <vrexArbitraryTimeGeometry.h>
#include <vrexException.h>
#include <vrexPlatformDiagnostics.h>

#include <itkImageIOBase.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>
#include <map>

namespace vrex
{
namespace dicom
{
using detail::DICOMFileHeader;

bool Near(double a, double b)
{
  return std::abs(a - b) <= 1e-4 * std::max(1.0, std::max(std::abs(a), std::abs(b)));
}

// A slice for messages: "\"a.dcm\"", or "frame 3 of \"a.dcm\"" for a frame of
// an enhanced multi-frame file.
std::string Named(const DICOMFileHeader& header)
{
  const std::string file = "\"" + header.path + "\"";
  return header.frame == 0 ? file : "frame " + std::to_string(header.frame) + " of " + file;
}

// The frames of an enhanced multi-frame file as slices of their own, each
// with the position, orientation, pixel measures, rescale, temporal
// position and times its functional groups give (the file's own where they
// give none), and ITK's view of one frame. A file of one frame stays named
// as the file.
std::vector<DICOMFileHeader> FramesAsSlices(const DICOMFileHeader& file)
{
  std::vector<DICOMFileHeader> slices;
  const std::size_t count = file.frames.size();
  for (std::size_t i = 0; i < count; ++i)
  {
    const detail::DICOMFrame& frame = file.frames[i];
    DICOMFileHeader slice = file;
    slice.frames.clear();
    slice.frame = count > 1 ? static_cast<unsigned int>(i + 1) : 0;
    slice.numberOfFrames = 1;
    if (frame.hasPosition)
    {
      slice.hasPosition = true;
      std::copy(frame.position, frame.position + 3, slice.position);
      std::copy(frame.position, frame.position + 3, slice.imageOrigin);
    }
    if (frame.hasOrientation)
    {
      slice.hasOrientation = true;
      const double* o = frame.orientation;
      std::copy(o, o + 6, slice.orientation);
      double normal[3];
      detail::SliceNormal(o, normal);
      for (unsigned int r = 0; r < 3; ++r)
      {
        slice.imageDirection[r] = o[r];
        slice.imageDirection[3 + r] = o[3 + r];
        slice.imageDirection[6 + r] = normal[r];
      }
    }
    if (frame.pixelSpacing[0] > 0 && frame.pixelSpacing[1] > 0)
    {
      std::copy(frame.pixelSpacing, frame.pixelSpacing + 2, slice.pixelSpacing);
      slice.imageSpacing[0] = frame.pixelSpacing[1];
      slice.imageSpacing[1] = frame.pixelSpacing[0];
    }
    slice.imageSpacing[2] = frame.sliceSpacing > 0 ? frame.sliceSpacing : 1.0;
    if (frame.hasRescale)
    {
      slice.hasRescale = true;
      slice.rescaleSlope = frame.rescaleSlope;
      slice.rescaleIntercept = frame.rescaleIntercept;
    }
    slice.hasTemporalPosition = frame.hasTemporalPosition;
    slice.temporalPosition = frame.temporalPosition;
    for (int source = 0; source < detail::DICOMTimeSources; ++source)
      if (frame.hasTime[source])
      {
        slice.hasTime[source] = true;
        slice.time[source] = frame.time[source];
        slice.timeTag[source] = detail::DICOMTimeSourceName(source, true);
      }
    slice.imageDimension = 2;
    slice.dimensions[2] = 1;
    slice.imageBytes = count > 0 ? file.imageBytes / count : 0;
    slices.push_back(std::move(slice));
  }
  return slices;
}

// Throws unless every file has the size, orientation and pixel spacing of
// the first.
void CheckSameGrid(const std::vector<DICOMFileHeader>& headers, const std::string& file)
{
  const DICOMFileHeader& first = headers.front();
  for (const DICOMFileHeader& header : headers)
  {
    const char* what = nullptr;
    if (header.rows != first.rows || header.columns != first.columns)
      what = "size";
    else if (!std::equal(header.orientation, header.orientation + 6, first.orientation,
                         [](double a, double b) { return std::abs(a - b) <= 1e-4; }))
      what = "orientation";
    else if (!Near(header.pixelSpacing[0], first.pixelSpacing[0]) || !Near(header.pixelSpacing[1], first.pixelSpacing[1]))
      what = "pixel spacing";
    if (what)
      vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": the " << what << " of " << Named(header)
                  << " differs from that of " << Named(first) << ".";
  }
}

// Says so where the slices' positions do not run along their normal (a CT
// series of gantry tilt): the volume is stacked along the normal, as
// pydicom and ITK's series reader stack it, with the distance between the
// positions as its spacing, so that it is sheared against the patient.
void WarnOfTilt(const Step& slices, const double* orientation, const std::string& file)
{
  if (slices.size() < 2)
    return;
  double normal[3];
  detail::SliceNormal(orientation, normal);
  double along = 0;
  double length = 0;
  for (unsigned int r = 0; r < 3; ++r)
  {
    const double d = slices.back().position[r] - slices.front().position[r];
    along += d * normal[r];
    length += d * d;
  }
  length = std::sqrt(length);
  if (length == 0)
    return;
  const double angle = std::acos(std::min(1.0, std::abs(along) / length)) * 180.0 / 3.14159265358979323846;
  // Positions written with six digits stay far below a hundredth of a degree
  // off the normal.
  if (angle < 0.05)
    return;
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(2) << "The slices of the DICOM series of \"" << file
       << "\" are tilted (gantry tilt): their positions run " << angle << "\u00b0 off the slices' normal";
  if (slices.front().hasGantryTilt)
    text << " (its Gantry/Detector Tilt (0018,1120) is " << slices.front().gantryTilt << "\u00b0)";
  text << ". The series is read as a stack along the normal, " << length / static_cast<double>(slices.size() - 1)
       << " mm apart, so that it is sheared against the patient by the tilt.";
  vrex::platform::Diagnostics::Warning(text.str());
}


// The DICOMTimeSource whose times time a time point source's points.
int TimeSourceOf(int points)
{
  switch (points)
  {
    case AcquisitionTimePoints:
    case AcquisitionNumberPoints: return detail::AcquisitionTimeSource;
    case TriggerTimePoints: return detail::TriggerTimeSource;
    case FrameReferenceTimePoints: return detail::FrameReferenceTimeSource;
    default: return detail::ContentTimeSource;
  }
}

// The value by which points tells slice's time point, where it has one.
bool TimePointKey(const DICOMFileHeader& slice, int points, double& key)
{
  if (points == AcquisitionNumberPoints)
  {
    key = static_cast<double>(slice.acquisitionNumber);
    return slice.hasAcquisitionNumber;
  }
  const int source = TimeSourceOf(points);
  key = slice.time[source];
  return slice.hasTime[source];
}

// The attributes a time of source of slice was read from, for messages.
std::string TimeTagOf(const DICOMFileHeader& slice, int source)
{
  return slice.timeTag[source].empty() ? detail::DICOMTimeSourceName(source, slice.frame != 0)
                                       : slice.timeTag[source];
}

std::string TimePointSourceName(const DICOMFileHeader& slice, int points)
{
  return points == AcquisitionNumberPoints ? "Acquisition Number (0020,0012)"
                                           : TimeTagOf(slice, TimeSourceOf(points));
}

// "A, B or C" of the time point sources, as slices of frames or of files
// name them.
std::string TimePointSourceNames(bool frames)
{
  std::string names;
  for (int points = 0; points < TimePointSources; ++points)
    names += std::string(points == 0 ? "" : points + 1 == TimePointSources ? " or " : ", ") +
             (points == AcquisitionNumberPoints ? "Acquisition Number (0020,0012)"
                                                : detail::DICOMTimeSourceName(TimeSourceOf(points), frames));
  return names;
}

// A time of source for messages: a clock time ("23:59:55", on a date
// "2026-01-01 23:59:55"), Trigger Times and Frame Reference Times (which
// are offsets) in ms.
std::string TimeText(int source, double seconds)
{
  std::ostringstream text;
  text.imbue(std::locale::classic());
  constexpr double Day = 86400.0;
  const bool dated = seconds >= 2 * Day;
  if (source == detail::TriggerTimeSource || (source == detail::FrameReferenceTimeSource && !dated))
  {
    text << seconds * 1000.0 << " ms";
    return text.str();
  }
  const double days = std::floor(seconds / Day);
  const double clock = seconds - days * Day;
  if (dated)
  {
    // The civil date of days since 1970-01-01 (proleptic Gregorian).
    const long z = static_cast<long>(days) + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long dayOfEra = z - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthIndex = (5 * dayOfYear + 2) / 153;
    const long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    text << std::setfill('0') << std::setw(4) << year << '-' << std::setw(2) << month << '-' << std::setw(2) << day
         << ' ';
  }
  const long long micro = std::llround(clock * 1e6); // of the day
  const long long second = micro / 1000000;
  text << std::setfill('0') << std::setw(2) << second / 3600 << ':' << std::setw(2) << second / 60 % 60 << ':'
       << std::setw(2) << second % 60;
  if (micro % 1000000 != 0)
  {
    std::ostringstream digits;
    digits << std::setfill('0') << std::setw(6) << micro % 1000000;
    std::string part = digits.str();
    part.erase(part.find_last_not_of('0') + 1);
    text << '.' << part;
  }
  return text.str();
}

// Clock times (Acquisition and Content Time) of a series that passes
// midnight under one date, or without one: where the slices' times of one
// day lie less than 12 h apart only across midnight, those after midnight
// are taken on the next day (modulo 24 h). Returns the warnings that say so
// (for a series of several time points: the times of one volume time
// nothing).
std::vector<std::string> UnwrapMidnight(std::vector<DICOMFileHeader>& headers, const std::string& file)
{
  std::vector<std::string> warnings;
  constexpr double Day = 86400.0;
  for (int source : { detail::AcquisitionTimeSource, detail::ContentTimeSource })
  {
    if (!std::all_of(headers.begin(), headers.end(), [source](const DICOMFileHeader& h) { return h.hasTime[source]; }))
      continue;
    const double day = std::floor(headers.front().time[source] / Day);
    std::vector<double> clocks;
    for (const DICOMFileHeader& header : headers)
      clocks.push_back(header.time[source] - day * Day);
    if (clocks.size() < 2 || std::any_of(clocks.begin(), clocks.end(), [](double c) { return c < 0 || c >= Day; }))
      continue;
    std::sort(clocks.begin(), clocks.end());
    std::size_t widest = 0;
    for (std::size_t i = 1; i + 1 < clocks.size(); ++i)
      if (clocks[i + 1] - clocks[i] > clocks[widest + 1] - clocks[widest])
        widest = i;
    const double gap = clocks[widest + 1] - clocks[widest];
    if (gap <= Day / 2 || gap <= clocks.front() + Day - clocks.back())
      continue;
    const double lastAfterMidnight = clocks[widest];
    for (DICOMFileHeader& header : headers)
      if (header.time[source] - day * Day <= lastAfterMidnight)
        header.time[source] += Day;
    warnings.push_back(
      "The times of the DICOM series of \"" + file + "\" pass midnight under one date: its " +
      TimeTagOf(headers.front(), source) + " run from " + TimeText(source, clocks[widest + 1]) + " to " +
      TimeText(source, lastAfterMidnight) + ", so they are taken modulo 24 h (the times after midnight on the next "
      "day).");
  }
  return warnings;
}

// Slices that repeat at their positions without a temporal position get one
// (from 1): the rank of their key at their position by the first time
// point source that gives every position's slices distinct keys, as many
// at each position. Returns that source; NoTimePointSource where the slices
// do not repeat at their positions or have none. Throws where no source
// does, naming two slices at one position that none tells apart.
int AssignTimePoints(std::vector<DICOMFileHeader>& headers, const double* orientation, const std::string& file)
{
  if (!std::all_of(headers.begin(), headers.end(), [](const DICOMFileHeader& h) { return h.hasPosition; }))
    return NoTimePointSource;
  std::vector<std::size_t> order(headers.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return headers[a].DistanceAlong(orientation) < headers[b].DistanceAlong(orientation);
  });
  std::vector<std::vector<std::size_t>> positions;
  for (std::size_t i : order)
    if (!positions.empty() &&
        headers[i].DistanceAlong(orientation) - headers[positions.back().back()].DistanceAlong(orientation) < 1e-6)
      positions.back().push_back(i);
    else
      positions.push_back({ i });
  if (positions.size() == headers.size())
    return NoTimePointSource;
  const auto distinct = [](double a, double b) { return std::abs(a - b) > 1e-6; };
  for (int points = 0; points < TimePointSources; ++points)
  {
    bool orders = true;
    for (std::vector<std::size_t>& at : positions)
    {
      if (at.size() != positions.front().size())
        orders = false;
      std::vector<std::pair<double, std::size_t>> keys;
      for (std::size_t i : at)
      {
        double key = 0;
        if (!TimePointKey(headers[i], points, key))
          orders = false;
        keys.emplace_back(key, i);
      }
      std::sort(keys.begin(), keys.end());
      for (std::size_t k = 1; orders && k < keys.size(); ++k)
        orders = distinct(keys[k].first, keys[k - 1].first);
      if (!orders)
        break;
      for (std::size_t k = 0; k < keys.size(); ++k)
        at[k] = keys[k].second;
    }
    if (!orders)
      continue;
    for (const std::vector<std::size_t>& at : positions)
      for (std::size_t k = 0; k < at.size(); ++k)
        headers[at[k]].temporalPosition = static_cast<long>(k + 1);
    return points;
  }
  const bool frames = headers.front().frame != 0;
  for (const std::vector<std::size_t>& at : positions)
    for (std::size_t a = 0; a < at.size(); ++a)
      for (std::size_t b = a + 1; b < at.size(); ++b)
      {
        bool apart = false;
        for (int points = 0; points < TimePointSources && !apart; ++points)
        {
          double ka = 0;
          double kb = 0;
          apart = TimePointKey(headers[at[a]], points, ka) && TimePointKey(headers[at[b]], points, kb) &&
                  distinct(ka, kb);
        }
        if (!apart)
          vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": " << Named(headers[at[a]]) << " and "
                      << Named(headers[at[b]]) << " lie at the same position, and no time tells them apart (no "
                      << TimePointSourceNames(frames) << " differs between them).";
      }
  const auto most = std::max_element(positions.begin(), positions.end(),
                                     [](const auto& a, const auto& b) { return a.size() < b.size(); });
  const auto fewest = std::min_element(positions.begin(), positions.end(),
                                       [](const auto& a, const auto& b) { return a.size() < b.size(); });
  vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": its slices repeat at their positions ("
              << most->size() << " at that of " << Named(headers[most->front()]) << ", " << fewest->size()
              << " at that of " << Named(headers[fewest->front()]) << "), but neither a temporal position nor any "
              << "one time (" << TimePointSourceNames(frames)
              << ") orders every position's slices into as many time points.";
  return NoTimePointSource;
}

// A distance along the slices' normal for messages ("12.5 mm").
std::string DistanceText(double mm)
{
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << mm << " mm";
  return text.str();
}

// The temporal position of a step for messages ("Temporal Position
// Identifier 3", "time point 2").
std::string StepName(const Step& step)
{
  const DICOMFileHeader& slice = step.front();
  if (!slice.hasTemporalPosition)
    return "time point " + std::to_string(slice.temporalPosition);
  return (slice.frame != 0 ? "Temporal Position Index " : "Temporal Position Identifier ") +
         std::to_string(slice.temporalPosition);
}

// Where the slice spacing of step is irregular, for its refusal: the gap
// that differs from the spacing of most of its slices (their median gap),
// between which slices and where along the normal, and whether slices seem
// missing there; the gap before slice k where no other differs.
std::string IrregularGap(const Step& step, const double* orientation, std::size_t k, double mean)
{
  std::vector<double> gaps;
  for (std::size_t i = 1; i < step.size(); ++i)
    gaps.push_back(step[i].DistanceAlong(orientation) - step[i - 1].DistanceAlong(orientation));
  std::vector<double> sorted = gaps;
  std::sort(sorted.begin(), sorted.end());
  const double usual = sorted[(sorted.size() - 1) / 2];
  const double tolerance = std::max(1e-3, 0.01 * std::abs(usual));
  std::size_t at = k;
  for (std::size_t i = 0; i < gaps.size(); ++i)
    if (std::abs(gaps[i] - usual) > tolerance)
    {
      at = i + 1;
      break;
    }
  const double gap = gaps[at - 1];
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << gap << " mm between " << Named(step[at - 1]) << " and " << Named(step[at]) << ", which lie at "
       << DistanceText(step[at - 1].DistanceAlong(orientation)) << " and "
       << DistanceText(step[at].DistanceAlong(orientation)) << " along the slices' normal";
  if (std::abs(gap - usual) > tolerance)
  {
    text << ", where its other slices lie " << usual << " mm apart";
    const double missing = usual > 0 ? std::round(gap / usual) - 1 : 0;
    if (missing >= 1 && std::abs(gap - (missing + 1) * usual) <= tolerance * (missing + 1))
      text << ": " << (missing == 1 ? "a slice" : std::to_string(static_cast<long>(missing)) + " slices")
           << " missing there?";
  }
  text << "; " << mean << " mm on average";
  return text.str();
}

std::vector<Step> SortIntoSteps(std::vector<DICOMFileHeader> headers, const std::string& file, int& toldBy)
{
  CheckSameGrid(headers, file);
  const std::size_t withTemporal = std::count_if(
    headers.begin(), headers.end(), [](const DICOMFileHeader& h) { return h.hasTemporalPosition; });
  if (withTemporal != 0 && withTemporal != headers.size())
    vrexThrow() << "Cannot read the DICOM series of \"" << file
                << (headers.front().frame != 0
                      ? "\": some of its frames have a temporal position (Temporal Position Index (0020,9128)) and "
                        "some do not."
                      : "\": some of its files have a temporal position (0020,0100) and some do not.");
  const std::vector<std::string> midnight = UnwrapMidnight(headers, file);
  toldBy = withTemporal == 0 ? AssignTimePoints(headers, headers.front().orientation, file) : NoTimePointSource;
  std::map<long, Step> byPosition;
  for (DICOMFileHeader& header : headers)
    byPosition[header.temporalPosition].push_back(std::move(header));

  const bool positioned = std::all_of(
    byPosition.begin(), byPosition.end(), [](const auto& entry) {
      return std::all_of(entry.second.begin(), entry.second.end(),
                         [](const DICOMFileHeader& h) { return h.hasPosition; });
    });
  const double* orientation = byPosition.begin()->second.front().orientation;
  std::vector<Step> steps;
  for (auto& entry : byPosition)
  {
    Step step = std::move(entry.second);
    if (positioned)
      std::stable_sort(step.begin(), step.end(), [orientation](const DICOMFileHeader& a, const DICOMFileHeader& b) {
        return a.DistanceAlong(orientation) < b.DistanceAlong(orientation);
      });
    steps.push_back(std::move(step));
  }

  // Slices at one position, or gaps of differing size, would be stacked
  // into a volume of wrong geometry: slices at one position in a step are
  // named first (a copy of a slice makes its step hold one more).
  if (positioned)
    for (const Step& step : steps)
      for (std::size_t k = 1; k < step.size(); ++k)
        if (step[k].DistanceAlong(orientation) - step[k - 1].DistanceAlong(orientation) < 1e-6)
          vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": " << Named(step[k - 1]) << " and "
                      << Named(step[k]) << " lie at the same position"
                      << (steps.size() > 1 ? " (" + StepName(step) + ", " : std::string(" ("))
                      << DistanceText(step[k].DistanceAlong(orientation)) << " along the slices' normal).";
  const Step& first = steps.front();
  for (const Step& step : steps)
    if (step.size() != first.size())
      vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": its temporal positions hold "
                  << first.size() << " and " << step.size() << " slices (" << StepName(first) << " and "
                  << StepName(step) << ").";
  const auto warnOfMidnight = [&midnight, &steps]() {
    if (steps.size() > 1)
      for (const std::string& warning : midnight)
        vrex::platform::Diagnostics::Warning(warning);
  };
  if (!positioned)
  {
    warnOfMidnight();
    return steps;
  }

  const std::size_t n = first.size();
  const double mean =
    n > 1 ? (first.back().DistanceAlong(orientation) - first.front().DistanceAlong(orientation)) / (n - 1) : 0.0;
  const double tolerance = std::max(1e-3, 0.01 * std::abs(mean));
  for (const Step& step : steps)
    for (std::size_t k = 0; k < n; ++k)
    {
      const double distance = step[k].DistanceAlong(orientation);
      const double gap = k > 0 ? distance - step[k - 1].DistanceAlong(orientation) : mean;
      if (std::abs(gap - mean) > tolerance)
        vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": its slice spacing is irregular ("
                    << IrregularGap(step, orientation, k, mean) << ").";
      if (std::abs(distance - first[k].DistanceAlong(orientation)) > tolerance)
        vrexThrow() << "Cannot read the DICOM series of \"" << file << "\": slice " << Named(step[k])
                    << " does not lie on the grid of the first temporal position.";
    }
  WarnOfTilt(first, orientation, file);
  warnOfMidnight();
  return steps;
}

// Whether the pixel types of a and b differ only as their rescales make
// ITK's GDCM image IO choose them: an integer type that holds the rescaled
// range where the rescale slope and intercept are whole numbers, a
// floating-point type where they are not. Such slices are read as one
// image of floating-point values (RescaledComponentType), each with its
// own rescale, as ITK's series reader and pydicom read them.
bool DifferInRescaleOnly(const DICOMFileHeader& a, const DICOMFileHeader& b)
{
  return a.ioComponentType != b.ioComponentType && (a.hasRescale || b.hasRescale) && a.components == 1 &&
         b.components == 1 &&
         a.ioPixelType == static_cast<int>(itk::IOPixelEnum::SCALAR) && a.ioPixelType == b.ioPixelType &&
         detail::DICOMComponentBytes(a.ioComponentType) > 0 && detail::DICOMComponentBytes(b.ioComponentType) > 0;
}

// The one component type of slices whose pixel types differ in their
// rescale alone: float where every slice's type fits in it exactly (8 and
// 16 bits, float), else double. 0 where all slices have one type.
int RescaledComponentType(const std::vector<DICOMFileHeader>& headers)
{
  const int first = headers.front().ioComponentType;
  bool mixed = false;
  bool anyDouble = false;
  for (const DICOMFileHeader& header : headers)
  {
    mixed = mixed || header.ioComponentType != first;
    anyDouble = anyDouble || (header.ioComponentType != static_cast<int>(itk::IOComponentEnum::FLOAT) &&
                              detail::DICOMComponentBytes(header.ioComponentType) > 2);
  }
  if (!mixed)
    return 0;
  return static_cast<int>(anyDouble ? itk::IOComponentEnum::DOUBLE : itk::IOComponentEnum::FLOAT);
}

// Whether header can be a slice of the image of first: the same size,
// orientation, pixel spacing and pixel type (ITK's view of both; pixel
// types that differ in the rescale alone count as one).
bool FitsFirst(const DICOMFileHeader& header, const DICOMFileHeader& first)
{
  const bool rescaledOnly = DifferInRescaleOnly(header, first);
  const auto near = [](const double* a, const double* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      if (std::abs(a[i] - b[i]) > 1e-4)
        return false;
    return true;
  };
  return header.rows == first.rows && header.columns == first.columns &&
         near(header.orientation, first.orientation, 6) && Near(header.pixelSpacing[0], first.pixelSpacing[0]) &&
         Near(header.pixelSpacing[1], first.pixelSpacing[1]) && header.imageDimension == first.imageDimension &&
         std::equal(header.dimensions, header.dimensions + 3, first.dimensions) &&
         near(header.imageSpacing, first.imageSpacing, 2) && near(header.imageDirection, first.imageDirection, 9) &&
         header.ioPixelType == first.ioPixelType &&
         (rescaledOnly || (header.ioComponentType == first.ioComponentType && header.imageBytes == first.imageBytes)) &&
         header.components == first.components && header.hasDoseGridScaling == first.hasDoseGridScaling;
}

// Up to a few quoted file names of headers, for messages.
std::string FileList(const std::vector<DICOMFileHeader>& headers, bool withProblems)
{
  std::string text;
  const std::size_t shown = std::min<std::size_t>(headers.size(), 8);
  for (std::size_t i = 0; i < shown; ++i)
  {
    text += (i > 0 ? ", \"" : "\"") + headers[i].path + "\"";
    if (withProblems && !headers[i].problem.empty())
      text += " (" + headers[i].problem + ")";
  }
  if (headers.size() > shown)
    text += " and " + std::to_string(headers.size() - shown) + " more";
  return text;
}

// "\"a.dcm\" could not be read: why; \"b.dcm\" …", up to a few files.
std::string Unreadable(const std::vector<DICOMFileHeader>& headers)
{
  std::string text;
  const std::size_t shown = std::min<std::size_t>(headers.size(), 8);
  for (std::size_t i = 0; i < shown; ++i)
    text += (i > 0 ? "; \"" : "\"") + headers[i].path + "\" could not be read: " +
            (headers[i].problem.empty() ? std::string("it cannot be read") : headers[i].problem);
  if (headers.size() > shown)
    text += "; " + std::to_string(headers.size() - shown) + " more could not be read";
  return text;
}

// Time bounds of the steps (ms after the first step) from the first time
// source that gives every step a time of its own (its slices' earliest, the
// steps' increasing), that of the time point source toldBy first; where
// none does, the steps of the temporal position (Temporal Position
// Identifier, a frame's index, or the rank by toldBy), taken as seconds
// and said in a warning that names what each source gave, so that a fit's
// rates are not per millisecond unseen.
TimeGeometry::Pointer StepTimeGeometry(const std::vector<Step>& steps, const BaseGeometry* geometry,
                                       const std::string& file, int toldBy)
{
  std::vector<int> sources;
  if (toldBy != NoTimePointSource)
    sources.push_back(TimeSourceOf(toldBy));
  for (int source = 0; source < detail::DICOMTimeSources; ++source)
    if (std::find(sources.begin(), sources.end(), source) == sources.end())
      sources.push_back(source);
  const bool frames = steps.front().front().frame != 0;
  const std::string positionName =
    toldBy != NoTimePointSource ? "time point" : frames ? "Temporal Position Index" : "Temporal Position Identifier";
  const auto at = [&](std::size_t t) { return positionName + " " + std::to_string(steps[t].front().temporalPosition); };
  std::vector<double> starts; // seconds
  std::vector<std::string> absent;  // sources no step has
  std::vector<std::string> untimed; // what other sources gave
  std::string against;              // the first source that runs against the steps
  for (int source : sources)
  {
    std::vector<double> times;
    std::size_t missing = steps.size();
    for (std::size_t t = 0; t < steps.size(); ++t)
    {
      bool found = false;
      double earliest = 0;
      for (const DICOMFileHeader& slice : steps[t])
        if (slice.hasTime[source] && (!found || slice.time[source] < earliest))
        {
          earliest = slice.time[source];
          found = true;
        }
      if (!found)
      {
        missing = t;
        break;
      }
      times.push_back(earliest);
    }
    const std::string tag = TimeTagOf(steps.front().front(), source);
    const auto decreasing = std::adjacent_find(times.begin(), times.end(), [](double a, double b) { return b < a; });
    const auto equal = std::adjacent_find(times.begin(), times.end(), [](double a, double b) { return !(b > a); });
    if (missing == steps.size() && equal == times.end())
    {
      starts = times;
      break;
    }
    if (times.empty())
      absent.push_back(tag);
    else if (missing < steps.size())
      untimed.push_back("its " + tag + " is missing at " + at(missing));
    else if (decreasing != times.end())
    {
      const std::size_t t = static_cast<std::size_t>(decreasing - times.begin());
      if (against.empty())
        against = "its " + tag + " is " + TimeText(source, times[t]) + " at " + at(t) + " and " +
                  TimeText(source, times[t + 1]) + " at " + at(t + 1);
    }
    else
    {
      const std::size_t t = static_cast<std::size_t>(equal - times.begin());
      untimed.push_back("its " + tag + " is " + TimeText(source, times[t]) + " at " + at(t) + " and " + at(t + 1));
    }
  }
  if (starts.empty())
  {
    for (const Step& step : steps)
      starts.push_back(static_cast<double>(step.front().temporalPosition));
    const std::string taken =
      (toldBy != NoTimePointSource ? "their order by " + TimePointSourceName(steps.front().front(), toldBy)
                                   : "their " + std::string(frames ? "Temporal Position Index (0020,9128)"
                                                                  : "Temporal Position Identifier (0020,0100)")) +
      " is taken as seconds, time steps of 1 s assumed.";
    const std::string points = toldBy != NoTimePointSource ? "time points" : "temporal positions";
    std::string text;
    if (!against.empty())
      text = "The times of the DICOM series of \"" + file + "\" run against its " + points + ": " + against + "; " +
             taken;
    else
    {
      std::string found;
      for (std::size_t i = 0; i < absent.size(); ++i)
        found += (i == 0 ? "no " : ", no ") + absent[i];
      for (const std::string& finding : untimed)
        found += (found.empty() ? "" : "; ") + finding;
      text = "The DICOM series of \"" + file + "\" gives its " + std::to_string(steps.size()) + " " + points +
             " no times of their own (" + found + "): " + taken;
    }
    vrex::platform::Diagnostics::Warning(text);
  }
  auto timeGeometry = ArbitraryTimeGeometry::New();
  for (std::size_t t = 0; t < starts.size(); ++t)
  {
    const double minimum = (starts[t] - starts[0]) * 1000.0;
    const double maximum = t + 1 < starts.size() ? (starts[t + 1] - starts[0]) * 1000.0
                                                 : minimum + (starts[t] - starts[t - 1]) * 1000.0;
    timeGeometry->AppendNewTimeStepClone(geometry, minimum, maximum);
  }
  timeGeometry->Update();
  return timeGeometry.GetPointer();
}
// The time steps of a cine's frames (ms after the first): by its Frame Time
// Vector (0018,1065) (each frame's time after the one before), else its
// Frame Time (0018,1063); where it gives neither, steps of 1 s, said in a
// warning.
TimeGeometry::Pointer CineTimeGeometry(const DICOMFileHeader& file, std::size_t frames, const BaseGeometry* geometry)
{
  std::vector<double> starts(frames, 0.0); // ms
  if (file.frameTimeVector.size() == frames)
    for (std::size_t t = 1; t < frames; ++t)
      starts[t] = starts[t - 1] + file.frameTimeVector[t];
  const bool increasing = std::adjacent_find(starts.begin(), starts.end(),
                                             [](double a, double b) { return !(b > a); }) == starts.end();
  if (!increasing)
  {
    const double step = file.frameTime > 0 ? file.frameTime : 1000.0;
    for (std::size_t t = 0; t < frames; ++t)
      starts[t] = static_cast<double>(t) * step;
    if (file.frameTime <= 0)
      vrex::platform::Diagnostics::Warning(
        "The DICOM file \"" + file.path + "\" gives its " + std::to_string(frames) +
        " frames no times of their own (" +
        (file.frameTimeVector.empty() ? std::string("no Frame Time (0018,1063) or Frame Time Vector (0018,1065)")
                                      : std::string("no Frame Time (0018,1063), a Frame Time Vector (0018,1065) "
                                                    "that does not increase")) +
        "): their order is taken as seconds, time steps of 1 s assumed.");
  }
  auto timeGeometry = ArbitraryTimeGeometry::New();
  for (std::size_t t = 0; t < frames; ++t)
  {
    const double maximum = t + 1 < frames ? starts[t + 1] : starts[t] + (starts[t] - starts[t - 1]);
    timeGeometry->AppendNewTimeStepClone(geometry, starts[t], maximum);
  }
  timeGeometry->Update();
  return timeGeometry.GetPointer();
}
} // namespace dicom
} // namespace vrex
