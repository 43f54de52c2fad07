#ifndef VREXDICOMSERIESSTEPS_H
#define VREXDICOMSERIESSTEPS_H

#include "vrexDICOMFileHeader.h"

#include <vrexTimeGeometry.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vrex
{
class BaseGeometry;

namespace dicom
{
// The steps from the headers of a series to the slices of its image: its
// grid checked, its slices grouped into time steps and ordered along their
// normal, its time steps timed. Plain functions.

// One time step: its slices, sorted along the normal.
using Step = std::vector<detail::DICOMFileHeader>;

bool Near(double a, double b);

// A slice for messages: "\"a.dcm\"", or "frame 3 of \"a.dcm\"" for a frame of
// an enhanced multi-frame file.
std::string Named(const detail::DICOMFileHeader& header);

// The frames of an enhanced multi-frame file as slices of their own (see
// the definition).
std::vector<detail::DICOMFileHeader> FramesAsSlices(const detail::DICOMFileHeader& file);

// What tells apart the time points of slices that repeat at their
// positions without a temporal position, in the order the reader tries
// them: each but the Acquisition Number is a DICOMTimeSource's times.
enum TimePointSource
{
  AcquisitionTimePoints,
  TriggerTimePoints,
  AcquisitionNumberPoints, // by Acquisition Number (0020,0012), timed by its Acquisition Time
  FrameReferenceTimePoints,
  ContentTimePoints,
  TimePointSources,
  NoTimePointSource = -1 // the temporal positions (or a single one)
};

// The slices of headers as time steps of one grid, each sorted along the
// normal; toldBy is the time point source that told the steps apart.
// Throws naming the slices where they form no regular grid.
std::vector<Step> SortIntoSteps(std::vector<detail::DICOMFileHeader> headers, const std::string& file, int& toldBy);

// The one component type of slices whose pixel types differ in their
// rescale alone (see the definition); 0 where all slices have one type.
int RescaledComponentType(const std::vector<detail::DICOMFileHeader>& headers);

// Whether header can be a slice of the image of first.
bool FitsFirst(const detail::DICOMFileHeader& header, const detail::DICOMFileHeader& first);

// Up to a few quoted file names of headers, for messages.
std::string FileList(const std::vector<detail::DICOMFileHeader>& headers, bool withProblems);

// "\"a.dcm\" could not be read: why; \"b.dcm\" …", up to a few files.
std::string Unreadable(const std::vector<detail::DICOMFileHeader>& headers);

// Time bounds of the steps (see the definition).
TimeGeometry::Pointer StepTimeGeometry(const std::vector<Step>& steps, const BaseGeometry* geometry,
                                       const std::string& file, int toldBy);
// The time steps of a cine's frames (see the definition).
TimeGeometry::Pointer CineTimeGeometry(const detail::DICOMFileHeader& file, std::size_t frames,
                                       const BaseGeometry* geometry);
} // namespace dicom
} // namespace vrex

#endif
