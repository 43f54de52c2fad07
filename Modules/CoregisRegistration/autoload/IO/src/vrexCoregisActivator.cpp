/*
 * Connects the registration module to the platform while it is loaded. Load creates the file IO
 * service and installs ReadInReaderProcess as the framework's reader for field files; Unload
 * undoes both in reverse order. The reader function converts a platform image into the framework's
 * plain description of size, geometry and pixel memory, without copying the pixels.
 */
#include "vrexCoregisActivator.h"

#include "vrexCRGRegistrationWrapperIO.h"

#include "vrexItkImageIO.h"

#include "crgImageFileGuard.h"

namespace vrex
{
  namespace
  {
    // The field files of registration files are read as every image file
    // is, in the platform's reader process; the framework builds its field
    // from what comes back.
    crg::core::IsolatedImageFile ReadInReaderProcess(const std::string& filePath, bool)
    {
      const Image::Pointer image = ItkImageIO::ReadImageFile(filePath);
      crg::core::IsolatedImageFile file;
      const PixelType type = image->GetPixelType(0);
      file.componentType = type.GetComponentType();
      file.components = static_cast<unsigned int>(type.GetNumberOfComponents());
      file.dimension = image->GetDimension();
      const unsigned int spatial = image->GetSpatialDimension();
      const BaseGeometry* geometry = image->GetGeometry(0);
      const auto& matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
      const Vector3D spacing = geometry->GetSpacing();
      const Point3D origin = geometry->GetOrigin();
      // The platform's geometry covers the spatial axes only, so further axes, such as time, get
      // origin 0 and spacing 1.
      for (unsigned int i = 0; i < file.dimension; ++i)
      {
        file.size.push_back(image->GetDimension(static_cast<int>(i)));
        file.origin.push_back(i < spatial ? origin[i] : 0.0);
        file.spacing.push_back(i < spatial ? spacing[i] : 1.0);
      }
      // The matrix holds direction times spacing, so dividing column c by spacing[c] leaves the
      // direction: a column (0, 2, 0) with spacing 2 becomes (0, 1, 0). Entries beyond the spatial
      // axes come from the identity matrix. The values are stored row by row.
      for (unsigned int r = 0; r < file.dimension; ++r)
        for (unsigned int c = 0; c < file.dimension; ++c)
          file.direction.push_back(r < spatial && c < spatial ? matrix[r][c] / spacing[c] : (r == c ? 1.0 : 0.0));
      const ImageDataItem::Pointer block = image->GetChannelData(0);
      file.pixels = block->GetData();
      // The image keeps its pixel block alive for the field's read.
      file.keeper = std::shared_ptr<const void>(block->GetData(), [image](const void*) {});
      return file;
    }
  } // namespace

  CoregisActivator::CoregisActivator() = default;
  CoregisActivator::~CoregisActivator() = default;

  void CoregisActivator::Load(px::ModuleContext*)
  {
    m_RegistrationIO = std::make_unique<CRGRegistrationWrapperIO>();
    crg::core::setIsolatedImageFileReader(ReadInReaderProcess);
  }

  void CoregisActivator::Unload(px::ModuleContext*)
  {
    // An empty function replaces the reader first, so the framework holds no pointer into this
    // module once it is unloaded.
    crg::core::setIsolatedImageFileReader(crg::core::IsolatedImageFileReader());
    m_RegistrationIO.reset();
  }
} // namespace vrex

PX_EXPORT_MODULE_ACTIVATOR(vrex::CoregisActivator)
