// The GUI-thread part of pressing Start in the MR perfusion view for a
// ROI-based extended-Tofts fit with relative enhancement and the AIF from a
// mask, on a 128 x 128 x 32 x 60 series: the conversion, the AIF, the region
// mean, the generator and the job (made and dropped, not run), through the
// same library calls the view makes. Against it a plain ITK pipeline of the
// same work: the baseline mean of frames 0 to 2, the relative enhancement
// through ITK's arithmetic filters and LabelStatisticsImageFilter means per
// frame in a label map holding the tissue (1) and the AIF (2) region.
#include <ParameterFitBackgroundJob.h>
#include <vrexAterialInputFunctionGenerator.h>
#include <vrexConcentrationSettings.h>
#include <vrexExtendedToftsModelParameterizer.h>
#include <vrexFittingViewSupport.h>
#include <vrexModelFitConstants.h>
#include <vrexModelFitImageHelpers.h>
#include <vrexROIBasedParameterFitImageGenerator.h>

#include <benchmark/benchmark.h>

#include <itkAddImageFilter.h>
#include <itkDivideImageFilter.h>
#include <itkExtractImageFilter.h>
#include <itkImageFileReader.h>
#include <itkLabelStatisticsImageFilter.h>
#include <itkMultiplyImageFilter.h>
#include <itkSubtractImageFilter.h>

#include <QDir>

#include <cmath>

namespace
{
  constexpr unsigned int Frames = 60;
  // Matches the fixed bounds in InTissue() and InArtery(); a smaller x or y extent would cut the
  // tissue region.
  const itk::Size<3> Size = { { 128, 128, 32 } };

  // Neither test looks at z, so the regions run through all 32 slices: 64 * 64 * 32 = 131072
  // tissue voxels and 8 * 8 * 32 = 2048 artery voxels. They do not overlap.
  bool InTissue(const itk::Index<3>& i) { return i[0] >= 32 && i[0] < 96 && i[1] >= 32 && i[1] < 96; }
  bool InArtery(const itk::Index<3>& i) { return i[0] < 8 && i[1] < 8; }

  // The file is the link between the two benchmarks: Series() has it written, and the plain ITK
  // pipeline reads it back.
  std::string SeriesPath() { return QDir::temp().filePath("vrexMRPerfusionSetupBenchmark.nrrd").toStdString(); }

  // Builds the series on the first call and keeps it for the whole program. The returned pointer
  // is borrowed from the static smart pointer, so callers must not delete it.
  const vrex::Image* Series()
  {
    static vrex::Image::Pointer series;
    if (series.IsNull())
    {
      std::vector<double> seconds;
      for (unsigned int t = 0; t < Frames; ++t)
        seconds.push_back(t);
      series = vrex::testing::MakeSeries(
        Size, seconds,
        [](const itk::Index<3>& i, double t)
        {
          const double baseline = 100.0 + i[0] + 0.5 * i[1];
          // Frames 0 to 2 carry no enhancement, so their mean is the baseline itself and the
          // relative enhancement of a later frame is c. At t = 4 the difference of the
          // exponentials is about 0.345, giving c of about 1.72 in the artery and 0.172 elsewhere.
          // The baseline is at least 100, so dividing by it is harmless.
          const double c = t < 3 ? 0.0 : (InArtery(i) ? 5.0 : 0.5) * (std::exp(-0.05 * (t - 3)) - std::exp(-0.5 * (t - 3)));
          return baseline * (1.0 + c);
        },
        SeriesPath());
    }
    return series;
  }

  // The flag serves as the array index: 0 holds the tissue mask, 1 the artery mask. Each is made
  // on its first request and reused afterwards.
  const vrex::Image* Mask(bool artery)
  {
    static vrex::Image::Pointer masks[2];
    if (masks[artery].IsNull())
      masks[artery] = vrex::testing::MakeMask(Series(), artery ? InArtery : InTissue);
    return masks[artery];
  }

