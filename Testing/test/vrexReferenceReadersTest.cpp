/*
 * Checks the reference readers against each other and against known values. Python writes a NIfTI
 * volume and two PNG files, which are read through ITK, nibabel and PIL. FirstDifference compares
 * two results and returns an empty text when they agree. The second test covers the comparison's
 * own wording and the results for a file that is no image.
 */
#include "vrexPythonTestSupport.h"
#include "vrexReferenceReaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
using namespace vrex::testing;

// Files written by python at test time, read by every reference reader that
// reads their format: the readers agree with each other and with the values
// the script wrote.
TEST(ReferenceReaders, IndependentReadersAgreeOnFilesTheyAllRead)
{
  const ProgramRun written = RunPython(R"(
import numpy, nibabel
from PIL import Image
values = numpy.arange(24, dtype=numpy.int16).reshape(2, 3, 4) * 3 - 7
nibabel.save(nibabel.Nifti1Image(values, numpy.diag([2.0, 3.0, 4.0, 1.0])), 'ramp.nii')
Image.fromarray(numpy.arange(12, dtype=numpy.uint8).reshape(3, 4) * 20).save('ramp.png')
Image.fromarray(numpy.arange(36, dtype=numpy.uint8).reshape(3, 4, 3)).save('rgb.png')
)");
  ASSERT_EQ(written.exitCode, 0) << written.err;

  const ReferenceImage itkNifti = ReadWithPlainItk("ramp.nii");
  const ReferenceImage nibabel = ReadWithNibabelReference("ramp.nii");
  ASSERT_TRUE(itkNifti.read) << itkNifti.error;
  ASSERT_TRUE(nibabel.read) << nibabel.error;
  EXPECT_EQ(itkNifti.reader, "NiftiImageIO");
  EXPECT_EQ(nibabel.size, (std::vector<std::size_t>{ 2, 3, 4 }));
  EXPECT_EQ(nibabel.values.front(), -7.0);
  // numpy counts the last axis fastest, so element [1,0,0] of the 2x3x4 array is number 3 * 4 = 12
  // and holds 12 * 3 - 7 = 29. It comes second once the first axis runs fastest.
  EXPECT_EQ(nibabel.values[1], 12 * 3 - 7.0) << "nibabel's values are handed over first axis fastest";
  EXPECT_EQ(FirstDifference(itkNifti, nibabel), "");
  EXPECT_EQ(FirstDifference(ReadWithPlainItkInChild("ramp.nii"), itkNifti), "");

  for (const char* png : { "ramp.png", "rgb.png" })
  {
    const ReferenceImage itkPng = ReadWithPlainItk(png);
    const ReferenceImage pil = ReadWithPil(png);
    ASSERT_TRUE(pil.read) << pil.error;
    // numpy's shape (3, 4) means 3 rows of 4 columns, while size names the width first.
    EXPECT_EQ(pil.size, (std::vector<std::size_t>{ 4, 3 })) << png;
    EXPECT_EQ(FirstDifference(itkPng, pil), "") << png;
  }
  EXPECT_EQ(ReadWithPil("rgb.png").components, 3u);
  // The first pixel holds 0, 1, 2 and the second 3, 4, 5, so index 4 is the second pixel's green.
  // Stored plane by plane, index 4 would be the red of the fifth pixel, 12.
  EXPECT_EQ(ReadWithPil("rgb.png").values[4], 4.0) << "components innermost";
}

TEST(ReferenceReaders, DifferencesAndFailuresAreNamed)
{
  ReferenceImage a;
  a.read = true;
  a.size = { 2, 1 };
  a.values = { 1.0, 2.0 };
  ReferenceImage b = a;
  EXPECT_EQ(FirstDifference(a, b), "");
  b.size = { 2 };
  EXPECT_EQ(FirstDifference(a, b), "") << "axes of size 1 at the end do not count";
  b.values[1] = 3.0;
  EXPECT_EQ(FirstDifference(a, b), "value 1: 2 against 3");

  // The unnamed stream is destroyed at the end of the statement, so the text is on disk before the
  // readers open the file.
  std::ofstream("junk.nii") << "no image at all";
  for (const ReferenceImage& failed : { ReadWithPlainItk("junk.nii"), ReadWithPlainItkInChild("junk.nii"),
                                        ReadWithNibabelReference("junk.nii"), ReadWithPil("junk.nii") })
  {
    EXPECT_FALSE(failed.read) << failed.reader;
    EXPECT_FALSE(failed.error.empty()) << failed.reader;
  }
  EXPECT_NE(FirstDifference(ReadWithPlainItk("junk.nii"), a).find("read: 0"), std::string::npos);
}
}
