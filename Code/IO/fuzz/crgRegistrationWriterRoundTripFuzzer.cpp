// Fuzz entry point: the bytes give the matrices and offsets of the direct and
// the inverse mapping of a 3D registration (12 doubles each; missing bytes are
// 0). The registration is written as a registration file and read back: the
// writer either refuses it with an exception, or the read registration maps
// points as the written one does (the file holds each number to about ten
// significant digits).

#include "crgPreCachedRegistrationKernel.h"
#include "crgRegistration.h"
#include "crgRegistrationFileReader.h"
#include "crgRegistrationFileWriter.h"

#include "itkMacro.h"
#include "itkMatrixOffsetTransformBase.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
using Registration3D = crg::core::Registration<3, 3>;
using Kernel3D = crg::core::PreCachedRegistrationKernel<3, 3>;
using TransformType = itk::MatrixOffsetTransformBase<double, 3, 3>;

double take(const std::uint8_t*& data, std::size_t& size)
{
  double value = 0.0;
  if (size >= sizeof(value))
  {
    std::memcpy(&value, data, sizeof(value));
    data += sizeof(value);
    size -= sizeof(value);
  }
  return value;
}

Kernel3D::Pointer makeKernel(const std::uint8_t*& data, std::size_t& size)
{
  auto transform = TransformType::New();
  TransformType::MatrixType matrix;
  TransformType::OutputVectorType offset;
  for (unsigned int r = 0; r < 3; ++r)
  {
    for (unsigned int c = 0; c < 3; ++c)
      matrix[r][c] = take(data, size);
    offset[r] = take(data, size);
  }
  transform->SetMatrix(matrix);
  transform->SetOffset(offset);
  auto kernel = Kernel3D::New();
  kernel->setTransformModel(transform);
  return kernel;
}

bool finite(const crg::core::RegistrationKernelBase<3, 3>::OutputPointType& point)
{
  return std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]);
}

// The written and the read kernel map the corners of a small cube alike: each
// coordinate within ten digits of the sum of the magnitudes that make it.
void compare(const Kernel3D* written, const crg::core::RegistrationKernelBase<3, 3>* read)
{
  if (read == nullptr)
    std::abort();
  const auto* transform = dynamic_cast<const TransformType*>(written->getTransformModel());
  for (int corner = 0; corner < 8; ++corner)
  {
    crg::core::RegistrationKernelBase<3, 3>::InputPointType point;
    for (unsigned int axis = 0; axis < 3; ++axis)
      point[axis] = (corner >> axis) & 1 ? 1.0 : -1.0;
    crg::core::RegistrationKernelBase<3, 3>::OutputPointType expected;
    crg::core::RegistrationKernelBase<3, 3>::OutputPointType actual;
    written->mapPoint(point, expected);
    read->mapPoint(point, actual);
    if (!finite(expected))
      continue; // no comparison for values beyond double's range
    for (unsigned int r = 0; r < 3; ++r)
    {
      double scale = std::abs(transform->GetOffset()[r]);
      for (unsigned int c = 0; c < 3; ++c)
        scale += std::abs(transform->GetMatrix()[r][c]);
      if (!(std::abs(expected[r] - actual[r]) <= 1e-9 * std::max(scale, 1e-300)))
        std::abort();
    }
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  auto registration = Registration3D::New();
  Kernel3D::Pointer direct = makeKernel(data, size);
  Kernel3D::Pointer inverse = makeKernel(data, size);
  registration->setDirectMapping(direct);
  registration->setInverseMapping(inverse);
  const char* path = "roundtrip.crgr";
  try
  {
    crg::io::RegistrationFileWriter<3, 3>::New()->write(registration, path);
  }
  catch (const itk::ExceptionObject&)
  {
    return 0; // refused
  }
  crg::io::RegistrationFileReader::Pointer reader = crg::io::RegistrationFileReader::New();
  Registration3D::Pointer read;
  try
  {
    read = dynamic_cast<Registration3D*>(reader->read(path).GetPointer());
  }
  catch (const itk::ExceptionObject&)
  {
    std::abort(); // written, but not readable
  }
  if (read.IsNull())
    std::abort();
  compare(direct, read->getDirectMapping());
  compare(inverse, read->getInverseMapping());
  return 0;
}
