// Writes one registration file of every kernel kind between 3D spaces into
// the directory given as argument, for checks by outside XML tools.

#include "crgRegistrationFileWriter.h"
#include "crgRegistrationWritingTestSupport.h"

#include "crgFieldByModelInversionFunctor.h"

#include <iostream>

namespace
{
  using namespace crg::io::testing;
  using Registration3D = crg::core::Registration<3, 3>;

  Registration3D::Pointer makeRegistration(crg::core::RegistrationKernelBase<3, 3>* direct,
                                           crg::core::RegistrationKernelBase<3, 3>* inverse)
  {
    Registration3D::Pointer registration = Registration3D::New();
    registration->setDirectMapping(direct);
    registration->setInverseMapping(inverse);
    // The markup value holds quotes, angle brackets and text that already looks like an entity, so
    // it survives a round trip only if the ampersand itself is escaped. The second value is UTF-8
    // bytes; its literal is split before "e" because that letter would otherwise be read as
    // another digit of \x9F.
    registration->setTagValues({ { "Markup", "<a href='x'>&amp;</a>" }, { "Text", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC" } });
    return registration;
  }
} // namespace

int main(int argc, char* argv[])
{
  if (argc != 2)
  {
    std::cerr << "Usage: " << argv[0] << " <directory>" << std::endl;
    return 2;
  }
  const std::string directory = argv[1];
  try
  {
    // Diagonally dominant and therefore invertible, as the inversion below needs; the offset is
    // (1, 2, 3).
    auto affine = makeAffine<3, 3>([](unsigned int r, unsigned int c) { return r == c ? 2.0 : 0.25; },
                                   [](unsigned int r) { return 1.0 + r; });
    // Four points per axis, at -2, -1, 0 and 1.
    auto grid = makeRepresentation<3>({ -2, -2, -2 }, { 1, 1, 1 }, { 4, 4, 4 });
    auto direct = preCachedKernel<3, 3>(affine.GetPointer());
    auto inverting = crg::core::InvertingRegistrationKernel<3, 3>::New();
    inverting->setTransformFunctor(crg::core::functors::FieldByModelInversionFunctor<3, 3>::New(affine, grid));
    inverting->setSourceKernel(direct);

    auto writer = crg::io::RegistrationFileWriter<3, 3>::New();
    writer->setExpandLazyKernels(false);
    writer->write(makeRegistration(direct, inverting), directory + "/matrixInverting.crgr");
    // The affine becomes displacements at the 64 grid points: at (-2, -2, -2) x maps to -4 - 0.5 -
    // 0.5 + 1 = -4, so -2 is stored.
    writer->write(makeRegistration(fieldKernel<3, 3>(*affine, *grid), crg::core::NullRegistrationKernel<3, 3>::New()),
                  directory + "/fieldNull.crgr.xml");
    // Same kernels as the first file, so the two differ by this setting.
    writer->setExpandLazyKernels(true);
    writer->write(makeRegistration(direct, inverting), directory + "/matrixExpanded.crgr");
  }
  catch (const std::exception& e)
  {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return 0;
}
