#ifndef VREXREGVISHELPER_H
#define VREXREGVISHELPER_H

#include "vrexCoregisRegistrationExports.h"
#include "vrexRegVisPropertyTags.h"

#include <crgRegistrationKernelBase.h>

#include <vrexBaseGeometry.h>
#include <vrexDataNode.h>
#include <vrexGeometry3D.h>

#include <itkTimeStamp.h>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <string>

namespace vrex
{
  using RegVisKernelType = crg::core::RegistrationKernelBase<3, 3>;

  // Reads the grid frequency and the field of view ("coregis.RegVis.Grid.Frequence",
  // "...FOV.size", "...FOV.spacing", "...FOV.origin") from the node's
  // renderer-independent values and builds the grid geometry: a Geometry3D
  // with index bounds (0, size/spacing) per axis, the FOV spacing and origin.
  // Throws vrex::Exception with "Cannot configure node correctly. Node
  // property <key> is not correctly defined." for a missing key, one of
  // another type, a frequency below 1 or a spacing component that is not a
  // positive finite number; geometry and frequency are then left untouched.
  VREXCOREGISREGISTRATION_EXPORT void GetGridGeometryFromNode(const DataNode* regNode,
                                                              Geometry3D::Pointer& gridDesc,
                                                              unsigned int& gridFrequ);

  // The lattice of the geometry (ceil(extent) + 1 points per axis from the
  // lower index bounds, x fastest), joined by two-point lines on every
  // gridFrequ-th row. With a kernel the points are moved to their mapped
  // positions and carry "DeformationVectors" (mapped minus original, zero
  // for unmappable points) and "VectorMagnitude" (its length, the active
  // scalars). Throws vrex::Exception for a frequency of 0 or a lattice above
  // RegVisMaxLatticePoints.
  VREXCOREGISREGISTRATION_EXPORT vtkSmartPointer<vtkPolyData> Generate3DDeformationGrid(
    const BaseGeometry* gridDesc, unsigned int gridFrequ, const RegVisKernelType* regKernel = nullptr);

  // One arrow per lattice point (ceil(extent) points per axis), pointing
  // along the kernel's displacement and scaled by its length.
  VREXCOREGISREGISTRATION_EXPORT vtkSmartPointer<vtkPolyData> Generate3DDeformationGlyph(
    const BaseGeometry* gridDesc, const RegVisKernelType* regKernel);

  // True at the first of the frequency, FOV and direction keys whose
  // modification time is newer than the stamp (later keys are not looked up).
  VREXCOREGISREGISTRATION_EXPORT bool GridIsOutdated(const DataNode* regNode, const itk::TimeStamp& reference);

  // True when the node carries at least one of the display keys
  // ("coregis.RegVis." ...) in its renderer-independent list: the node has
  // been set up for display (by the registration visualizer or anyone).
  VREXCOREGISREGISTRATION_EXPORT bool HasRegVisDisplayKeys(const DataNode* regNode);

  // True when the node's renderer-independent property of that key changed
  // after the stamp. Throws vrex::Exception for a null node or a missing key.
  VREXCOREGISREGISTRATION_EXPORT bool PropertyIsOutdated(const DataNode* regNode,
                                                         const std::string& propName,
                                                         const itk::TimeStamp& reference);

  // The kernel of the node's 3D-to-3D registration selected by its
  // "coregis.RegVis.Direction" (0 direct, else inverse); null whenever the
  // node cannot provide one. Never throws.
  VREXCOREGISREGISTRATION_EXPORT const RegVisKernelType* GetRelevantRegKernelOfNode(const DataNode* regNode);
} // namespace vrex

#endif
