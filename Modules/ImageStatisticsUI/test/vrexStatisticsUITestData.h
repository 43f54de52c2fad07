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
#include <vrexPlanarPolygon.h>

#include <QLocale>

#include <string>
#include <vector>

namespace vrex::statsuitest
{
  /** Sets the application's default locale (number formatting) for the life of the object. */
  class ScopedDefaultLocale
  {
  public:
    explicit ScopedDefaultLocale(const QLocale& locale) : m_Previous(QLocale()) { QLocale::setDefault(locale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(m_Previous); }
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

  private:
    QLocale m_Previous;
  };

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

  /** A float image of 12 x 4 x 3 voxels of 0.5 x 1 x 2 mm from (2, -1, 3) whose value is the world x of the voxel. */
  Image::Pointer MakeRampImage();
  /** An open polygon of two points (plane millimetres) on the axial plane through the ramp's slice 1. */
  PlanarPolygon::Pointer MakeLine(const Image* ramp, const Point2D& from, const Point2D& to);
  /** The ramp's values at n points spaced equally along that line (inside the ramp's voxel centres). */
  std::vector<double> RampValuesAlong(const Image* ramp, const Point2D& from, const Point2D& to, unsigned int n);
}

#endif
