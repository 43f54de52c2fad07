/*
 * Describes an image by its dimensions and a list of channels, each with a pixel type and a name.
 * Initialize comes first, since it discards the channels added before it.
 */
#include "vrexImageDescriptor.h"

#include "vrexException.h"

namespace vrex
{
ChannelDescriptor::ChannelDescriptor(const PixelType& pixelType, const std::string& name)
  : m_PixelType(pixelType)
  , m_Name(name)
{
}

ImageDescriptor::ImageDescriptor() = default;
ImageDescriptor::~ImageDescriptor() = default;

void ImageDescriptor::Initialize(const std::vector<unsigned int>& dimensions)
{
  m_Dimensions = dimensions;
  m_Channels.clear();
  this->Modified();
}

void ImageDescriptor::AddNewChannel(const PixelType& pixelType, const std::string& name)
{
  // An unnamed channel is named by its position: the third one becomes "Channel 2".
  m_Channels.emplace_back(pixelType, name.empty() ? "Channel " + std::to_string(m_Channels.size()) : name);
  this->Modified();
}

const ChannelDescriptor& ImageDescriptor::GetChannelDescriptor(int channel) const
{
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (channel < 0 || static_cast<std::size_t>(channel) >= m_Channels.size())
    vrexThrow() << "Channel " << channel << " does not exist; the image has " << m_Channels.size() << " channels.";
  return m_Channels[channel];
}
} // namespace vrex
