#include "vrexBaseRenderer.h"
#include "vrexDataStorage.h"
#include "vrexImage.h"
#include "vrexImageCast.h"
#include "vrexProportionalTimeGeometry.h"
#include "vrexStandaloneDataStorage.h"

#include <itkImage.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
using Volume = itk::Image<unsigned char, 3>;

// An image of 10^3 voxels of spacing 1 whose first voxel centre is at the
// origin, so its box is [origin - 0.5, origin + 9.5] per axis; time steps
// of 10 ms from 0.
vrex::Image::Pointer Box(double x0, double y0, double z0, unsigned int steps = 1)
{
  auto image = Volume::New();
  Volume::SizeType size;
  size.Fill(10);
  image->SetRegions(size);
  Volume::PointType origin;
  origin[0] = x0;
  origin[1] = y0;
  origin[2] = z0;
  image->SetOrigin(origin);
  image->Allocate(true);
  vrex::Image::Pointer out;
  vrex::CastToVrexImage(image.GetPointer(), out);
  if (steps > 1)
  {
    auto time = vrex::ProportionalTimeGeometry::New();
    time->Initialize(out->GetGeometry()->Clone(), steps);
    time->SetFirstTimePoint(0);
    time->SetStepDuration(10);
    auto timed = vrex::Image::New();
    timed->Initialize(out->GetPixelType(), *time);
    out = timed;
  }
  return out;
}

TEST(vrexFindTopmostVisibleNode, TableOfLayersVisibilityPointsAndTimes)
{
  auto storage = vrex::StandaloneDataStorage::New();
  auto add = [&storage](const char* name, vrex::Image* image, int layer) {
    auto node = vrex::DataNode::New();
    node->SetData(image);
    node->SetName(name);
    node->SetIntProperty("layer", layer);
    storage->Add(node);
    return node;
  };
  // "low" covers [-0.5, 9.5]^3, "high" [4.5, 14.5]^3 over it, "hidden" the
  // same as "high" at the highest layer but invisible, "timed" [19.5, 29.5]
  // x [-0.5, 9.5]^2 over 3 steps (0 to 30 ms), "3D over timed" [24.5, 34.5]
  // x [-0.5, 9.5]^2 one layer below it.
  add("low", Box(0, 0, 0), 1);
  add("high", Box(5, 5, 5), 2);
  auto hidden = add("hidden", Box(5, 5, 5), 9);
  hidden->SetVisibility(false);
  add("timed", Box(20, 0, 0, 3), 0);
  auto renderer = vrex::BaseRenderer::New("axial");
  // Visible in general, hidden only for the renderer.
  auto rendererHidden = add("renderer hidden", Box(0, 0, 0), 7);
  rendererHidden->SetVisibility(false, renderer);
  // Below "timed" while that has a step, the top-most after its steps.
  add("3D over timed", Box(25, 0, 0), -1);

  struct Case
  {
    const char* what;
    vrex::Point3D world;
    double time;
    bool withRenderer;
    std::string expected; // "" for none
  };
  const Case cases[] = {
    { "only the low image", { 1, 1, 1 }, 0.5, true, "low" },
    { "overlap: the higher layer", { 7, 7, 7 }, 0.5, true, "high" },
    { "only the high image", { 12, 12, 12 }, 0.5, true, "high" },
    { "the invisible node is skipped", { 14, 14, 14 }, 0.5, true, "high" },
    { "outside every box", { 40, 40, 40 }, 0.5, true, "" },
    { "just outside the low box's face", { -0.6, 1, 1 }, 0.5, true, "" },
    { "just inside the low box's face", { -0.4, 1, 1 }, 0.5, true, "low" },
    { "hidden for the renderer only", { 1, 1, 1 }, 0.5, false, "renderer hidden" },
    { "timed image in its time", { 25, 5, 5 }, 25.0, true, "timed" },
    { "timed image after its time", { 21, 5, 5 }, 31.0, true, "" },
    { "timed image before its time", { 21, 5, 5 }, -1.0, true, "" },
    // The 3D images have one step of [0, 1) ms and are drawn at any time.
    { "3D image long after its one step", { 1, 1, 1 }, 2500.0, true, "low" },
    { "3D image before its one step", { 7, 7, 7 }, -40.0, true, "high" },
    { "3D image over the timed one's place", { 25, 5, 5 }, 2500.0, true, "3D over timed" },
    { "3D image under the timed one in its time", { 25, 5, 5 }, 25.0, true, "timed" },
  };
  for (const Case& c : cases)
  {
    vrex::DataNode::Pointer found =
      vrex::FindTopmostVisibleNode(storage->GetAll(), c.world, c.time, c.withRenderer ? renderer.GetPointer() : nullptr);
    EXPECT_EQ(c.expected, found.IsNull() ? std::string() : found->GetName()) << c.what;
  }
  EXPECT_TRUE(vrex::FindTopmostVisibleNode(nullptr, vrex::Point3D(1, 1, 1), 0.5).IsNull());
}
} // namespace
