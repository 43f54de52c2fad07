#ifndef VREXSTATISTICSTESTIMAGES_H
#define VREXSTATISTICSTESTIMAGES_H

// Images of Debian's mricron-data for the statistics tests and benchmarks:
// the Colin27 head and atlases on its grid, loaded through the toolkit's
// file IO.

#include <vrexIOUtil.h>
#include <vrexImageCast.h>
#include <vrexLabelSetImage.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vrex::statisticstest
{
inline std::string TemplatePath(const std::string& name)
{
  return "/usr/share/mricron/templates/" + name;
}

inline Image::Pointer LoadImage(const std::string& path)
{
  const auto data = IOUtil::Load(path);
  if (data.size() != 1 || !dynamic_cast<Image*>(data.front().GetPointer()))
    throw std::runtime_error("not one image: " + path);
  return static_cast<Image*>(data.front().GetPointer());
}

// A one-layer label set with the atlas's values (every time step), and
// labels named from a "value name code" list when one is given.
inline LabelSetImage::Pointer MakeLabelSet(const Image* atlas, const std::string& namesPath = "")
{
  auto labelSet = LabelSetImage::New();
  labelSet->Initialize(atlas);
  for (unsigned int t = 0; t < atlas->GetTimeSteps(); ++t)
  {
    const auto source = atlas->GetVolumeData(static_cast<int>(t));
    const auto target = labelSet->GetVolumeData(static_cast<int>(t));
    detail::CastBufferByType(atlas->GetPixelType().GetComponentType(), source->GetData(),
                             static_cast<unsigned short*>(target->GetData()), source->GetNumberOfPixels());
  }
  labelSet->Modified();
  if (!namesPath.empty())
  {
    std::ifstream names(namesPath);
    std::string line;
    while (std::getline(names, line))
    {
      std::istringstream fields(line);
      unsigned short value = 0;
      std::string name;
      if (fields >> value >> name)
        labelSet->AddLabel(Label::New(value, name), 0);
    }
  }
  return labelSet;
}
} // namespace vrex::statisticstest

#endif
