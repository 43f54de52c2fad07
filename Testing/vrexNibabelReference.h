#ifndef VREXNIBABELREFERENCE_H
#define VREXNIBABELREFERENCE_H

// NIfTI and Analyze files as Debian's nibabel reads and writes them (through
// the system python3), the independent reference of the image readers' values.

#include <cstddef>
#include <string>
#include <vector>

namespace vrex::testing
{
  /** What nibabel's get_fdata() gives for a file. */
  struct NibabelImage
  {
    /** Whether nibabel reads the file. */
    bool read = false;
    /** The sizes of the axes, first axis first. */
    std::vector<std::size_t> shape;
    /** The values (scl_slope·stored + scl_inter), the first axis fastest. */
    std::vector<double> values;
  };

  /** The file as nibabel reads it. */
  NibabelImage ReadWithNibabel(const std::string& path);

  /** One scaled file that nibabel writes. */
  struct ScaledNiftiFile
  {
    /** Its stored type (numpy's name: "int16", "uint8", "int32", "float32"). */
    std::string storedType;
    /** ".nii", ".nii.gz" or ".hdr" (with its ".img"). */
    std::string form;
    std::string path;
  };

  /** Writes 5 x 4 x 3 images of each stored type and file form with scl_slope
   * and scl_inter into folder: nibabel chooses them for the integer types,
   * the float32 files get 0.5 and -3.25. Throws std::runtime_error where
   * python3 cannot write them. */
  std::vector<ScaledNiftiFile> WriteScaledNiftiWithNibabel(const std::string& folder);
}

#endif