  void BM_PerfusionStartSetUp(benchmark::State& state)
  {
    auto parent = vrex::DataNode::New();
    // Calling Series() here, ahead of the loop, keeps building the series out of the measured
    // time. The cast is there because SetData takes a non-const pointer.
    parent->SetData(const_cast<vrex::Image*>(Series()));
    for (auto _ : state)
    {
      vrex::ConcentrationConversionSettings settings;
      settings.relativeSignalEnhancement = true;
      settings.factor = 1.0;
      // The same three baseline frames that the plain pipeline adds up; change both together or
      // the two no longer do the same work.
      settings.baselineStartTimeStep = 0;
      settings.baselineEndTimeStep = 2;
      const vrex::Image::Pointer concentration = vrex::ConvertToConcentration(Series(), settings);
      auto concentrationNode = vrex::DataNode::New();
      concentrationNode->SetData(concentration);
      concentrationNode->SetName("Concentration");

      auto aifGenerator = vrex::AterialInputFunctionGenerator::New();
      // The counterpart of the divisor 1 - 0.45 in the plain pipeline.
      aifGenerator->SetHCL(0.45);
      aifGenerator->SetMask(Mask(true));
      // The AIF is read from the converted image and not from the raw series, so the conversion
      // has to come first; the region mean below depends on it in the same way.
      aifGenerator->SetDynamicImage(concentration);
      const auto aif = aifGenerator->GetAterialInputFunction();
      const auto aifTimeGrid = aifGenerator->GetAterialInputFunctionTimeGrid();

      auto parameterizer = vrex::ExtendedToftsModelParameterizer::New();
      parameterizer->SetAIF(aif);
      parameterizer->SetAIFTimeGrid(aifTimeGrid);
      const auto signal = vrex::fitview::RegionMean(concentration, Mask(false));
      const auto functor = vrex::fitview::CreateDefaultFitFunctor(parameterizer, nullptr, false);
      auto generator = vrex::ROIBasedParameterFitImageGenerator::New();
      vrex::fitview::SetUpRoiBasedGenerator(generator, parameterizer, Mask(false), functor, signal, concentration);
      auto fitInfo = vrex::modelFit::CreateFitInfoFromModelParameterizer(
        parameterizer, concentration, vrex::ModelFitConstants::FIT_TYPE_VALUE_ROIBASED(), "benchmark",
        Mask(false)->GetUID());
      fitInfo->inputData.SetTableValue("ROI", vrex::fitview::ToList(signal));
      fitInfo->inputData.SetTableValue("AIF", vrex::fitview::ToList(aif));
      // The job is never handed to a thread pool, so the fit itself does not run and the loop has
      // to delete the job. Making and deleting it both count towards the measured time.
      auto* job = new ParameterFitBackgroundJob(generator, fitInfo, parent, { concentrationNode });
      benchmark::DoNotOptimize(job);
      delete job;
    }
  }
  // Wall-clock time is used because work done in other threads would not show in the CPU time of
  // the main thread.
  BENCHMARK(BM_PerfusionStartSetUp)->Unit(benchmark::kMillisecond)->UseRealTime();

  using Series4 = itk::Image<float, 4>;
  using Volume = itk::Image<float, 3>;
  using Labels = itk::Image<unsigned char, 3>;

  Volume::Pointer Frame(const Series4* series, unsigned int t)
  {
    auto region = series->GetLargestPossibleRegion();
    // A size of 0 along the time axis tells the extract filter to drop that dimension, and the
    // index chooses the frame.
    region.SetSize(3, 0);
    region.SetIndex(3, t);
    auto extract = itk::ExtractImageFilter<Series4, Volume>::New();
    extract->SetInput(series);
    extract->SetExtractionRegion(region);
    // ITK needs to be told how to reduce the 4x4 direction matrix to 3x3 and throws without a
    // choice; here the spatial part is kept.
    extract->SetDirectionCollapseToSubmatrix();
    extract->Update();
    return extract->GetOutput();
  }

  void BM_PlainItkPipeline(benchmark::State& state)
  {
    // Makes sure the file exists even when a benchmark filter runs this function alone. Reading it
    // and building the label map happen before the loop and are not measured.
    Series();
    auto reader = itk::ImageFileReader<Series4>::New();
    reader->SetFileName(SeriesPath());
    reader->Update();
    const Series4::Pointer series = reader->GetOutput();
    auto labels = Labels::New();
    // Gives the label map the origin, spacing and direction of the frames it is laid over.
    labels->CopyInformation(Frame(series, 0));
    labels->SetRegions(Frame(series, 0)->GetLargestPossibleRegion());
    labels->Allocate();
    for (itk::ImageRegionIteratorWithIndex<Labels> it(labels, labels->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      it.Set(InArtery(it.GetIndex()) ? 2 : (InTissue(it.GetIndex()) ? 1 : 0));

    for (auto _ : state)
    {
      // The filters are made anew in each iteration, because an ITK filter whose inputs have not
      // changed does nothing on a second Update().
      auto add = itk::AddImageFilter<Volume>::New();
      add->SetInput1(Frame(series, 0));
      add->SetInput2(Frame(series, 1));
      auto add2 = itk::AddImageFilter<Volume>::New();
      add2->SetInput1(add->GetOutput());
      add2->SetInput2(Frame(series, 2));
      auto mean = itk::MultiplyImageFilter<Volume>::New();
      mean->SetInput(add2->GetOutput());
      mean->SetConstant(1.0f / 3.0f);
      // One Update() on the last filter pulls both additions through. The baseline is then up to
      // date, so the 60 frames below use it without computing it again.
      mean->Update();
      const Volume::Pointer baseline = mean->GetOutput();
      std::vector<double> tissue, artery;
      for (unsigned int t = 0; t < Frames; ++t)
      {
        auto subtract = itk::SubtractImageFilter<Volume>::New();
        subtract->SetInput1(Frame(series, t));
        subtract->SetInput2(baseline);
        auto divide = itk::DivideImageFilter<Volume, Volume, Volume>::New();
        divide->SetInput1(subtract->GetOutput());
        divide->SetInput2(baseline);
        auto statistics = itk::LabelStatisticsImageFilter<Volume, Labels>::New();
        statistics->SetInput(divide->GetOutput());
        statistics->SetLabelInput(labels);
        // Runs subtraction, division and statistics for this frame in one go, and gives the means
        // of both labels in a single pass.
        statistics->Update();
        tissue.push_back(statistics->GetMean(1));
        // All voxels of a region share the same relative enhancement, so the mean equals c: for
        // frame 4 about 1.72 / 0.55 = 3.13.
        artery.push_back(statistics->GetMean(2) / (1.0 - 0.45));
      }
      // Keeps the compiler from discarding the means, which nothing else reads.
      benchmark::DoNotOptimize(tissue.data());
      benchmark::DoNotOptimize(artery.data());
    }
  }
  BENCHMARK(BM_PlainItkPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
