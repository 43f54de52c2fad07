#ifndef CRG_IMAGE_FILE_NIFTI_IMAGE_IO_H
#define CRG_IMAGE_FILE_NIFTI_IMAGE_IO_H

#include "itkNiftiImageIO.h"

#pragma GCC visibility push(hidden)

namespace crg
{
  namespace imagefile
  {
    /** ITK's NiftiImageIO that also reads what ITK 5.2's reader does not, as
     * nibabel reads it: NIfTI-2 files (single and pairs) by our own
     * decoding, one geometry rule for NIfTI-1 and NIfTI-2 (the sform,
     * else the quaternion, else the voxel sizes about the centre, in
     * millimetres whatever the unit of space), the time of the first
     * volume (toffset) as the time axis' origin, SPM's scale factor of
     * Analyze files, and sforms orthonormal within a tolerance. Its class name stays ITK's. Not thread-safe (one
     * IO, one reader). */
    class NiftiImageIO : public itk::NiftiImageIO
    {
    public:
      ITK_DISALLOW_COPY_AND_MOVE(NiftiImageIO);

      using Self = NiftiImageIO;
      using Superclass = itk::NiftiImageIO;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);

      bool CanReadFile(const char* fileName) override;
      void ReadImageInformation() override;
      void Read(void* buffer) override;

    protected:
      NiftiImageIO() = default;
      ~NiftiImageIO() override = default;
    };
  } // namespace imagefile
} // namespace crg

#pragma GCC visibility pop

#endif
