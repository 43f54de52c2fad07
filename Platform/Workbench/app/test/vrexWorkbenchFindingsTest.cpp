// The files of the fuzzing campaigns on the image, DICOM, segmentation and
// registration readers, each given to the real programs as a user opens it:
// to the workbench in a folder of its own, then the Colin27 head, under an
// address-space limit of 6 GB, and to PixelDumpTool. A damaged file is
// refused with a message naming it within a few seconds and at a small peak
// of resident memory; a sound one loads, and PixelDumpTool dumps the values
// an independent reader gives (nibabel for NIfTI, ITK's own reader
// otherwise); neither program ends on it, and the workbench loads the head.
// The files come from the corpora that CTest replays; a file the corpus does
// not hold (yet) is skipped.
#include "crgAddressSpaceLimit.h"
#include "crgTestSupport.h"
#include "vrexPythonTestSupport.h"
#include "vrexReferenceReaders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{
const char* const FindingsHead = "/usr/share/mricron/templates/ch2.nii.gz";

enum class FindingOutcome
{
  Refused,
  Loads,
  // Sound, but large: loads where the memory allows, or is refused by name.
  LoadsOrRefused
};

// How the file is opened: as an image or data file, or with
// "--segmentation" as a mask or label image, or by its name alone from its
// own folder (the programs' working directory), or as a registration file
// (with the system's plug-ins, whose registration module reads it).
enum class FindingOpened
{
  AsFile,
  AsSegmentation,
  ByNameInItsFolder,
  AsRegistration
};

// Whether PixelDumpTool is given the file too: not a sound image of
// hundreds of millions of voxels, whose table would be gigabytes.
enum class FindingDumped
{
  Dumped,
  NotDumped
};

struct Finding
{
  const char* corpus;
  const char* name;
  FindingOpened opened;
  FindingOutcome outcome;
  // The peak resident memory of the whole run.
  double peakMegabytes;
  // From the program's start to the refusal, start-up included.
  double refusedWithinSeconds;
  FindingDumped dumped = FindingDumped::Dumped;
};

void PrintTo(const Finding& finding, std::ostream* os)
{
  *os << finding.name;
}

// Besides the files themselves the program takes about 250 MB here (Qt,
// VTK, the views and the head); a refusal before allocating adds little.
constexpr double RefusalPeakMegabytes = 1000.0;
// The program starts in about a second; a refusal follows soon.
constexpr double RefusalSeconds = 10.0;
// A sound image is read in full before its conversion may be refused.
constexpr double ReadInFullSeconds = 60.0;
// With the system's plug-ins the program takes a few seconds longer to start.
constexpr double ProductRefusalSeconds = 20.0;

