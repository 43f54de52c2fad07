#ifndef CRG_REGISTRATION_FILE_WRITER_H
#define CRG_REGISTRATION_FILE_WRITER_H

#include "crgRegistration.h"

#include "itkObject.h"
#include "itkObjectFactory.h"

#include <atomic>
#include <string>

namespace crg
{
  namespace io
  {
    /** Writes a registration from an M- into a T-dimensional space as a
     * registration file (XML, read back by RegistrationFileReader) with the
     * field files of its kernels beside it. Each kernel is handed as a write
     * request to the process-wide kernel-writer stack of its pair ((M,T) for
     * the direct, (T,M) for the inverse kernel); the accepting writers build
     * the kernel elements. A save replaces the registration file and its
     * field files together: everything is written into a staging directory
     * first and moved into place only when all of it succeeded, so a failed
     * save leaves a previous registration as it was. Instances for (3,3),
     * (3,2), (2,3) and (2,2).
     * Thread rule: write() is const and keeps nothing between calls; two
     * writes to the same path at once are not coordinated. */
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    class RegistrationFileWriter : public itk::Object
    {
    public:
      using Self = RegistrationFileWriter<VMovingDimensions, VTargetDimensions>;
      using Superclass = itk::Object;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(RegistrationFileWriter, itk::Object);

      using RegistrationType = core::Registration<VMovingDimensions, VTargetDimensions>;

      /** Whether lazily generated kernels are stored as expanded fields (true
       * after New()) rather than by reference to their source (a field file
       * copied, the other kernel for an inverting kernel). Does not mark the
       * writer modified. */
      void setExpandLazyKernels(bool expandLazyKernels);
      bool getExpandLazyKernels() const;

      /** Writes the registration to filePath and its field files
       * (<name>_D_field.nrrd, <name>_I_field.nrrd, name = the file name
       * without its last extension) into the same directory. Returns true;
       * every failure throws, and leaves the files on disk as they were: a
       * null registration, a tag that XML cannot carry, a kernel no writer
       * accepts (crg::core::MissingProviderException), a writer's failure, a
       * file that cannot be written. */
      bool write(const RegistrationType* registration, const std::string& filePath) const;

      RegistrationFileWriter(const Self&) = delete;
      void operator=(const Self&) = delete;

    protected:
      RegistrationFileWriter() = default;
      ~RegistrationFileWriter() override = default;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      std::atomic<bool> _expandLazyKernels{ true };
    };

    extern template class RegistrationFileWriter<3, 3>;
    extern template class RegistrationFileWriter<3, 2>;
    extern template class RegistrationFileWriter<2, 3>;
    extern template class RegistrationFileWriter<2, 2>;
  } // namespace io
} // namespace crg

#endif
