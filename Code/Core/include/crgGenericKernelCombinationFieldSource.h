#ifndef CRG_GENERIC_KERNEL_COMBINATION_FIELD_SOURCE_H
#define CRG_GENERIC_KERNEL_COMBINATION_FIELD_SOURCE_H

#include "crgRegistrationKernelBase.h"

#include "itkGenerateImageSource.h"
#include "itkImage.h"
#include "itkPoint.h"
#include "itkVector.h"

#include <atomic>
#include <exception>
#include <mutex>

namespace crg
{
  namespace core
  {
    /** Computes the displacement field of two chained kernels: every voxel p
     * holds r - p, where r is the image of p under source kernel 1 and then
     * source kernel 2. A voxel that a kernel cannot map holds the null point
     * (as a vector) when null-point use is on; otherwise the generation fails
     * with crg::core::RepresentationException naming which kernel failed at the
     * first such voxel in index order.
     *
     * Thread rule: the voxels are split over ITK's threads (classic
     * multi-threading, one region per thread); every thread calls doMapPoint
     * of both source kernels, so they must map concurrently. Errors raised in a
     * worker thread stop all threads and are rethrown unchanged in the calling
     * thread. */
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions,
              typename TFieldScalar = double>
    class GenericKernelCombinationFieldSource
      : public itk::GenerateImageSource<itk::Image<itk::Vector<TFieldScalar, VOutputDimensions>, VInputDimensions>>
    {
    public:
      using FieldType = itk::Image<itk::Vector<TFieldScalar, VOutputDimensions>, VInputDimensions>;
      using Self = GenericKernelCombinationFieldSource<VInputDimensions, VInterimDimensions, VOutputDimensions,
                                                       TFieldScalar>;
      using Superclass = itk::GenerateImageSource<FieldType>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(GenericKernelCombinationFieldSource, GenerateImageSource);

      using OutputImageRegionType = typename FieldType::RegionType;
      using SourceKernel1Type = RegistrationKernelBase<VInputDimensions, VInterimDimensions>;
      using SourceKernel2Type = RegistrationKernelBase<VInterimDimensions, VOutputDimensions>;
      using NullPointType = itk::Point<double, VOutputDimensions>;

      itkSetConstObjectMacro(SourceKernel1, SourceKernel1Type);
      itkGetConstObjectMacro(SourceKernel1, SourceKernel1Type);
      itkSetConstObjectMacro(SourceKernel2, SourceKernel2Type);
      itkGetConstObjectMacro(SourceKernel2, SourceKernel2Type);

      itkSetMacro(UseNullPoint, bool);
      itkGetConstMacro(UseNullPoint, bool);
      itkSetMacro(NullPoint, NullPointType);
      itkGetConstReferenceMacro(NullPoint, NullPointType);

    protected:
      GenericKernelCombinationFieldSource();
      ~GenericKernelCombinationFieldSource() override = default;

      /** The output geometry, then the checks that both kernels are set
       * (crg::core::ExceptionObject), before any voxel is computed. */
      void GenerateOutputInformation() override;

      void BeforeThreadedGenerateData() override;
      void ThreadedGenerateData(const OutputImageRegionType& outputRegionForThread,
                                itk::ThreadIdType threadId) override;
      /** Rethrows what a worker thread raised, or raises the mapping failure. */
      void AfterThreadedGenerateData() override;

    private:
      typename SourceKernel1Type::ConstPointer m_SourceKernel1;
      typename SourceKernel2Type::ConstPointer m_SourceKernel2;
      NullPointType m_NullPoint;
      bool m_UseNullPoint = false;

      // State of one generation, shared by its worker threads.
      std::mutex m_FailureMutex;
      std::exception_ptr m_WorkerException;
      std::atomic<bool> m_StopRequested{ false };
      std::atomic<itk::OffsetValueType> m_FirstFailureOffset{ 0 };
      bool m_FirstFailureKernel1Valid = false;
      bool m_FirstFailureKernel2Valid = false;
    };

    extern template class GenericKernelCombinationFieldSource<3, 3, 3, double>;
  } // namespace core
} // namespace crg

#include "crgGenericKernelCombinationFieldSource.tpp"

#endif
