/*
 * Builds small images whose voxel values follow from their index, so tests can work out expected
 * statistics by hand. One template fills ITK images and imports them; the plain image, the series,
 * the label values and the mask come from it, while the ramp is filled on its own. The results can
 * go to the platform's calculator, and the container it returns is then tied to its image and mask
 * nodes, given its settings and put into the data storage. Nothing is shared between calls, so
 * each returned object can be changed on its own.
 */
#include "vrexStatisticsUITestData.h"

#include <vrexArbitraryTimeGeometry.h>
#include <vrexGenericProperty.h>
#include <vrexImageCast.h>
#include <vrexImageMaskGenerator.h>
#include <vrexImageStatisticsCalculator.h>
#include <vrexImageStatisticsConstants.h>
#include <vrexMultiLabelMaskGenerator.h>
#include <vrexStatisticsToImageRelationRule.h>
#include <vrexStatisticsToMaskRelationRule.h>
#include <vrexStringProperty.h>

#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <functional>

namespace vrex::statsuitest
{
  namespace
  {
    // Calls the given function once per voxel with its index, so a test image is defined by its
    // formula alone.
    template <class TPixel>
    Image::Pointer MakeImage(const std::function<TPixel(const itk::Index<3>&)>& value)
    {
      using ItkImage = itk::Image<TPixel, 3>;
      auto image = ItkImage::New();
      typename ItkImage::SizeType size = { { SizeX, SizeY, SizeZ } };
      image->SetRegions(size);
      // The three spacings differ, and one voxel has a volume of 1 x 2 x 1.5 = 3 cubic
      // millimetres.
      const double spacing[3] = { 1.0, 2.0, 1.5 };
      image->SetSpacing(spacing);
      image->Allocate();
      // Allocate leaves the buffer uninitialised; this walk over the largest region gives every
      // voxel its value.
      for (itk::ImageRegionIteratorWithIndex<ItkImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
        it.Set(value(it.GetIndex()));
      return ImportItkImage(image.GetPointer());
    }

    unsigned short LabelOf(const itk::Index<3>& index)
    {
      // With six voxels along x, the columns 0-1, 2-3 and 4-5 get 0, 1 and 2, so each value covers
      // 2 x 4 x 3 = 24 voxels.
      return index[0] < 2 ? 0 : (index[0] < 4 ? 1 : 2);
    }
  }

  Image::Pointer MakeSmallImage(float scale)
  {
    return MakeImage<float>([scale](const itk::Index<3>& i) {
      // At scale 1 no two voxels share a value: the first is 1 and the last, (5, 3, 2), is 1 + 5 +
      // 30 + 200 = 236.
      return scale * static_cast<float>(1 + i[0] + 10 * i[1] + 100 * i[2]);
    });
  }

  Image::Pointer MakeSmallSeries(const std::vector<double>& startTimes)
  {
    const auto first = MakeSmallImage();
    auto time = ArbitraryTimeGeometry::New();
    for (std::size_t t = 0; t < startTimes.size(); ++t)
    {
      // A step ends where the next begins, and the last lasts 1 ms: starts 0, 10, 25 give 0-10,
      // 10-25 and 25-26.
      const double end = t + 1 < startTimes.size() ? startTimes[t + 1] : startTimes[t] + 1.0;
      time->AppendNewTimeStepClone(first->GetGeometry(0), startTimes[t], end);
    }
    auto series = Image::New();
    series->Initialize(MakePixelTypeOfPixel<float>(), *time);
    for (std::size_t t = 0; t < startTimes.size(); ++t)
    {
      // Step t holds the small image times t + 1, so its first voxel reads 1, 2, 3 and so on,
      // which tells the steps apart.
      const auto step = MakeSmallImage(static_cast<float>(t + 1));
      series->SetVolume(step->GetVolumeData(0)->GetData(), static_cast<int>(t));
    }
    return series;
  }

  // Without the second label the voxels of value 2 stay in the buffer; only their label entry is
  // left out.
  LabelSetImage::Pointer MakeSmallLabelSet(bool withSecondLabel)
  {
    const auto values = MakeSmallLabelValuesImage();
    auto labelSet = LabelSetImage::New();
    labelSet->Initialize(values);
    const auto source = values->GetVolumeData(0);
    const auto target = labelSet->GetVolumeData(0);
    // Copies the values straight into the label set's buffer, converting them to its unsigned
    // short pixels.
    detail::CastBufferByType(values->GetPixelType().GetComponentType(), source->GetData(),
                             static_cast<unsigned short*>(target->GetData()), source->GetNumberOfPixels());
    // The buffer was written through a raw pointer, so the change has to be announced explicitly.
    labelSet->Modified();
    labelSet->AddLabel(Label::New(1, "Liver"), 0);
    if (withSecondLabel)
      labelSet->AddLabel(Label::New(2, "Spleen"), 0);
    return labelSet;
  }

  Image::Pointer MakeSmallLabelValuesImage()
  {
    return MakeImage<unsigned short>(&LabelOf);
  }

