/*
 * Writes a registration with the framework's file writer for one fixed pair of moving and target
 * dimensions, or tests whether the pair fits. Both templates find out by a dynamic cast of the
 * wrapped registration, so a caller can try one pair after another until one returns true.
 */
#include "vrexWriteReg.h"

#include <crgRegistration.h>
#include <crgRegistrationFileWriter.h>

#include <itkMacro.h>

#include <iostream>

namespace vrex
{
  template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
  bool WriteReg<VMovingDimensions, VTargetDimensions>::Execute(const CRGRegistrationWrapper* wrapper,
                                                                const std::string& filePath)
  {
    using RegistrationType = crg::core::Registration<VMovingDimensions, VTargetDimensions>;
    if (!wrapper)
    {
      return false;
    }
    const auto* registration = dynamic_cast<const RegistrationType*>(wrapper->GetRegistration());
    if (!registration)
    {
      return false;
    }
    auto writer = crg::io::RegistrationFileWriter<VMovingDimensions, VTargetDimensions>::New();
    // Lazily generated kernels are not computed just for saving; a kernel that no writer takes in
    // this form makes write throw.
    writer->setExpandLazyKernels(false);
    try
    {
      writer->write(registration, filePath);
    }
    catch (const itk::ExceptionObject& exception)
    {
      std::cout << exception.what() << std::endl;
      // The exception goes on unchanged after its text is printed, so the caller can tell a failed
      // write from the false of a mismatch.
      throw;
    }
    return true;
  }

  template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
  bool CanWrite<VMovingDimensions, VTargetDimensions>::Execute(const CRGRegistrationWrapper* wrapper,
                                                                const std::string&)
  {
    using RegistrationType = crg::core::Registration<VMovingDimensions, VTargetDimensions>;
    return wrapper && dynamic_cast<const RegistrationType*>(wrapper->GetRegistration()) != nullptr;
  }

  // The definitions are in this source file, so other sources can link only against the pairs
  // instantiated here; a new pair in WriteToPath needs its line below.
  template class WriteReg<3, 3>;
  template class WriteReg<3, 2>;
  template class WriteReg<2, 3>;
  template class WriteReg<2, 2>;
  template class CanWrite<3, 3>;
  template class CanWrite<3, 2>;
  template class CanWrite<2, 3>;
  template class CanWrite<2, 2>;
} // namespace vrex
