/*
 * Runs tables of paths through the splitting and joining functions of FileDispatch, which work on
 * text and need no files on disk.
 */
#include "crgFileDispatch.h"

#include <gtest/gtest.h>

#include <vector>

using crg::core::FileDispatch;

TEST(FileDispatch, PartsOfAPath)
{
  struct PathCase
  {
    std::string path;
    std::string name;
    std::string extension;
    std::string fullName;
    std::string directory;
  };
  // Only the last dot starts the extension, so reg.crgr.xml keeps .crgr in its name. A backslash
  // separates only for the directory, which comes back with forward slashes; name and full name
  // keep the whole string.
  const std::vector<PathCase> cases = {
    { "reg.crgr.xml", "reg.crgr", ".xml", "reg.crgr.xml", "" },
    { "/data/reg/a_D_field.nrrd", "a_D_field", ".nrrd", "a_D_field.nrrd", "/data/reg" },
    { "dir/noextension", "noextension", "", "noextension", "dir" },
    { "C:\\data\\a.nrrd", "C:\\data\\a", ".nrrd", "C:\\data\\a.nrrd", "C:/data" },
    { "", "", "", "", "" },
  };
  for (const PathCase& c : cases)
  {
    SCOPED_TRACE(c.path);
    const FileDispatch dispatch(c.path);
    EXPECT_EQ(c.name, dispatch.getName());
    EXPECT_EQ(c.extension, dispatch.getExtension());
    EXPECT_EQ(c.fullName, dispatch.getFullName());
    EXPECT_EQ(c.directory, dispatch.getPath());
    // The static forms must agree with the object built from the same path.
    EXPECT_EQ(c.name, FileDispatch::getName(c.path));
    EXPECT_EQ(c.extension, FileDispatch::getExtension(c.path));
    EXPECT_EQ(c.fullName, FileDispatch::getFullName(c.path));
    EXPECT_EQ(c.directory, FileDispatch::getPath(c.path));
  }
}

TEST(FileDispatch, JoiningAndSeparators)
{
  struct JoinCase
  {
    std::string directory;
    std::string file;
    std::string expected;
  };
  // Joining puts one slash between the parts, adds none after an existing slash or an empty
  // directory, and keeps it when the file is empty.
  const std::vector<JoinCase> cases = {
    { "C:\\data", "a.nrrd", "C:/data/a.nrrd" },
    { "", "a.nrrd", "a.nrrd" },
    { "dir/", "a.nrrd", "dir/a.nrrd" },
    { "dir", "a.nrrd", "dir/a.nrrd" },
    { "/", "a.nrrd", "/a.nrrd" },
    { "dir", "", "dir/" },
  };
  for (const JoinCase& c : cases)
  {
    EXPECT_EQ(c.expected, FileDispatch::createFullPath(c.directory, c.file)) << c.directory << " + " << c.file;
    // Covers calls with C strings.
    EXPECT_EQ(c.expected, FileDispatch::createFullPath(c.directory.c_str(), c.file.c_str()));
  }
  EXPECT_EQ("a/b/c", FileDispatch::ensureCorrectOSPathSeparator("a\\b/c"));
}
