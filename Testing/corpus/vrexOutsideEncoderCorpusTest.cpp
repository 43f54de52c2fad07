// Files that outside encoders write, read by vrex::IOUtil::Load (the image
// reader of the workbench, DICOM through its DICOM reader service) as the
// format's own reader reads them: one table of variants per format family,
// made at test time into the test's temporary folder by Debian's tools
// (libtiff's tiffcp, ImageMagick's convert, GraphicsMagick's gm, vips,
// netpbm, MRtrix3's mrconvert, libjpeg-turbo's cjpeg, teem's unu, DCMTK,
// GDCM's gdcmconv) and python libraries (PIL, tifffile, nibabel,
// pydicom) in one python run (vrexOutsideEncoders.py) and by VTK's writer,
// and read by the reference readers in one long-lived python process
// (Testing/vrexReferenceProcess.py) or by VTK's reader. Every file either reads with the
// reference's values, size, components and geometry, or is refused by a
// rule that docs/reading-rules.md lists, with a message naming the file and
// the rule.
// Where the reader does neither today, the file is in the list of known
// disagreements below, with the reason.

#include "vrexException.h"
#include "vrexIOUtil.h"
#include "vrexImage.h"
#include "vrexImageAsReference.h"
#include "vrexReferenceProcess.h"
#include "vrexReferenceReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <vrexPythonTestSupport.h>

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkStructuredPoints.h>
#include <vtkStructuredPointsReader.h>
#include <vtkStructuredPointsWriter.h>
#include <vtkVariant.h>