const Finding Findings[] = {
  // Headers that claim far more image data than their files hold.
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_ascii_claims_1.6GB.nrrd", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_ascii_claims_5GB.nrrd", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_bzip2_junk_claims_1.6GB.nrrd", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_hex_claims_1.6GB.nrrd", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_text_claims_1.6GB.nrrd", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_pattern_claims_1.6GB.nhdr", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "bmp_claims_1.6GB.bmp", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "gipl_claims_1.6GB.gipl", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "gipl_truncated_4x4x2_holds_2_bytes.gipl", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "jpeg_header_claims_900MB.jpg", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "vtk_ascii_claims_1.6GB.vtk", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "vtk_binary_claims_1.6GB.vtk", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "vtk_truncated_4x4x2_holds_2_bytes.vtk", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  // Scaled NIfTI files are sound.
  { VREX_IMAGE_FINDINGS_DIR, "nifti_scaled_int16_2x3x4.nii", FindingOpened::AsFile, FindingOutcome::Loads, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nifti_scaled_int16_2x3x4.nii.gz", FindingOpened::AsFile, FindingOutcome::Loads,
    RefusalPeakMegabytes, RefusalSeconds },
  // Compressed DICOM data that claims thousands of times its bytes.
  { VREX_DICOM_FINDINGS_DIR, "jpeg_claims_2GB_from_110KB.dcm", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "jpeg_claims_5GB_from_260KB.dcm", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  // Spacings of 1e200 and 1e-200 mm: no grid's, whose matrices ITK cannot
  // invert (vnl ended the programs on them).
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_spacing_1e200_ended_the_programs.nrrd", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_spacing_1e-200_ended_the_programs.nrrd", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "metaimage_spacing_1e200_ended_the_programs.mha", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "metaimage_spacing_1e-200_ended_the_programs.mha", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "vtk_spacing_1e200_ended_the_programs.vtk", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "vtk_spacing_1e-200_ended_the_programs.vtk", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "dicom_pixel_spacing_1e200_ended_the_programs.dcm", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "dicom_pixel_spacing_1e-200_ended_the_programs.dcm", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  // Segmentations: 65535 labels load at once; zero-length time steps are
  // refused; 800 MB and 1150 MB of zeros are sound images, whose label
  // images take two bytes a voxel beside them (three times the image in
  // all) where the limit leaves room for that.
  { VREX_SEGMENTATION_FINDINGS_DIR, "labels_65535_distinct.nrrd", FindingOpened::AsSegmentation, FindingOutcome::Loads,
    RefusalPeakMegabytes, RefusalSeconds },
  { VREX_SEGMENTATION_FINDINGS_DIR, "zero_length_steps_denormal_duration.mha", FindingOpened::AsSegmentation,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_SEGMENTATION_FINDINGS_DIR, "zeros_800MB_gzip.nrrd", FindingOpened::AsSegmentation,
    FindingOutcome::LoadsOrRefused, RefusalPeakMegabytes + 3 * 800.0, ReadInFullSeconds, FindingDumped::NotDumped },
  { VREX_SEGMENTATION_FINDINGS_DIR, "zeros_1150MB_gzip.nrrd", FindingOpened::AsSegmentation,
    FindingOutcome::LoadsOrRefused, RefusalPeakMegabytes + 3 * 1150.0, ReadInFullSeconds, FindingDumped::NotDumped },
  // JPEG files cut in their header (ITK's JPEG reader ends the program on
  // them), RLE8 BMP runs, absolute runs and deltas beyond the image, unknown
  // BMP compression codes, a TIFF strip claiming 1.8 GB.
  { VREX_IMAGE_FINDINGS_DIR, "jpeg_soi_only_2_bytes_crashes.jpg", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "jpeg_cut_in_huffman_table_167_bytes_crashes.jpg", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "jpeg_cut_before_scan_305_bytes_crashes.jpg", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "bmp_rle8_runs_beyond_image_crashes.bmp", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "bmp_rle8_absolute_250_in_6x5_crashes.bmp", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "bmp_rle8_delta_dx200_in_6x5_crashes.bmp", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "bmp_rle8_delta_dy50_in_6x5_crashes.bmp", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "bmp_compression_7_claims_1.6GB_loads_4.7GB.bmp", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "bmp_compression_7_no_data_loads_zeros.bmp", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "tiff_lzw_claims_1.8GB_takes_1.8GB.tif", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  // BMP pixel data offsets inside the headers or the palette; RLE8 image
  // sizes (biSizeImage) of 0 (ITK's reader loads zeros) and 0xFFFFFFFF (it
  // ends the program).
  { VREX_IMAGE_FINDINGS_DIR, "bmp_24bit_data_offset_0_loads_header_bytes_as_pixels.bmp", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "bmp_8bit_data_offset_54_inside_palette_loads_palette_as_pixels.bmp",
    FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "bmp_8bit_palette_overlapping_pixel_data_loads.bmp", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "bmp_rle8_6x5_sizeimage_0_loads_all_zeros.bmp", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "bmp_rle8_6x5_sizeimage_ffffffff_crashes.bmp", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  // Sound raster files that ITK 5.2's readers refuse or read wrong: a V5 BMP
  // header, JFIF 2.01, 32-bit integer TIFF, RGB in separate planes, a TIFF
  // DateTime tag shorter than the format's 20 characters (2D
  // images, which PixelDumpTool does not take: it dumps 3D and 4D ones).
  { VREX_IMAGE_FINDINGS_DIR, "bmp_v5_24bit_7x5_imagemagick_refused_as_not_bmp.bmp", FindingOpened::AsFile,
    FindingOutcome::Loads, RefusalPeakMegabytes, RefusalSeconds, FindingDumped::NotDumped },
  { VREX_IMAGE_FINDINGS_DIR, "jpeg_jfif_version_2.01_refused_as_not_read_in_full.jpg", FindingOpened::AsFile,
    FindingOutcome::Loads, RefusalPeakMegabytes, RefusalSeconds, FindingDumped::NotDumped },
  { VREX_IMAGE_FINDINGS_DIR, "tiff_int32_10x7_pil_loads_all_zeros.tif", FindingOpened::AsFile, FindingOutcome::Loads,
    RefusalPeakMegabytes, RefusalSeconds, FindingDumped::NotDumped },
  { VREX_IMAGE_FINDINGS_DIR, "tiff_uint32_10x7_tifffile_loads_all_zeros.tif", FindingOpened::AsFile,
    FindingOutcome::Loads, RefusalPeakMegabytes, RefusalSeconds, FindingDumped::NotDumped },
  { VREX_IMAGE_FINDINGS_DIR, "tiff_rgb_planar_separate_loads_as_rgba_alpha_255.tif", FindingOpened::AsFile,
    FindingOutcome::Loads, RefusalPeakMegabytes, RefusalSeconds, FindingDumped::NotDumped },
  { VREX_IMAGE_FINDINGS_DIR, "tiff_datetime_count_below_20_overreads_in_itk_ReadTIFFTags.tif", FindingOpened::AsFile,
    FindingOutcome::Loads, RefusalPeakMegabytes, RefusalSeconds, FindingDumped::NotDumped },
  // MetaImage element types no rule covers, text data with a word that is
  // no number, VTK text headers damaged so that the data cannot be counted.
  { VREX_IMAGE_FINDINGS_DIR, "metaimage_elementtype_ff_binary_3_of_48_bytes_loads_zeros.mha", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "metaimage_elementtype_ff_text_3_of_24_values_loads.mha", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "metaimage_elementtype_ff_text_claims_1.6GB_loads_after_50s.mha", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "metaimage_text_data_non_number_loads_zeros.mha", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "vtk_ascii_damaged_header_claims_1.6GB_loads_after_15s.vtk", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "vtk_ascii_non_number_loads_zeros.vtk", FindingOpened::AsFile, FindingOutcome::Refused,
    RefusalPeakMegabytes, RefusalSeconds },
  // Sound NIfTI files: a slope of 0 means no scaling; a pair whose data
  // starts at vox_offset 32, also named without a folder.
  { VREX_IMAGE_FINDINGS_DIR, "nifti_uint8_scl_slope0_scl_inter5_loads_plus5.nii", FindingOpened::AsFile,
    FindingOutcome::Loads, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "pair_off32.hdr", FindingOpened::AsFile, FindingOutcome::Loads, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "pair_off32.hdr", FindingOpened::ByNameInItsFolder, FindingOutcome::Loads,
    RefusalPeakMegabytes, RefusalSeconds },
  // NRRD data-file values with "%s" and "%n": no pattern of "%d" form, so
  // ITK's reader takes them for one file name; read as that or refused.
  { VREX_IMAGE_FINDINGS_DIR, "fmt_s.nhdr", FindingOpened::AsFile, FindingOutcome::LoadsOrRefused,
    RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "fmt_n.nhdr", FindingOpened::AsFile, FindingOutcome::LoadsOrRefused,
    RefusalPeakMegabytes, RefusalSeconds },
  // DICOM: compressed frames claiming 4.3 GB from 300 KB, native pixel data
  // shorter than the header says (pydicom refuses these), a file that kept
  // the helper busy.
  { VREX_DICOM_FINDINGS_DIR, "jpeg2000_300KB_claims_4.3GB_takes_4.2GB.dcm", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "jpegls_300KB_claims_4.3GB_takes_4.2GB.dcm", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "native_pixel_element_40_of_60_bytes_loads_with_zeros.dcm", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "native_pixel_element_2_of_60_bytes_loads.dcm", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "multiframe_3_frames_data_for_2_loads_zeros.dcm", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "gdcm_27s_757MB_in_helper_then_refused.dcm", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  // Deflated data sets that end inside their pixel data.
  { VREX_DICOM_FINDINGS_DIR, "deflated_dataset_ends_after_4_of_60_pixel_bytes_loads_28_zeros.dcm", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "deflated_dataset_ends_after_30_of_60_pixel_bytes_loads_15_zeros.dcm", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "campaign_mutant_deflated_dataset_cut_in_pixel_data_loads.dcm", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  // Files that ended, froze or fooled the program inside a third-party reader
  // (now read in the reader process) or loaded values that are not the
  // file's: refused by name, or read with the format reader's values.
  { VREX_IMAGE_FINDINGS_DIR, "nifti_sizeof_hdr_0_srow_nan_aborts.nii", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nifti_magic_n+2_srow_nan_aborts.nii", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nifti_640_bytes_sizeof_hdr_bad_dim5_32767_hangs.nii", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nifti_4d_dim4_0_loads_one_step_of_two.nii", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nifti_dim2_minus1_loads_one_row_of_four.nii", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nifti_vox_offset_0_product_reads_352_itk_348_nibabel_0.nii", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nifti_pair_magic_n+2_loads_all_zeros.hdr", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nifti_scaled_magic_zeroed_loads_unscaled_as_analyze.nii", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nifti_scl_inter_nan_loads_as_inter_0.nii", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nifti_scl_slope_1e-30_refused_as_slope_0.000000.nii", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "gipl_dims_5x4x0_loads_first_slice_of_3.gipl", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "metaimage_spacing_2x_refused_as_no_such_file.mha", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_sizes_1.5_3_2_loads_1x3x2_of_4x3x2_data.nrrd", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nrrd_gzip_trailing_gzip_header_loads_itk_refuses.nrrd", FindingOpened::AsFile, FindingOutcome::LoadsOrRefused, RefusalPeakMegabytes,
    RefusalSeconds },
  // TIFF samples of sample format 4 (void), strip offsets of another count
  // than the byte counts, MetaImage sizes and offsets of more numbers than
  // axes: refused by name. A 2-bit grey TIFF reads as PIL reads it.
  { VREX_IMAGE_FINDINGS_DIR, "tiff_32bit_sampleformat_void_loads_first_quarter_as_uint8.tif", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "tiff_float_stripoffsets_count3_first_0_loads_header_bytes_as_pixels.tif",
    FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "tiff_grey_2bit_loads_as_rgba.tif", FindingOpened::AsFile, FindingOutcome::Loads,
    RefusalPeakMegabytes, RefusalSeconds, FindingDumped::NotDumped },
  { VREX_IMAGE_FINDINGS_DIR, "metaimage_dimsize_5_3_3_3_for_3_axes_loads_45_of_60_values.mha", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "metaimage_offset_4_numbers_for_3_axes_loads_first_three.mha", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "highbit_0_of_12_bits_loads_all_zeros.dcm", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "onebit_3x3x3_last_3_pixels_0.dcm", FindingOpened::AsFile, FindingOutcome::Loads, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "onebit_3x3_all_ones_last_pixel_0.dcm", FindingOpened::AsFile, FindingOutcome::Loads, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "rgb_with_1_sample_112_of_336_bytes_loads_memory_not_in_file.dcm", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "monochrome1_on_3_samples_loads_a_third_as_grey.dcm", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "rescale_intercept_nan_loads_as_0.dcm", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "rescale_slope_nan_loads_as_1.dcm", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "rescale_slope_without_intercept_applied_pydicom_not.dcm", FindingOpened::AsFile, FindingOutcome::LoadsOrRefused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "photometric_M_loads_inverted.dcm", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "photometric_MONOCHROME_truncated_loads_inverted.dcm", FindingOpened::AsFile, FindingOutcome::Refused, RefusalPeakMegabytes,
    RefusalSeconds },
  // Values of 30 and 32 KB that the reader refuses and the program once
  // died wording (a MetaImage data-file name, a DICOM Photometric
  // Interpretation); a NIfTI quaternion far longer than 1; Analyze pairs,
  // one with SPM's matrix file beside it (nibabel's geometry).
  { VREX_IMAGE_FINDINGS_DIR, "metaimage_datafile_name_30KB_ended_the_program_wording_it.mhd", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_DICOM_FINDINGS_DIR, "photometric_32KB_ended_the_program_wording_it.dcm", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "nifti_quaternion_far_longer_than_1_loads.nii", FindingOpened::AsFile,
    FindingOutcome::Refused, RefusalPeakMegabytes, RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "analyze_plain.hdr", FindingOpened::AsFile, FindingOutcome::Loads, RefusalPeakMegabytes,
    RefusalSeconds },
  { VREX_IMAGE_FINDINGS_DIR, "analyze_spm_origin.hdr", FindingOpened::AsFile, FindingOutcome::Loads,
    RefusalPeakMegabytes, RefusalSeconds },
  // A registration whose field file is a damaged DICOM file: no DICOM
  // parsing happens in the program.
  { VREX_REGISTRATION_FINDINGS_DIR, "field3D.crgr", FindingOpened::AsRegistration, FindingOutcome::Refused,
    RefusalPeakMegabytes, ProductRefusalSeconds },
};

struct FindingRun
{
  bool exitedNormally = false;
  int exitCode = -1;
  QString output;
  // From the start to the first line that names the file; negative when no
  // line does.
  double namedAfterSeconds = -1.0;
  double peakMegabytes = 0.0;
};

// The corpus file by its name, in the corpus folder or one of its
// subfolders; empty when the corpus does not hold it.
QString findInCorpus(const QString& corpus, const QString& name)
{
  QDirIterator it(corpus, { name }, QDir::Files, QDirIterator::Subdirectories);
  return it.hasNext() ? it.next() : QString();
}

// A copy of the file in a folder of its own; a file in a subfolder of its
// corpus comes with its neighbours there (the data files a header names).
QString copyFindingAlone(const QString& corpus, const QString& file, const QString& folder)
{
  QDir().mkpath(folder);
  const QFileInfo info(file);
  const bool withNeighbours = QDir(corpus).absolutePath() != info.absolutePath();
  const QStringList names =
    withNeighbours ? QDir(info.absolutePath()).entryList(QDir::Files) : QStringList({ info.fileName() });
  for (const QString& name : names)
  {
    QFile::remove(folder + "/" + name);
    EXPECT_TRUE(QFile::copy(info.absolutePath() + "/" + name, folder + "/" + name)) << name.toStdString();
  }
  return folder + "/" + info.fileName();
}

// The program (arguments for GNU time, which reports its peak resident
// memory into timeFile) in the working directory, its output read as it
// comes; named: the first time a line names the file other than
// skippedLine.
FindingRun runWatched(const QStringList& arguments, const QString& workingDirectory, const QString& file,
                      const QString& timeFile, const QString& skippedLine = QString())
{
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("VREX_PLUGIN_PATH");
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setWorkingDirectory(workingDirectory);
  FindingRun run;
  QElapsedTimer clock;
  clock.start();
  process.start("/usr/bin/time", QStringList({ "-f", "peak-rss-kb %M", "-o", timeFile }) + arguments);
  while (process.state() != QProcess::NotRunning && clock.elapsed() < 120000)
  {
    process.waitForReadyRead(50);
    run.output += QString::fromLocal8Bit(process.readAll());
    if (run.namedAfterSeconds < 0 && QString(run.output).remove(skippedLine).contains(file))
      run.namedAfterSeconds = clock.elapsed() / 1000.0;
  }
  if (process.state() != QProcess::NotRunning)
    process.kill();
  process.waitForFinished();
  run.output += QString::fromLocal8Bit(process.readAll());
  if (run.namedAfterSeconds < 0 && QString(run.output).remove(skippedLine).contains(file))
    run.namedAfterSeconds = clock.elapsed() / 1000.0;
  run.exitedNormally = process.exitStatus() == QProcess::NormalExit;
  run.exitCode = process.exitCode();
  QFile times(timeFile);
  if (times.open(QIODevice::ReadOnly))
  {
    const QString text = QString(times.readAll());
    // GNU time reports a child that a signal ended ("Command terminated by
    // signal 11") and exits normally itself.
    if (text.contains("terminated by signal"))
      run.exitedNormally = false;
    const QRegularExpressionMatch peak = QRegularExpression("peak-rss-kb (\\d+)").match(text);
    if (peak.hasMatch())
      run.peakMegabytes = peak.captured(1).toDouble() / 1024.0;
  }
  return run;
}

// How the file is named to a program: by its name alone from its folder, or
// by its path.
QString fileArgument(const QString& file, FindingOpened opened)
{
  return opened == FindingOpened::ByNameInItsFolder ? QFileInfo(file).fileName() : file;
}

// The workbench on the file and the head under the address-space limit.
FindingRun runWorkbenchOnFinding(const QString& file, FindingOpened opened, const QString& folder)
{
  QStringList arguments = { "prlimit", "--as=6000000000", VREX_WORKBENCH_PROGRAM, "--plugin-path",
                            HOST_TEST_PLUGIN_DIR, "--preferences", folder + "/preferences.xml", "--no-intro" };
  if (opened == FindingOpened::AsRegistration)
    arguments += { "--plugin-path", PRODUCT_PLUGIN_DIR };
  if (opened == FindingOpened::AsSegmentation)
    arguments += { "--segmentation", file };
  else
    arguments += fileArgument(file, opened);
  arguments += { FindingsHead, "--screenshot", folder + "/shot.png", "--quit-after", "3000" };
  return runWatched(arguments, folder, fileArgument(file, opened), folder + "/time.txt");
}

// PixelDumpTool on the file alone, its table into dump.csv of the folder.
FindingRun runPixelDumpOnFinding(const QString& file, FindingOpened opened, const QString& folder)
{
  const QString input = fileArgument(file, opened);
  return runWatched({ VREX_PIXEL_DUMP_PROGRAM, "-i", input, "-o", folder + "/dump.csv" }, folder, input,
                    folder + "/dump-time.txt", "Input: " + input + "\n");
}

// The length of the longest line of a program's output: a refusal and the
// log's lines of it quote a file's values cut to a readable length, however
// long the value.
int longestLine(const QString& output)
{
  int longest = 0;
  for (const QString& line : output.split('\n'))
    longest = std::max(longest, int(line.size()));
  return longest;
}

// The program (the workbench on the head, or PixelDumpTool) with a reader
// that answers every image with an error of bytes bytes (a stand-in for the
// reader's work preloaded into its reader processes): the refusal names the
// file, shows the error cut to a readable length, and the program ends by
// itself with exit code 1.
TEST(vrexWorkbenchLongReaderErrors, AreRefusedByNameAtAReadableLength)
{
  if (crg::testing::underSanitizer)
    GTEST_SKIP() << "a preloaded library cannot go ahead of a sanitizer's runtime in the reader";
  if (!QFileInfo::exists(FindingsHead))
    GTEST_SKIP() << FindingsHead << " is not installed";
  const QString folder = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/long_reader_errors";
  QDir().mkpath(folder);
  for (const char* standIn : { "an error of 64 KB", "an error of 64 MB" })
    for (const bool workbench : { true, false })
    {
      SCOPED_TRACE(std::string(standIn) + (workbench ? " workbench" : " PixelDumpTool"));
      QStringList arguments = { "env", QString("LD_PRELOAD=") + VREX_READER_STAND_IN_LIBRARY,
                                QString("VREX_READER_STAND_IN=") + standIn };
      if (workbench)
        arguments += { VREX_WORKBENCH_PROGRAM, "--plugin-path", HOST_TEST_PLUGIN_DIR, "--preferences",
                       folder + "/preferences.xml", "--no-intro", FindingsHead, "--screenshot", folder + "/shot.png",
                       "--quit-after", "3000" };
      else
        arguments += { VREX_PIXEL_DUMP_PROGRAM, "-i", FindingsHead, "-o", folder + "/dump.csv" };
      const FindingRun run = runWatched(arguments, folder, FindingsHead, folder + "/time.txt",
                                        workbench ? QString() : QString("Input: ") + FindingsHead + "\n");
      const std::string output = run.output.toStdString();
      ASSERT_TRUE(run.exitedNormally) << output.substr(0, 2000);
      EXPECT_EQ(1, run.exitCode) << output.substr(0, 2000);
      EXPECT_GE(run.namedAfterSeconds, 0.0) << output.substr(0, 2000);
      EXPECT_TRUE(run.output.contains(QString("Cannot read the image \"") + FindingsHead + "\": xxxxxxxx"))
        << output.substr(0, 2000);
      EXPECT_TRUE(run.output.contains(QString::fromUtf8("\xE2\x80\xA6"))) << output.substr(0, 2000);
      // The program's own lines besides the refusal, and the refusal at
      // most twice (the log and the message) at its most.
      EXPECT_LT(output.size(), 20000u) << output.substr(0, 2000);
    }
}

// The values of the file as the independent reader reads them: nibabel for
// NIfTI, pydicom for DICOM, PIL for TIFF and JPEG, ITK's own reader (in a
// child process) otherwise.
vrex::testing::ReferenceImage independentRead(const QString& file)
{
  const std::string path = file.toStdString();
  if (file.endsWith(".nii") || file.endsWith(".nii.gz") || file.endsWith(".hdr"))
    return vrex::testing::ReadWithNibabelReference(path);
  if (file.endsWith(".dcm"))
    return vrex::testing::ReadWithPydicom(path);
  if (file.endsWith(".tif") || file.endsWith(".tiff") || file.endsWith(".jpg"))
    return vrex::testing::ReadWithPil(path);
  return vrex::testing::ReadWithPlainItkInChild(path);
}

// Where PixelDumpTool's table ("x,y,z,value" a voxel, a column a time step)
// differs from the reference's values; empty where it does not.
std::string dumpDifference(const QString& csvPath, const vrex::testing::ReferenceImage& reference)
{
  if (!reference.read)
    return "the reference reader did not read it: " + reference.error;
  if (reference.components != 1)
    return "a reference of several components";
  std::vector<std::size_t> size = reference.size;
  size.resize(std::max<std::size_t>(size.size(), 4), 1);
  const std::size_t voxels = size[0] * size[1] * size[2];
  const auto csv = vrex::testing::ReadCsvWithPython(csvPath.toStdString());
  if (csv.size() != 1 + voxels)
    return std::to_string(csv.size() - 1) + " rows for " + std::to_string(voxels) + " voxels";
  // Columns "<caption>" or "<caption> [t]" in the byte order of their keys.
  std::vector<std::size_t> stepOfColumn;
  for (std::size_t c = 3; c < csv.front().size(); ++c)
  {
    const std::string& name = csv.front()[c];
    const std::size_t open = name.rfind(" [");
    stepOfColumn.push_back(open == std::string::npos ? 0 : std::stoul(name.substr(open + 2)));
  }
  if (stepOfColumn.size() != size[3])
    return std::to_string(stepOfColumn.size()) + " columns for " + std::to_string(size[3]) + " time steps";
  for (std::size_t r = 1; r < csv.size(); ++r)
  {
    const std::size_t x = std::stoul(csv[r][0]), y = std::stoul(csv[r][1]), z = std::stoul(csv[r][2]);
    for (std::size_t c = 0; c < stepOfColumn.size(); ++c)
    {
      const double expected = reference.values[x + size[0] * (y + size[1] * (z + size[2] * stepOfColumn[c]))];
      const double dumped = std::stod(csv[r][3 + c]);
      // The table holds six significant digits (printf's %g).
      if (!(std::abs(dumped - expected) <= 1e-5 * std::max(1.0, std::abs(expected))))
        return "voxel " + csv[r][0] + "," + csv[r][1] + "," + csv[r][2] + " step " +
               std::to_string(stepOfColumn[c]) + ": " + csv[r][3 + c] + " against " + std::to_string(expected);
    }
  }
  return std::string();
}

class vrexWorkbenchFindings : public ::testing::TestWithParam<Finding>
{
};

TEST_P(vrexWorkbenchFindings, IsRefusedByNameOrLoadsAndTheHeadLoads)
{
  const Finding& finding = GetParam();
  if (!QFileInfo::exists(FindingsHead))
    GTEST_SKIP() << FindingsHead << " is not installed";
  const QString corpus = finding.corpus;
  const QString source = findInCorpus(corpus, finding.name);
  if (source.isEmpty())
    GTEST_SKIP() << finding.name << " is not in " << finding.corpus;
  const QString folder = QString::fromStdString(crg::testing::testWorkingDirectory()) + "/" +
                         QFileInfo(finding.name).baseName() +
                         (finding.opened == FindingOpened::ByNameInItsFolder ? "_by_name" : "");
  const QString file = copyFindingAlone(corpus, source, folder);

  const FindingRun run = runWorkbenchOnFinding(file, finding.opened, folder);
  const std::string output = run.output.toStdString();
  ASSERT_TRUE(run.exitedNormally) << output;
  EXPECT_TRUE(run.output.contains("loaded the node ch2")) << output;
  EXPECT_TRUE(QFileInfo::exists(folder + "/shot.png")) << output;
  EXPECT_LT(longestLine(run.output), 6000) << output.substr(0, 2000);
  // The node of a file is named after the file without its extension.
  QString node = finding.name;
  if (node.endsWith(".gz"))
    node.chop(3);
  node.truncate(node.lastIndexOf('.'));
  const bool loaded = run.output.contains("loaded the node " + node + "\n");
  if (finding.outcome == FindingOutcome::Refused || (finding.outcome == FindingOutcome::LoadsOrRefused && !loaded))
  {
    EXPECT_EQ(run.exitCode, 1) << output;
    EXPECT_FALSE(loaded) << output;
    // The refusal names the file, soon.
    EXPECT_GE(run.namedAfterSeconds, 0.0) << output;
    EXPECT_LT(run.namedAfterSeconds, finding.refusedWithinSeconds) << output;
  }
  else
  {
    EXPECT_EQ(run.exitCode, 0) << output;
    EXPECT_TRUE(loaded) << output;
  }
  EXPECT_GT(run.peakMegabytes, 0.0) << output;
  EXPECT_LT(run.peakMegabytes, finding.peakMegabytes) << output;
  std::printf("%s: peak %.0f MB, named after %.1f s\n", finding.name, run.peakMegabytes, run.namedAfterSeconds);

  if (finding.dumped == FindingDumped::NotDumped)
    return;
  // PixelDumpTool refuses it as the workbench does, or dumps the values the
  // independent reader gives.
  QFile::remove(folder + "/dump.csv");
  const FindingRun dump = runPixelDumpOnFinding(file, finding.opened, folder);
  const std::string dumpOutput = dump.output.toStdString();
  ASSERT_TRUE(dump.exitedNormally) << dumpOutput;
  EXPECT_LT(longestLine(dump.output), 6000) << dumpOutput.substr(0, 2000);
  const bool dumped = dump.exitCode == 0;
  if (finding.outcome == FindingOutcome::Refused || (finding.outcome == FindingOutcome::LoadsOrRefused && !dumped))
  {
    EXPECT_EQ(dump.exitCode, 1) << dumpOutput;
    EXPECT_FALSE(QFileInfo::exists(folder + "/dump.csv")) << dumpOutput;
    EXPECT_GE(dump.namedAfterSeconds, 0.0) << dumpOutput;
    EXPECT_LT(dump.namedAfterSeconds, finding.refusedWithinSeconds) << dumpOutput;
  }
  else
  {
    EXPECT_EQ(dump.exitCode, 0) << dumpOutput;
    EXPECT_EQ("", dumpDifference(folder + "/dump.csv", independentRead(file))) << dumpOutput;
  }
  EXPECT_GT(dump.peakMegabytes, 0.0) << dumpOutput;
  EXPECT_LT(dump.peakMegabytes, finding.peakMegabytes) << dumpOutput;
  std::printf("%s: PixelDumpTool peak %.0f MB, exit %d, named after %.1f s\n", finding.name, dump.peakMegabytes,
              dump.exitCode, dump.namedAfterSeconds);
}

INSTANTIATE_TEST_SUITE_P(FuzzFindings,
                         vrexWorkbenchFindings,
                         ::testing::ValuesIn(Findings),
                         [](const ::testing::TestParamInfo<Finding>& info) {
                           std::string name = info.param.name;
                           if (info.param.opened == FindingOpened::ByNameInItsFolder)
                             name += "_by_name_in_its_folder";
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });
} // namespace
