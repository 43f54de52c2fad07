/*
 * Turns the display settings and registration of a data node into VTK poly data that shows the
 * deformation as a line grid or as arrows. The node's properties become a geometry, which is
 * sampled as a regular lattice of points; a mapping kernel, if given, adds a displacement vector
 * per point. Both generators share the lattice and magnitude helpers and accept a null kernel,
 * which leaves the lattice undeformed. The remaining functions pick the kernel from the node and
 * compare property modification times with a reference stamp, so that a caller can tell when a
 * grid has to be rebuilt.
 */
#include "vrexRegVisHelper.h"

#include "vrexCRGRegistrationWrapper.h"
#include "vrexRegVisDirectionProperty.h"

#include <crgRegistration.h>

#include <vrexException.h>
#include <vrexGenericProperty.h>

#include <vtkArrowSource.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkGlyph3D.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyLine.h>
#include <vtkVectorNorm.h>
#include <vtkWarpVector.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace vrex
{
  namespace
  {
    // Control never returns from here, so callers can dereference a property straight after its
    // null check without an else branch.
    [[noreturn]] void ThrowConfigureError(const char* key)
    {
      vrexThrow() << "Cannot configure node correctly. Node property " << key << " is not correctly defined.";
    }

    // Number of lattice points along each axis: ceil(extent) + pointsOffset,
    // never negative. Refuses lattices above RegVisMaxLatticePoints (also
    // infinite or NaN extents) before anything is allocated.
    void LatticeSize(const BaseGeometry* geometry, int pointsOffset, long long counts[3])
    {
      // The product is kept as a double so that a huge lattice is detected here, before
      // FillLattice multiplies the counts as integers.
      double total = 1.0;
      for (unsigned int axis = 0; axis < 3; ++axis)
      {
        // An extent of 2.5 gives 4 points with an offset of 1, and 3 points with an offset of 0.
        const double n = std::ceil(geometry->GetExtent(axis)) + pointsOffset;
        // The negated comparison is also true for NaN, which n > limit would let through. The cast
        // below therefore sees finite values within the limit.
        if (!(n <= static_cast<double>(RegVisMaxLatticePoints)))
          total = HUGE_VAL;
        else
        {
          counts[axis] = n > 0.0 ? static_cast<long long>(n) : 0;
          total *= static_cast<double>(counts[axis]);
        }
      }
      // Once total is infinite, a later axis can keep it infinite or, with a count of 0, turn it
      // into NaN; the negated test rejects both.
      if (!(total <= static_cast<double>(RegVisMaxLatticePoints)))
        vrexThrow() << "Cannot generate the registration display: its lattice would exceed "
                    << RegVisMaxLatticePoints << " points. Enlarge the node property " << nodeProp_RegVisFOVSpacing
                    << " or reduce " << nodeProp_RegVisFOVSize << ".";
    }

    // Fills points (and, with a kernel, the displacement vectors) over the
    // lattice, x fastest, then y, then z.
    void FillLattice(const BaseGeometry* geometry,
                     const long long counts[3],
                     const RegVisKernelType* kernel,
                     vtkPoints* points,
                     vtkFloatArray* vectors)
    {
      const auto& bounds = geometry->GetBounds();
      const long long total = counts[0] * counts[1] * counts[2];
      points->SetNumberOfPoints(total);
      if (kernel)
        vectors->SetNumberOfTuples(total);
      // The running id equals j + t * counts[0] + i * counts[0] * counts[1], the formula the grid
      // generator uses to find neighbours. Changing the loop order here would connect the wrong
      // points there.
      vtkIdType id = 0;
      RegVisKernelType::InputPointType mapped;
      for (long long i = 0; i < counts[2]; ++i)
        for (long long t = 0; t < counts[1]; ++t)
          for (long long j = 0; j < counts[0]; ++j, ++id)
          {
            // Lattice steps are whole index units counted from the lower bounds; the geometry's
            // spacing and origin come in through IndexToWorld.
            const Point3D index(bounds[0] + j, bounds[2] + t, bounds[4] + i);
            Point3D world;
            geometry->IndexToWorld(index, world);
            points->SetPoint(id, world[0], world[1], world[2]);
            if (kernel)
            {
              RegVisKernelType::InputPointType in;
              in[0] = world[0];
              in[1] = world[1];
              in[2] = world[2];
              float vector[3] = { 0.0f, 0.0f, 0.0f };
              // A point the kernel cannot map keeps the zero vector, so warping leaves it where it
              // is.
              if (kernel->doMapPoint(in, mapped))
                for (unsigned int c = 0; c < 3; ++c)
                  vector[c] = static_cast<float>(mapped[c] - in[c]);
              vectors->SetTypedTuple(id, vector);
            }
          }
    }

    // Sets the vectors as active point vectors and adds their lengths (VTK's
    // vector norm, not normalised) as "VectorMagnitude"; returns that array.
    vtkSmartPointer<vtkFloatArray> AddMagnitudes(vtkPolyData* data, vtkFloatArray* vectors)
    {
      // The norm filter reads the active point vectors, so they must be attached before it runs.
      // They stay on data, where the caller's warp or glyph filter picks them up.
      data->GetPointData()->SetVectors(vectors);
      data->GetPointData()->SetActiveVectors(vectors->GetName());
      auto norm = vtkSmartPointer<vtkVectorNorm>::New();
      norm->SetInputData(data);
      norm->SetAttributeModeToUsePointData();
      norm->NormalizeOff();
      norm->Update();
      // The smart pointer keeps the array alive after the local filter is destroyed.
      vtkSmartPointer<vtkFloatArray> magnitude =
        vtkFloatArray::SafeDownCast(norm->GetOutput()->GetPointData()->GetScalars());
      if (!magnitude)
        vrexThrow() << "Cannot compute the displacement magnitudes of the registration display.";
      magnitude->SetName("VectorMagnitude");
      return magnitude;
    }

    vtkSmartPointer<vtkFloatArray> NewVectorArray()
    {
      auto vectors = vtkSmartPointer<vtkFloatArray>::New();
      vectors->SetNumberOfComponents(3);
      vectors->SetName("DeformationVectors");
      return vectors;
    }
  } // namespace

  // Throws if the node is null or a setting is missing, of the wrong type or out of range. The
  // output arguments are assigned last, so a failed check leaves them untouched.
  void GetGridGeometryFromNode(const DataNode* regNode, Geometry3D::Pointer& gridDesc, unsigned int& gridFrequ)
  {
    if (!regNode)
      vrexThrow() << "Cannot configure node correctly. Passed regNode is null.";

    int frequency = 0;
    if (!regNode->GetIntProperty(nodeProp_RegVisGridFrequence, frequency) || frequency < 1)
      ThrowConfigureError(nodeProp_RegVisGridFrequence);

    const auto* size = dynamic_cast<const Vector3DProperty*>(regNode->GetProperty(nodeProp_RegVisFOVSize));
    if (!size)
      ThrowConfigureError(nodeProp_RegVisFOVSize);
    const auto* spacing = dynamic_cast<const Vector3DProperty*>(regNode->GetProperty(nodeProp_RegVisFOVSpacing));
    if (!spacing)
      ThrowConfigureError(nodeProp_RegVisFOVSpacing);
    const auto* origin = dynamic_cast<const Point3dProperty*>(regNode->GetProperty(nodeProp_RegVisFOVOrigin));
    if (!origin)
      ThrowConfigureError(nodeProp_RegVisFOVOrigin);

    const Vector3D sizeValue = size->GetValue();
    const Vector3D spacingValue = spacing->GetValue();
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      // The spacing divides the size below, so zero, negative, NaN and infinite values are refused
      // first.
      if (!(spacingValue[axis] > 0.0) || !std::isfinite(spacingValue[axis]))
        ThrowConfigureError(nodeProp_RegVisFOVSpacing);
      if (!std::isfinite(sizeValue[axis]))
        ThrowConfigureError(nodeProp_RegVisFOVSize);
    }

    Geometry3D::Pointer geometry = Geometry3D::New();
    ScalarType bounds[6] = { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };
    // Bounds are in index units: a size of 100 with a spacing of 5 gives 0 to 20, hence 21 grid
    // points or 20 glyph points on that axis.
    for (unsigned int axis = 0; axis < 3; ++axis)
      bounds[2 * axis + 1] = sizeValue[axis] / spacingValue[axis];
    geometry->SetBounds(bounds);
    geometry->SetSpacing(spacingValue, false);
    geometry->SetOrigin(origin->GetValue());

    gridDesc = geometry;
    gridFrequ = static_cast<unsigned int>(frequency);
  }

  vtkSmartPointer<vtkPolyData> Generate3DDeformationGrid(const BaseGeometry* gridDesc,
                                                         unsigned int gridFrequ,
                                                         const RegVisKernelType* regKernel)
  {
    if (!gridDesc)
      vrexThrow() << "Cannot generate the deformation grid: no geometry.";
    // The frequency is the divisor of the modulo tests below, so 0 must not get past this point.
    if (gridFrequ < 1)
      ThrowConfigureError(nodeProp_RegVisGridFrequence);

    long long counts[3] = { 0, 0, 0 };
    // The extra point per axis closes the last cell: 20 steps need 21 points.
    LatticeSize(gridDesc, 1, counts);

    auto points = vtkSmartPointer<vtkPoints>::New();
    auto vectors = NewVectorArray();
    FillLattice(gridDesc, counts, regKernel, points, vectors);

    // Lines start at lattice positions whose indices are all below
    // ceil(extent); they run to the next position along x, y or z on every
    // gridFrequ-th row.
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    auto polyLine = vtkSmartPointer<vtkPolyLine>::New();
    // This id list belongs to polyLine and is refilled for each segment; InsertNextCell copies the
    // ids into the cell array.
    vtkIdList* lineIds = polyLine->GetPointIds();
    lineIds->SetNumberOfIds(2);
    const long long nx = counts[0];
    const long long nxy = counts[0] * counts[1];
    const long long cx = counts[0] - 1;
    const long long cy = counts[1] - 1;
    const long long cz = counts[2] - 1;
    auto addLine = [&](vtkIdType from, vtkIdType to) {
      lineIds->SetId(0, from);
      lineIds->SetId(1, to);
      lines->InsertNextCell(lineIds);
    };
    // Stopping one short of each count keeps id + 1, id + nx and id + nxy inside the lattice. An
    // axis with fewer than two points yields no lines at all.
    for (long long i = 0; i < cz; ++i)
      for (long long t = 0; t < cy; ++t)
        for (long long j = 0; j < cx; ++j)
        {
          const vtkIdType id = j + t * nx + i * nxy;
          // With a frequency of 5, x lines appear where t and i are 0, 5, 10 and so on, yet each
          // is built from single-step segments, so it can bend between crossings.
          if (t % gridFrequ == 0 && i % gridFrequ == 0)
            addLine(id, id + 1);
          if (j % gridFrequ == 0 && i % gridFrequ == 0)
            addLine(id, id + nx);
          if (j % gridFrequ == 0 && t % gridFrequ == 0)
            addLine(id, id + nxy);
        }

    auto grid = vtkSmartPointer<vtkPolyData>::New();
    grid->SetPoints(points);
    grid->SetLines(lines);
    if (!regKernel)
      return grid;

    // This has to come before the warp, which moves points along the active vectors set here.
    vtkSmartPointer<vtkFloatArray> magnitude = AddMagnitudes(grid, vectors);
    auto warp = vtkSmartPointer<vtkWarpVector>::New();
    warp->SetInputData(grid);
    // A factor of 1 puts each point exactly at its mapped position.
    warp->SetScaleFactor(1.0);
    warp->Update();
    vtkSmartPointer<vtkPolyData> result = warp->GetPolyDataOutput();
    result->GetPointData()->SetScalars(magnitude);
    result->GetPointData()->SetActiveScalars(magnitude->GetName());
    return result;
  }

  vtkSmartPointer<vtkPolyData> Generate3DDeformationGlyph(const BaseGeometry* gridDesc,
                                                          const RegVisKernelType* regKernel)
  {
    if (!gridDesc)
      vrexThrow() << "Cannot generate the deformation glyphs: no geometry.";

    long long counts[3] = { 0, 0, 0 };
    // No extra point is added here, as arrows stand on single points and need no neighbour to
    // connect to.
    LatticeSize(gridDesc, 0, counts);

    auto points = vtkSmartPointer<vtkPoints>::New();
    auto vectors = NewVectorArray();
    FillLattice(gridDesc, counts, regKernel, points, vectors);

    auto input = vtkSmartPointer<vtkPolyData>::New();
    input->SetPoints(points);
    // Without a kernel the vector array is left empty and is not attached, so the arrows get no
    // direction or length from the data.
    if (regKernel)
    {
      vtkSmartPointer<vtkFloatArray> magnitude = AddMagnitudes(input, vectors);
      input->GetPointData()->SetScalars(magnitude);
      input->GetPointData()->SetActiveScalars(magnitude->GetName());
    }

    auto arrow = vtkSmartPointer<vtkArrowSource>::New();
    arrow->SetTipLength(0.2);
    auto glyph = vtkSmartPointer<vtkGlyph3D>::New();
    glyph->ScalingOn();
    glyph->OrientOn();
    glyph->SetVectorModeToUseVector();
    // The source arrow has unit length, so a displacement of (3, 0, 4) is drawn as an arrow of
    // length 5 along that vector.
    glyph->SetScaleModeToScaleByVector();
    glyph->SetInputData(input);
    glyph->SetSourceConnection(arrow->GetOutputPort(0));
    glyph->Update();
    vtkSmartPointer<vtkPolyData> result = glyph->GetOutput();
    return result;
  }

  bool HasRegVisDisplayKeys(const DataNode* regNode)
  {
    if (!regNode)
      return false;
    static const std::string prefix = "coregis.RegVis.";
    const auto keys = regNode->GetPropertyList()->GetPropertyKeys();
    // Searching backwards from position 0 can match only at the start, so a key with the prefix
    // further in does not count.
    return std::any_of(keys.begin(), keys.end(), [](const std::string& key) { return key.rfind(prefix, 0) == 0; });
  }

  // A property counts as outdated only if it changed strictly after the reference; equal times
  // give false. A null node or missing property throws instead of returning a result.
  bool PropertyIsOutdated(const DataNode* regNode, const std::string& propName, const itk::TimeStamp& reference)
  {
    if (!regNode)
      vrexThrow() << "Cannot check for outdated property. Passed regNode is null.";
    const BaseProperty* property = regNode->GetProperty(propName, nullptr, true);
    if (!property)
      vrexThrow() << "Cannot check for outdated property. Property not defined in passed regNode. Property name: "
                  << propName;
    return reference.GetMTime() < property->GetMTime();
  }

  bool GridIsOutdated(const DataNode* regNode, const itk::TimeStamp& reference)
  {
    // The direction belongs in this list because switching it selects another kernel and so
    // changes the vectors. The loop stops at the first newer property, so a missing one listed
    // after it raises no exception.
    for (const char* key : { nodeProp_RegVisGridFrequence,
                             nodeProp_RegVisFOVSize,
                             nodeProp_RegVisFOVSpacing,
                             nodeProp_RegVisFOVOrigin,
                             nodeProp_RegVisDirection })
      if (PropertyIsOutdated(regNode, key, reference))
        return true;
    return false;
  }

  // Returns null when the node, a 3D-to-3D registration or the direction property is absent.
  // Passed on to the generators, null means an undeformed display, so callers that need a
  // deformation must check for it.
  const RegVisKernelType* GetRelevantRegKernelOfNode(const DataNode* regNode)
  {
    if (!regNode)
      return nullptr;
    const auto* wrapper = dynamic_cast<const CRGRegistrationWrapper*>(regNode->GetData());
    if (!wrapper)
      return nullptr;
    const auto* registration = dynamic_cast<const crg::core::Registration<3, 3>*>(wrapper->GetRegistration());
    if (!registration)
      return nullptr;
    const auto* direction = dynamic_cast<const RegVisDirectionProperty*>(regNode->GetProperty(nodeProp_RegVisDirection));
    if (!direction)
      return nullptr;
    // Id 0 selects the direct mapping; any other id takes the inverse one.
    if (direction->GetValueAsId() == 0)
      return registration->getDirectMapping();
    return registration->getInverseMapping();
  }
} // namespace vrex
