// PixelDumpTool and GenericFittingTool run as real processes on files whose
// spacing no grid has (1e200 and 1e-200 mm: ITK's index-to-physical matrix
// of such a grid cannot be inverted in double, and vnl aborts the program on
// it): NRRD, MetaImage and VTK files written here, DICOM files by pydicom.
// Each program refuses the file by name, naming the spacing, and ends with
// its exit code for a failed run.

#include "vrexCmdAppsTestSupport.h"

#include <vrexPythonTestSupport.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
  using namespace vrex::testing;
  namespace fs = std::filesystem;

  // 8 x 8 x 4 shorts of zeros behind the header.
  const std::string Zeros(2 * 8 * 8 * 4, '\0');

  std::string WriteHeaderFile(const std::string& name, const std::string& spacing)
  {
    const std::string path = fs::absolute(name).string();
    std::ofstream out(path, std::ios::binary);
    const std::string extension = fs::path(name).extension().string();
    if (extension == ".nrrd")
      out << "NRRD0004\ntype: short\ndimension: 3\nsizes: 8 8 4\nspacings: " << spacing
          << " 1 1\nendian: little\nencoding: raw\n\n";
    else if (extension == ".mha")
      out << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
             "CompressedData = False\nElementSpacing = "
          << spacing << " 1 1\nDimSize = 8 8 4\nElementType = MET_SHORT\nElementDataFile = LOCAL\n";
    else
      out << "# vtk DataFile Version 3.0\nspacing\nBINARY\nDATASET STRUCTURED_POINTS\nDIMENSIONS 8 8 4\nSPACING "
          << spacing << " 1 1\nORIGIN 0 0 0\nPOINT_DATA 256\nSCALARS s short 1\nLOOKUP_TABLE default\n";
    out << Zeros;
    return path;
  }

#ifdef VREX_CMDAPPS_WITH_DICOM
  // A DICOM file by pydicom (the corpus's writer) of that Pixel Spacing, in a
  // folder of its own.
  std::string WriteDicomFile(const std::string& folder, const std::string& spacing)
  {
    fs::create_directories(folder);
    const std::string list = fs::absolute(folder + ".tsv").string();
    std::ofstream(list) << folder << "/file.dcm\tpy: dcm(OUT, rows=8, columns=8, extra={'PixelSpacing': ['" << spacing
                        << "', '1']})\n";
    const ProgramRun run = RunProgram("/bin/sh", { "-c", std::string("exec ") + SystemPython + " " +
                                                           VREX_OUTSIDE_ENCODERS_SCRIPT + " \"$0\" < \"$1\"",
                                                   fs::current_path().string(), list });
    EXPECT_NE(std::string::npos, run.out.find("made " + folder + "/file.dcm")) << run.out << run.err;
    return fs::absolute(folder + "/file.dcm").string();
  }
#endif

  struct UnboundedFile
  {
    std::string path;
    // The spacing as the refusal shows it (printf's %g).
    std::string shown;
  };

  std::vector<UnboundedFile> WriteUnboundedFiles()
  {
    std::vector<UnboundedFile> files;
    const struct
    {
      const char* written;
      const char* shown;
      const char* tag;
    } spacings[] = { { "1e200", "1e+200", "huge" }, { "1e-200", "1e-200", "tiny" } };
    for (const auto& spacing : spacings)
    {
      for (const char* extension : { ".nrrd", ".mha", ".vtk" })
        files.push_back(
          { WriteHeaderFile(std::string("spacing_") + spacing.tag + extension, spacing.written), spacing.shown });
#ifdef VREX_CMDAPPS_WITH_DICOM
      files.push_back({ WriteDicomFile(std::string("dicom_spacing_") + spacing.tag, spacing.written), spacing.shown });
#endif
    }
    return files;
  }

  TEST(CmdAppsUnboundedGeometry, FilesOfSpacingsNoGridHasAreRefusedByNameAndNoProgramEnds)
  {
    const std::vector<UnboundedFile> files = WriteUnboundedFiles();
    std::vector<std::vector<std::string>> programs = { { "PixelDumpTool", "-o", "dump.csv" } };
#ifdef VREX_CMDAPPS_WITH_MODELFIT
    programs.push_back({ "GenericFittingTool", "-o", "fit.nrrd" });
#endif
    for (const UnboundedFile& file : files)
      for (const std::vector<std::string>& program : programs)
      {
        SCOPED_TRACE(program[0] + " " + file.path);
        std::vector<std::string> arguments = { "-i", file.path };
        arguments.insert(arguments.end(), program.begin() + 1, program.end());
        const ProgramRun run = RunProgram(ProgramPath(program[0]), arguments);
        EXPECT_EQ(1, run.exitCode) << run.out << run.err;
        const std::string text = run.out + run.err;
        EXPECT_NE(std::string::npos, text.find(file.path)) << text;
        EXPECT_NE(std::string::npos, text.find("its spacing " + file.shown + " along axis "))
          << text;
        EXPECT_NE(std::string::npos, text.find("is not within the 1e-30 to 1e30 mm of an image's grid")) << text;
        EXPECT_FALSE(FileExists(program[2]));
      }
  }
} // namespace
