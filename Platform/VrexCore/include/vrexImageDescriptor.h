#ifndef VREXIMAGEDESCRIPTOR_H
#define VREXIMAGEDESCRIPTOR_H

#include "vrexCommon.h"
#include "vrexPixelType.h"

#include <itkObject.h>

#include <string>
#include <vector>

namespace vrex
{
// Pixel type and name of one image channel.
class VREXCORE_EXPORT ChannelDescriptor
{
public:
  explicit ChannelDescriptor(const PixelType& pixelType, const std::string& name = "");
  const PixelType& GetPixelType() const { return m_PixelType; }
  const std::string& GetName() const { return m_Name; }
  void SetName(const std::string& name) { m_Name = name; }

private:
  PixelType m_PixelType;
  std::string m_Name;
};

// The channels and dimensions of an image (see Image::GetDimension).
class VREXCORE_EXPORT ImageDescriptor : public itk::Object
{
public:
  vrexClassMacro(ImageDescriptor, itk::Object);
  vrexNewMacro(Self);

  void Initialize(const std::vector<unsigned int>& dimensions);
  void AddNewChannel(const PixelType& pixelType, const std::string& name = "");

  // Throws vrex::Exception for a channel that does not exist.
  const ChannelDescriptor& GetChannelDescriptor(int channel = 0) const;
  unsigned int GetNumberOfChannels() const { return static_cast<unsigned int>(m_Channels.size()); }
  unsigned int GetNumberOfDimensions() const { return static_cast<unsigned int>(m_Dimensions.size()); }
  const unsigned int* GetDimensions() const { return m_Dimensions.data(); }

protected:
  ImageDescriptor();
  ~ImageDescriptor() override;

private:
  std::vector<ChannelDescriptor> m_Channels;
  std::vector<unsigned int> m_Dimensions;
};
} // namespace vrex

#endif
