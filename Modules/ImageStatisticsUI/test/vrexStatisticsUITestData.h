#ifndef VREXSTATISTICSUITESTDATA_H
#define VREXSTATISTICSUITESTDATA_H

// Small images made with ITK, the statistics the platform's calculator
// computes from them, and their storage as statistics nodes with relations
// and settings, for the statistics UI tests.

#include <vrexDataNode.h>
#include <vrexDataStorage.h>
#include <vrexImage.h>
#include <vrexImageStatisticsContainer.h>
#include <vrexLabelSetImage.h>
#include <vrexMaskGenerator.h>

#include <string>
#include <vector>

namespace vrex::statsuitest
{
  using Container = ImageStatisticsContainer;

  /** Size of the small test images (x, y, z). */
  constexpr unsigned int SizeX = 6, SizeY = 4, SizeZ = 3;

  /** A float image: value = 1 + x + 10 y + 100 z, times scale. */
  Image::Pointer MakeSmallImage(float scale = 1.0f);
  /** The small image scaled by k = 1 .. count, one time step each, starting at the given times (ms). */
  Image::Pointer MakeSmallSeries(const std::vector<double>& startTimes);
  /** A label set on the small grid: 0 for x < 2, 1 for x < 4, 2 else; labels "Liver" (1) and, unless left
   *  out, "Spleen" (2). */
  LabelSetImage::Pointer MakeSmallLabelSet(bool withSecondLabel = true);
  /** The same values as a plain unsigned-short image (no labels). */
  Image::Pointer MakeSmallLabelValuesImage();
  /** An unsigned-char mask on the small grid: inside for z == 1, or nowhere. */
  Image::Pointer MakeSmallMask(bool empty = false);

  /** The calculator's statistics of the image under the mask (a label set, a mask image, or none). */
  Container::Pointer Compute(const Image* image, const Image* mask = nullptr, unsigned int bins = 100);
  /** An empty placeholder of the image's time geometry carrying the status. */
  Container::Pointer MakePlaceholder(const Image* image, const std::string& status);

  /** Adds a node of that name holding the data. */
  DataNode::Pointer AddNode(DataStorage* storage, BaseData* data, const std::string& name);
  /** Relates the container to image and mask node, gives it the settings and stores it in a helper node. */
  DataNode::Pointer StoreStatistics(DataStorage* storage,
                                    Container* container,
                                    const DataNode* image,
                                    const DataNode* mask = nullptr,
                                    unsigned int bins = 100,
                                    bool ignoreZero = false);
}

#endif
