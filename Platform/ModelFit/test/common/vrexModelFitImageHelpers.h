#ifndef VREXMODELFITIMAGEHELPERS_H
#define VREXMODELFITIMAGEHELPERS_H

#include <vrexImage.h>
#include <vrexImageCast.h>
#include <vrexIOUtil.h>

#include <itkCommand.h>
#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vrex::testing
{
using Series = itk::Image<float, 4>;
using Volume = itk::Image<double, 3>;

// A 3D+t series of n0 x n1 x n2 voxels and the time points (s), whose
// voxel curves are curve(index, t in s); origin, spacing and a rotation
// that are not the identity; written by ITK and loaded with IOUtil::Load.
inline Image::Pointer MakeSeries(const itk::Size<3>& size,
                                 const std::vector<double>& seconds,
                                 const std::function<double(const itk::Index<3>&, double)>& curve,
                                 const std::string& path)
{
  auto series = Series::New();
  Series::SizeType size4 = { { size[0], size[1], size[2], seconds.size() } };
  series->SetRegions(size4);
  Series::SpacingType spacing;
  spacing[0] = 1.5, spacing[1] = 2.0, spacing[2] = 2.5;
  spacing[3] = (seconds.size() > 1 ? seconds[1] - seconds[0] : 1.0) * 1000.0;
  series->SetSpacing(spacing);
  Series::PointType origin;
  origin[0] = -10, origin[1] = 5, origin[2] = 2, origin[3] = seconds[0] * 1000.0;
  series->SetOrigin(origin);
  series->Allocate();
  for (itk::ImageRegionIteratorWithIndex<Series> it(series, series->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto index = it.GetIndex();
    it.Set(static_cast<float>(curve({ { index[0], index[1], index[2] } }, seconds[static_cast<std::size_t>(index[3])])));
  }
  auto writer = itk::ImageFileWriter<Series>::New();
  writer->SetInput(series);
  writer->SetFileName(path);
  writer->Update();
  return dynamic_cast<Image*>(IOUtil::Load(path).at(0).GetPointer());
}

// A 3D mask of unsigned char on the step-0 grid of reference: inside(index).
inline Image::Pointer MakeMask(const Image* reference, const std::function<bool(const itk::Index<3>&)>& inside)
{
  auto mask = Image::New();
  const unsigned int size[3] = { reference->GetDimension(0), reference->GetDimension(1), reference->GetDimension(2) };
  mask->Initialize(MakePixelTypeOfPixel<unsigned char>(), 3, size);
  mask->SetGeometry(reference->GetGeometry(0)->Clone());
  auto* data = static_cast<unsigned char*>(mask->GetVolumeData(0)->GetData());
  for (unsigned int z = 0; z < size[2]; ++z)
    for (unsigned int y = 0; y < size[1]; ++y)
      for (unsigned int x = 0; x < size[0]; ++x)
        data[x + size[0] * (y + size[1] * z)] =
          inside({ { static_cast<long>(x), static_cast<long>(y), static_cast<long>(z) } }) ? 1 : 0;
  return mask;
}

inline Volume::Pointer ToItk(const Image* image)
{
  Volume::Pointer volume;
  CastToItkImage(image, volume);
  return volume;
}

// Records every event of an object, the thread it came in and, for
// progress events, progressOf(object).
class EventRecorder
{
public:
  EventRecorder(itk::Object* object, std::function<double(const itk::Object*)> progressOf)
    : m_Object(object)
    , m_ProgressOf(std::move(progressOf))
  {
    auto command = itk::CStyleCommand::New();
    command->SetClientData(this);
    // Events sent by a non-const object reach the non-const callback only.
    command->SetCallback([](itk::Object* caller, const itk::EventObject& event, void* self) {
      Record(caller, event, self);
    });
    command->SetConstCallback(&EventRecorder::Record);
    m_Tag = object->AddObserver(itk::AnyEvent(), command);
  }
  ~EventRecorder() { m_Object->RemoveObserver(m_Tag); }
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;
  std::vector<std::string> events;
  std::vector<std::thread::id> threads;
  std::vector<double> progress;

private:
  static void Record(const itk::Object* caller, const itk::EventObject& event, void* self)
  {
      auto* recorder = static_cast<EventRecorder*>(self);
      if (std::string(event.GetEventName()) == "ModifiedEvent")
        return;
      std::lock_guard<std::mutex> lock(recorder->m_Mutex);
      recorder->events.emplace_back(event.GetEventName());
      recorder->threads.push_back(std::this_thread::get_id());
      if (recorder->events.back() == "ProgressEvent")
        recorder->progress.push_back(recorder->m_ProgressOf(caller));
  }
  itk::Object::Pointer m_Object;
  unsigned long m_Tag = 0;
  std::function<double(const itk::Object*)> m_ProgressOf;
  std::mutex m_Mutex;
};
} // namespace vrex::testing

#endif
