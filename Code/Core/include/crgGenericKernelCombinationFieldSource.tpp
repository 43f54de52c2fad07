#ifndef CRG_GENERIC_KERNEL_COMBINATION_FIELD_SOURCE_TPP
#define CRG_GENERIC_KERNEL_COMBINATION_FIELD_SOURCE_TPP

#include "crgGenericKernelCombinationFieldSource.h"

#include "crgExceptionObject.h"
#include "crgRepresentationException.h"

#include "itkImageRegionIteratorWithIndex.h"
#include "itkProgressReporter.h"

#include <limits>

namespace crg
{
  namespace core
  {
    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions,
              typename TFieldScalar>
    GenericKernelCombinationFieldSource<VInputDimensions, VInterimDimensions, VOutputDimensions,
                                        TFieldScalar>::GenericKernelCombinationFieldSource()
    {
      static_assert(VInputDimensions == VOutputDimensions,
                    "a displacement field needs input and output spaces of equal dimension");
      m_NullPoint.Fill(std::numeric_limits<double>::lowest());
      // One region per thread, so that each thread reports its own progress.
      this->DynamicMultiThreadingOff();
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions,
              typename TFieldScalar>
    void GenericKernelCombinationFieldSource<VInputDimensions, VInterimDimensions, VOutputDimensions,
                                             TFieldScalar>::GenerateOutputInformation()
    {
      Superclass::GenerateOutputInformation();
      if (m_SourceKernel1.IsNull())
      {
        crgDefaultExceptionMacro(<< "Error. Cannot generate field. Source kernel 1 is not set.");
      }
      if (m_SourceKernel2.IsNull())
      {
        crgDefaultExceptionMacro(<< "Error. Cannot generate field. Source kernel 2 is not set.");
      }
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions,
              typename TFieldScalar>
    void GenericKernelCombinationFieldSource<VInputDimensions, VInterimDimensions, VOutputDimensions,
                                             TFieldScalar>::BeforeThreadedGenerateData()
    {
      Superclass::BeforeThreadedGenerateData();
      m_WorkerException = nullptr;
      m_StopRequested.store(false);
      m_FirstFailureOffset.store(std::numeric_limits<itk::OffsetValueType>::max());
      m_FirstFailureKernel1Valid = false;
      m_FirstFailureKernel2Valid = false;
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions,
              typename TFieldScalar>
    void GenericKernelCombinationFieldSource<VInputDimensions, VInterimDimensions, VOutputDimensions, TFieldScalar>::
      ThreadedGenerateData(const OutputImageRegionType& outputRegionForThread, itk::ThreadIdType threadId)
    {
      try
      {
        FieldType* output = this->GetOutput();
        const SourceKernel1Type* kernel1 = m_SourceKernel1.GetPointer();
        const SourceKernel2Type* kernel2 = m_SourceKernel2.GetPointer();

        typename FieldType::PixelType nullVector;
        for (unsigned int i = 0; i < VOutputDimensions; ++i)
        {
          nullVector[i] = static_cast<TFieldScalar>(m_NullPoint[i]);
        }

        constexpr itk::OffsetValueType noFailure = std::numeric_limits<itk::OffsetValueType>::max();
        itk::ProgressReporter progress(this, threadId, outputRegionForThread.GetNumberOfPixels(), 100);
        itk::ImageRegionIteratorWithIndex<FieldType> it(output, outputRegionForThread);
        typename SourceKernel1Type::InputPointType p;
        typename SourceKernel1Type::OutputPointType q;
        typename SourceKernel2Type::OutputPointType r;
        for (; !it.IsAtEnd(); ++it)
        {
          if (m_StopRequested.load(std::memory_order_relaxed))
          {
            return;
          }
          const itk::OffsetValueType firstFailure = m_FirstFailureOffset.load(std::memory_order_relaxed);
          if (firstFailure != noFailure && output->ComputeOffset(it.GetIndex()) > firstFailure)
          {
            return;
          }
          output->TransformIndexToPhysicalPoint(it.GetIndex(), p);

          const bool valid1 = kernel1->doMapPoint(p, q);
          if (!valid1)
          {
            q.Fill(0.0);
          }
          const bool valid2 = kernel2->doMapPoint(q, r);
          if (!valid2)
          {
            r.Fill(0.0);
          }

          if (valid1 && valid2)
          {
            typename FieldType::PixelType displacement;
            for (unsigned int i = 0; i < VOutputDimensions; ++i)
            {
              displacement[i] = static_cast<TFieldScalar>(r[i] - p[i]);
            }
            it.Set(displacement);
          }
          else if (m_UseNullPoint)
          {
            it.Set(nullVector);
          }
          else
          {
            // Remember the first unmappable voxel in index order; voxels after
            // it need not be computed by any thread.
            const itk::OffsetValueType offset = output->ComputeOffset(it.GetIndex());
            std::lock_guard<std::mutex> lock(m_FailureMutex);
            if (offset < m_FirstFailureOffset.load())
            {
              m_FirstFailureOffset.store(offset);
              m_FirstFailureKernel1Valid = valid1;
              m_FirstFailureKernel2Valid = valid2;
            }
            return;
          }
          progress.CompletedPixel();
        }
      }
      catch (...)
      {
        std::lock_guard<std::mutex> lock(m_FailureMutex);
        if (!m_WorkerException)
        {
          m_WorkerException = std::current_exception();
        }
        m_StopRequested.store(true);
      }
    }

    template <unsigned int VInputDimensions, unsigned int VInterimDimensions, unsigned int VOutputDimensions,
              typename TFieldScalar>
    void GenericKernelCombinationFieldSource<VInputDimensions, VInterimDimensions, VOutputDimensions,
                                             TFieldScalar>::AfterThreadedGenerateData()
    {
      if (m_WorkerException)
      {
        std::exception_ptr error = m_WorkerException;
        m_WorkerException = nullptr;
        std::rethrow_exception(error);
      }
      if (m_FirstFailureOffset.load() != std::numeric_limits<itk::OffsetValueType>::max())
      {
        crgExceptionMacro(RepresentationException,
                          << "Error. Cannot generate combined kernel. At least one source kernel was not able to map "
                             "points. valid source kernel 1: "
                          << (m_FirstFailureKernel1Valid ? 1 : 0)
                          << "; valid source kernel 2:" << (m_FirstFailureKernel2Valid ? 1 : 0));
      }
      Superclass::AfterThreadedGenerateData();
    }
  } // namespace core
} // namespace crg

#endif