  Image::Pointer MakeSmallMask(bool empty)
  {
    return MakeImage<unsigned char>([empty](const itk::Index<3>& i) {
      // The filled mask covers slice 1, 6 x 4 = 24 voxels, where the unscaled small image runs
      // from 101 to 136.
      return static_cast<unsigned char>(!empty && i[2] == 1 ? 1 : 0);
    });
  }

  Container::Pointer Compute(const Image* image, const Image* mask, unsigned int bins)
  {
    auto calculator = ImageStatisticsCalculator::New();
    calculator->SetInputImage(image);
    calculator->SetNBinsForHistogramStatistics(bins);
    // A label set is also an Image, so it must be tested for first. A null mask fails the cast as
    // well as the next test, and the calculator then runs without a mask.
    if (const auto* labelSet = dynamic_cast<const LabelSetImage*>(mask))
    {
      auto labels = MultiLabelMaskGenerator::New();
      labels->SetLabelSetImage(labelSet);
      calculator->SetMask(labels);
    }
    else if (mask != nullptr)
    {
      auto maskImage = ImageMaskGenerator::New();
      maskImage->SetImageMask(mask);
      maskImage->SetInputImage(image);
      calculator->SetMask(maskImage);
    }
    return calculator->GetStatistics();
  }

  Container::Pointer MakePlaceholder(const Image* image, const std::string& status)
  {
    auto container = Container::New();
    // A clone keeps the placeholder's time geometry independent of the image's.
    container->SetTimeGeometry(image->GetTimeGeometry()->Clone());
    container->SetProperty(STATS_GENERATION_STATUS_PROPERTY_NAME, StringProperty::New(status));
    return container;
  }

  DataNode::Pointer AddNode(DataStorage* storage, BaseData* data, const std::string& name)
  {
    auto node = DataNode::New();
    node->SetData(data);
    node->SetName(name);
    storage->Add(node);
    return node;
  }

  // Relations, settings and the helper flag are all in place before the node is added, so whoever
  // reacts to the addition finds it complete.
  DataNode::Pointer StoreStatistics(DataStorage* storage,
                                    Container* container,
                                    const DataNode* image,
                                    const DataNode* mask,
                                    unsigned int bins,
                                    bool ignoreZero)
  {
    StatisticsToImageRelationRule::New()->Connect(container, image);
    if (mask != nullptr)
      StatisticsToMaskRelationRule::New()->Connect(container, mask);
    container->SetProperty(STATS_HISTOGRAM_BIN_PROPERTY_NAME, UIntProperty::New(bins));
    container->SetProperty(STATS_IGNORE_ZERO_VOXEL_PROPERTY_NAME, BoolProperty::New(ignoreZero));
    auto node = DataNode::New();
    node->SetData(container);
    // For nodes "A" and "B" this gives "statistics of A in B", or "statistics of A" without a
    // mask.
    node->SetName("statistics of " + image->GetName() + (mask != nullptr ? " in " + mask->GetName() : ""));
    node->SetBoolProperty("helper object", true);
    storage->Add(node);
    return node;
  }

  Image::Pointer MakeRampImage()
  {
    using ItkImage = itk::Image<float, 3>;
    auto image = ItkImage::New();
    ItkImage::SizeType size = { { 12, 4, 3 } };
    image->SetRegions(size);
    const double spacing[3] = { 0.5, 1.0, 2.0 };
    const double origin[3] = { 2.0, -1.0, 3.0 };
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->Allocate();
    // Along x the values run from 2.0 to 2.0 + 0.5 * 11 = 7.5; they do not change along y or z.
    for (itk::ImageRegionIteratorWithIndex<ItkImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      it.Set(static_cast<float>(origin[0] + spacing[0] * it.GetIndex()[0]));
    return ImportItkImage(image.GetPointer());
  }

  PlanarPolygon::Pointer MakeLine(const Image* ramp, const Point2D& from, const Point2D& to)
  {
    auto plane = PlaneGeometry::New();
    plane->InitializeStandardPlane(ramp->GetGeometry(0), PlaneGeometry::Axial, 1);
    auto line = PlanarPolygon::New();
    line->SetPlaneGeometry(plane);
    // Left open, the two points make a single segment with no way back to the start.
    line->SetClosed(false);
    line->AddControlPoint(from);
    line->AddControlPoint(to);
    return line;
  }

  // Only the u coordinates count, as the ramp is constant along v. For n = 0 the result is empty;
  // otherwise n must be at least 2, because the step is divided by n - 1.
  std::vector<double> RampValuesAlong(const Image* ramp, const Point2D& from, const Point2D& to, unsigned int n)
  {
    // The plane's u axis runs along world x from the ramp's first voxel
    // centre, so the value at plane coordinate u is origin x + u.
    const double originX = ramp->GetGeometry(0)->GetOrigin()[0];
    // From u = 1 to u = 3 with n = 5 and origin 2 the values are 3, 3.5, 4, 4.5 and 5.
    std::vector<double> values;
    for (unsigned int i = 0; i < n; ++i)
      values.push_back(originX + from[0] + (to[0] - from[0]) * i / (n - 1));
    return values;
  }
}
