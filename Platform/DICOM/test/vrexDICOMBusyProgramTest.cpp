// DICOM files read while other threads of the program keep ITK's thread
// pool, locale-aware formatting and a Levenberg-Marquardt model fit busy,
// as a running registration or fit does: every read gives the image it
// gives alone, none is refused and none takes more than a few seconds (the
// guard against a read that waits for the busy threads; the series scan
// benchmark measures the speed).
#include <vrexIOUtil.h>
#include <vrexImage.h>
#include <vrexImageReadAccessor.h>
#include <vrexPreferenceListReaderOptionsFunctor.h>

#include <crgBackgroundThreads.h>

#include <vnl/algo/vnl_levenberg_marquardt.h>
#include <vnl/vnl_least_squares_function.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string PydicomFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";

// The pixels of the single image the DICOM reader reads from path; empty
// when it refuses the file (the message in problem).
std::string ReadPixels(const std::string& path, std::string& problem)
{
  try
  {
    const vrex::PreferenceListReaderOptionsFunctor options({ "VREX DICOM Reader v2 (autoselect)" }, { "" });
    const auto data = vrex::IOUtil::Load(path, options);
    auto* image = data.size() == 1 ? dynamic_cast<vrex::Image*>(data[0].GetPointer()) : nullptr;
    if (image == nullptr)
    {
      problem = "no single image";
      return std::string();
    }
    vrex::ImageReadAccessor access(image);
    const std::size_t bytes = image->GetVolumeData(0)->GetSize() * image->GetTimeSteps();
    return std::string(static_cast<const char*>(access.GetData()), bytes);
  }
  catch (const std::exception& e)
  {
    problem = e.what();
    return std::string();
  }
}

// Tofts-like uptake a (1 - exp(-b t)) fitted to samples of a = 0.3, b = 0.8.
class UptakeCurve : public vnl_least_squares_function
{
public:
  UptakeCurve()
    : vnl_least_squares_function(2, 40, no_gradient)
  {
  }
  void f(const vnl_vector<double>& p, vnl_vector<double>& residuals) override
  {
    for (unsigned int i = 0; i < 40; ++i)
    {
      const double t = 0.25 * i;
      residuals[i] = p[0] * (1 - std::exp(-p[1] * t)) - 0.3 * (1 - std::exp(-0.8 * t));
    }
  }
};

// One bounded round of each kind of background work.
void BusyRound(unsigned long kind)
{
  switch (kind % 3)
  {
    case 0: crg::testing::BackgroundThreads::filterInITKThreadPool(); break;
    case 1:
    {
      std::ostringstream text;
      text.imbue(std::locale::classic());
      for (int i = 0; i < 2000; ++i)
        text << 0.001 * i << ' ';
      std::locale local;
      try
      {
        local = std::locale("");
      }
      catch (const std::runtime_error&)
      {
      }
      std::ostringstream localText;
      localText.imbue(local);
      localText << text.str().size() << 1234567.5;
      break;
    }
    default:
    {
      UptakeCurve curve;
      vnl_levenberg_marquardt fit(curve);
      fit.set_max_function_evals(200);
      vnl_vector<double> p(2);
      p[0] = 1;
      p[1] = 1;
      fit.minimize(p);
      break;
    }
  }
}

class vrexDICOMBusyProgram : public ::testing::TestWithParam<const char*>
{
};

TEST_P(vrexDICOMBusyProgram, ReadsGiveTheImageOfAReadAloneInSeconds)
{
  // A file of pydicom's main folder is read as a copy in a folder of its
  // own: that folder holds damaged files of the same series, for which the
  // series would be refused. The CT series is read where it lies.
  std::string file = PydicomFiles + GetParam();
  if (std::string(GetParam()).find('/') == std::string::npos)
  {
    const std::string folder = std::string("busy/") + GetParam();
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(file, folder + "/" + GetParam(), std::filesystem::copy_options::overwrite_existing);
    file = folder + "/" + GetParam();
  }
  std::string problem;
  auto start = std::chrono::steady_clock::now();
  const std::string alone = ReadPixels(file, problem);
  const double aloneSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_FALSE(alone.empty()) << file << ": " << problem;

  crg::testing::BackgroundThreads busy(6, [](unsigned int thread, unsigned long round) { BusyRound(thread + round); });
  // The background work runs before the first read ...
  ASSERT_TRUE(busy.waitForRounds(6));
  const unsigned long roundsBefore = busy.rounds();
  double slowest = 0;
  double total = 0;
  for (int repeat = 0; repeat < 20; ++repeat)
  {
    start = std::chrono::steady_clock::now();
    const std::string pixels = ReadPixels(file, problem);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    slowest = std::max(slowest, seconds);
    total += seconds;
    EXPECT_TRUE(pixels == alone) << repeat << ": " << problem;
    EXPECT_LT(seconds, 10.0) << repeat;
  }
  // ... and goes on after the last: no read held it up.
  const unsigned long rounds = busy.rounds() - roundsBefore;
  EXPECT_TRUE(busy.waitForRounds(busy.rounds() + 6));
  std::cout << GetParam() << ": alone " << aloneSeconds << " s; beside the busy threads " << total / 20
            << " s on average, " << slowest << " s at most (" << rounds << " background rounds)"
            << std::endl;
}

// pydicom's CT series of five slices, an MR file and a JPEG (12-bit lossy)
// file.
INSTANTIATE_TEST_SUITE_P(PydicomFiles, vrexDICOMBusyProgram,
                         ::testing::Values("dicomdirtests/98892001/CT5N/2062", "MR_small.dcm", "JPEG-lossy.dcm"));
} // namespace
