// Runs one multi-modal algorithm library on two image files as a whole process, as a user's run
// does: the library is opened through the deployment, the images are read as float images, the
// registration is determined. For side-by-side timing with other registration programs
// (benchmarks/crgMultiModalSideBySide.py).
//
//   crgMultiModalRegistrationRun [--seed <n>] <library file> <moving image> <target image> [<output file>]
//
// --seed gives the metric's random sampling a fixed seed (the libraries draw a fresh one per run),
// so that two builds can be compared sample for sample.
//
// Prints the seconds of each phase (library load, image reads, registration) and writes the
// target-to-moving mapping as an affine map in ITK's physical (LPS) space: the nine matrix
// elements row by row, then the offset, one line (to <output file>, else to standard output).

#include "crgDeploymentDLLAccess.h"
#include "crgITKImageToImageMetricGetterInterface.h"
#include "crgImageRegistrationAlgorithmInterface.h"
#include "crgRegistration.h"
#include "crgRegistrationAlgorithmBase.h"
#include "crgRegistrationAlgorithmInterface.h"

#include <itkImage.h>
#include <itkImageFileReader.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
  using ImageType = itk::Image<float, 3>;
  using Clock = std::chrono::steady_clock;

  double secondsSince(Clock::time_point start)
  {
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  ImageType::Pointer readImage(const std::string& path)
  {
    auto reader = itk::ImageFileReader<ImageType>::New();
    reader->SetFileName(path);
    reader->Update();
    ImageType::Pointer image = reader->GetOutput();
    image->DisconnectPipeline();
    return image;
  }

  /** The inverse mapping (target to moving) as matrix and offset, from the images of the origin
   * and of the three unit points. */
  std::string affineOfInverseMapping(const crg::core::Registration<3, 3>& registration)
  {
    crg::core::Registration<3, 3>::TargetPointType origin;
    origin.Fill(0.0);
    crg::core::Registration<3, 3>::MovingPointType mappedOrigin;
    if (!registration.mapPointInverse(origin, mappedOrigin))
    {
      throw std::runtime_error("the registration does not map the origin");
    }
    double matrix[3][3];
    for (unsigned int column = 0; column < 3; ++column)
    {
      auto unit = origin;
      unit[column] = 1.0;
      crg::core::Registration<3, 3>::MovingPointType mapped;
      if (!registration.mapPointInverse(unit, mapped))
      {
        throw std::runtime_error("the registration does not map a unit point");
      }
      for (unsigned int row = 0; row < 3; ++row)
      {
        matrix[row][column] = mapped[row] - mappedOrigin[row];
      }
    }
    std::ostringstream text;
    text << std::setprecision(17);
    for (unsigned int row = 0; row < 3; ++row)
    {
      for (unsigned int column = 0; column < 3; ++column)
      {
        text << matrix[row][column] << ' ';
      }
    }
    text << mappedOrigin[0] << ' ' << mappedOrigin[1] << ' ' << mappedOrigin[2];
    return text.str();
  }
} // namespace

int main(int argc, char** argv)
{
  const char* const program = argv[0];
  bool seeded = false;
  int seed = 0;
  if (argc > 2 && std::string(argv[1]) == "--seed")
  {
    seeded = true;
    seed = std::stoi(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc != 4 && argc != 5)
  {
    std::cerr << "usage: " << program
              << " [--seed <n>] <library file> <moving image> <target image> [<output file>]\n";
    return 2;
  }
  try
  {
    const auto processStart = Clock::now();
    auto start = Clock::now();
    const auto handle = crg::deployment::openDeploymentDLL(std::string(argv[1]));
    const auto algorithm = crg::deployment::getRegistrationAlgorithm(handle);
    const double loadSeconds = secondsSince(start);

    start = Clock::now();
    const ImageType::Pointer moving = readImage(argv[2]);
    const ImageType::Pointer target = readImage(argv[3]);
    const double readSeconds = secondsSince(start);

    auto* pImages =
      dynamic_cast<crg::algorithm::facet::ImageRegistrationAlgorithmInterface<ImageType, ImageType>*>(algorithm.GetPointer());
    auto* pRegistrations =
      dynamic_cast<crg::algorithm::facet::RegistrationAlgorithmInterface<3, 3>*>(algorithm.GetPointer());
    if (pImages == nullptr || pRegistrations == nullptr)
    {
      std::cerr << argv[1] << ": the algorithm does not register 3D float images\n";
      return 1;
    }
    if (seeded)
    {
      auto* pMetric =
        dynamic_cast<crg::algorithm::facet::ITKImageToImageMetricGetterInterface<ImageType, ImageType>*>(
          algorithm.GetPointer());
      if (pMetric == nullptr)
      {
        std::cerr << argv[1] << ": the algorithm has no ITK image metric to seed\n";
        return 1;
      }
      pMetric->getITKMetricControl()->getImageToImageMetric()->ReinitializeSeed(seed);
    }
    pImages->setMovingImage(moving);
    pImages->setTargetImage(target);
    start = Clock::now();
    const auto registration = pRegistrations->getRegistration();
    const double registerSeconds = secondsSince(start);
    if (registration.IsNull())
    {
      std::cerr << argv[1] << ": the algorithm gave no registration\n";
      return 1;
    }

    const std::string affine = affineOfInverseMapping(*registration);
    if (argc == 5)
    {
      std::ofstream output(argv[4]);
      output << affine << '\n';
      if (!output)
      {
        std::cerr << argv[4] << ": cannot write the result\n";
        return 1;
      }
    }
    else
    {
      std::cout << affine << '\n';
    }
    std::cerr << std::fixed << std::setprecision(3) << "load " << loadSeconds << " s, read " << readSeconds
              << " s, register " << registerSeconds << " s, process " << secondsSince(processStart) << " s\n";
  }
  catch (const std::exception& e)
  {
    std::cerr << argv[1] << ": " << e.what() << '\n';
    return 1;
  }
  return 0;
}
