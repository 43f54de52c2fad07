/*
 * Checks the values a default-constructed settings record starts with, and that it copies by value
 * and has no virtual functions.
 */
#include "QvrexMappingJobSettings.h"

#include <gtest/gtest.h>

#include <type_traits>

TEST(QvrexMappingJobSettings, FreshRecordResamplesLinearlyAndAllowsEveryPixel)
{
  const QvrexMappingJobSettings settings;
  EXPECT_TRUE(settings.m_MappedName.empty());
  EXPECT_FALSE(settings.m_DoGeometryRefinement);
  EXPECT_TRUE(settings.m_AllowUndefPixels);
  EXPECT_EQ(settings.m_PaddingValue, 0.0);
  EXPECT_TRUE(settings.m_AllowUnregPixels);
  EXPECT_EQ(settings.m_ErrorValue, 0.0);
  EXPECT_EQ(settings.m_InterpolatorType, vrex::ImageMappingInterpolator::Linear);
  // Pins the number as well as the name: an enumerator inserted before Linear would pass the
  // comparison above but fail here.
  EXPECT_EQ(static_cast<int>(settings.m_InterpolatorType), 2);
  EXPECT_TRUE(settings.m_InterpolatorLabel.empty());
}

TEST(QvrexMappingJobSettings, IsAPlainCopyableRecord)
{
  // Checked while compiling, so a virtual function stops the build.
  static_assert(!std::is_polymorphic<QvrexMappingJobSettings>::value, "no virtual functions");
  QvrexMappingJobSettings settings;
  settings.m_MappedName = "mapped";
  settings.m_InterpolatorType = vrex::ImageMappingInterpolator::SincWelch;
  const QvrexMappingJobSettings copy = settings;
  EXPECT_EQ(copy.m_MappedName, "mapped");
  EXPECT_EQ(copy.m_InterpolatorType, vrex::ImageMappingInterpolator::SincWelch);
}
