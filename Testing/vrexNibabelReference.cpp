/*
 * Uses nibabel through Python scripts as an independent reader and writer of NIfTI files.
 * ReadWithNibabel passes the values through a temporary file of raw doubles and the shape through
 * the script's output. WriteScaledNiftiWithNibabel lets a script write scaled files and parses the
 * list it prints. A failed script gives an unread image in the first case and an exception in the
 * second.
 */
#include "vrexNibabelReference.h"

#include "vrexPythonTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vrex::testing
{
  namespace
  {
    // Writes get_fdata() of argv[1] as float64, the first axis fastest, into
    // argv[2] and prints the shape.
    const char* const ReadScript = R"(
import sys, numpy, nibabel
image = nibabel.load(sys.argv[1])
values = numpy.asarray(image.get_fdata(), dtype=numpy.float64)
values.flatten(order='F').tofile(sys.argv[2])
print(' '.join(str(n) for n in values.shape))
)";

    // Writes the scaled files into argv[1] and prints "type form path" for each.
    const char* const WriteScript = R"(
import os, sys, numpy, nibabel
folder = sys.argv[1]
random = numpy.random.default_rng(7)
for stored in ['int16', 'uint8', 'int32', 'float32']:
    for form in ['.nii', '.nii.gz', '.hdr']:
        values = random.random((5, 4, 3)) * 100.0 - 20.0
        kind = nibabel.Nifti1Pair if form == '.hdr' else nibabel.Nifti1Image
        header = nibabel.Nifti1Header()
        header.set_data_dtype(stored)
        image = kind(values.astype(stored) if stored == 'float32' else values, numpy.eye(4), header)
        if stored == 'float32':
            image.header.set_slope_inter(0.5, -3.25)
        # Stems of their own: niftilib reads the data of "x.nii" for "x.nii.gz"
        # where both lie in one folder.
        path = os.path.join(folder, 'scaled_' + stored + '_' + form.replace('.', '') + form)
        image.to_filename(path)
        proxy = nibabel.load(path).dataobj
        assert proxy.slope != 1.0 and proxy.inter != 0.0, path
        print(stored, form, path)
)";
  }

  NibabelImage ReadWithNibabel(const std::string& path)
  {
    NibabelImage image;
    // Beside the test's other files (its working directory).
    const std::string valuesFile =
      (std::filesystem::current_path() / (std::filesystem::path(path).filename().string() + ".nibabel.f64")).string();
    const ProgramRun run = RunPython(ReadScript, { path, valuesFile });
    if (run.exitCode != 0)
      return image;
    std::istringstream shape(run.out);
    // Grows into the number of values: a printed shape of "5 4 3" gives 60, and an empty shape
    // leaves 1 for a single value.
    std::size_t count = 1;
    for (std::size_t size = 0; shape >> size; count *= size)
      image.shape.push_back(size);
    // Must be sized before the read, which writes straight into the vector's memory.
    image.values.resize(count);
    std::ifstream values(valuesFile, std::ios::binary);
    values.read(reinterpret_cast<char*>(image.values.data()),
                static_cast<std::streamsize>(count * sizeof(double)));
    // True only when all bytes arrived, 480 for 60 values. After a short read, shape and values
    // are filled but read stays false.
    image.read = static_cast<std::size_t>(values.gcount()) == count * sizeof(double);
    // Closed before the removal, since some systems refuse to delete an open file.
    values.close();
    std::remove(valuesFile.c_str());
    return image;
  }

  std::vector<ScaledNiftiFile> WriteScaledNiftiWithNibabel(const std::string& folder)
  {
    // The folder must exist, as the script creates files but no directories. Its assertion on
    // slope and intercept also ends in a non-zero exit code, so a file that came out unscaled
    // throws here.
    const ProgramRun run = RunPython(WriteScript, { folder });
    if (run.exitCode != 0)
      throw std::runtime_error("nibabel cannot write the scaled files: " + run.err);
    std::vector<ScaledNiftiFile> files;
    std::istringstream lines(run.out);
    // Four stored types in three forms give 12 entries. Extraction splits at white space, so the
    // folder's path must contain none. For ".hdr" the path names the header, and the values lie in
    // the image file beside it.
    for (ScaledNiftiFile file; lines >> file.storedType >> file.form >> file.path;)
      files.push_back(file);
    return files;
  }
}