namespace
{
namespace fs = std::filesystem;
using vrex::testing::ReferenceImage;

// One file of the corpus.
struct Variant
{
  // Its path in the corpus folder (a DICOM file in a folder of its own: the
  // files beside it would be read as its series).
  const char* file;
  // How it is made (see vrexOutsideEncoders.py): "py: CODE" or a shell
  // command writing $OUT, run in the corpus folder.
  const char* maker;
  // The reader of the reference process whose read it is compared with,
  // "READER FILE" to compare with that reader's read of another file of
  // the corpus (the source of a lossless conversion), or nullptr for a file
  // that only serves as the source of others.
  const char* reference;
  // The key of the reading rule that refuses it (Rules below), or nullptr
  // for a file that reads.
  const char* rule = nullptr;
  // Whether only size and values are compared: for the Enhanced MR images
  // that gdcmconv makes of compressed multi-frame MR files (their pixel
  // spacing belongs in functional groups that gdcmconv leaves out: GDCM
  // then takes 1 mm and pydicom the plain Pixel Spacing, which such an
  // image does not have by the DICOM standard).
  bool valuesOnly = false;
};

// A reading rule that refuses files: the words of docs/reading-rules.md
// (compared with its line breaks and indents taken as single spaces) and the
// words of the refusal.
struct Rule
{
  // The name by which Variant::rule refers to this entry, compared as text by RuleOf. It has to be
  // unique, since RuleOf stops at the first match, and it shows up in the failure message when a
  // file that should be refused is read.
  const char* key;
  // A phrase that has to stand in the reading rules word for word, capitals and punctuation
  // included. Both sides go through SingleSpaced first, so "A series with\n  slices at one
  // position" is searched as "A series with slices at one position". Who rewords the sentence in
  // the document has to reword it here as well, or the test of the tables fails.
  const char* documentation;
  // Words that have to stand in the exception's message, searched as they are, without
  // SingleSpaced. The message may say more before and after them, as long as it also holds the
  // path of the file. A change to the reader's wording therefore needs the same change here.
  const char* refusal;
};

// clang-format off
const Rule Rules[] = {
  { "dicom irregular spacing", "gaps of differing size between its slices", "its slice spacing is irregular" },
  { "dicom same position", "A series with\n  slices at one position", "lie at the same position" },
  { "dicom modality lut", "on colour pixels or beside a Rescale Slope and Intercept\n  is refused by name", "a Rescale Slope and Intercept, of which the DICOM standard allows one" },
  { "tiff orientation", "Orientation 5 to 8 (a transposition) is refused by name", "its stored rows are the image's columns" },
  { "tiff damaged strip", "a strip or tile that its codec cannot decode, or whose Deflate data fails zlib's check", "of page 0 cannot be decoded" },
  { "tiff imagej channels", "an ImageJ hyperstack of several channels beside its slices or frames is refused by name", "channels in separate pages beside its slices or frames" },
  { "tiff ome channels", "OME files of several images, or of channels in separate pages, are refused by name", "channels, in separate pages" },
  { "tiff mixed pages", "pages of different sizes or sample types are refused by name", "one stack of one size and sample type" },
  { "bmp depth",   "BMP files of 8, 24 or 32 bits (uncompressed, RLE8 or bit fields) are read;\n  other depths and codecs are refused by name", "is not one this reader takes" },
  { "nrrd encoding", "holds a value no rule of the reader\n  covers (an unknown element type, encoding", "The NRRD encoding \"bzip2\" is not supported" },
  { "analyze type", "holds a value no rule of the reader\n  covers (an unknown element type", "is not one of Analyze 7.5's" },
};
// clang-format on

// ---- TIFF: tifffile's files, tiffcp's and ImageMagick's conversions of
// them. libtiff's own decoders are the reference for the codecs tifffile
// leaves to imagecodecs (LZW, JPEG), PIL for JPEG's YCbCr colours.
// clang-format off
const Variant Tiff[] = {
  { "tiff_u8.tif",                 "py: tif(OUT, 'uint8')",                                   "tifffile" },
  { "tiff_s8.tif",                 "py: tif(OUT, 'int8')",                                    "tifffile" },
  { "tiff_u16.tif",                "py: tif(OUT, 'uint16')",                                  "tifffile" },
  { "tiff_s16.tif",                "py: tif(OUT, 'int16')",                                   "tifffile" },
  { "tiff_f32.tif",                "py: tif(OUT, 'float32')",                                 "tifffile" },
  { "tiff_f64.tif",                "py: tif(OUT, 'float64')",                                 "tifffile" },
  { "tiff_u16_big_endian.tif",     "py: tif(OUT, 'uint16', byteorder='>')",                   "tifffile" },
  { "tiff_f32_big_endian.tif",     "py: tif(OUT, 'float32', byteorder='>')",                  "tifffile" },
  { "tiff_rgb8.tif",               "py: tif(OUT, 'uint8', (5, 7, 3), photometric='rgb')",     "tifffile" },
  { "tiff_rgb16.tif",              "py: tif(OUT, 'uint16', (5, 7, 3), photometric='rgb')",    "tifffile" },
  { "tiff_pages_u16.tif",          "py: tif(OUT, 'uint16', (3, 5, 7), photometric='minisblack')", "tifffile" },
  { "tiff_deflate_u16.tif",        "py: tif(OUT, 'uint16', compression='zlib')",              "tifffile" },
  { "tiff_deflate_f32.tif",        "py: tif(OUT, 'float32', compression='zlib')",             "tifffile" },
  { "tiff_rows_of_one_u16.tif",    "py: tif(OUT, 'uint16', rowsperstrip=1)",                  "tifffile" },
  { "tiff_bigtiff_u16.tif",        "py: tif(OUT, 'uint16', bigtiff=True)",                    "tifffile" },
  { "tiff_tiles_u16.tif",          "py: tif(OUT, 'uint16', (40, 36), tile=(16, 16))",         "tifffile" },
  { "tiff_lzw_u8.tif",             "tiffcp -c lzw tiff_u8.tif \"$OUT\"",                      "libtiff" },
  { "tiff_lzw_s8.tif",             "tiffcp -c lzw tiff_s8.tif \"$OUT\"",                      "libtiff" },
  { "tiff_lzw_u16.tif",            "tiffcp -c lzw tiff_u16.tif \"$OUT\"",                     "libtiff" },
  { "tiff_lzw_predictor2_u16.tif", "tiffcp -c lzw:2 tiff_u16.tif \"$OUT\"",                   "libtiff" },
  { "tiff_lzw_predictor2_s16.tif", "tiffcp -c lzw:2 tiff_s16.tif \"$OUT\"",                   "libtiff" },
  { "tiff_lzw_predictor2_rgb8.tif", "tiffcp -c lzw:2 tiff_rgb8.tif \"$OUT\"",                 "libtiff" },
  { "tiff_lzw_predictor3_f32.tif", "tiffcp -c lzw:3 tiff_f32.tif \"$OUT\"",                   "libtiff" },
  { "tiff_zip_u8.tif",             "tiffcp -c zip tiff_u8.tif \"$OUT\"",                      "libtiff" },
  { "tiff_zip_predictor2_u16.tif", "tiffcp -c zip:2 tiff_u16.tif \"$OUT\"",                   "libtiff" },
  { "tiff_zip_predictor3_f32.tif", "tiffcp -c zip:3 tiff_f32.tif \"$OUT\"",                   "libtiff" },
  { "tiff_zip_f64.tif",            "tiffcp -c zip tiff_f64.tif \"$OUT\"",                     "libtiff" },
  { "tiff_packbits_u8.tif",        "tiffcp -c packbits tiff_u8.tif \"$OUT\"",                 "libtiff" },
  { "tiff_packbits_u16.tif",       "tiffcp -c packbits tiff_u16.tif \"$OUT\"",                "libtiff" },
  { "tiff_packbits_rgb8.tif",      "tiffcp -c packbits tiff_rgb8.tif \"$OUT\"",               "libtiff" },
  { "tiff_jpeg_grey8.tif",         "tiffcp -c jpeg tiff_u8.tif \"$OUT\"",                     "libtiff" },
  { "tiff_jpeg_rgb8.tif",          "tiffcp -c jpeg tiff_rgb8.tif \"$OUT\"",                   "pil" },
  { "tiff_jpeg_rgb8_as_rgb.tif",   "tiffcp -c jpeg:r tiff_rgb8.tif \"$OUT\"",                 "pil" },
  { "tiff_strips_of_one_row_u8.tif", "tiffcp -r 1 tiff_u8.tif \"$OUT\"",                      "libtiff" },
  { "tiff_big_endian_zip_f32.tif", "tiffcp -B -c zip tiff_f32.tif \"$OUT\"",                  "libtiff" },
  { "tiff_big_endian_lzw_u16.tif", "tiffcp -B -c lzw:2 tiff_u16.tif \"$OUT\"",                "libtiff" },
  { "tiff_bigtiff_lzw_u16.tif",    "tiffcp -8 -c lzw tiff_u16.tif \"$OUT\"",                  "libtiff" },
  { "tiff_pages_lzw_u8.tif",       "tiffcp -c lzw tiff_u8.tif tiff_u8.tif tiff_u8.tif \"$OUT\"", "libtiff" },
  { "tiff_tiles_lzw_u8.tif",       "tiffcp -t -w 16 -l 16 -c lzw tiff_u8.tif \"$OUT\"",       "libtiff" },
  { "tiff_tiles_zip_f32.tif",      "tiffcp -t -w 16 -l 16 -c zip tiff_f32.tif \"$OUT\"",      "libtiff" },
  { "tiff_im_none_u8.tif",         "/usr/bin/convert tiff_u8.tif -compress None \"$OUT\"",    "libtiff" },
  { "tiff_im_lzw_u16.tif",         "/usr/bin/convert tiff_u16.tif -compress LZW \"$OUT\"",    "libtiff" },
  { "tiff_im_zip_rgb8.tif",        "/usr/bin/convert tiff_rgb8.tif -compress Zip \"$OUT\"",   "libtiff" },
  { "tiff_im_packbits_u8.tif",     "/usr/bin/convert tiff_u8.tif -compress RLE \"$OUT\"",     "libtiff" },
  { "tiff_im_jpeg_rgb8.tif",       "/usr/bin/convert tiff_rgb8.tif -compress JPEG \"$OUT\"",  "pil" },
  { "tiff_im_zip_f32.tif",         "/usr/bin/convert tiff_f32.tif -define quantum:format=floating-point -compress Zip \"$OUT\"", "libtiff" },
  { "tiff_im_tiles_u8.tif",        "/usr/bin/convert tiff_u8.tif -define tiff:tile-geometry=16x16 \"$OUT\"", "libtiff" },
  // Grey with alpha (two components), grey of 1, 2 and 4 bits and palettes
  // (GraphicsMagick writes grey images as 8-bit palettes) by ImageMagick,
  // GraphicsMagick and vips.
  { "tiff_source_grey.png",        "py: pil(OUT, 'L')",                                        nullptr },
  { "tiff_im_grey_alpha8.tif",     "/usr/bin/convert tiff_u8.tif -alpha set -channel A -evaluate set 60% +channel \"$OUT\"", "tifffile" },
  { "tiff_im_grey_alpha16.tif",    "/usr/bin/convert tiff_u16.tif -alpha set -channel A -evaluate set 60% +channel \"$OUT\"", "tifffile" },
  { "tiff_gm_grey_alpha8.tif",     "gm convert tiff_im_grey_alpha8.tif \"$OUT\"",              "tifffile" },
  { "tiff_gm_grey_alpha16.tif",    "gm convert tiff_im_grey_alpha16.tif \"$OUT\"",             "tifffile" },
  { "tiff_vips_grey_alpha8.tif",   "vips bandjoin_const tiff_u8.tif \"$OUT\" 200",             "tifffile" },
  { "tiff_vips_grey_alpha16.tif",  "vips bandjoin_const tiff_u16.tif \"$OUT\" 40000",          "tifffile" },
  { "tiff_gm_palette8_grey.tif",   "gm convert tiff_source_grey.png \"$OUT\"",                 "pil" },
  { "tiff_gm_palette8.tif",        "gm convert tiff_u8.tif -type Palette \"$OUT\"",            "pil" },
  { "tiff_gm_palette4.tif",        "gm convert tiff_u8.tif -colors 16 \"$OUT\"",               "pil" },
  { "tiff_gm_1bit_min_is_white.tif", "gm convert tiff_u8.tif -monochrome \"$OUT\"",            "pil" },
  { "tiff_im_1bit.tif",            "/usr/bin/convert tiff_u8.tif -monochrome -depth 1 \"$OUT\"", "pil" },
  { "tiff_im_2bit.tif",            "/usr/bin/convert tiff_u8.tif -depth 2 \"$OUT\"",           "pil" },
  { "tiff_im_4bit.tif",            "/usr/bin/convert tiff_u8.tif -depth 4 \"$OUT\"",           "pil" },
  { "tiff_vips_1bit.tif",          "vips tiffsave tiff_u8.tif \"$OUT\" --bitdepth 1",          "pil" },
  { "tiff_vips_2bit.tif",          "vips tiffsave tiff_u8.tif \"$OUT\" --bitdepth 2",          "pil" },
  { "tiff_vips_4bit_packbits.tif", "vips tiffsave tiff_u8.tif \"$OUT\" --bitdepth 4 --compression packbits", "pil" },
  { "tiff_pil_1bit.tif",           "py: pil(OUT, '1')",                                        "pil" },
  { "tiff_pil_palette8.tif",       "py: pil(OUT, 'P')",                                        "pil" },
  { "tiff_pil_grey_alpha8.tif",    "py: pil(OUT, 'LA')",                                       "pil" },
  { "tiff_gm_u16.tif",             "gm convert tiff_u16.tif \"$OUT\"",                         "tifffile" },
  { "tiff_vips_deflate_u16.tif",   "vips tiffsave tiff_u16.tif \"$OUT\" --compression deflate", "libtiff" },
  // Min-is-white grey, with alpha too: inverted at every depth (8 bits as
  // PIL reads it; tifffile gives the stored values); grey with alpha in
  // separate planes.
  { "tiff_min_is_white_u8.tif",    "py: tif(OUT, 'uint8', photometric='miniswhite')",          "pil" },
  { "tiff_min_is_white_u16.tif",   "py: tif(OUT, 'uint16', photometric='miniswhite')",         "tifffile-white" },
  { "tiff_min_is_white_grey_alpha8.tif", "py: tif(OUT, 'uint8', (5, 7, 2), photometric='miniswhite', extrasamples=[2])", "tifffile-white" },
  { "tiff_min_is_white_grey_alpha16.tif", "py: tif(OUT, 'uint16', (5, 7, 2), photometric='miniswhite', extrasamples=[2])", "tifffile-white" },
  { "tiff_vips_min_is_white_grey_alpha8.tif", "vips tiffsave tiff_vips_grey_alpha8.tif \"$OUT\" --miniswhite", "tifffile-white" },
  { "tiff_grey_alpha8_planes.tif", "py: tif(OUT, 'uint8', (2, 5, 7), photometric='minisblack', planarconfig='separate', extrasamples=[2])", "tifffile" },
  { "tiff_grey_alpha8_planes_zip.tif", "tiffcp -c zip tiff_grey_alpha8_planes.tif \"$OUT\"",   "tifffile" },
  // Real sizes: strips of more than libtiff's 8 KB, which libtiff otherwise
  // cuts into strips of 8 KB ("strip chopping") - one strip (tifffile's,
  // PIL's and ImageMagick's default), many, and tiffcp's -r.
  { "tiff_256_u8.tif",             "py: tif(OUT, 'uint8', (256, 256))",                        "tifffile" },
  { "tiff_256_u16.tif",            "py: tif(OUT, 'uint16', (256, 256))",                       "tifffile" },
  { "tiff_256_s32.tif",            "py: tif(OUT, 'int32', (256, 256))",                        "tifffile" },
  { "tiff_256_u32_big_endian.tif", "py: tif(OUT, 'uint32', (256, 256), byteorder='>')",        "tifffile" },
  { "tiff_256_f32.tif",            "py: tif(OUT, 'float32', (256, 256))",                      "tifffile" },
  { "tiff_256_f32_big_endian.tif", "py: tif(OUT, 'float32', (256, 256), byteorder='>')",       "tifffile" },
  { "tiff_256_u16_bigtiff.tif",    "py: tif(OUT, 'uint16', (256, 256), bigtiff=True)",         "tifffile" },
  { "tiff_256_rgb8.tif",           "py: tif(OUT, 'uint8', (256, 256, 3), photometric='rgb')",  "tifffile" },
  { "tiff_256_rgb8_planes.tif",    "py: tif(OUT, 'uint8', (3, 256, 256), photometric='rgb', planarconfig='separate')", "tifffile" },
  { "tiff_256_grey_alpha16.tif",   "py: tif(OUT, 'uint16', (256, 256, 2), photometric='minisblack', extrasamples=[2])", "tifffile" },
  { "tiff_256_min_is_white_u8.tif", "py: tif(OUT, 'uint8', (256, 256), photometric='miniswhite')", "pil" },
  { "tiff_256_min_is_white_grey_alpha16.tif", "py: tif(OUT, 'uint16', (256, 256, 2), photometric='miniswhite', extrasamples=[2])", "tifffile-white" },
  { "tiff_imagej_stack_u16.tif",   "py: tif(OUT, 'uint16', (4, 256, 192), imagej=True)",       "tifffile" },
  { "tiff_imagej_stack_f32.tif",   "py: tif(OUT, 'float32', (3, 200, 300), imagej=True)",      "tifffile" },
  { "tiff_512x384_u8_strips_of_64_rows.tif", "py: tif(OUT, 'uint8', (384, 512), rowsperstrip=64)", "tifffile" },
  { "tiff_512x384_u16_deflate.tif", "py: tif(OUT, 'uint16', (384, 512), compression='zlib')",   "tifffile" },
  { "tiff_256_tiffcp_r256_u8.tif", "tiffcp -r 256 tiff_256_u8.tif \"$OUT\"",                   "libtiff" },
  { "tiff_256_tiffcp_lzw_u16.tif", "tiffcp -c lzw tiff_256_u16.tif \"$OUT\"",                  "libtiff" },
  { "tiff_256_tiffcp_big_endian_s32.tif", "tiffcp -B tiff_256_s32.tif \"$OUT\"",               "libtiff" },
  { "tiff_256_im_none_u8.tif",     "/usr/bin/convert tiff_256_u8.tif -compress None \"$OUT\"", "libtiff" },
  { "tiff_256_im_none_rgb8.tif",   "/usr/bin/convert tiff_256_rgb8.tif -compress None \"$OUT\"", "libtiff" },
  { "tiff_256_pil_grey8.tif",      "py: pil(OUT, 'L', (256, 256))",                            "pil" },
  { "tiff_300x200_pil_grey16.tif", "py: pil(OUT, 'I;16', (300, 200))",                         "pil" },
  { "tiff_256_pil_rgb8.tif",       "py: pil(OUT, 'RGB', (256, 256))",                          "pil" },
  { "tiff_512x300_pil_1bit.tif",   "py: pil(OUT, '1', (512, 300))",                            "pil" },
  { "tiff_256_pil_palette8.tif",   "py: pil(OUT, 'P', (256, 256))",                            "pil" },
  { "tiff_256_vips_grey_alpha8.tif", "vips bandjoin_const tiff_256_u8.tif \"$OUT\" 200",       "tifffile" },
  { "tiff_256_gm_palette8.tif",    "gm convert tiff_256_u8.tif -type Palette \"$OUT\"",        "pil" },
  { "tiff_256_s8.tif",             "py: tif(OUT, 'int8', (256, 256))",                         "tifffile" },
  { "tiff_256_s16.tif",            "py: tif(OUT, 'int16', (256, 256))",                        "tifffile" },
  { "tiff_256_rgb16.tif",          "py: tif(OUT, 'uint16', (256, 256, 3), photometric='rgb')", "tifffile" },
  { "tiff_256_pages_u16.tif",      "py: tif(OUT, 'uint16', (3, 256, 256), photometric='minisblack')", "tifffile" },
  { "tiff_256_deflate_f32.tif",    "py: tif(OUT, 'float32', (256, 256), compression='zlib')",  "tifffile" },
  { "tiff_256_lzw_predictor2_rgb8.tif", "tiffcp -c lzw:2 tiff_256_rgb8.tif \"$OUT\"",          "libtiff" },
  { "tiff_256_lzw_predictor3_f32.tif", "tiffcp -c lzw:3 tiff_256_f32.tif \"$OUT\"",            "libtiff" },
  { "tiff_256_zip_predictor2_u16.tif", "tiffcp -c zip:2 tiff_256_u16.tif \"$OUT\"",            "libtiff" },
  { "tiff_256_packbits_u8.tif",    "tiffcp -c packbits tiff_256_u8.tif \"$OUT\"",              "libtiff" },
  { "tiff_256_packbits_u16.tif",   "tiffcp -c packbits tiff_256_u16.tif \"$OUT\"",             "libtiff" },
  { "tiff_256_jpeg_grey8.tif",     "tiffcp -c jpeg tiff_256_u8.tif \"$OUT\"",                  "libtiff" },
  { "tiff_256_jpeg_rgb8.tif",      "tiffcp -c jpeg -r 64 tiff_256_rgb8.tif \"$OUT\"",          "pil" },
  { "tiff_256_big_endian_zip_f32.tif", "tiffcp -B -c zip tiff_256_f32.tif \"$OUT\"",           "libtiff" },
  { "tiff_256_bigtiff_lzw_u16.tif", "tiffcp -8 -c lzw tiff_256_u16.tif \"$OUT\"",              "libtiff" },
  { "tiff_256_pages_lzw_u8.tif",   "tiffcp -c lzw tiff_256_u8.tif tiff_256_u8.tif tiff_256_u8.tif \"$OUT\"", "libtiff" },
  { "tiff_256_im_zip_f32.tif",     "/usr/bin/convert tiff_256_f32.tif -define quantum:format=floating-point -compress Zip \"$OUT\"", "libtiff" },
  { "tiff_256_im_grey_alpha16.tif", "/usr/bin/convert tiff_256_u16.tif -alpha set -channel A -evaluate set 60% +channel \"$OUT\"", "tifffile" },
  { "tiff_256_im_2bit.tif",        "/usr/bin/convert tiff_256_u8.tif -depth 2 \"$OUT\"",       "pil" },
  { "tiff_256_im_4bit.tif",        "/usr/bin/convert tiff_256_u8.tif -depth 4 \"$OUT\"",       "pil" },
  { "tiff_512x300_vips_1bit.tif",  "vips tiffsave tiff_512x384_u8_strips_of_64_rows.tif \"$OUT\" --bitdepth 1", "pil" },
  { "tiff_256_gm_palette4.tif",    "gm convert tiff_256_u8.tif -colors 16 \"$OUT\"",           "pil" },
  { "tiff_256_gm_1bit_min_is_white.tif", "gm convert tiff_256_u8.tif -monochrome \"$OUT\"",    "pil" },
  { "tiff_256_gm_u16.tif",         "gm convert tiff_256_u16.tif \"$OUT\"",                     "tifffile" },
  { "tiff_256_pil_grey_alpha8.tif", "py: pil(OUT, 'LA', (256, 256))",                          "pil" },
  { "tiff_256_vips_deflate_u16.tif", "vips tiffsave tiff_256_u16.tif \"$OUT\" --compression deflate", "libtiff" },
  { "tiff_256_vips_min_is_white_grey_alpha8.tif", "vips tiffsave tiff_256_vips_grey_alpha8.tif \"$OUT\" --miniswhite", "tifffile-white" },
  // GraphicsMagick's grey with alpha as palette indices with an extra
  // sample: the palette's colours with alpha.
  { "tiff_source_grey_alpha.png",  "py: pil(OUT, 'LA')",                                       nullptr },
  { "tiff_gm_palette_grey_alpha8.tif", "gm convert tiff_source_grey_alpha.png \"$OUT\"",     "tifffile-palette" },
  { "tiff_gm_palette_matte8.tif",  "gm convert tiff_im_grey_alpha8.tif -type PaletteMatte \"$OUT\"", "tifffile-palette" },
  { "tiff_256_source_grey_alpha.png", "py: pil(OUT, 'LA', (256, 256))",                       nullptr },
  { "tiff_256_gm_palette_matte8.tif", "gm convert tiff_256_source_grey_alpha.png -type PaletteMatte \"$OUT\"", "tifffile-palette" },
  // Extra samples as stored: RGBA of 8 and 16 bits and float (associated,
  // unassociated and unspecified alpha) by tifffile, PIL, ImageMagick and
  // vips; RGB with two extra samples, grey with two and four (tifffile's
  // layout); half floats as float; CMYK as its four inks; planar float RGB;
  // uncompressed YCbCr as stored (tifffile's values); tiles.
  { "tiff_512_rgba8_unassociated.tif", "py: tif(OUT, 'uint8', (512, 512, 4), photometric='rgb', extrasamples=[2])", "tifffile" },
  { "tiff_512_rgba8_associated.tif", "py: tif(OUT, 'uint8', (512, 512, 4), photometric='rgb', extrasamples=[1])", "tifffile" },
  { "tiff_512_rgba8_unspecified.tif", "py: tif(OUT, 'uint8', (512, 512, 4), photometric='rgb', extrasamples=[0])", "tifffile" },
  { "tiff_512_rgba16_unassociated.tif", "py: tif(OUT, 'uint16', (512, 512, 4), photometric='rgb', extrasamples=[2])", "tifffile" },
  { "tiff_512_rgba16_associated_zip.tif", "py: tif(OUT, 'uint16', (512, 512, 4), photometric='rgb', extrasamples=[1], compression='zlib')", "tifffile" },
  { "tiff_512_rgba_f32_unassociated.tif", "py: tif(OUT, 'float32', (512, 512, 4), photometric='rgb', extrasamples=[2])", "tifffile" },
  { "tiff_512_rgba_f32_unspecified.tif", "py: tif(OUT, 'float32', (512, 512, 4), photometric='rgb', extrasamples=[0])", "tifffile" },
  { "tiff_512_pil_rgba8.tif", "py: pil(OUT, 'RGBA', (512, 512))", "pil" },
  { "tiff_512_source_rgba.png", "py: pil(OUT, 'RGBA', (512, 512))", nullptr },
  { "tiff_512_im_rgba8.tif", "/usr/bin/convert tiff_512_source_rgba.png \"$OUT\"", "libtiff" },
  { "tiff_512_im_rgba16.tif", "/usr/bin/convert tiff_512_source_rgba.png -depth 16 \"$OUT\"", "libtiff" },
  { "tiff_512_vips_rgba8.tif", "vips copy tiff_512_source_rgba.png \"$OUT\"", "libtiff" },
  { "tiff_512_rgb_2_extras8.tif", "py: tif(OUT, 'uint8', (512, 512, 5), photometric='rgb', extrasamples=[2, 0])", "tifffile" },
  { "tiff_512_grey_2_extras16.tif", "py: tif(OUT, 'uint16', (512, 512, 3), photometric='minisblack', extrasamples=[0, 0])", "tifffile" },
  { "tiff_512_grey_4_extras_f32.tif", "py: tif(OUT, 'float32', (512, 512, 5), photometric='minisblack', extrasamples=[0, 0, 0, 0])", "tifffile" },
  { "tiff_512_grey_4_extras8_planes.tif", "py: tif(OUT, 'uint8', (5, 512, 512), photometric='minisblack', planarconfig='separate', extrasamples=[0, 0, 0, 0])", "tifffile" },
  { "tiff_512_f16.tif", "py: tif(OUT, 'float16', (512, 512))", "tifffile" },
  { "tiff_512_rgb_f16_zip.tif", "py: tif(OUT, 'float16', (512, 512, 3), photometric='rgb', compression='zlib')", "tifffile" },
  { "tiff_512_cmyk8.tif", "py: tif(OUT, 'uint8', (512, 512, 4), photometric='separated')", "tifffile" },
  { "tiff_512_cmyk16_planes.tif", "py: tif(OUT, 'uint16', (4, 512, 512), photometric='separated', planarconfig='separate')", "tifffile" },
  { "tiff_512_source_rgb.png", "py: pil(OUT, 'RGB', (512, 512))", nullptr },
  { "tiff_512_im_cmyk8.tif", "/usr/bin/convert tiff_512_source_rgb.png -colorspace CMYK \"$OUT\"", "libtiff" },
  { "tiff_512_rgb_f32_planes.tif", "py: tif(OUT, 'float32', (3, 512, 512), photometric='rgb', planarconfig='separate')", "tifffile" },
  { "tiff_512_rgb_f32_planes_zip.tif", "py: tif(OUT, 'float32', (3, 512, 512), photometric='rgb', planarconfig='separate', compression='zlib')", "tifffile" },
  { "tiff_512_pil_ycbcr8.tif", "py: __import__('PIL.Image').Image.fromarray(ramp((512, 512, 3), 'uint8'), 'RGB').convert('YCbCr').save(OUT)", "tifffile" },
  { "tiff_512_tiles_u16_zip.tif", "py: tif(OUT, 'uint16', (512, 512), tile=(128, 128), compression='zlib')", "tifffile" },
  { "tiff_500x300_tiles_rgb8.tif", "py: tif(OUT, 'uint8', (300, 500, 3), photometric='rgb', tile=(64, 64))", "tifffile" },
  { "tiff_512_tiles_rgba8_planes.tif", "py: tif(OUT, 'uint8', (4, 512, 512), photometric='rgb', planarconfig='separate', extrasamples=[2], tile=(128, 128))", "tifffile" },
  { "tiff_512_source_rgb_strips.tif", "py: tif(OUT, 'uint8', (512, 512, 3), photometric='rgb')", nullptr },
  { "tiff_512_tiffcp_tiles_lzw_rgb8.tif", "tiffcp -t -w 128 -l 128 -c lzw tiff_512_source_rgb_strips.tif \"$OUT\"", "libtiff" },
  { "tiff_512_tiffcp_tiles_jpeg_rgb8.tif", "tiffcp -t -w 128 -l 128 -c jpeg tiff_512_source_rgb_strips.tif \"$OUT\"", "pil" },
  // Every Orientation on 8-, 16- and 32-bit grey and RGB: the stored array
  // with its rows or columns flipped (1 to 4), refused where it transposes.
  { "tiff_orientation1_grey8.tif", "py: tif(OUT, 'uint8', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 1, True)])", "tifffile-oriented" },
  { "tiff_orientation2_grey8.tif", "py: tif(OUT, 'uint8', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 2, True)])", "tifffile-oriented" },
  { "tiff_orientation3_grey8.tif", "py: tif(OUT, 'uint8', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 3, True)])", "tifffile-oriented" },
  { "tiff_orientation4_grey8.tif", "py: tif(OUT, 'uint8', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 4, True)])", "tifffile-oriented" },
  { "tiff_orientation5_grey8.tif", "py: tif(OUT, 'uint8', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 5, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation6_grey8.tif", "py: tif(OUT, 'uint8', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 6, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation7_grey8.tif", "py: tif(OUT, 'uint8', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 7, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation8_grey8.tif", "py: tif(OUT, 'uint8', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 8, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation1_rgb8.tif", "py: tif(OUT, 'uint8', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 1, True)])", "tifffile-oriented" },
  { "tiff_orientation2_rgb8.tif", "py: tif(OUT, 'uint8', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 2, True)])", "tifffile-oriented" },
  { "tiff_orientation3_rgb8.tif", "py: tif(OUT, 'uint8', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 3, True)])", "tifffile-oriented" },
  { "tiff_orientation4_rgb8.tif", "py: tif(OUT, 'uint8', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 4, True)])", "tifffile-oriented" },
  { "tiff_orientation5_rgb8.tif", "py: tif(OUT, 'uint8', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 5, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation6_rgb8.tif", "py: tif(OUT, 'uint8', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 6, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation7_rgb8.tif", "py: tif(OUT, 'uint8', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 7, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation8_rgb8.tif", "py: tif(OUT, 'uint8', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 8, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation1_grey16.tif", "py: tif(OUT, 'uint16', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 1, True)])", "tifffile-oriented" },
  { "tiff_orientation2_grey16.tif", "py: tif(OUT, 'uint16', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 2, True)])", "tifffile-oriented" },
  { "tiff_orientation3_grey16.tif", "py: tif(OUT, 'uint16', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 3, True)])", "tifffile-oriented" },
  { "tiff_orientation4_grey16.tif", "py: tif(OUT, 'uint16', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 4, True)])", "tifffile-oriented" },
  { "tiff_orientation5_grey16.tif", "py: tif(OUT, 'uint16', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 5, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation6_grey16.tif", "py: tif(OUT, 'uint16', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 6, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation7_grey16.tif", "py: tif(OUT, 'uint16', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 7, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation8_grey16.tif", "py: tif(OUT, 'uint16', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 8, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation1_rgb16.tif", "py: tif(OUT, 'uint16', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 1, True)])", "tifffile-oriented" },
  { "tiff_orientation2_rgb16.tif", "py: tif(OUT, 'uint16', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 2, True)])", "tifffile-oriented" },
  { "tiff_orientation3_rgb16.tif", "py: tif(OUT, 'uint16', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 3, True)])", "tifffile-oriented" },
  { "tiff_orientation4_rgb16.tif", "py: tif(OUT, 'uint16', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 4, True)])", "tifffile-oriented" },
  { "tiff_orientation5_rgb16.tif", "py: tif(OUT, 'uint16', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 5, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation6_rgb16.tif", "py: tif(OUT, 'uint16', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 6, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation7_rgb16.tif", "py: tif(OUT, 'uint16', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 7, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation8_rgb16.tif", "py: tif(OUT, 'uint16', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 8, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation1_grey32.tif", "py: tif(OUT, 'uint32', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 1, True)])", "tifffile-oriented" },
  { "tiff_orientation2_grey32.tif", "py: tif(OUT, 'uint32', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 2, True)])", "tifffile-oriented" },
  { "tiff_orientation3_grey32.tif", "py: tif(OUT, 'uint32', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 3, True)])", "tifffile-oriented" },
  { "tiff_orientation4_grey32.tif", "py: tif(OUT, 'uint32', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 4, True)])", "tifffile-oriented" },
  { "tiff_orientation5_grey32.tif", "py: tif(OUT, 'uint32', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 5, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation6_grey32.tif", "py: tif(OUT, 'uint32', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 6, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation7_grey32.tif", "py: tif(OUT, 'uint32', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 7, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation8_grey32.tif", "py: tif(OUT, 'uint32', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 8, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation1_rgb32.tif", "py: tif(OUT, 'uint32', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 1, True)])", "tifffile-oriented" },
  { "tiff_orientation2_rgb32.tif", "py: tif(OUT, 'uint32', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 2, True)])", "tifffile-oriented" },
  { "tiff_orientation3_rgb32.tif", "py: tif(OUT, 'uint32', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 3, True)])", "tifffile-oriented" },
  { "tiff_orientation4_rgb32.tif", "py: tif(OUT, 'uint32', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 4, True)])", "tifffile-oriented" },
  { "tiff_orientation5_rgb32.tif", "py: tif(OUT, 'uint32', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 5, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation6_rgb32.tif", "py: tif(OUT, 'uint32', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 6, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation7_rgb32.tif", "py: tif(OUT, 'uint32', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 7, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation8_rgb32.tif", "py: tif(OUT, 'uint32', (192, 256, 3), photometric='rgb', extratags=[(274, 'H', 1, 8, True)])", "tifffile-oriented", "tiff orientation" },
  { "tiff_orientation2_grey_f32.tif", "py: tif(OUT, 'float32', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 2, True)])", "tifffile-oriented" },
  { "tiff_orientation3_grey_f32.tif", "py: tif(OUT, 'float32', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 3, True)])", "tifffile-oriented" },
  { "tiff_orientation4_grey_f32.tif", "py: tif(OUT, 'float32', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 4, True)])", "tifffile-oriented" },
  { "tiff_orientation6_grey_f32.tif", "py: tif(OUT, 'float32', (192, 256), photometric='minisblack', extratags=[(274, 'H', 1, 6, True)])", "tifffile-oriented", "tiff orientation" },
  // ImageJ hyperstacks and OME files: slices and time points, spacing.
  { "tiff_imagej_hyperstack_u16.tif", "py: tif(OUT, 'uint16', (3, 4, 256, 192), imagej=True, resolution=(2.0, 4.0), metadata={'spacing': 2.5, 'unit': 'um', 'finterval': 0.2, 'axes': 'TZYX'})", "tifffile-meta" },
  { "tiff_imagej_stack_spacing_f32.tif", "py: tif(OUT, 'float32', (5, 128, 160), imagej=True, resolution=(1 / 0.3, 1 / 0.4), metadata={'spacing': 1.5, 'unit': 'mm', 'axes': 'ZYX'})", "tifffile-meta" },
  { "tiff_ome_u16.tif", "py: tif(OUT, 'uint16', (3, 4, 256, 192), ome=True, metadata={'axes': 'TZYX', 'PhysicalSizeX': 0.5, 'PhysicalSizeY': 0.25, 'PhysicalSizeZ': 2.0, 'TimeIncrement': 0.3})", "tifffile-meta" },
  { "tiff_ome_time_before_slices_u8.tif", "py: tif(OUT, 'uint8', (4, 3, 128, 96), ome=True, metadata={'axes': 'ZTYX', 'PhysicalSizeX': 0.5, 'PhysicalSizeY': 0.5, 'PhysicalSizeZ': 3.0, 'PhysicalSizeZUnit': 'mm', 'TimeIncrement': 250, 'TimeIncrementUnit': 'ms'})", "tifffile-meta" },
  { "tiff_ome_rgb8.tif", "py: tif(OUT, 'uint8', (2, 128, 96, 3), ome=True, photometric='rgb', metadata={'axes': 'ZYXS', 'PhysicalSizeX': 0.5, 'PhysicalSizeY': 0.5, 'PhysicalSizeZ': 1.25})", "tifffile-meta" },
  { "tiff_imagej_channels_and_slices_u8.tif", "py: tif(OUT, 'uint8', (3, 2, 64, 48), imagej=True, metadata={'axes': 'ZCYX'})", "tifffile", "tiff imagej channels" },
  { "tiff_ome_channels_u8.tif", "py: tif(OUT, 'uint8', (2, 64, 48), ome=True, metadata={'axes': 'CYX'})", "tifffile", "tiff ome channels" },
  // Damaged strips (a Deflate check sum, Deflate and LZW data) and pages of
  // two types or sizes: refused by name.
  { "tiff_512_deflate_u16.tif", "py: tif(OUT, 'uint16', (512, 512), compression='zlib')", nullptr },
  { "tiff_512_deflate_check_sum_damaged.tif", "py: damage_strip(OUT, D + '/tiff_512_deflate_u16.tif', 'last')", "tifffile", "tiff damaged strip" },
  { "tiff_512_deflate_data_damaged.tif", "py: damage_strip(OUT, D + '/tiff_512_deflate_u16.tif', 0.5)", "tifffile", "tiff damaged strip" },
  { "tiff_512_source_u8.tif", "py: tif(OUT, 'uint8', (512, 512))", nullptr },
  { "tiff_512_lzw_u8.tif", "tiffcp -c lzw tiff_512_source_u8.tif \"$OUT\"", nullptr },
  { "tiff_512_lzw_damaged.tif", "py: damage_strip(OUT, D + '/tiff_512_lzw_u8.tif', 0.5, b'\\xff' * 8)", "libtiff", "tiff damaged strip" },
  { "tiff_pages_u16_f32.tif", "py: tif_pages(OUT, ramp((64, 64), 'uint16'), ramp((64, 64), 'float32'))", "tifffile", "tiff mixed pages" },
  { "tiff_pages_two_sizes.tif", "py: tif_pages(OUT, ramp((64, 64), 'uint16'), ramp((32, 64), 'uint16'))", "tifffile", "tiff mixed pages" },
};

// ---- BMP: PIL's files (BITMAPINFOHEADER), top-down copies of them,
// ImageMagick's headers V2 (OS/2), V3, V4 and V5 and its RLE8. Neither
// writes RLE4.
const Variant Bmp[] = {
  { "bmp_source_rgb.png",          "py: pil(OUT, 'RGB')",                                      nullptr },
  { "bmp_source_grey.png",         "py: pil(OUT, 'L')",                                        nullptr },
  { "bmp_pil_1bit.bmp",            "py: pil(OUT, '1')",                                        "pil", "bmp depth" },
  { "bmp_pil_palette8.bmp",        "py: pil(OUT, 'P')",                                        "pil" },
  { "bmp_pil_grey8.bmp",           "py: pil(OUT, 'L')",                                        "pil" },
  { "bmp_pil_rgb24.bmp",           "py: pil(OUT, 'RGB')",                                      "pil" },
  { "bmp_pil_rgba32.bmp",          "py: pil(OUT, 'RGBA')",                                     "pil" },
  { "bmp_top_down_rgb24.bmp",      "py: bmp_top_down(OUT, D + '/bmp_pil_rgb24.bmp')",          "pil" },
  { "bmp_top_down_palette8.bmp",   "py: bmp_top_down(OUT, D + '/bmp_pil_palette8.bmp')",       "pil" },
  { "bmp_im_v5_rgb565.bmp",        "/usr/bin/convert bmp_source_rgb.png -define bmp:subtype=RGB565 \"$OUT\"", "pil", "bmp depth" },
  { "bmp_im_v4_grey.bmp",          "/usr/bin/convert bmp_source_grey.png \"$OUT\"",            "pil" },
  { "bmp_im_v3_rgb24.bmp",         "/usr/bin/convert bmp_source_rgb.png BMP3:\"$OUT\"",        "pil" },
  { "bmp_im_v3_palette8.bmp",      "/usr/bin/convert bmp_source_rgb.png -type Palette -compress None BMP3:\"$OUT\"", "pil" },
  { "bmp_im_v3_rle8.bmp",          "/usr/bin/convert bmp_source_rgb.png -type Palette -compress RLE BMP3:\"$OUT\"", "pil" },
  { "bmp_im_v3_16_colours_rle8.bmp", "/usr/bin/convert bmp_source_rgb.png -colors 16 -compress RLE BMP3:\"$OUT\"", "pil" },
  { "bmp_im_v3_4bit.bmp",          "/usr/bin/convert bmp_source_rgb.png -colors 16 -compress None BMP3:\"$OUT\"", "pil", "bmp depth" },
  { "bmp_im_v3_1bit.bmp",          "/usr/bin/convert bmp_source_rgb.png -monochrome BMP3:\"$OUT\"", "pil", "bmp depth" },
  { "bmp_im_v2_rgb24.bmp",         "/usr/bin/convert bmp_source_rgb.png BMP2:\"$OUT\"",        "pil" },
  // netpbm's OS/2 (12-byte header, 3-byte palette entries) and Windows
  // files, GraphicsMagick's.
  { "bmp_source_rgb.ppm",          "py: pil(OUT, 'RGB')",                                      nullptr },
  { "bmp_source_grey.pgm",         "py: pil(OUT, 'L')",                                        nullptr },
  { "bmp_netpbm_os2_palette8.bmp", "ppmtobmp -os2 bmp_source_rgb.ppm > \"$OUT\"",              "pil" },
  { "bmp_netpbm_os2_grey8.bmp",    "ppmtobmp -os2 bmp_source_grey.pgm > \"$OUT\"",             "pil" },
  { "bmp_netpbm_windows_palette8.bmp", "ppmtobmp -windows bmp_source_rgb.ppm > \"$OUT\"",      "pil" },
  { "bmp_netpbm_os2_rgb24.bmp",    "ppmtobmp -os2 -bpp 24 bmp_source_rgb.ppm > \"$OUT\"",      "pil" },
  { "bmp_gm_rgb24.bmp",            "gm convert bmp_source_rgb.png \"$OUT\"",                   "pil" },
  { "bmp_gm_grey.bmp",             "gm convert bmp_source_grey.png \"$OUT\"",                  "pil" },
  // Real sizes.
  { "bmp_256_pil_rgb24.bmp",       "py: pil(OUT, 'RGB', (256, 256))",                          "pil" },
  { "bmp_300x200_pil_palette8.bmp", "py: pil(OUT, 'P', (300, 200))",                           "pil" },
  { "bmp_256_source_rgb.png",      "py: pil(OUT, 'RGB', (256, 256), smooth=True)",             nullptr },
  { "bmp_256_im_v3_rle8.bmp",      "/usr/bin/convert bmp_256_source_rgb.png -type Palette -compress RLE BMP3:\"$OUT\"", "pil" },
};

// ---- PNG: PIL's bit depths and colour types, ImageMagick's interlaced,
// 2- and 4-bit grey and 16-bit colour files. PIL reduces 16-bit colour to
// 8 bits: teem's PNG reader is their reference.
const Variant Png[] = {
  { "png_pil_grey1.png",           "py: pil(OUT, '1')",                                        "pil" },
  { "png_pil_grey8.png",           "py: pil(OUT, 'L')",                                        "pil" },
  { "png_pil_grey16.png",          "py: pil(OUT, 'I;16')",                                     "pil" },
  { "png_pil_grey_alpha8.png",     "py: pil(OUT, 'LA')",                                       "pil" },
  { "png_pil_rgb8.png",            "py: pil(OUT, 'RGB')",                                      "pil" },
  { "png_pil_rgba8.png",           "py: pil(OUT, 'RGBA')",                                     "pil" },
  { "png_pil_palette8.png",        "py: pil(OUT, 'P')",                                        "pil" },
  { "png_pil_palette4.png",        "py: pil(OUT, 'P', colours=16, bits=4)",                    "pil" },
  { "png_pil_palette2.png",        "py: pil(OUT, 'P', colours=4, bits=2)",                     "pil" },
  { "png_pil_palette_transparent.png", "py: pil(OUT, 'P', transparency=3)",                    "pil" },
  { "png_im_interlaced_grey8.png", "/usr/bin/convert png_pil_grey8.png -interlace PNG \"$OUT\"", "pil" },
  { "png_im_interlaced_rgb8.png",  "/usr/bin/convert png_pil_rgb8.png -interlace PNG \"$OUT\"", "pil" },
  { "png_im_interlaced_rgb16.png", "/usr/bin/convert png_pil_rgb8.png -depth 16 -interlace PNG PNG48:\"$OUT\"", "unu" },
  { "png_im_rgb16.png",            "/usr/bin/convert png_pil_rgb8.png -depth 16 PNG48:\"$OUT\"", "unu" },
  { "png_im_rgba16.png",           "/usr/bin/convert png_pil_rgba8.png -depth 16 PNG64:\"$OUT\"", "unu" },
  { "png_im_grey16.png",           "/usr/bin/convert png_pil_grey16.png \"$OUT\"",              "pil" },
  { "png_im_grey4.png",            "/usr/bin/convert png_pil_grey8.png -depth 4 -define png:bit-depth=4 -define png:color-type=0 \"$OUT\"", "pil" },
  { "png_im_grey2.png",            "/usr/bin/convert png_pil_grey8.png -depth 2 -define png:bit-depth=2 -define png:color-type=0 \"$OUT\"", "pil" },
  { "png_im_palette8.png",         "/usr/bin/convert png_pil_rgb8.png PNG8:\"$OUT\"",           "pil" },
  // netpbm's pnmtopng: samples of a maxval below the bit depth's keep
  // their significant bits in an sBIT chunk; GraphicsMagick's and vips'.
  { "png_source_4095.pgm",         "py: pnm(OUT, 4095)",                                       nullptr },
  { "png_source_31.pgm",           "py: pnm(OUT, 31)",                                         nullptr },
  { "png_source_rgb_1023.ppm",     "py: pnm(OUT, 1023, colour=True)",                          nullptr },
  { "png_netpbm_grey16_sbit12.png", "pnmtopng png_source_4095.pgm > \"$OUT\"",                 "pil" },
  { "png_netpbm_grey8_sbit5.png",  "pnmtopng png_source_31.pgm > \"$OUT\"",                    "pil" },
  { "png_netpbm_rgb16_sbit10.png", "pnmtopng png_source_rgb_1023.ppm > \"$OUT\"",              "unu" },
  { "png_gm_grey16.png",           "gm convert png_pil_grey16.png \"$OUT\"",                   "pil" },
  { "png_gm_rgb8.png",             "gm convert png_pil_rgb8.png \"$OUT\"",                     "pil" },
  { "png_vips_grey_alpha8.png",    "vips copy png_pil_grey_alpha8.png \"$OUT\"",               "pil" },
  { "png_vips_rgb16.png",          "vips copy png_im_rgb16.png \"$OUT\"",                      "unu" },
  // Real sizes: image data in several IDAT chunks.
  { "png_256_pil_grey8.png",       "py: pil(OUT, 'L', (256, 256))",                            "pil" },
  { "png_300x200_pil_grey16.png",  "py: pil(OUT, 'I;16', (300, 200))",                         "pil" },
  { "png_256_pil_rgba8.png",       "py: pil(OUT, 'RGBA', (256, 256))",                         "pil" },
  { "png_256_im_interlaced_rgb16.png", "/usr/bin/convert png_256_pil_rgba8.png -alpha off -depth 16 -interlace PNG PNG48:\"$OUT\"", "unu" },
};

// ---- JPEG: PIL's (libjpeg-turbo) baseline, progressive, grey, 4:4:4 and
// optimised files, cjpeg's restart markers and arithmetic coding,
// ImageMagick's, and a JFIF 2.01 copy.
const Variant Jpeg[] = {
  { "jpeg_source.ppm",             "py: pil(OUT, 'RGB', (17, 13), smooth=True)",               nullptr },
  { "jpeg_source_grey.pgm",        "py: pil(OUT, 'L', (17, 13), smooth=True)",                 nullptr },
  { "jpeg_pil_grey_baseline.jpg",  "py: pil(OUT, 'L', (17, 13), smooth=True)",                 "pil" },
  { "jpeg_pil_rgb_baseline.jpg",   "py: pil(OUT, 'RGB', (17, 13), smooth=True)",               "pil" },
  { "jpeg_pil_rgb_444.jpg",        "py: pil(OUT, 'RGB', (17, 13), smooth=True, subsampling=0)", "pil" },
  { "jpeg_pil_rgb_optimized.jpg",  "py: pil(OUT, 'RGB', (17, 13), smooth=True, optimize=True)", "pil" },
  { "jpeg_pil_grey_progressive.jpg", "py: pil(OUT, 'L', (17, 13), smooth=True, progressive=True)", "pil" },
  { "jpeg_pil_rgb_progressive.jpg", "py: pil(OUT, 'RGB', (17, 13), smooth=True, progressive=True)", "pil" },
  { "jpeg_cjpeg_rgb_restart.jpg",  "cjpeg -restart 1B -outfile \"$OUT\" jpeg_source.ppm",     "pil" },
  { "jpeg_cjpeg_grey_restart.jpg", "cjpeg -restart 1 -outfile \"$OUT\" jpeg_source_grey.pgm", "pil" },
  { "jpeg_cjpeg_progressive_restart.jpg", "cjpeg -progressive -restart 2B -outfile \"$OUT\" jpeg_source.ppm", "pil" },
  { "jpeg_cjpeg_arithmetic.jpg",   "cjpeg -arithmetic -outfile \"$OUT\" jpeg_source.ppm",     "pil" },
  { "jpeg_cjpeg_rgb_colourspace.jpg", "cjpeg -rgb -outfile \"$OUT\" jpeg_source.ppm",         "pil" },
  { "jpeg_im_rgb_baseline.jpg",    "/usr/bin/convert jpeg_source.ppm -quality 90 \"$OUT\"",   "pil" },
  { "jpeg_im_rgb_progressive.jpg", "/usr/bin/convert jpeg_source.ppm -interlace JPEG \"$OUT\"", "pil" },
  { "jpeg_im_grey.jpg",            "/usr/bin/convert jpeg_source_grey.pgm \"$OUT\"",          "pil" },
  // Real sizes.
  { "jpeg_320x240_pil_rgb.jpg",    "py: pil(OUT, 'RGB', (320, 240), smooth=True)",             "pil" },
  { "jpeg_320x240_pil_grey_progressive.jpg", "py: pil(OUT, 'L', (320, 240), smooth=True, progressive=True)", "pil" },
};

// ---- NRRD: teem's unu makes every encoding, byte order, detached headers,
// spaces, list and time axes, and slices.
#define VREX_UNU_3D "teem-unu make -i nrrd_source_s16.raw -t short -s 5 4 3 -en little"
// Begins with a blank because it is pasted straight after VREX_UNU_3D. The lengths of the
// direction vectors are the voxel sizes 1.5, 2 and 2.5. The nrrd_ras row states the same place in
// RAS, where x and y have the opposite sign: origin (30.25,-20.5,11) there is (-30.25,20.5,11)
// here, and direction (-1.5,0,0) is (1.5,0,0). The single quotes keep the shell from taking the
// brackets as its own syntax.
#define VREX_UNU_SPACE " -spc LPS -orig '(-30.25,20.5,11)' -dirs '(1.5,0,0) (0,2,0) (0,0,2.5)'"
// The order of the rows matters: the raw sources come first, as the unu commands read them, and
// nrrd_list_axis.nrrd and nrrd_raw.nrrd stand before the rows that convert or crop them. numpy
// names the slowest axis first and unu the fastest, so ramp((3, 4, 5)) and "-s 5 4 3" describe the
// same 60 values. The sources are written little-endian ("<i2"), which "-en little" tells unu; a
// big-endian file is made by a later save.
const Variant Nrrd[] = {
  { "nrrd_source_s16.raw",         "py: ramp((3, 4, 5), 'int16', -3000, 3000).astype('<i2').tofile(OUT)", nullptr },
  { "nrrd_source_f32.raw",         "py: ramp((3, 4, 5), 'float32').astype('<f4').tofile(OUT)", nullptr },
  { "nrrd_source_u8x3.raw",        "py: ramp((3, 4, 5, 3), 'uint8').tofile(OUT)",            nullptr },
  { "nrrd_source_s16x6.raw",       "py: ramp((6, 3, 4, 5), 'int16', -3000, 3000).astype('<i2').tofile(OUT)", nullptr },
  { "nrrd_raw.nrrd",               VREX_UNU_3D VREX_UNU_SPACE " -o \"$OUT\"",                 "unu" },
  { "nrrd_spacings.nrrd",          VREX_UNU_3D " -sp 1.5 2 2.5 -o \"$OUT\"",                  "unu" },
  { "nrrd_ras.nrrd",               VREX_UNU_3D " -spc RAS -orig '(30.25,-20.5,11)' -dirs '(-1.5,0,0) (0,-2,0) (0,0,2.5)' -o \"$OUT\"", "unu" },
  { "nrrd_oblique.nrrd",           VREX_UNU_3D " -spc LPS -orig '(1,2,3)' -dirs '(0.6,0.8,0) (-1.6,1.2,0) (0,0,2.5)' -o \"$OUT\"", "unu" },
  { "nrrd_big_endian.nrrd",        VREX_UNU_3D VREX_UNU_SPACE " | teem-unu save -f nrrd -en big -o \"$OUT\"", "unu" },
  { "nrrd_ascii.nrrd",             VREX_UNU_3D VREX_UNU_SPACE " | teem-unu save -f nrrd -e ascii -o \"$OUT\"", "unu" },
  { "nrrd_hex.nrrd",               VREX_UNU_3D VREX_UNU_SPACE " | teem-unu save -f nrrd -e hex -o \"$OUT\"", "unu" },
  { "nrrd_gzip.nrrd",              VREX_UNU_3D VREX_UNU_SPACE " | teem-unu save -f nrrd -e gzip -o \"$OUT\"", "unu" },
  { "nrrd_bzip2.nrrd",             VREX_UNU_3D VREX_UNU_SPACE " | teem-unu save -f nrrd -e bzip2 -o \"$OUT\"", "unu", "nrrd encoding" },
  { "nrrd_detached_raw.nhdr",      VREX_UNU_3D VREX_UNU_SPACE " | teem-unu save -f nrrd -e raw -o \"$OUT\"", "unu" },
  { "nrrd_detached_gzip.nhdr",     VREX_UNU_3D VREX_UNU_SPACE " | teem-unu save -f nrrd -e gzip -o \"$OUT\"", "unu" },
  { "nrrd_detached_source.nhdr",   VREX_UNU_3D VREX_UNU_SPACE " -h -o \"$OUT\"",              "unu" },
  { "nrrd_float.nrrd",             "teem-unu make -i nrrd_source_f32.raw -t float -s 5 4 3 -en little" VREX_UNU_SPACE " -o \"$OUT\"", "unu" },
  { "nrrd_uchar.nrrd",             VREX_UNU_3D VREX_UNU_SPACE " | teem-unu convert -t uchar -clamp | teem-unu save -f nrrd -o \"$OUT\"", "unu" },
  { "nrrd_int.nrrd",               VREX_UNU_3D VREX_UNU_SPACE " | teem-unu convert -t int | teem-unu save -f nrrd -o \"$OUT\"", "unu" },
  { "nrrd_double.nrrd",            VREX_UNU_3D VREX_UNU_SPACE " | teem-unu convert -t double | teem-unu save -f nrrd -o \"$OUT\"", "unu" },
  { "nrrd_rgb_vector.nrrd",        "teem-unu make -i nrrd_source_u8x3.raw -t uchar -s 3 5 4 3 -k vector space space space -spc LPS -orig '(-30.25,20.5,11)' -dirs 'none (1.5,0,0) (0,2,0) (0,0,2.5)' -o \"$OUT\"", "unu" },
  { "nrrd_list_axis.nrrd",         "teem-unu make -i nrrd_source_s16x6.raw -t short -s 6 5 4 3 -en little -k list space space space -spc LPS -orig '(-30.25,20.5,11)' -dirs 'none (1.5,0,0) (0,2,0) (0,0,2.5)' -o \"$OUT\"", "unu" },
  { "nrrd_list_axis_gzip.nrrd",    "teem-unu save -f nrrd -e gzip -i nrrd_list_axis.nrrd -o \"$OUT\"", "unu" },
  { "nrrd_crop.nrrd",              "teem-unu crop -i nrrd_raw.nrrd -min 1 1 1 -max M M M -o \"$OUT\"", "unu" },
  { "nrrd_2d.nrrd",                "teem-unu make -i nrrd_source_s16.raw -t short -s 5 4 -en little -sp 1.5 2 -o \"$OUT\"", "unu" },
};
#undef VREX_UNU_3D
#undef VREX_UNU_SPACE

// ---- NIfTI: nibabel's single files, pairs and gzip files, NIfTI-1 and 2,
// stored types, scaling, forms of orientation and time units.
const Variant Nifti[] = {
  { "nifti_s16.nii",               "py: nii(OUT)",                                             "nibabel" },
  { "nifti_s16.nii.gz",            "py: nii(OUT)",                                             "nibabel" },
  { "nifti_pair_s16.hdr",          "py: nii(OUT, pair=True)",                                  "nibabel" },
  { "nifti_u8.nii",                "py: nii(OUT, dtype='uint8')",                              "nibabel" },
  { "nifti_s8.nii",                "py: nii(OUT, dtype='int8')",                               "nibabel" },
  { "nifti_u16.nii",               "py: nii(OUT, dtype='uint16')",                             "nibabel" },
  { "nifti_s32.nii",               "py: nii(OUT, dtype='int32')",                              "nibabel" },
  { "nifti_u32.nii",               "py: nii(OUT, dtype='uint32')",                             "nibabel" },
  { "nifti_s64.nii",               "py: nii(OUT, dtype='int64')",                              "nibabel" },
  { "nifti_f32.nii",               "py: nii(OUT, dtype='float32')",                            "nibabel" },
  { "nifti_f64.nii.gz",            "py: nii(OUT, dtype='float64')",                            "nibabel" },
  { "nifti_scaled_s16.nii",        "py: nii(OUT, slope=0.5, inter=-3.25)",                     "nibabel" },
  { "nifti_scaled_u8.nii.gz",      "py: nii(OUT, dtype='uint8', slope=2.0, inter=10.0)",       "nibabel" },
  { "nifti_scaled_s32.nii",        "py: nii(OUT, dtype='int32', slope=0.001, inter=0.0)",      "nibabel" },
  { "nifti_scaled_f32.nii",        "py: nii(OUT, dtype='float32', slope=2.0, inter=1.0)",      "nibabel" },
  { "nifti_scaled_pair_s16.hdr",   "py: nii(OUT, pair=True, slope=0.25, inter=100.0)",         "nibabel" },
  { "nifti_slope_zero_s16.nii",    "py: nii(OUT, slope=0.0, inter=5.0)",                       "nibabel" },
  { "nifti_qform_only.nii",        "py: nii(OUT, sform=False)",                                "nibabel" },
  { "nifti_sform_only.nii",        "py: nii(OUT, qform=False)",                                "nibabel" },
  { "nifti_oblique.nii",           "py: nii(OUT, affine=numpy.array([[1.2, -0.9, 0, 5], [0.9, 1.2, 0, -7], [0, 0, 2.5, 1], [0, 0, 0, 1]]))", "nibabel" },
  { "nifti_sform_only_rotated.nii", "py: nii(OUT, qform=False, affine=numpy.array([[1.2, -0.9, 0, 5], [0.9, 1.2, 0, -7], [0, 0, 2.5, 1], [0, 0, 0, 1]]))", "nibabel" },
  { "nifti_sform_only_oblique.nii", "py: nii(OUT, qform=False, affine=rotation((0.3, 0.2, 0.1), (1.5, 2.0, 2.5), (5, -7, 1)))", "nibabel" },
  { "nifti_both_forms_oblique.nii", "py: nii(OUT, affine=rotation((0.3, 0.2, 0.1), (1.5, 2.0, 2.5), (5, -7, 1)))", "nibabel" },
  { "nifti_time_sec.nii",          "py: nii(OUT, (5, 4, 3, 6), unit='sec', pixdim=2.5)",       "nibabel" },
  { "nifti_time_msec.nii.gz",      "py: nii(OUT, (5, 4, 3, 6), unit='msec', pixdim=250.0)",    "nibabel" },
  { "nifti_time_usec.nii",         "py: nii(OUT, (5, 4, 3, 6), unit='usec', pixdim=250000.0)", "nibabel" },
  { "nifti_time_unknown.nii",      "py: nii(OUT, (5, 4, 3, 6), pixdim=2.0)",                   "nibabel" },
  { "nifti_time_offset.nii",       "py: nii(OUT, (5, 4, 3, 6), unit='sec', pixdim=2.0, toffset=4.0)", "nibabel" },
  { "nifti_time_pair.hdr",         "py: nii(OUT, (5, 4, 3, 6), unit='sec', pixdim=1.5, pair=True)", "nibabel" },
  { "nifti_time_scaled.nii.gz",    "py: nii(OUT, (5, 4, 3, 6), unit='sec', pixdim=1.5, slope=0.5, inter=1.0)", "nibabel" },
  { "nifti_2d.nii",                "py: nii(OUT, (5, 4))",                                     "nibabel" },
  // Analyze 7.5 with nibabel's geometry: about the image's centre, x
  // mirrored; SPM's originator; SPM's matrix file beside the pair.
  { "nifti_analyze_s16.hdr",       "py: analyze(OUT)",                                         "nibabel" },
  { "nifti_analyze_spm_scale.hdr", "py: analyze(OUT, 0.5)",                                    "nibabel" },
  { "nifti_analyze_originator.hdr", "py: analyze(OUT, origin=(2, 3, 2))",                      "nibabel" },
  { "nifti_analyze_spm_mat.hdr",   "py: analyze(OUT, mat=rotation((0.0, 0.0, 0.3), (-1.5, 2.0, 2.5), (12.0, -7.0, 4.0)))", "nibabel" },
  { "nifti_analyze_64x64x24.hdr",  "py: analyze(OUT, shape=(64, 64, 24))",                     "nibabel" },
  { "nifti_s16_64x64x24.nii.gz",   "py: nii(OUT, (64, 64, 24))",                               "nibabel" },
  { "nifti2_s16.nii",              "py: nii(OUT, version=2)",                                  "nibabel" },
  { "nifti2_scaled.nii.gz",        "py: nii(OUT, version=2, slope=0.5, inter=-1.0)",           "nibabel" },
  { "nifti2_pair.hdr",             "py: nii(OUT, version=2, pair=True)",                       "nibabel" },
  { "nifti2_pair_f32.hdr",         "py: nii(OUT, version=2, pair=True, dtype='float32')",      "nibabel" },
  { "nifti2_big_endian_scaled.nii", "py: nii(OUT, version=2, endian='>', slope=2.0, inter=-5.0)", "nibabel" },
  { "nifti2_f64.nii",              "py: nii(OUT, version=2, dtype='float64')",                 "nibabel" },
  { "nifti2_u8.nii.gz",            "py: nii(OUT, version=2, dtype='uint8')",                   "nibabel" },
  { "nifti2_qform_only_oblique.nii", "py: nii(OUT, version=2, sform=False, affine=rotation((0.3, 0.2, 0.1), (1.5, 2.0, 2.5), (5, -7, 1)))", "nibabel" },
  { "nifti2_qform_only_mirrored.nii", "py: nii(OUT, version=2, sform=False, affine=numpy.diag([1.5, 2.0, -2.5, 1.0]))", "nibabel" },
  { "nifti2_no_forms.nii",         "py: nii(OUT, version=2, qform=False, sform=False)",        "nibabel" },
  { "nifti2_2d.nii",               "py: nii(OUT, (5, 4), version=2)",                          "nibabel" },
  { "nifti2_time_offset_msec.nii.gz", "py: nii(OUT, (5, 4, 3, 6), version=2, unit='msec', pixdim=250.0, toffset=125.0)", "nibabel" },
  { "nifti_time_offset_usec_pair.hdr", "py: nii(OUT, (5, 4, 3, 6), unit='usec', pixdim=250000.0, toffset=-500000.0, pair=True)", "nibabel" },
  { "nifti_analyze_spm_scale_inter.hdr", "py: analyze(OUT, 0.25, -10.0)",                      "nibabel" },
  { "nifti_analyze_spm_gl_cal.hdr", "py: analyze(OUT, gl=(-3000, 3000), cal=(-1.0, 1.0))",    "nibabel" },
  { "nifti_analyze_spm_gl_only.hdr", "py: analyze(OUT, gl=(-3000, 3000))",                     "nibabel" },
  // Negative voxel sizes, as nibabel reads them (their sizes); SPM's
  // matrix file as MATLAB and scipy write it (compressed, "M" and "mat"),
  // and beside a gzip pair; NaN of float pairs without a scale factor or of
  // 1; complex values scaled, and their NaN kept; a NIfTI data type in an
  // Analyze header.
  { "nifti_analyze_negative_pixdim.hdr", "py: analyze(OUT, zooms=(-1.5, 2.0, -2.5))",         "nibabel" },
  { "nifti_analyze_spm_mat_compressed.hdr", "py: analyze(OUT, matfile={'M': numpy.diag([-1, 1, 1, 1]) @ rotation((0.0, 0.0, 0.3), (-1.5, 2.0, 2.5), (12.0, -7.0, 4.0)), 'mat': rotation((0.0, 0.0, 0.3), (-1.5, 2.0, 2.5), (12.0, -7.0, 4.0))}, compressed=True)", "nibabel" },
  { "nifti_analyze_spm_mat_gz.hdr.gz", "py: analyze(OUT, mat=rotation((0.0, 0.0, 0.3), (-1.5, 2.0, 2.5), (12.0, -7.0, 4.0)))", "nibabel" },
  { "nifti_analyze_f32_nan.hdr",   "py: analyze(OUT, dtype='float32', nan=True)",              "nibabel" },
  { "nifti_analyze_f32_nan_scale_1.hdr", "py: analyze(OUT, 1.0, dtype='float32', nan=True)",   "nibabel" },
  { "nifti_analyze_f64_nan.hdr",   "py: analyze(OUT, dtype='float64', nan=True)",              "nibabel" },
  { "nifti_analyze_uint64_type.hdr", "py: analyze(OUT, dtype='int32', datatype=1280)",         "nibabel", "analyze type" },
  { "nifti_negative_pixdim.nii",   "py: nii(OUT); f = open(OUT, 'r+b'); f.seek(80); f.write(struct.pack('<f', -1.5)); f.close()", "nibabel" },
  { "nifti_qform_only_negative_pixdim.nii", "py: nii(OUT, sform=False, affine=rotation((0.3, 0.2, 0.1), (1.5, 2.0, 2.5), (5, -7, 1))); f = open(OUT, 'r+b'); f.seek(80); f.write(struct.pack('<f', -1.5)); f.close()", "nibabel" },
  { "nifti_complex64_scaled.nii",  "py: nii(OUT, dtype='complex64', slope=2.0)",               "nibabel" },
  { "nifti_complex64.nii",         "py: nii(OUT, dtype='complex64')",                          "nibabel" },
  { "nifti_s16_scaled_beyond_float.nii", "py: nii(OUT, slope=1e36)",                        "nibabel" },
  { "nifti_complex64_nan.nii",     "py: nii(OUT, dtype='complex64', nan=True)",                "nibabel" },
  { "nifti_complex128_nan.nii.gz", "py: nii(OUT, dtype='complex128', nan=True)",               "nibabel" },
  { "nifti_analyze_complex64_nan.hdr", "py: analyze(OUT, dtype='complex64', nan=True)",       "nibabel" },
  { "nifti_analyze_complex64_spm_scale.hdr", "py: analyze(OUT, 0.5, dtype='complex64')",     "nibabel" },
  // One geometry rule for NIfTI-1 and NIfTI-2: the sform before a
  // quaternion that disagrees, the voxel sizes about the centre without
  // either, space in metres and microns; gzip pairs as nibabel writes them;
  // MRtrix3's mrconvert.
  { "nifti_forms_disagree.nii",    "py: nii(OUT, qaffine=rotation((0.3, 0.2, 0.1), (1.0, 1.0, 1.0), (9, 9, 9)))", "nibabel" },
  { "nifti2_forms_disagree.nii",   "py: nii(OUT, version=2, qaffine=rotation((0.3, 0.2, 0.1), (1.0, 1.0, 1.0), (9, 9, 9)))", "nibabel" },
  { "nifti_no_forms.nii",          "py: nii(OUT, qform=False, sform=False)",                   "nibabel" },
  { "nifti_no_forms_2d.nii",       "py: nii(OUT, (5, 4), qform=False, sform=False)",           "nibabel" },
  { "nifti2_no_forms_2d.nii",      "py: nii(OUT, (5, 4), version=2, qform=False, sform=False)", "nibabel" },
  // A 2D image whose sform gives its third axis no length (srow_z zeroed).
  { "nifti_sform_only_2d_flat.nii", "py: nii(OUT, (5, 4), qform=False, affine=numpy.array([[1.2, -0.9, 0, 5], [0.9, 1.2, 0, -7], [0, 0, 2.5, 1], [0, 0, 0, 1]])); f = open(OUT, 'r+b'); f.seek(312); f.write(struct.pack('<3f', 0, 0, 0)); f.close()", "nibabel" },
  { "nifti_metres.nii",            "py: nii(OUT, space='meter', affine=numpy.diag([-0.0015, 0.002, 0.0025, 1.0]) + numpy.array([[0, 0, 0, 0.03], [0, 0, 0, -0.02], [0, 0, 0, 0.011], [0, 0, 0, 0]]))", "nibabel" },
  { "nifti2_metres.nii",           "py: nii(OUT, version=2, space='meter', affine=numpy.diag([-0.0015, 0.002, 0.0025, 1.0]) + numpy.array([[0, 0, 0, 0.03], [0, 0, 0, -0.02], [0, 0, 0, 0.011], [0, 0, 0, 0]]))", "nibabel" },
  { "nifti_microns.nii",           "py: nii(OUT, space='micron', affine=rotation((0.3, 0.2, 0.1), (150.0, 200.0, 250.0), (500, -700, 100)))", "nibabel" },
  { "nifti2_microns.nii",          "py: nii(OUT, version=2, space='micron', affine=rotation((0.3, 0.2, 0.1), (150.0, 200.0, 250.0), (500, -700, 100)))", "nibabel" },
  { "nifti_qform_only_metres.nii", "py: nii(OUT, sform=False, space='meter', affine=rotation((0.3, 0.2, 0.1), (0.0015, 0.002, 0.0025), (0.005, -0.007, 0.001)))", "nibabel" },
  { "nifti2_qform_only_microns.nii", "py: nii(OUT, version=2, sform=False, space='micron', affine=rotation((0.3, 0.2, 0.1), (1500.0, 2000.0, 2500.0), (5000, -7000, 1000)))", "nibabel" },
  { "nifti_no_forms_microns.nii",  "py: nii(OUT, qform=False, sform=False, space='micron')",   "nibabel" },
  { "nifti2_no_forms_metres.nii",  "py: nii(OUT, version=2, qform=False, sform=False, space='meter')", "nibabel" },
  { "nifti_metres_time_sec.nii",   "py: nii(OUT, (5, 4, 3, 6), unit='sec', pixdim=2.5, space='meter', affine=numpy.diag([-0.0015, 0.002, 0.0025, 1.0]))", "nibabel" },
  { "nifti_pair_gz_s16.hdr.gz",    "py: nii(OUT, pair=True)",                                  "nibabel" },
  { "nifti_pair_gz_scaled.hdr.gz", "py: nii(OUT, pair=True, slope=0.5, inter=-3.25)",          "nibabel" },
  { "nifti_pair_gz_by_image.img.gz", "py: nii(OUT[:-7] + '.hdr.gz', pair=True, dtype='float32')", "nibabel" },
  { "nifti2_pair_gz.hdr.gz",       "py: nii(OUT, version=2, pair=True, affine=rotation((0.3, 0.2, 0.1), (1.5, 2.0, 2.5), (5, -7, 1)))", "nibabel" },
  { "nifti_mrconvert.nii",         "mrconvert -quiet nifti_both_forms_oblique.nii \"$OUT\"",   "nibabel" },
  { "nifti_mrconvert_strides.nii.gz", "mrconvert -quiet -strides -1,2,3 nifti_s16.nii \"$OUT\"", "nibabel" },
  { "nifti_mrconvert_float.nii",   "mrconvert -quiet -datatype float32 nifti_scaled_s16.nii \"$OUT\"", "nibabel" },
};

// ---- DICOM: pydicom's natively encoded files, DCMTK's and GDCM's
// conversions into every transfer syntax they write, multi-frame files and
// series. pydicom decodes with its own decoders only (native and RLE data);
// JPEG and JPEG 2000 data are compared with pydicom's read of the file they
// were losslessly made from, with DCMTK's decompression (dcmdjpeg,
// dcmdjpls) for lossy JPEG and JPEG-LS, or with PIL's decoder.
#define VREX_DCM(folder) "dicom_" folder "/file.dcm"
// A reference of two words compares with another file of this table. That file may stand further
// down, as with dcmcjpeg_progressive_u8 and the dcmdjpeg row made from it, because reading starts
// after the whole table is made. A row ending in "nullptr, true" has no refusing rule and compares
// size and values only. For a series the file is its first slice, while the maker writes the whole
// folder. In modality_lut a stored 150 is entry 150 - 100 = 50 of the table, which holds 50 * 37 %
// 4096 = 1850.
const Variant Dicom[] = {
  { VREX_DCM("explicit_u16"),      "py: dcm(OUT)",                                             "pydicom" },
  { VREX_DCM("explicit_u16_of_12"), "py: dcm(OUT, stored=12)",                                 "pydicom" },
  { VREX_DCM("explicit_s16"),      "py: dcm(OUT, signed=1)",                                   "pydicom" },
  { VREX_DCM("explicit_s16_of_12"), "py: dcm(OUT, stored=12, signed=1)",                       "pydicom" },
  { VREX_DCM("explicit_u8"),       "py: dcm(OUT, bits=8)",                                     "pydicom" },
  { VREX_DCM("explicit_u32"),      "py: dcm(OUT, bits=32)",                                    "pydicom" },
  { VREX_DCM("explicit_rescaled"), "py: dcm(OUT, signed=1, slope='0.5', intercept='-1024')",   "pydicom" },
  { VREX_DCM("implicit_s16"),      "py: dcm(OUT, signed=1, syntax='implicit')",                "pydicom" },
  { VREX_DCM("big_u16"),           "py: dcm(OUT, syntax='big')",                               "pydicom" },
  { VREX_DCM("deflated_u16"),      "py: dcm(OUT, syntax='deflate')",                           "pydicom" },
  { VREX_DCM("rgb8"),              "py: dcm(OUT, bits=8, samples=3)",                          "pydicom" },
  { VREX_DCM("rgb8_planar"),       "py: dcm(OUT, bits=8, samples=3, planar=1)",                "pydicom" },
  { VREX_DCM("monochrome1"),       "py: dcm(OUT, photometric='MONOCHROME1')",                  "pydicom" },
  { VREX_DCM("frames_u16"),        "py: dcm(OUT, frames=3)",                                   "pydicom" },
  { VREX_DCM("frames_rgb8"),       "py: dcm(OUT, bits=8, samples=3, frames=3)",                "pydicom" },
  { VREX_DCM("frames_deflated"),   "py: dcm(OUT, frames=3, syntax='deflate')",                 "pydicom" },
  { VREX_DCM("explicit_u16_64"),   "py: dcm(OUT, rows=64, columns=64)",                        "pydicom" },
  { VREX_DCM("explicit_u8_64"),    "py: dcm(OUT, bits=8, rows=64, columns=64)",                "pydicom" },
  { VREX_DCM("frames_64"),         "py: dcm(OUT, rows=64, columns=64, frames=4)",              "pydicom" },
  { VREX_DCM("frames_deflated_64"), "py: dcm(OUT, rows=64, columns=64, frames=4, syntax='deflate')", "pydicom" },
  { VREX_DCM("1bit_3x3"),          "py: dcm(OUT, bits=1, rows=3, columns=3, values=[1] * 9)",  "pydicom" },
  { VREX_DCM("1bit_8x8"),          "py: dcm(OUT, bits=1, rows=8, columns=8)",                  "pydicom" },
  // DCMTK's dcmconv: each uncompressed transfer syntax.
  { VREX_DCM("dcmconv_implicit"),  "dcmconv +ti dicom_explicit_u16/file.dcm \"$OUT\"",         "pydicom" },
  { VREX_DCM("dcmconv_explicit"),  "dcmconv +te dicom_implicit_s16/file.dcm \"$OUT\"",         "pydicom" },
  { VREX_DCM("dcmconv_big"),       "dcmconv +tb dicom_explicit_s16/file.dcm \"$OUT\"",         "pydicom" },
  { VREX_DCM("dcmconv_deflated"),  "dcmconv +td dicom_explicit_u16/file.dcm \"$OUT\"",         "pydicom" },
  { VREX_DCM("dcmconv_deflated_frames"), "dcmconv +td dicom_frames_u16/file.dcm \"$OUT\"",     "pydicom" },
  { VREX_DCM("dcmconv_deflated_frames_64"), "dcmconv +td dicom_frames_64/file.dcm \"$OUT\"",   "pydicom" },
  // DCMTK's JPEG, JPEG-LS and RLE encoders.
  { VREX_DCM("dcmcjpeg_lossless_sv1"), "dcmcjpeg +e1 dicom_explicit_u16/file.dcm \"$OUT\"",    "pydicom dicom_explicit_u16/file.dcm" },
  { VREX_DCM("dcmcjpeg_lossless"), "dcmcjpeg +el dicom_explicit_s16/file.dcm \"$OUT\"",        "pydicom dicom_explicit_s16/file.dcm" },
  { VREX_DCM("dcmcjpeg_lossless_frames"), "dcmcjpeg +e1 dicom_frames_u16/file.dcm \"$OUT\"",   "pydicom dicom_frames_u16/file.dcm" },
  { VREX_DCM("dcmcjpeg_baseline_u8"), "dcmcjpeg +eb dicom_explicit_u8/file.dcm \"$OUT\"",      "pydicom-pil" },
  { VREX_DCM("dcmcjpeg_baseline_rgb8"), "dcmcjpeg +eb dicom_rgb8/file.dcm \"$OUT\"",           "pydicom-pil" },
  { VREX_DCM("dcmcjpeg_progressive_u8"), "dcmcjpeg +ep dicom_explicit_u8/file.dcm \"$OUT\"",   "pydicom dicom_dcmdjpeg_progressive_u8/file.dcm" },
  { VREX_DCM("dcmdjpeg_progressive_u8"), "dcmdjpeg dicom_dcmcjpeg_progressive_u8/file.dcm \"$OUT\"", "pydicom" },
  { VREX_DCM("dcmcjpeg_spectral_u8"), "dcmcjpeg +es dicom_explicit_u8/file.dcm \"$OUT\"",      "pydicom dicom_dcmdjpeg_spectral_u8/file.dcm" },
  { VREX_DCM("dcmdjpeg_spectral_u8"), "dcmdjpeg dicom_dcmcjpeg_spectral_u8/file.dcm \"$OUT\"", "pydicom" },
  { VREX_DCM("dcmcjpeg_baseline_frames_rgb8"), "dcmcjpeg +eb dicom_frames_rgb8/file.dcm \"$OUT\"", "pydicom-pil" },
  { VREX_DCM("dcmcjpeg_extended_u12"), "dcmcjpeg +ee dicom_explicit_u16_of_12/file.dcm \"$OUT\"", "pydicom dicom_dcmdjpeg_extended_u12/file.dcm" },
  { VREX_DCM("dcmdjpeg_extended_u12"), "dcmdjpeg dicom_dcmcjpeg_extended_u12/file.dcm \"$OUT\"", "pydicom" },
  { VREX_DCM("dcmcjpls_lossless"), "dcmcjpls dicom_explicit_u16/file.dcm \"$OUT\"",            "pydicom dicom_explicit_u16/file.dcm" },
  { VREX_DCM("dcmcjpls_lossless_rgb8"), "dcmcjpls dicom_rgb8/file.dcm \"$OUT\"",               "pydicom dicom_rgb8/file.dcm" },
  { VREX_DCM("dcmcjpls_near_lossless"), "dcmcjpls +en +md 2 dicom_explicit_u16/file.dcm \"$OUT\"", "pydicom dicom_dcmdjpls_near_lossless/file.dcm" },
  { VREX_DCM("dcmdjpls_near_lossless"), "dcmdjpls dicom_dcmcjpls_near_lossless/file.dcm \"$OUT\"", "pydicom" },
  { VREX_DCM("dcmcrle_u16"),       "dcmcrle dicom_explicit_u16/file.dcm \"$OUT\"",             "pydicom" },
  { VREX_DCM("dcmcrle_rgb8"),      "dcmcrle dicom_rgb8/file.dcm \"$OUT\"",                     "pydicom" },
  { VREX_DCM("dcmcrle_frames"),    "dcmcrle dicom_frames_u16/file.dcm \"$OUT\"",               "pydicom" },
  // DCMTK's img2dcm: a JPEG file (cjpeg's) as the pixel data of a DICOM file.
  { "dicom_source.jpg",            "py: pil(OUT, 'RGB', (17, 13), smooth=True)",               nullptr },
  { VREX_DCM("img2dcm_jpeg"),      "img2dcm dicom_source.jpg \"$OUT\"",                         "pydicom-pil" },
  // GDCM's gdcmconv: each transfer syntax it writes.
  { VREX_DCM("gdcmconv_implicit"), "gdcmconv -M -i dicom_explicit_u16/file.dcm -o \"$OUT\"",   "pydicom" },
  { VREX_DCM("gdcmconv_explicit"), "gdcmconv -X -i dicom_implicit_s16/file.dcm -o \"$OUT\"",        "pydicom" },
  { VREX_DCM("gdcmconv_raw"),      "gdcmconv -w -i dicom_dcmcjpeg_lossless/file.dcm -o \"$OUT\"", "pydicom" },
  { VREX_DCM("gdcmconv_deflated"), "gdcmconv -d -i dicom_explicit_u16/file.dcm -o \"$OUT\"",   "pydicom" },
  { VREX_DCM("gdcmconv_deflated_frames"), "gdcmconv -d -i dicom_frames_u16/file.dcm -o \"$OUT\"", "pydicom" },
  { VREX_DCM("gdcmconv_deflated_frames_64"), "gdcmconv -d -i dicom_frames_64/file.dcm -o \"$OUT\"", "pydicom" },
  { VREX_DCM("gdcmconv_jpeg_lossless"), "gdcmconv -J -i dicom_explicit_s16/file.dcm -o \"$OUT\"", "pydicom dicom_explicit_s16/file.dcm" },
  { VREX_DCM("gdcmconv_jpeg_lossy_u8"), "gdcmconv -J -Y -i dicom_explicit_u8/file.dcm -o \"$OUT\"", "pydicom-pil" },
  { VREX_DCM("gdcmconv_jpegls_near_lossless"), "gdcmconv -L -e 2 -i dicom_explicit_u16/file.dcm -o \"$OUT\"", "pydicom dicom_dcmdjpls_gdcmconv_near_lossless/file.dcm" },
  { VREX_DCM("dcmdjpls_gdcmconv_near_lossless"), "dcmdjpls dicom_gdcmconv_jpegls_near_lossless/file.dcm \"$OUT\"", "pydicom" },
  { VREX_DCM("gdcmconv_jpegls_lossless"), "gdcmconv -L -i dicom_explicit_u16/file.dcm -o \"$OUT\"", "pydicom dicom_explicit_u16/file.dcm" },
  // gdcmconv's JPEG 2000 encoder crashes on images smaller than its
  // resolution levels: 64 x 64 ones.
  { VREX_DCM("gdcmconv_j2k_lossless"), "gdcmconv -K -i dicom_explicit_u16_64/file.dcm -o \"$OUT\"", "pydicom dicom_explicit_u16_64/file.dcm" },
  { VREX_DCM("gdcmconv_j2k_lossy_u8"), "gdcmconv -K --irreversible -i dicom_explicit_u8_64/file.dcm -o \"$OUT\"", "pydicom-pil" },
  { VREX_DCM("gdcmconv_j2k_frames"), "gdcmconv -K -i dicom_frames_64/file.dcm -o \"$OUT\"",   "pydicom dicom_frames_64/file.dcm", nullptr, true },
  { VREX_DCM("gdcmconv_rle_frames"), "gdcmconv -R -i dicom_frames_u16/file.dcm -o \"$OUT\"",   "pydicom", nullptr, true },
  { VREX_DCM("gdcmconv_jpegls_frames"), "gdcmconv -L -i dicom_frames_u16/file.dcm -o \"$OUT\"", "pydicom dicom_frames_u16/file.dcm", nullptr, true },
  { VREX_DCM("gdcmconv_rle_s16"),  "gdcmconv -R -i dicom_explicit_s16/file.dcm -o \"$OUT\"",   "pydicom" },
  { VREX_DCM("gdcmconv_rle_rgb8"), "gdcmconv -R -i dicom_rgb8/file.dcm -o \"$OUT\"",           "pydicom" },
  // Series: every slice a file of one folder.
  { "dicom_series_mr/slice00.dcm", "py: series(D + '/dicom_series_mr')",                      "pydicom-series" },
  { "dicom_series_ct/slice00.dcm", "py: series(D + '/dicom_series_ct', signed=1, modality='CT', slopes=['1'] * 4, intercepts=['-1024'] * 4)", "pydicom-series" },
  // A CT series of 15 degrees of gantry tilt: read with a warning that names
  // the tilt, stacked along the normal as pydicom's slices are.
  { "dicom_series_gantry_tilt/slice00.dcm", "py: series(D + '/dicom_series_gantry_tilt', signed=1, modality='CT', gantry_tilt=15.0)", "pydicom-series" },
  // Dynamic series without an Acquisition Time: timed by Trigger Time, or
  // by the Temporal Position Identifier alone (1 s steps, said in a warning).
  { "dicom_dynamic_trigger/image00.dcm", "py: dynamic(D + '/dicom_dynamic_trigger', trigger=2500)", "pydicom-series" },
  { "dicom_dynamic_temporal_position/image00.dcm", "py: dynamic(D + '/dicom_dynamic_temporal_position')", "pydicom-series" },
  // Without a Temporal Position Identifier: timed by Trigger Time alone, by
  // Acquisition Number and Acquisition Time; timed by Acquisition Times that
  // pass midnight under one date.
  { "dicom_dynamic_trigger_only/image00.dcm", "py: dynamic(D + '/dicom_dynamic_trigger_only', trigger=2500, temporal=False)", "pydicom-series" },
  { "dicom_dynamic_acquisition_number/image00.dcm", "py: dynamic(D + '/dicom_dynamic_acquisition_number', temporal=False, numbered=True, acquisition=('20260101', '120000', 6))", "pydicom-series" },
  { "dicom_dynamic_midnight/image00.dcm", "py: dynamic(D + '/dicom_dynamic_midnight', acquisition=('20260101', '235955', 5))", "pydicom-series" },
  // A Modality LUT Sequence (first mapped value 100, 3000 entries of 16 bits).
  { VREX_DCM("modality_lut"),      "py: dcm(OUT, stored=12, lut=(100, [(i * 37) % 4096 for i in range(3000)], 16))", "pydicom" },
  { VREX_DCM("modality_lut_signed"), "py: dcm(OUT, stored=12, signed=1, lut=(-500, [(i * 53) % 65536 for i in range(1200)], 16))", "pydicom" },
  { VREX_DCM("modality_lut_8bit"), "py: dcm(OUT, bits=8, lut=(20, [(i * 7) % 256 for i in range(200)], 8))", "pydicom" },
  { VREX_DCM("modality_lut_beside_rescale"), "py: dcm(OUT, stored=12, slope='2', intercept='0', lut=(0, list(range(4096)), 16))", "pydicom", "dicom modality lut" },
  // Enhanced CT and MR images by the functional groups (pydicom, the
  // standard's multi-frame modules): per-frame rescales, frames in
  // descending position, several temporal positions, shared groups only,
  // frames at unequal positions; sagittal, coronal and oblique frames,
  // stacked along their normal.
  { VREX_DCM("enhanced_ct_rescale_per_frame"), "py: enhanced(OUT, 'CT', slices=4, slopes=['1', '2', '0.5', '1.5'], intercepts=['-1024'] * 4)", "pydicom-enhanced" },
  { VREX_DCM("enhanced_mr_rescale_per_frame"), "py: enhanced(OUT, 'MR', slices=4, slopes=['1', '2', '0.5', '1.5'], intercepts=['0', '0', '10', '-5'])", "pydicom-enhanced" },
  { VREX_DCM("enhanced_ct_descending"), "py: enhanced(OUT, 'CT', slices=3, descending=True, shared_rescale=('1', '-1024'))", "pydicom-enhanced" },
  { VREX_DCM("enhanced_mr_descending_rescale_per_frame"), "py: enhanced(OUT, 'MR', slices=3, descending=True, slopes=['1', '2', '0.5'], intercepts=['0'] * 3)", "pydicom-enhanced" },
  { VREX_DCM("enhanced_mr_time"),  "py: enhanced(OUT, 'MR', slices=3, times=2)",                 "pydicom-enhanced" },
  { VREX_DCM("enhanced_mr_time_by_dimension_index"), "py: enhanced(OUT, 'MR', slices=3, times=2, temporal_index=False)", "pydicom-enhanced" },
  { VREX_DCM("enhanced_mr_time_by_frame_times"), "py: enhanced(OUT, 'MR', slices=3, times=2, temporal_index=False, time_dimension=False)", "pydicom-enhanced" },
  { VREX_DCM("enhanced_mr_time_untold"), "py: enhanced(OUT, 'MR', slices=3, times=2, temporal_index=False, time_dimension=False, frame_times=False)", "pydicom-enhanced", "dicom same position" },
  { VREX_DCM("enhanced_ct_time_rescale_per_frame"), "py: enhanced(OUT, 'CT', slices=2, times=2, descending=True, slopes=['1', '2', '1', '0.5'], intercepts=['-1024', '0', '-1024', '0'])", "pydicom-enhanced" },
  { VREX_DCM("enhanced_mr_shared"), "py: enhanced(OUT, 'MR', slices=3)",                         "pydicom-enhanced" },
  { VREX_DCM("enhanced_ct_unequal_positions"), "py: enhanced(OUT, 'CT', slices=4, gaps=[2.0, 2.0, 3.0])", "pydicom-enhanced", "dicom irregular spacing" },
  { VREX_DCM("enhanced_mr_sagittal"), "py: enhanced(OUT, 'MR', slices=3, orientation=(0, 1, 0, 0, 0, -1))", "pydicom-enhanced" },
  { VREX_DCM("enhanced_mr_coronal_descending"), "py: enhanced(OUT, 'MR', slices=3, descending=True, orientation=(1, 0, 0, 0, 0, -1))", "pydicom-enhanced" },
  { VREX_DCM("enhanced_ct_oblique_time"), "py: enhanced(OUT, 'CT', slices=3, times=2, orientation=(1, 0, 0, 0, 0.8, -0.6))", "pydicom-enhanced" },
  // The same in the other transfer syntaxes: Implicit VR (whose sequences of
  // defined length GDCM keeps as bytes), Big Endian, deflated.
  { VREX_DCM("enhanced_ct_rescale_per_frame_implicit"), "py: enhanced(OUT, 'CT', slices=4, slopes=['1', '2', '0.5', '1.5'], intercepts=['-1024'] * 4, syntax='implicit')", "pydicom-enhanced" },
  { VREX_DCM("enhanced_mr_time_implicit"), "py: enhanced(OUT, 'MR', slices=3, times=2, syntax='implicit')", "pydicom-enhanced" },
  { VREX_DCM("enhanced_mr_oblique_implicit"), "py: enhanced(OUT, 'MR', slices=3, shared_rescale=('2', '-10'), orientation=(1, 0, 0, 0, 0.8, -0.6), syntax='implicit')", "pydicom-enhanced" },
  { VREX_DCM("enhanced_ct_one_frame_implicit"), "py: enhanced(OUT, 'CT', slices=1, shared_rescale=('1', '-1024'), syntax='implicit')", "pydicom-enhanced" },
  { VREX_DCM("enhanced_ct_time_big"), "py: enhanced(OUT, 'CT', slices=2, times=2, slopes=['1', '2', '1', '0.5'], intercepts=['-1024', '0', '-1024', '0'], syntax='big')", "pydicom-enhanced" },
  { VREX_DCM("enhanced_mr_rescale_per_frame_deflated"), "py: enhanced(OUT, 'MR', slices=4, slopes=['1', '2', '0.5', '1.5'], intercepts=['0', '0', '10', '-5'], syntax='deflate')", "pydicom-enhanced" },
  // DCMTK's JPEG-LS colour without interleave (lossless, near-lossless) and
  // frames in fragments of 1 KB; its JPEG frames in fragments.
  { VREX_DCM("dcmcjpls_frames_rgb8_not_interleaved"), "dcmcjpls +in dicom_frames_rgb8/file.dcm \"$OUT\"", "pydicom dicom_frames_rgb8/file.dcm" },
  { VREX_DCM("dcmcjpls_rgb8_not_interleaved"), "dcmcjpls +in dicom_rgb8/file.dcm \"$OUT\"",  "pydicom dicom_rgb8/file.dcm" },
  { VREX_DCM("dcmcjpls_frames_rgb8_near_lossless_not_interleaved"), "dcmcjpls +en +md 2 +in dicom_frames_rgb8/file.dcm \"$OUT\"", "pydicom dicom_dcmdjpls_frames_rgb8_near_lossless_not_interleaved/file.dcm" },
  { VREX_DCM("dcmdjpls_frames_rgb8_near_lossless_not_interleaved"), "dcmdjpls dicom_dcmcjpls_frames_rgb8_near_lossless_not_interleaved/file.dcm \"$OUT\"", "pydicom" },
  { VREX_DCM("dcmcjpls_frames_fragments"), "dcmcjpls +fs 1 dicom_frames_64/file.dcm \"$OUT\"", "pydicom dicom_frames_64/file.dcm" },
  { VREX_DCM("dcmcjpeg_frames_fragments"), "dcmcjpeg +e1 +fs 1 dicom_frames_64/file.dcm \"$OUT\"", "pydicom dicom_frames_64/file.dcm" },
  { VREX_DCM("dcmcjpls_frames_rgb8"), "dcmcjpls dicom_frames_rgb8/file.dcm \"$OUT\"",      "pydicom dicom_frames_rgb8/file.dcm" },
  { VREX_DCM("dcmcjpls_frames_rgb8_fragments_not_interleaved"), "dcmcjpls +in +fs 1 dicom_frames_rgb8/file.dcm \"$OUT\"", "pydicom dicom_frames_rgb8/file.dcm" },
  { VREX_DCM("gdcmconv_jpegls_frames_rgb8"), "gdcmconv -L -i dicom_frames_rgb8/file.dcm -o \"$OUT\"", "pydicom dicom_frames_rgb8/file.dcm", nullptr, true },
};
#undef VREX_DCM

// ---- VTK: teem's and VTK's own writers of STRUCTURED_POINTS files; VTK's
// reader is the reference. A maker "vtk: ENCODING TYPE COMPONENTS" is
// VTK's vtkStructuredPointsWriter, run in this process.
#define VREX_UNU_VTK "teem-unu make -i vtk_source_s16.raw -t short -s 5 4 3 -en little -sp 1.5 2 2.5"
// The rows with a "vtk:" maker are written by WriteWithVtk while MakeFiles is still collecting the
// requests of the others, so such a row cannot build on a file that a "py:" or shell row makes.
// The reference "vtk" is handled by ReadWithVtk in this process and is not passed to the reference
// process. The unu rows state voxel sizes but no origin, whereas the rows of VTK's writer have
// both.
const Variant Vtk[] = {
  { "vtk_source_s16.raw",          "py: ramp((3, 4, 5), 'int16', -3000, 3000).astype('<i2').tofile(OUT)", nullptr },
  { "vtk_unu_binary_s16.vtk",      VREX_UNU_VTK " | teem-unu save -f vtk -o \"$OUT\"",        "vtk" },
  { "vtk_unu_ascii_s16.vtk",       VREX_UNU_VTK " | teem-unu save -f vtk -e ascii -o \"$OUT\"", "vtk" },
  { "vtk_unu_binary_float.vtk",    VREX_UNU_VTK " | teem-unu convert -t float | teem-unu save -f vtk -o \"$OUT\"", "vtk" },
  { "vtk_writer_binary_s16.vtk",   "vtk: binary short 1",                                      "vtk" },
  { "vtk_writer_ascii_s16.vtk",    "vtk: ascii short 1",                                       "vtk" },
  { "vtk_writer_binary_float.vtk", "vtk: binary float 1",                                      "vtk" },
  { "vtk_writer_ascii_double.vtk", "vtk: ascii double 1",                                      "vtk" },
  { "vtk_writer_binary_vector.vtk", "vtk: binary float 3",                                     "vtk" },
  { "vtk_writer_binary_rgb.vtk",   "vtk: binary uchar 3",                                      "vtk" },
};
#undef VREX_UNU_VTK

// The variants whose verdict is wrong today: neither read with the
// reference's values nor refused by a reading rule. Each stays here until
// the reader gets it right; the test fails when one of them does, so that
// it is taken off the list.
struct KnownDisagreement
{
  // Has to equal a Variant::file letter for letter, folder included for DICOM. KnownReason
  // compares it as text, and the test of the tables reports a name that no variant has.
  const char* file;
  // Shown in the failure that asks for the entry to be taken off. It must not be nullptr, because
  // KnownReason returns it and a null answer there means that the file is not on the list.
  const char* reason;
};
// None is left; a new one goes here, with its reason.
const std::vector<KnownDisagreement> KnownDisagreements = {};
// clang-format on

const char* KnownReason(const std::string& file)
{
  // The name comes in as a std::string, so the comparison is one of text and not of two pointers.
  // While the list is empty the loop does nothing, and each file is held to a right verdict.
  for (const KnownDisagreement& known : KnownDisagreements)
    if (file == known.file)
      return known.reason;
  // Null means not on the list. The test branches on this: with a reason it expects a wrong
  // verdict, without one a right verdict.
  return nullptr;
}

// Finds the rule of a key by going through the table in order. The pointer returned points into
// Rules, which lives as long as the program, so callers may keep it and must not delete it. The
// key must not be null: both callers ask first whether the variant has a rule at all.
const Rule* RuleOf(const char* key)
{
  // One side is made a std::string so that the characters are compared. Two plain char pointers
  // would be compared by address, and equal keys written in two tables need not share one.
  for (const Rule& rule : Rules)
    if (std::string(rule.key) == key)
      return &rule;
  // An unknown key gives null. The test of the tables turns that into a failure that names the
  // variant. WrongVerdict takes it as settled that the key exists, so a new key in a variant needs
  // its entry in Rules first.
  return nullptr;
}

// One table of variants as a test parameter. It only points at the table and owns nothing, so
// googletest can copy it freely; the tables are constants of this file and outlive the copies. The
// three values belong together and are best filled in by FamilyOf, which takes the count from the
// table itself.
struct Family
{
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and has to differ from the other families' names, as googletest demands. It is also what a
  // failure prints for the parameter.
  const char* name;
  // The first row of the table. The order of the rows is kept when the files are made, so a row
  // can use a file that an earlier row made.
  const Variant* variants;
  // The number of rows. MakeFiles also takes it as the number of answers to expect, which works
  // because no file name is in a table twice.
  std::size_t count;
};

// Taking the table by reference to an array lets the compiler work out N, so the count follows
// when rows are added or removed. A table that had already become a plain pointer would not
// compile here, rather than give a wrong count.
template <std::size_t N>
Family FamilyOf(const char* name, const Variant (&variants)[N])
{
  // The array turns into a pointer to its first row here; nothing is copied.
  return { name, variants, N };
}

// Both the parameterised test and the test of the tables go through this list, so a new table is
// neither made nor checked until it is entered here. Each entry becomes a test of its own, which
// allows one format to be run alone with a filter on its name. The tables and FamilyOf have to be
// defined above it.
const Family Families[] = { FamilyOf("tiff", Tiff), FamilyOf("bmp", Bmp),   FamilyOf("png", Png),
                            FamilyOf("jpeg", Jpeg), FamilyOf("nrrd", Nrrd), FamilyOf("nifti", Nifti),
                            FamilyOf("dicom", Dicom), FamilyOf("vtk", Vtk) };

// googletest prints a parameter with this operator when it finds one. Otherwise it would print the
// bytes of the structure, that is pointers that differ from run to run. It has to stand in the
// namespace of Family to be found.
std::ostream& operator<<(std::ostream& out, const Family& family)
{
  return out << family.name;
}

// The whole file as one string. A file that cannot be opened gives an empty string and no error,
// so the caller has to check for that, as the test of the tables does before it searches the text.
std::string ReadText(const std::string& path)
{
  // Opened as binary, so line breaks arrive as they are stored. SingleSpaced counts a carriage
  // return as a blank, so a document with Windows line breaks is searched just as well.
  std::ifstream in(path, std::ios::binary);
  // These iterators take the characters from the stream's buffer one by one and skip no blanks,
  // unlike reading with >>. On a stream that did not open, the first iterator already equals the
  // end, which gives the empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The text with every run of blanks and line breaks as one space, so that a
// sentence is found however its paragraph is wrapped and indented.
std::string SingleSpaced(const std::string& text)
{
  // Built up character by character, and its last character serves as the memory of whether a run
  // of blanks is under way. Blanks at the start of the text are dropped, while a run at its end
  // leaves one space.
  std::string spaced;
  for (const char c : text)
  {
    // Space, line feed, tab and carriage return count as blank. Any other character is kept as it
    // stands, a non-breaking space included, so that one would keep a phrase from being found.
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    // Of a run of blanks only the first adds a space. In "with\n  slices" the line break adds it,
    // and the two spaces after it find the text already ending in one, which leaves "with slices".
    // The test for an empty text has to come before back(), which may not be called on an empty
    // string.
    if (!blank)
      spaced += c;
    else if (!spaced.empty() && spaced.back() != ' ')
      spaced += ' ';
  }
  return spaced;
}

// A 5 x 4 x 3 image of values of the type and components through VTK's
// vtkStructuredPointsWriter ("vtk: ascii uchar 3").
std::string WriteWithVtk(const std::string& maker, const std::string& path)
{
  // Drops the four characters "vtk:", which the caller has already found at the start. Reading
  // with >> skips the blank that follows, so "vtk: binary float 3" gives "binary", "float" and 3.
  std::istringstream words(maker.substr(4));
  std::string encoding, type;
  int components = 0;
  words >> encoding >> type >> components;
  // The image and the writer are held by vtkNew, which releases them when the function ends,
  // whether or not the writing worked.
  vtkNew<vtkImageData> image;
  // 60 points, the same size as the sources of the unu rows. The three sizes differ, and so do the
  // voxel sizes and the origin's coordinates below, so a reader that exchanges two axes is
  // noticed.
  image->SetDimensions(5, 4, 3);
  image->SetSpacing(1.5, 2.0, 2.5);
  image->SetOrigin(-30.25, 20.5, 11.0);
  // Any word other than the three named here gives double, and "double" itself takes that way too.
  // A new type for the table needs a case here and, if its range is another, a formula of its own
  // in the loop below.
  const int vtkType = type == "uchar" ? VTK_UNSIGNED_CHAR
                      : type == "short" ? VTK_SHORT
                      : type == "float" ? VTK_FLOAT
                                        : VTK_DOUBLE;
  // Has to come after SetDimensions, since the dimensions decide how much is allocated. The memory
  // is not filled with anything useful, so the loop below has to set each value.
  image->AllocateScalars(vtkType, components);
  // The array belongs to the image. The pointer is valid as long as the image lives and needs no
  // release.
  vtkDataArray* scalars = image->GetPointData()->GetScalars();
  // Counts values and not points: 60 for one component, 180 for three. Each component of a point
  // therefore gets a value of its own, and components read in a wrong order show in the
  // comparison.
  for (vtkIdType i = 0; i < scalars->GetNumberOfValues(); ++i)
  {
    // A fixed sequence from 0 to 250 that jumps from one value to the next, so shifted or
    // exchanged values are noticed while each run writes the same file. Position 0 gives 0,
    // position 1 gives 7919 % 251 = 138, and position 7 gives (55433 + 13) % 251 = 226.
    const long mixed = (i * 7919 + 13 * (i / 7)) % 251;
    // The values stay within each type: 0 to 250 for uchar, -3000 to 2750 for short, and -12.5 to
    // 80 for the floating types. With mixed at 138 that is 138, 138 * 23 - 3000 = 174, and 138 *
    // 0.37 - 12.5 = 38.56. The branches have a common type of double, so the variant carries a
    // double in all three cases, which holds these whole numbers exactly, and the array turns it
    // into its own type.
    scalars->SetVariantValue(i, vtkVariant(type == "uchar" ? mixed : type == "short" ? mixed * 23 - 3000
                                                                                     : mixed * 0.37 - 12.5));
  }
  vtkNew<vtkStructuredPointsWriter> writer;
  writer->SetInputData(image);
  writer->SetFileName(path.c_str());
  // A word other than "binary" gives a text file. In text the numbers are written as decimals, so
  // these files also test how the reader parses numbers, while the binary ones test its handling
  // of byte order.
  if (encoding == "binary")
    writer->SetFileTypeToBinary();
  else
    writer->SetFileTypeToASCII();
  // VTK reports success by returning 1 and throws nothing. The answer uses the same word "made" as
  // the encoders' script, because the test compares it with that word without asking who made the
  // file.
  return writer->Write() == 1 ? "made" : "vtkStructuredPointsWriter failed";
}

// The file as VTK's vtkStructuredPointsReader reads it.
ReferenceImage ReadWithVtk(const std::string& path)
{
  // Filled in the same form as the answers of the reference process, so that WrongVerdict can
  // treat both alike from here on.
  ReferenceImage read;
  read.reader = "vtk";
  vtkNew<vtkStructuredPointsReader> reader;
  reader->SetFileName(path.c_str());
  // VTK reads nothing until it is told to update, so without this call the output would be empty.
  // An error does not come as an exception; it has to be asked for, which is done below.
  reader->Update();
  vtkStructuredPoints* image = reader->GetOutput();
  // The output is tested before it is used, so a missing output and an output without scalars both
  // end up as a null pointer and share the one check that follows.
  vtkDataArray* scalars = image ? image->GetPointData()->GetScalars() : nullptr;
  // Both conditions are needed: a reader that stopped half way may already have set up scalars, in
  // which case only the error code tells that they are not to be trusted as a reference.
  if (!scalars || reader->GetErrorCode() != 0)
  {
    read.error = "VTK's reader gives no scalars";
    return read;
  }
  // Set only after both checks have passed, since WrongVerdict takes this flag as the sign that
  // the values may be compared.
  read.read = true;
  int dimensions[3];
  image->GetDimensions(dimensions);
  // The axes are appended in the order x, y, z, so a file of VTK's writer gives the size 5, 4, 3
  // and the spacing 1.5, 2, 2.5. Size, spacing and origin get three entries each. The direction is
  // not set, as a STRUCTURED_POINTS file states none.
  for (int axis = 0; axis < 3; ++axis)
  {
    read.size.push_back(static_cast<std::size_t>(dimensions[axis]));
    read.spacing.push_back(image->GetSpacing()[axis]);
    read.origin.push_back(image->GetOrigin()[axis]);
  }
  read.components = static_cast<unsigned>(scalars->GetNumberOfComponents());
  // The components of a point lie next to each other: with three components, value 7 is component
  // 1 of point 2. Double holds the types of this table exactly, so nothing is lost before the
  // comparison.
  for (vtkIdType i = 0; i < scalars->GetNumberOfValues(); ++i)
    read.values.push_back(scalars->GetVariantValue(i).ToDouble());
  return read;
}

// Makes the family's files in folder, in their order: VTK's writer here,
// the others in one python run; the answer per file ("made" or why not).
std::map<std::string, std::string> MakeFiles(const Family& family, const fs::path& folder)
{
  // One line per file, its name and its maker with a tab between them. A name must therefore hold
  // no tab and a maker no line break. The script gets the lines in the table's order, which the
  // rows that use earlier files depend on.
  std::ostringstream requests;
  // The answers of both ways of making a file are gathered under the name of the file: "made", or
  // the words that say why not.
  std::map<std::string, std::string> answers;
  for (std::size_t i = 0; i < family.count; ++i)
  {
    // The maker as a std::string, whose start is then compared. The prefix "vtk:" is the one
    // looked at here; the prefix "py:" and shell commands are told apart by the script.
    const std::string maker = family.variants[i].maker;
    if (maker.rfind("vtk:", 0) == 0)
      answers[family.variants[i].file] = WriteWithVtk(maker, (folder / family.variants[i].file).string());
    else
      requests << family.variants[i].file << "\t" << maker << "\n";
  }
  // The list is kept in the corpus folder beside the files. Each family writes it anew, so after a
  // run it shows the requests of the family that ran last.
  const fs::path list = folder / "makers.tsv";
  // The stream is a temporary that is closed at the end of this statement. That writes its buffer
  // out, so the list is complete on disk before the program below opens it.
  std::ofstream(list) << requests.str();
  // The shell is there to feed the list to the script's standard input. The arguments after the
  // command text become $0, the folder, and $1, the list; they are quoted there, so blanks in a
  // path do no harm. With exec the shell is replaced by Python, so no shell is left waiting in
  // between.
  const vrex::testing::ProgramRun run = vrex::testing::RunProgram(
    "/bin/sh", { "-c", std::string("exec ") + vrex::testing::SystemPython + " " + VREX_OUTSIDE_ENCODERS_SCRIPT +
                         " \"$0\" < \"$1\"",
                 folder.string(), list.string() });
  // The exit code is not looked at. What counts is whether an answer came for each file, which the
  // check after the loop establishes.
  std::istringstream lines(run.out);
  // Lines that start with neither "made " nor "failed " are passed over, so what a tool prints on
  // the same output does no harm unless it begins with one of those words.
  for (std::string line; std::getline(lines, line);)
  {
    // The five characters of "made " are cut off: "made png_pil_grey8.png" sets the answer of
    // png_pil_grey8.png. The name has to come back exactly as it was sent, or the test will not
    // find it.
    if (line.rfind("made ", 0) == 0)
      answers[line.substr(5)] = "made";
    else if (line.rfind("failed ", 0) == 0)
    {
      // The first ": " ends the file name, so no name in the tables may contain one, while the
      // reason may. In "failed a.tif: no tool" it is at position 12: the name is the 5 characters
      // from position 7, "a.tif", and the reason starts at 14, "no tool".
      const std::size_t colon = line.find(": ");
      answers[line.substr(7, colon - 7)] = line.substr(colon + 2);
    }
  }
  // Fewer answers than files mean that the script stopped on its way. This is noted under the
  // empty name, which no variant has, with the error output of the run. The count works because
  // the map holds a file once and the test of the tables keeps a name from appearing twice.
  if (answers.size() != family.count)
    answers[""] = "the encoders' run ended early: " + run.err;
  return answers;
}

// The platform reader's read, or its refusal in error.
struct VrexRead
{
  // Held in the same type as a reference's read, so the two can be compared directly. Either its
  // read flag is set and the values and geometry count, or its error says why there is nothing to
  // compare.
  ReferenceImage image;
  // Whether the image is of float: its values are compared with the
  // reference's in float, as the reader computes scaled values in double and
  // keeps them in float.
  bool isFloat = false;
};

// Loads a file and describes the result in the form of a reference. Failures derived from
// std::exception come back as an error text and not as an exception, because a refusal is the
// expected outcome for some variants. The axes are those of the reference, so that both sides
// describe the image with the same number of them.
VrexRead LoadWithVrex(const std::string& path, std::size_t axes)
{
  VrexRead result;
  result.image.reader = "vrex::IOUtil::Load";
  // Declared outside the try block, since the image found in it is used after the block and is
  // kept alive by this vector.
  std::vector<vrex::BaseData::Pointer> data;
  try
  {
    data = vrex::IOUtil::Load(path);
  }
  catch (const std::exception& e)
  {
    // This text is what WrongVerdict searches for the path and the rule's words, and what a
    // failure shows when a file is refused without a rule. It is kept unchanged for both purposes.
    result.image.error = e.what();
    return result;
  }
  // Exactly one object has to come back, and it has to be an image. This holds for series and time
  // series as well, which are expected as one image and not as one per file or time point. The
  // pointer is a plain one into the vector, valid while the vector is.
  const auto* image = data.size() == 1 ? dynamic_cast<const vrex::Image*>(data[0].GetPointer()) : nullptr;
  if (!image)
  {
    // Counts as not read. For a variant with a rule this still gives a wrong verdict, because
    // these words name neither the file nor the rule: loading nothing without a word is no
    // refusal.
    result.image.error = "no single image";
    return result;
  }
  // At least three axes are described, so a reference of two axes is met by three and one of four,
  // such as the NIfTI time series of 5 x 4 x 3 x 6, by four. The type is given to max explicitly
  // because the literal 3 is an int and the two arguments would otherwise not agree.
  result.image = vrex::testing::ImageAsReference(image, std::max<std::size_t>(axes, 3));
  // True for float alone. An image of double keeps the precision of the reference, so its values
  // are compared without rounding.
  result.isFloat = image->GetPixelType(0).GetComponentType() == itk::IOComponentEnum::FLOAT;
  return result;
}

// The reference's values as the reader's type keeps them.
ReferenceImage InTypeOf(ReferenceImage reference, const VrexRead& ours)
{
  // A finite value beyond float's range stays as it is: float holds no such
  // value, and an infinity read in its place is wrong.
  if (ours.isFloat)
    for (double& value : reference.values)
      if (std::isfinite(static_cast<float>(value)) || !std::isfinite(value))
        value = static_cast<double>(static_cast<float>(value));
  // The reference came in by value, so the rounding has changed a copy. A reference of 0.1 becomes
  // 0.10000000149..., which is what a float image gives back as double; without this step the two
  // would differ. With the slope of 1e36 a stored 3000 stands for 3e39, beyond float's largest
  // value of about 3.4e38, and stays as it is. Infinity and NaN pass through the conversion as
  // what they are.
  return reference;
}

// What is wrong with the verdict on the file: empty where it reads with the
// reference's values and geometry or is refused by its rule.
std::string WrongVerdict(const Variant& variant, const fs::path& folder, vrex::testing::ReferenceProcess& references)
{
  // Used to load the file and again to search the refusal, so the reader has to name the file by
  // the path it was given. As the folder is absolute, its bare name in a message is not enough.
  const std::string path = (folder / variant.file).string();
  // The reference must not be null here; the test leaves out such variants before it calls this.
  // That applies to refused files too: a rule without a reference in the table would never be
  // tried.
  std::istringstream words(variant.reference);
  std::string reader, other;
  // "pydicom dicom_rgb8/file.dcm" gives the reader "pydicom" and the other file
  // "dicom_rgb8/file.dcm", while "pil" leaves the second word empty. File names in the reference
  // column can therefore hold no blanks.
  words >> reader >> other;
  // For a file that has to be refused the reference reader is not asked at all: the refusal itself
  // is the verdict. So it does not matter here whether that reader could read the file.
  if (variant.rule)
  {
    // Three axes are passed only because the function wants a number. Of the result just the read
    // flag and the error text are used.
    const ReferenceImage ours = LoadWithVrex(path, 3).image;
    // A file that reads although a rule is to refuse it is wrong, whatever its values are. When
    // the reader learns such a format, the variant's rule has to be removed, and the file is then
    // compared like the others.
    if (ours.read)
      return "read, but the rule \"" + std::string(variant.rule) + "\" refuses it";
    const Rule* rule = RuleOf(variant.rule);
    // Both the path and the rule's words have to be in the message. A failure for another cause,
    // such as a file that cannot be opened, therefore does not pass as the refusal, even if it
    // names the file.
    if (ours.error.find(path) == std::string::npos || ours.error.find(rule->refusal) == std::string::npos)
      return "refused with \"" + ours.error + "\", which names not the file and \"" + rule->refusal + "\"";
    // The empty string stands for a right verdict, here as at the end of the function.
    return {};
  }
  // A lossless conversion is compared with the file it was made from. The reference reader then
  // needs no decoder for the compressed data, and an error of the decoder in the tested reader
  // still shows.
  const std::string referencePath = other.empty() ? path : (folder / other).string();
  // The reference process is passed in and not started here, so one process answers for all files
  // of a family. VTK's reader runs in this process and gives the same type of answer.
  ReferenceImage reference = reader == "vtk" ? ReadWithVtk(referencePath) : references.Read(reader, referencePath);
  // A reference that fails is reported as a wrong verdict and not passed over. Otherwise a missing
  // Python module or an unreadable source would look like a file that reads well.
  if (!reference.read)
    return reader + " cannot read it: " + reference.error;
  // Has to come after the reference's read, as the number of its axes decides how many are asked
  // for: a size of 5, 4, 3, 6 asks for four.
  VrexRead ours = LoadWithVrex(path, reference.size.size());
  // No rule was named for this file, so any refusal is wrong. The reader's own message is passed
  // on, as it tells whether a rule is missing in the table or the reader is at fault.
  if (!ours.image.read)
    return "refused: " + ours.image.error;
  // Emptied on both sides, so that neither has a geometry the other lacks. Size, components and
  // values are left and still have to agree. The loop goes over pointers because a braced list of
  // the images themselves would hold copies, and the originals would keep their geometry.
  if (variant.valuesOnly)
    for (ReferenceImage* image : { &ours.image, &reference })
    {
      image->spacing.clear();
      image->origin.clear();
      image->direction.clear();
    }
  // Our image goes through GreyWhereChannelsAgree with the reference beside it, and the reference
  // is rounded to float where our image is of float. InTypeOf works on a copy, so it does not
  // matter which of the two arguments is evaluated first. What comes back describes the first
  // difference, or is empty when there is none.
  const std::string difference = vrex::testing::FirstDifference(vrex::testing::GreyWhereChannelsAgree(ours.image, reference), InTypeOf(reference, ours));
  // The name of the reader is put in front only when there is a difference, since the empty string
  // has to stay empty to count as right.
  return difference.empty() ? difference : "against " + reader + ": " + difference;
}

// Holds no state of its own; it ties the test to the parameter type Family. The test below is run
// once for each entry of Families.
class OutsideEncoderCorpus : public ::testing::TestWithParam<Family>
{
};

// Every file of the family reads as its reference reads it or is refused by
// its reading rule; the known disagreements are still wrong.
TEST_P(OutsideEncoderCorpus, EveryFileReadsAsTheFormatsReaderOrIsRefusedByRule)
{
  const Family& family = GetParam();
  // Lies in the working directory of the test and is made absolute, so that it means the same
  // folder in the shell, in Python and in the tools they start. The families share it, and the
  // test does not delete it, so the files can be looked at after a failure. Because it is shared,
  // a file name may occur in one table only.
  const fs::path folder = fs::absolute("corpus");
  // Does nothing if the folder is there already, so a second family or a repeated run goes on with
  // it and writes its files over the old ones.
  fs::create_directories(folder);
  // The whole family is made before the first file is read. Some variants are compared with a file
  // that stands after them in the table, which would be missing if making and reading took turns.
  const std::map<std::string, std::string> made = MakeFiles(family, folder);
  const auto early = made.find("");
  // A run that ended early stops the family here with one message, in place of one failure for
  // each file without an answer. The text after << is evaluated only when the check fails, so the
  // iterator is not followed when it is the end of the map.
  ASSERT_TRUE(early == made.end()) << early->second;
  // Created once per family, after the files are made, and used for each of its references.
  // Starting Python and importing its modules for each file would take far longer.
  vrex::testing::ReferenceProcess references;
  // Inside the loop failures are recorded and the loop goes on, so one run shows what is wrong
  // with the whole family and not just its first bad file.
  for (std::size_t i = 0; i < family.count; ++i)
  {
    const Variant& variant = family.variants[i];
    // Adds the file's name to the failures reported during this turn of the loop, so the messages
    // below need not repeat it.
    SCOPED_TRACE(variant.file);
    const auto answer = made.find(variant.file);
    // Two cases: the script gave no answer under this name, or it gave the reason why the file
    // could not be made.
    if (answer == made.end() || answer->second != "made")
    {
      // A tool that is missing or fails makes the test fail and does not skip the file, so the
      // corpus cannot shrink unnoticed. There is nothing to compare then, and the loop goes on
      // with the next file.
      ADD_FAILURE() << "the encoder did not make it: " << (answer == made.end() ? "no answer" : answer->second);
      continue;
    }
    // Such a file serves as the source of others and only has to be made. The check comes after
    // the one on its making, so a source that failed is still reported, and before WrongVerdict,
    // which needs a reference.
    if (!variant.reference)
      continue;
    // Empty for a right verdict, otherwise the reason in words. Both branches below look at
    // nothing else, so what counts as right is decided in one place.
    const std::string wrong = WrongVerdict(variant, folder, references);
    // For a file on the list the expectation is turned round: it has to be wrong still.
    if (const char* reason = KnownReason(variant.file))
    {
      // Fails as soon as the file is right, so that the list cannot keep entries that no longer
      // apply. From then on the file is held to a right verdict like the others.
      EXPECT_NE("", wrong) << "right now (" << reason << "): take it off the known disagreements";
      // A copy, because the message is changed for the log below. The line breaks become blanks,
      // so a known disagreement takes one line in the output however long its message is.
      std::string shown = wrong;
      std::replace(shown.begin(), shown.end(), '\n', ' ');
      // Printed although the test passes, so that the known disagreements remain visible in the
      // log with what is wrong at present.
      std::cout << "[ KNOWN    ] " << variant.file << ": " << shown << "\n";
    }
    else
      EXPECT_EQ("", wrong);
  }
}

// Without the function at the end googletest would number the instances; with it they end in
// "/tiff", "/bmp" and so on. The name stays with a family when the list is put in another order.
INSTANTIATE_TEST_SUITE_P(Families, OutsideEncoderCorpus, ::testing::ValuesIn(Families),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

// The tables are whole: each known disagreement and each rule names a
// variant or a sentence of the reading rules that exists.
TEST(OutsideEncoderCorpusTables, NameExistingVariantsAndReadingRules)
{
  // Gathered over all families and not one at a time, because they write to the same corpus
  // folder. A name in two tables would let one family overwrite the other's file.
  std::set<std::string> files;
  for (const Family& family : Families)
    for (std::size_t i = 0; i < family.count; ++i)
    {
      const Variant& variant = family.variants[i];
      // insert tells in its second value whether the name was new. A repeat within one table would
      // also leave MakeFiles with fewer answers than rows, which looks like a run that ended
      // early; here the cause is named directly.
      EXPECT_TRUE(files.insert(variant.file).second) << variant.file << " is in the tables twice";
      // Catches a misspelt key without making a single file. WrongVerdict depends on this, as it
      // uses the rule it looks up without asking whether it was found.
      if (variant.rule)
        EXPECT_NE(nullptr, RuleOf(variant.rule)) << variant.file << ": no rule " << variant.rule;
    }
  // Runs after the loop above has gathered the names of all tables. An entry whose file was
  // renamed or removed would otherwise stay on the list without any effect.
  for (const KnownDisagreement& known : KnownDisagreements)
    EXPECT_EQ(1u, files.count(known.file)) << known.file << " is no variant";
  // The document is put through SingleSpaced once and searched for each rule, so the wrapping of
  // its paragraphs can change without a change here.
  const std::string rules = SingleSpaced(ReadText(VREX_READING_RULES));
  // An empty text means that the document is missing or could not be read. Stopping here gives
  // that one failure and not a misleading one for each rule.
  ASSERT_FALSE(rules.empty());
  // Ties the table to the document in one direction: each phrase has to be found there. Whether
  // the reader really refuses with the words of the rule is checked by the test of the corpus, on
  // the files that name the rule.
  for (const Rule& rule : Rules)
    EXPECT_NE(std::string::npos, rules.find(SingleSpaced(rule.documentation)))
      << "docs/reading-rules.md does not say: " << rule.documentation;
}
} // namespace
