// Header and text formats (NRRD, MetaImage, VTK, GIPL) read as a plain ITK
// 5.2 reader reads them: small files generated for each header field that
// changes where or how values are stored, each loaded through
// vrex::IOUtil::Load and compared bit for bit (values, sizes, components,
// spacing, origin, direction, time axis) with ITK's own image IO. Files no
// rule of ours covers are refused by name.

#include "vrexException.h"
#include "vrexIOUtil.h"
#include "vrexImage.h"
#include "vrexReferenceReaders.h"
#include "vrexImageAsReference.h"
#include "vrexTestFiles.h"

#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIterator.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using C = itk::IOComponentEnum;
using vrex::testing::ReferenceImage;

// ---- values of every component type, as bytes and as text ----

// count values of type: its lowest and highest first, then a spread that
// covers signs and (for floating types) fractions.
template <class T>
std::vector<T> PatternOf(std::size_t count)
{
  // The values depend on T and count alone, so two calls with the same arguments give the same
  // run. Nrrd relies on that when it builds the data again for each detached file. A count of 0
  // gives an empty vector, because the limits are set inside the loop and not by index.
  std::vector<T> values(count);
  for (std::size_t i = 0; i < count; ++i)
  {
    // Floating types get a ramp through zero instead of their limits. With count 24, value 0 is
    // -12 * 0.375 + 0.001 = -4.499, value 1 is -4.125 and value 12 is 0.001. Multiples of 0.375
    // are exact in binary but 1e-3 is not, so each third value needs its full digits to survive
    // the way through text. Integers step by 97 from a third of their lowest: for 16 bits value 2
    // is -10922 + 194 = -10728. In 8 bits the steps wrap, so value 2 is -42 - 62 = -104.
    if constexpr (std::is_floating_point_v<T>)
      values[i] = static_cast<T>((static_cast<double>(i) - count / 2.0) * 0.375 + (i % 3 == 0 ? 1e-3 : 0.0));
    else if (i == 0)
      values[i] = std::numeric_limits<T>::lowest();
    else if (i == 1)
      values[i] = std::numeric_limits<T>::max();
    else
      values[i] = static_cast<T>(std::numeric_limits<T>::lowest() / 3 + static_cast<T>(i * 97u));
  }
  return values;
}

// The same run of values in two forms, so that a file builder can take bytes or text according to
// its encoding and still describe the same image. bytes holds count times the size of the type;
// the byte order asked for leaves text unchanged.
struct Data
{
  std::string bytes; // in the order asked for
  std::string text;  // one value a word, lines of 5
};

// Turns the run from PatternOf into both forms in one pass, so that word i of the text and element
// i of the bytes come from the same value.
template <class T>
Data DataOf(std::size_t count, bool bigEndian)
{
  Data data;
  std::ostringstream text;
  // max_digits10 is 9 for float and 17 for double, enough decimal digits for a reader to get back
  // the same bits. With the stream's default of 6 digits the bit-for-bit comparison would fail on
  // rounded text. Integers are printed in full whatever the precision is.
  text.precision(std::numeric_limits<T>::max_digits10);
  const std::vector<T> values = PatternOf<T>(count);
  for (std::size_t i = 0; i < count; ++i)
  {
    char bytes[sizeof(T)];
    // The copy has the byte order of the host, so bigEndian == false gives little endian on a
    // little-endian machine, which the headers then declare. There the 16-bit value -10728 is
    // stored as 18 d6, and the reversal below makes it d6 18.
    std::memcpy(bytes, &values[i], sizeof(T));
    if (bigEndian)
      std::reverse(bytes, bytes + sizeof(T));
    data.bytes.append(bytes, sizeof(T));
    // Streams print the 8-bit integer types as characters. The cast makes -128 come out as the
    // word "-128" instead of one raw byte, which a text reader could not parse as a number.
    if constexpr (sizeof(T) == 1)
      text << static_cast<int>(values[i]);
    else
      text << values[i];
    // Each fifth value ends its line, so readers meet both spaces and newlines between words. 24
    // values give four full lines and a last one of four words that ends in a space, without a
    // newline.
    text << (i % 5 == 4 ? "\n" : " ");
  }
  data.text = text.str();
  return data;
}

// Picks the C++ type for a component type known only at run time, as the rows give it.
Data DataOf(C type, std::size_t count, bool bigEndian = false)
{
  // DOUBLE has no case of its own and is served by default, as is any component type not listed.
  // LONG and ULONG are among those, so a row that needs 64-bit integers has to pass LONGLONG or
  // ULONGLONG to get integer bytes.
  switch (type)
  {
    case C::UCHAR: return DataOf<std::uint8_t>(count, bigEndian);
    case C::CHAR: return DataOf<std::int8_t>(count, bigEndian);
    case C::USHORT: return DataOf<std::uint16_t>(count, bigEndian);
    case C::SHORT: return DataOf<std::int16_t>(count, bigEndian);
    case C::UINT: return DataOf<std::uint32_t>(count, bigEndian);
    case C::INT: return DataOf<std::int32_t>(count, bigEndian);
    case C::ULONGLONG: return DataOf<std::uint64_t>(count, bigEndian);
    case C::LONGLONG: return DataOf<std::int64_t>(count, bigEndian);
    case C::FLOAT: return DataOf<float>(count, bigEndian);
    default: return DataOf<double>(count, bigEndian);
  }
}

// One gzip stream, or with zlibWrapper one zlib stream (what MetaIO writes
// and reads).
std::string Gzipped(const std::string& bytes, bool zlibWrapper = false)
{
  // Zero initialisation also sets the allocator fields to null, which tells zlib to use its own
  // allocation. They have to be set before deflateInit2 reads them.
  z_stream stream{};
  // 15 window bits ask for a zlib header and trailer, and adding 16 asks for the gzip ones
  // instead. The compressed data between them is of the same kind.
  deflateInit2(&stream, 6, Z_DEFLATED, zlibWrapper ? 15 : 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound needs the initialised stream, since the bound depends on its settings and
  // wrapper. A buffer of at least that size lets one deflate call with Z_FINISH take in all the
  // input, so no loop is needed.
  std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
  // next_in is declared without const in zlib's default configuration, though deflate only reads
  // through it; hence the const_cast.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  // avail_in is a 32-bit count on common platforms, which limits one call to inputs below 4 GiB.
  // The rows here pass a few hundred bytes at most.
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // The buffer was sized for the worst case and filled with zeros. Cutting it to total_out keeps
  // the unused zeros out of the file, where they would count as data after the stream and would
  // falsify the CompressedDataSize that Meta takes from this length.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Writes two digits a byte, high half first: the byte d6 becomes "d6". The separators are white
// space only, so the digits read in order give the bytes back.
std::string Hex(const std::string& bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i)
  {
    // The cast to unsigned char keeps bytes from 80 upwards positive. As a signed char, d6 would
    // be negative and the shifted value would index in front of the digit table.
    out += digits[static_cast<unsigned char>(bytes[i]) >> 4];
    out += digits[static_cast<unsigned char>(bytes[i]) & 15];
    // Index 15, 31 and so on end a line, so the 48 bytes of 24 ushort values fill three lines of
    // 16.
    out += i % 16 == 15 ? '\n' : ' ';
  }
  return out;
}

// ---- a file set: the file to read and the files beside it ----

using Files = std::vector<std::pair<std::string, std::string>>; // name, content; the first is read

// NRRD: header fields, then the data as the encoding stores it. dataFile
// empty: the data follows the header; else "data file: <dataFile>" and the
// data goes into the files named in dataFiles (split evenly).
Files Nrrd(const char* typeName, C type, std::size_t count, const std::string& fields, const char* encoding,
           bool bigEndian = false, const std::string& dataFile = "", const std::vector<std::string>& dataFiles = {},
           const std::string& before = "")
{
  // count is the number of stored components, not of voxels: the row with a vector axis passes 72
  // for sizes 3 4 3 2. It has to equal the product of the sizes in fields, which is not checked
  // here.
  const Data data = DataOf(type, count, bigEndian);
  const std::string enc = encoding;
  // Applied once to attached data and once to each detached file, so before stands at the front of
  // every file that holds data. Whatever is not raw, gzip or hex is stored as text, which covers
  // the spellings ascii, text and txt.
  const auto encoded = [&](const std::string& bytes, const std::string& text) {
    if (enc == "raw")
      return before + bytes;
    // The leading bytes go inside the compressed stream, because NRRD counts a byte skip for gzip
    // in decompressed data. In the row with "byte skip: 3" the reader has to drop "abc" after
    // inflating.
    if (enc == "gzip")
      return Gzipped(before + bytes);
    if (enc == "hex")
      return before + Hex(bytes);
    return before + text;
  };
  // fields is pasted directly in front of "encoding:", so it must end with a newline or the two
  // header lines would run together. The endian line is written for every encoding, also for text
  // and for one-byte types.
  std::string header = "NRRD0004\ntype: " + std::string(typeName) + "\n" + fields + "encoding: " + enc + "\n" +
                       (bigEndian ? "endian: big\n" : "endian: little\n");
  // The blank line is what ends an NRRD header. The next byte already belongs to the data, so
  // nothing may be added between the two.
  if (dataFile.empty())
    return { { "image.nrrd", header + "\n" + encoded(data.bytes, data.text) } };
  header += "data file: " + dataFile + "\n";
  // A detached header is closed with a blank line too; for a list that line is taken away again
  // further down.
  Files files = { { "image.nhdr", header + "\n" } };
  // Values per file, for instance 24 / 2 = 12. From here on dataFiles must hold at least one name,
  // and its size has to divide count, since a remainder would be left out of all files.
  const std::size_t share = count / dataFiles.size();
  // Bytes per value, worked out from the data so that the type needs no second switch: 48 bytes /
  // 24 values = 2 for short.
  const std::size_t size = data.bytes.size() / count;
  for (std::size_t f = 0; f < dataFiles.size(); ++f)
  {
    // This is the whole run again, not just one file's share; the share is cut out of it next,
    // once as bytes and once as words.
    const Data part = DataOf(type, count, bigEndian);
    // For the second of two files with 12 shorts each, the cut starts at 1 * 12 * 2 = 24 and takes
    // 24 bytes.
    std::string bytes = part.bytes.substr(f * share * size, share * size);
    // Text of this share: its words.
    std::istringstream words(part.text);
    // Words differ in length, so a share of the text cannot be cut by offset. The words are read
    // from the start each time: for f = 1 and share 12, words 0 to 11 are dropped and 12 to 23 are
    // kept, one to a line.
    std::string text;
    std::string word;
    for (std::size_t i = 0; i < (f + 1) * share && words >> word; ++i)
      if (i >= f * share)
        text += word + "\n";
    // Each share is encoded by itself, so with gzip every file is a complete stream. The names are
    // used exactly as given and have to match what the header's pattern or list leads the reader
    // to.
    files.emplace_back(dataFiles[f], encoded(bytes, text));
  }
  // The names of a list end the header (no blank line).
  if (dataFile.rfind("LIST", 0) == 0)
  {
    // Removes the newline that made the blank line, so that "data file: LIST" is followed directly
    // by the names. The test is for a prefix, so "LIST 2" gets its names in the same way.
    files.front().second.pop_back();
    for (const std::string& name : dataFiles)
      files.front().second += name + "\n";
  }
  return files;
}

// 4 * 3 * 2 = 24 values, the count the rows with this header pass. Sizes and spacings differ on
// every axis, so a mix-up of axes shows in the comparison. The last newline is needed because Nrrd
// appends the next field directly.
const char* const Sizes3D = "dimension: 3\nsizes: 4 3 2\nspacings: 0.5 1.25 2\n";

// MetaImage: a header, then LOCAL data or data in files beside it.
Files Meta(const char* elementType, C type, std::size_t count, const std::string& fields, bool bigEndian = false,
           const std::string& form = "binary", const std::string& dataFile = "LOCAL",
           const std::vector<std::string>& dataFiles = {}, const std::string& before = "")
{
  // As in Nrrd, count is in components: a 4 x 3 x 2 image with 3 channels needs 72. form takes
  // "text" or "compressed", and any other word gives plain binary data.
  const Data data = DataOf(type, count, bigEndian);
  // ElementDataFile has to be the last field, because MetaIO ends the header there and takes what
  // follows as LOCAL data or as the names of a list. New fields therefore belong in fields, each
  // with its own newline.
  std::string header = "ObjectType = Image\n" + fields + "BinaryData = " + (form == "text" ? "False" : "True") +
                       "\nBinaryDataByteOrderMSB = " + (bigEndian ? "True" : "False") + "\n" +
                       (form == "compressed" ? "CompressedData = True\n" : "") + "ElementType = " + elementType +
                       "\nElementDataFile = " + dataFile + "\n";
  // Compressed data starts from the bytes, not from the text, so the byte order flag in the header
  // applies to it after inflating.
  const std::string stored = form == "text" ? data.text : data.bytes;
  // Compression uses the zlib wrapper and leaves before out, so a row that tests HeaderSize has to
  // use an uncompressed form.
  const auto encoded = [&](const std::string& part) { return form == "compressed" ? Gzipped(part, true) : before + part; };
  // MetaIO finds the end of compressed LOCAL data by its size only.
  if (dataFile == "LOCAL" && form == "compressed")
    header.insert(header.find("ElementDataFile"), "CompressedDataSize = " + std::to_string(encoded(stored).size()) + "\n");
  // The data starts right after the newline of the ElementDataFile line. Unlike NRRD there is no
  // blank line, and one added here would be read as the first data byte.
  if (dataFile == "LOCAL")
    return { { "image.mha", header + encoded(stored) } };
  Files files = { { "image.mhd", header } };
  // This share is in bytes, where the one in Nrrd is in values: 48 bytes / 2 files = 24. Text
  // would be cut by characters and could split a number, so the text form suits a single data file
  // only.
  const std::size_t share = stored.size() / dataFiles.size();
  for (std::size_t f = 0; f < dataFiles.size(); ++f)
    files.emplace_back(dataFiles[f], encoded(stored.substr(f * share, share)));
  // The names follow the ElementDataFile line directly, one to a line, so no newline has to be
  // removed as it is for NRRD.
  if (dataFile.rfind("LIST", 0) == 0)
    for (const std::string& name : dataFiles)
      files.front().second += name + "\n";
  return files;
}

// Describes the same 24-value grid as Sizes3D, and adds an offset with a different number on each
// axis, one of them negative, so that a lost sign or swapped axes would show. It ends with a
// newline because BinaryData is appended to it.
const char* const Meta3D = "NDims = 3\nDimSize = 4 3 2\nElementSpacing = 0.5 1.25 2\nOffset = 1 -2 3\n";

// VTK legacy structured points: the attribute line(s), then the data (binary
// data is big endian).
Files Vtk(C type, std::size_t count, const std::string& dimensions, const std::string& attribute, bool binary)
{
  // Asking for big endian changes the bytes only, so the ASCII rows can share this call.
  const Data data = DataOf(type, count, true);
  // POINT_DATA counts points and not components. "4 3 2" gives 24 also for the rows with three
  // components, whose count is 72.
  std::istringstream sizes(dimensions);
  std::size_t points = 1;
  // The loop ends when no further number can be read, so any number of dimensions is multiplied
  // up.
  for (std::size_t n = 0; sizes >> n;)
    points *= n;
  // Exactly one newline stands between the last attribute line and the data, and binary data
  // begins with the byte after it. Spacing and origin always have three numbers, also for the 2D
  // row, whose dimensions are 4 3 1.
  return { { "image.vtk", "# vtk DataFile Version 3.0\ntable\n" + std::string(binary ? "BINARY" : "ASCII") +
                            "\nDATASET STRUCTURED_POINTS\nDIMENSIONS " + dimensions +
                            "\nSPACING 0.5 1.25 2\nORIGIN 1 -2 3\nPOINT_DATA " + std::to_string(points) + "\n" +
                            attribute + "\n" + (binary ? data.bytes : data.text) } };
}

// GIPL, as ITK's own writer writes it (the header has no field beyond type
// and geometry that changes how values are stored).
template <class T>
Files Gipl(const std::string& name)
{
  using ImageType = itk::Image<T, 3>;
  // The image goes through a real file, and the function returns that file's bytes, so a GIPL row
  // has the same form as the rows built from strings.
  auto image = ImageType::New();
  // 4 * 3 * 2 has to stay equal to the 24 values asked for below, since the copy loop runs to the
  // end of the image and not of the vector.
  typename ImageType::SizeType size = { { 4, 3, 2 } };
  image->SetRegions(size);
  image->SetSpacing(typename ImageType::SpacingType(1.5));
  // Allocate sizes the buffer from the regions, so SetRegions has to come before it, and the
  // pixels can be set only after it.
  image->Allocate();
  const std::vector<T> values = PatternOf<T>(24);
  // The iterator moves along the first axis fastest, so value i lands at the same voxel as in the
  // files that are written as a plain run.
  std::size_t i = 0;
  for (itk::ImageRegionIterator<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(values[i++]);
  // The writer chooses the format by the suffix of the file name. That is how "image.gipl.gz"
  // comes out compressed without any other setting.
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetInput(image);
  writer->SetFileName(vrex::testing::Absolute("written_" + name));
  // Update does the writing before it returns, so the file can be read back on the next line. On
  // failure it throws an ITK exception, which ends the test that asked for the row.
  writer->Update();
  return { { name, vrex::testing::ReadBytes(vrex::testing::Absolute("written_" + name)) } };
}

// GIPL of a type ITK's writer does not write (32-bit integers): the header
// ITK writes for short values with the type code changed, the values big
// endian after it (GIPL's byte order), the whole gzipped for ".gz".
Files GiplOfType(const std::string& name, std::uint16_t typeCode, C type)
{
  // The header comes from "image.gipl" and not from name: for ".gz" the bytes would be compressed,
  // and neither the cut at 256 nor the patch below would hit the header. The geometry in it stays
  // 4 x 3 x 2, which is why 24 values follow.
  std::string header = Gipl<std::int16_t>("image.gipl").front().second.substr(0, 256);
  // The code is stored with its high byte first: 31 becomes 00 1f and 32 becomes 00 20.
  header[8] = static_cast<char>(typeCode >> 8);
  header[9] = static_cast<char>(typeCode & 0xff);
  const std::string file = header + DataOf(type, 24, true).bytes;
  // The length test comes first because name.size() - 3 would wrap around for a shorter name and
  // make substr throw.
  return { { name, name.size() > 3 && name.substr(name.size() - 3) == ".gz" ? Gzipped(file) : file } };
}

// One file set that both readers must read alike. It passes from files() to Written and from there
// as a path to ITK's reader and to Loaded.
struct Row
{
  // Serves as test name and as folder name, with most punctuation turned into underscores in both.
  // Names must still differ after that, since GoogleTest rejects duplicate test names and two
  // equal folders would overwrite each other.
  const char* name;
  // A function and not the finished files, because the table is set up before main runs. Building
  // is put off until the row's own test, which matters most for the GIPL rows, as they run ITK and
  // write to disk.
  std::function<Files()> files;
};

// Test names and messages show a row by its name.
void PrintTo(const Row& row, std::ostream* out)
{
  *out << row.name;
}

// clang-format off
const Row Rows[] = {
  // NRRD: every type, both byte orders, every encoding, detached data, lists,
  // patterns, skips, kinds.
  { "nrrd uchar raw", [] { return Nrrd("uchar", C::UCHAR, 24, Sizes3D, "raw"); } },
  { "nrrd signed char raw", [] { return Nrrd("signed char", C::CHAR, 24, Sizes3D, "raw"); } },
  { "nrrd ushort raw", [] { return Nrrd("ushort", C::USHORT, 24, Sizes3D, "raw"); } },
  { "nrrd short raw", [] { return Nrrd("short", C::SHORT, 24, Sizes3D, "raw"); } },
  { "nrrd uint raw", [] { return Nrrd("uint", C::UINT, 24, Sizes3D, "raw"); } },
  { "nrrd int raw", [] { return Nrrd("int", C::INT, 24, Sizes3D, "raw"); } },
  { "nrrd ulonglong raw", [] { return Nrrd("ulonglong", C::ULONGLONG, 24, Sizes3D, "raw"); } },
  { "nrrd longlong raw", [] { return Nrrd("longlong", C::LONGLONG, 24, Sizes3D, "raw"); } },
  { "nrrd float raw", [] { return Nrrd("float", C::FLOAT, 24, Sizes3D, "raw"); } },
  { "nrrd double raw", [] { return Nrrd("double", C::DOUBLE, 24, Sizes3D, "raw"); } },
  { "nrrd short raw big endian", [] { return Nrrd("short", C::SHORT, 24, Sizes3D, "raw", true); } },
  { "nrrd double raw big endian", [] { return Nrrd("double", C::DOUBLE, 24, Sizes3D, "raw", true); } },
  { "nrrd short gzip", [] { return Nrrd("short", C::SHORT, 24, Sizes3D, "gzip"); } },
  { "nrrd int gzip big endian", [] { return Nrrd("int", C::INT, 24, Sizes3D, "gzip", true); } },
  { "nrrd float ascii", [] { return Nrrd("float", C::FLOAT, 24, Sizes3D, "ascii"); } },
  { "nrrd int text", [] { return Nrrd("int", C::INT, 24, Sizes3D, "text"); } },
  { "nrrd uchar txt", [] { return Nrrd("uchar", C::UCHAR, 24, Sizes3D, "txt"); } },
  { "nrrd double ascii", [] { return Nrrd("double", C::DOUBLE, 24, Sizes3D, "ascii"); } },
  { "nrrd float ascii non-finite", [] { return Files{ { "image.nrrd", "NRRD0004\ntype: float\ndimension: 1\nsizes: 4\nencoding: ascii\n\n1 nan -inf 2.5\n" } }; } },
  { "nrrd ushort hex big endian", [] { return Nrrd("ushort", C::USHORT, 24, Sizes3D, "hex", true); } },
  { "nrrd short detached raw", [] { return Nrrd("short", C::SHORT, 24, Sizes3D, "raw", false, "image.raw", { "image.raw" }); } },
  { "nrrd short detached gzip", [] { return Nrrd("short", C::SHORT, 24, Sizes3D, "gzip", false, "image.raw.gz", { "image.raw.gz" }); } },
  { "nrrd short detached ascii", [] { return Nrrd("short", C::SHORT, 24, Sizes3D, "ascii", false, "image.txt", { "image.txt" }); } },
  { "nrrd short list", [] { return Nrrd("short", C::SHORT, 24, Sizes3D, "raw", false, "LIST", { "a.raw", "b.raw" }); } },
  { "nrrd short list subdim 2", [] { return Nrrd("short", C::SHORT, 24, Sizes3D, "raw", false, "LIST 2", { "a.raw", "b.raw" }); } },
  { "nrrd short list gzip", [] { return Nrrd("short", C::SHORT, 24, Sizes3D, "gzip", false, "LIST", { "a.raw.gz", "b.raw.gz" }); } },
  { "nrrd short pattern", [] { return Nrrd("short", C::SHORT, 24, Sizes3D, "raw", false, "slice%03d.raw 1 2 1", { "slice001.raw", "slice002.raw" }); } },
  { "nrrd short pattern down", [] { return Nrrd("short", C::SHORT, 24, Sizes3D, "raw", false, "s%d.raw 2 1 -1", { "s2.raw", "s1.raw" }); } },
  { "nrrd short pattern subdim", [] { return Nrrd("short", C::SHORT, 24, Sizes3D, "raw", false, "p%d.raw 0 1 1 2", { "p0.raw", "p1.raw" }); } },
  { "nrrd short pattern percent", [] { return Nrrd("short", C::SHORT, 24, Sizes3D, "raw", false, "a%%b%d.raw 0 1 1", { "a%b0.raw", "a%b1.raw" }); } },
  { "nrrd name with %s is one file", [] { return Nrrd("uchar", C::UCHAR, 24, Sizes3D, "raw", false, "slice%s.raw 1 2 1", { "slice%s.raw 1 2 1" }); } },
  { "nrrd byte skip", [] { return Nrrd("short", C::SHORT, 24, Sizes3D + std::string("byte skip: 5\n"), "raw", false, "", {}, "12345"); } },
  { "nrrd byte skip -1", [] { return Nrrd("short", C::SHORT, 24, Sizes3D + std::string("byte skip: -1\n"), "raw", false, "d.raw", { "d.raw" }, "leading junk"); } },
  { "nrrd line skip", [] { return Nrrd("short", C::SHORT, 24, Sizes3D + std::string("line skip: 2\n"), "raw", false, "d.raw", { "d.raw" }, "one\ntwo\n"); } },
  { "nrrd line skip ascii", [] { return Nrrd("float", C::FLOAT, 24, Sizes3D + std::string("line skip: 1\n"), "ascii", false, "", {}, "a comment\n"); } },
  { "nrrd byte skip gzip", [] { return Nrrd("short", C::SHORT, 24, Sizes3D + std::string("byte skip: 3\n"), "gzip", false, "", {}, "abc"); } },
  { "nrrd vector kind", [] { return Nrrd("float", C::FLOAT, 72, "dimension: 4\nsizes: 3 4 3 2\nkinds: vector domain domain domain\n", "raw"); } },
  { "nrrd list kind", [] { return Nrrd("short", C::SHORT, 48, "dimension: 4\nsizes: 2 4 3 2\nkinds: list domain domain domain\n", "raw"); } },
  { "nrrd 2D", [] { return Nrrd("short", C::SHORT, 12, "dimension: 2\nsizes: 4 3\nspacings: 0.5 2\n", "raw"); } },
  { "nrrd 4D", [] { return Nrrd("short", C::SHORT, 48, "dimension: 4\nsizes: 4 3 2 2\nspacings: 0.5 1.25 2 3\nkinds: domain domain domain time\n", "raw"); } },
  { "nrrd 3D space directions", [] { return Nrrd("short", C::SHORT, 24, "dimension: 3\nspace dimension: 3\nsizes: 4 3 2\nspace directions: (0,0.5,0) (1.25,0,0) (0,0,2)\nspace origin: (1,2,3)\n", "raw"); } },
  // MetaImage: every element type, the _ARRAY ones, byte orders, text,
  // compression, HeaderSize, data files, 2D to 4D.
  { "meta MET_CHAR", [] { return Meta("MET_CHAR", C::CHAR, 24, Meta3D); } },
  { "meta MET_UCHAR", [] { return Meta("MET_UCHAR", C::UCHAR, 24, Meta3D); } },
  { "meta MET_SHORT", [] { return Meta("MET_SHORT", C::SHORT, 24, Meta3D); } },
  { "meta MET_USHORT", [] { return Meta("MET_USHORT", C::USHORT, 24, Meta3D); } },
  { "meta MET_INT", [] { return Meta("MET_INT", C::INT, 24, Meta3D); } },
  { "meta MET_UINT", [] { return Meta("MET_UINT", C::UINT, 24, Meta3D); } },
  { "meta MET_LONG", [] { return Meta("MET_LONG", C::INT, 24, Meta3D); } },
  { "meta MET_ULONG", [] { return Meta("MET_ULONG", C::UINT, 24, Meta3D); } },
  { "meta MET_LONG_LONG", [] { return Meta("MET_LONG_LONG", C::LONGLONG, 24, Meta3D); } },
  { "meta MET_ULONG_LONG", [] { return Meta("MET_ULONG_LONG", C::ULONGLONG, 24, Meta3D); } },
  { "meta MET_FLOAT", [] { return Meta("MET_FLOAT", C::FLOAT, 24, Meta3D); } },
  { "meta MET_DOUBLE", [] { return Meta("MET_DOUBLE", C::DOUBLE, 24, Meta3D); } },
  { "meta MET_CHAR_ARRAY 2 channels", [] { return Meta("MET_CHAR_ARRAY", C::CHAR, 48, Meta3D + std::string("ElementNumberOfChannels = 2\n")); } },
  { "meta MET_USHORT_ARRAY 2 channels", [] { return Meta("MET_USHORT_ARRAY", C::USHORT, 48, Meta3D + std::string("ElementNumberOfChannels = 2\n")); } },
  { "meta MET_INT_ARRAY 2 channels", [] { return Meta("MET_INT_ARRAY", C::INT, 48, Meta3D + std::string("ElementNumberOfChannels = 2\n")); } },
  { "meta MET_UINT_ARRAY 2 channels", [] { return Meta("MET_UINT_ARRAY", C::UINT, 48, Meta3D + std::string("ElementNumberOfChannels = 2\n")); } },
  { "meta MET_LONG_ARRAY 2 channels", [] { return Meta("MET_LONG_ARRAY", C::INT, 48, Meta3D + std::string("ElementNumberOfChannels = 2\n")); } },
  { "meta MET_ULONG_ARRAY 2 channels", [] { return Meta("MET_ULONG_ARRAY", C::UINT, 48, Meta3D + std::string("ElementNumberOfChannels = 2\n")); } },
  { "meta MET_LONG_LONG_ARRAY 2 channels", [] { return Meta("MET_LONG_LONG_ARRAY", C::LONGLONG, 48, Meta3D + std::string("ElementNumberOfChannels = 2\n")); } },
  { "meta MET_ULONG_LONG_ARRAY 2 channels", [] { return Meta("MET_ULONG_LONG_ARRAY", C::ULONGLONG, 48, Meta3D + std::string("ElementNumberOfChannels = 2\n")); } },
  { "meta MET_UCHAR_ARRAY 3 channels", [] { return Meta("MET_UCHAR_ARRAY", C::UCHAR, 72, Meta3D + std::string("ElementNumberOfChannels = 3\n")); } },
  { "meta MET_SHORT_ARRAY 2 channels", [] { return Meta("MET_SHORT_ARRAY", C::SHORT, 48, Meta3D + std::string("ElementNumberOfChannels = 2\n")); } },
  { "meta MET_FLOAT_ARRAY 3 channels", [] { return Meta("MET_FLOAT_ARRAY", C::FLOAT, 72, Meta3D + std::string("ElementNumberOfChannels = 3\n")); } },
  { "meta MET_DOUBLE_ARRAY 2 channels", [] { return Meta("MET_DOUBLE_ARRAY", C::DOUBLE, 48, Meta3D + std::string("ElementNumberOfChannels = 2\n")); } },
  { "meta MET_SHORT MSB", [] { return Meta("MET_SHORT", C::SHORT, 24, Meta3D, true); } },
  { "meta MET_DOUBLE MSB", [] { return Meta("MET_DOUBLE", C::DOUBLE, 24, Meta3D, true); } },
  { "meta MET_SHORT text", [] { return Meta("MET_SHORT", C::SHORT, 24, Meta3D, false, "text"); } },
  { "meta MET_CHAR text", [] { return Meta("MET_CHAR", C::CHAR, 24, Meta3D, false, "text"); } },
  { "meta MET_UINT text", [] { return Meta("MET_UINT", C::UINT, 24, Meta3D, false, "text"); } },
  { "meta MET_SHORT_ARRAY text", [] { return Meta("MET_SHORT_ARRAY", C::SHORT, 48, Meta3D + std::string("ElementNumberOfChannels = 2\n"), false, "text"); } },
  { "meta MET_UCHAR text", [] { return Meta("MET_UCHAR", C::UCHAR, 24, Meta3D, false, "text"); } },
  { "meta MET_FLOAT text", [] { return Meta("MET_FLOAT", C::FLOAT, 24, Meta3D, false, "text"); } },
  { "meta MET_DOUBLE text detached", [] { return Meta("MET_DOUBLE", C::DOUBLE, 24, Meta3D, false, "text", "image.txt", { "image.txt" }); } },
  { "meta MET_SHORT compressed", [] { return Meta("MET_SHORT", C::SHORT, 24, Meta3D, false, "compressed"); } },
  { "meta MET_FLOAT compressed MSB", [] { return Meta("MET_FLOAT", C::FLOAT, 24, Meta3D, true, "compressed"); } },
  { "meta MET_SHORT compressed detached", [] { return Meta("MET_SHORT", C::SHORT, 24, Meta3D, false, "compressed", "image.zraw", { "image.zraw" }); } },
  { "meta MET_SHORT one file", [] { return Meta("MET_SHORT", C::SHORT, 24, Meta3D, false, "binary", "image.raw", { "image.raw" }); } },
  { "meta MET_SHORT HeaderSize 7", [] { return Meta("MET_SHORT", C::SHORT, 24, Meta3D + std::string("HeaderSize = 7\n"), false, "binary", "image.raw", { "image.raw" }, "1234567"); } },
  { "meta MET_SHORT HeaderSize -1", [] { return Meta("MET_SHORT", C::SHORT, 24, Meta3D + std::string("HeaderSize = -1\n"), false, "binary", "image.raw", { "image.raw" }, "junk before"); } },
  { "meta MET_SHORT LIST", [] { return Meta("MET_SHORT", C::SHORT, 24, Meta3D, false, "binary", "LIST", { "a.raw", "b.raw" }); } },
  { "meta MET_SHORT pattern", [] { return Meta("MET_SHORT", C::SHORT, 24, Meta3D, false, "binary", "slice%03d.raw 1 2 1", { "slice001.raw", "slice002.raw" }); } },
  { "meta 2D", [] { return Meta("MET_SHORT", C::SHORT, 12, "NDims = 2\nDimSize = 4 3\nElementSpacing = 0.5 2\n"); } },
  { "meta 4D", [] { return Meta("MET_SHORT", C::SHORT, 48, "NDims = 4\nDimSize = 4 3 2 2\nElementSpacing = 0.5 1.25 2 3\n"); } },
  // VTK: binary and ASCII, every scalar type, components, 2D and 3D.
  { "vtk unsigned_char binary", [] { return Vtk(C::UCHAR, 24, "4 3 2", "SCALARS v unsigned_char 1\nLOOKUP_TABLE default", true); } },
  { "vtk char binary", [] { return Vtk(C::CHAR, 24, "4 3 2", "SCALARS v char 1\nLOOKUP_TABLE default", true); } },
  { "vtk unsigned_short binary", [] { return Vtk(C::USHORT, 24, "4 3 2", "SCALARS v unsigned_short 1\nLOOKUP_TABLE default", true); } },
  { "vtk short binary", [] { return Vtk(C::SHORT, 24, "4 3 2", "SCALARS v short 1\nLOOKUP_TABLE default", true); } },
  { "vtk unsigned_int binary", [] { return Vtk(C::UINT, 24, "4 3 2", "SCALARS v unsigned_int 1\nLOOKUP_TABLE default", true); } },
  { "vtk int binary", [] { return Vtk(C::INT, 24, "4 3 2", "SCALARS v int 1\nLOOKUP_TABLE default", true); } },
  { "vtk unsigned_long binary", [] { return Vtk(C::ULONGLONG, 24, "4 3 2", "SCALARS v unsigned_long 1\nLOOKUP_TABLE default", true); } },
  { "vtk long binary", [] { return Vtk(C::LONGLONG, 24, "4 3 2", "SCALARS v long 1\nLOOKUP_TABLE default", true); } },
  { "vtk float binary", [] { return Vtk(C::FLOAT, 24, "4 3 2", "SCALARS v float 1\nLOOKUP_TABLE default", true); } },
  { "vtk double binary", [] { return Vtk(C::DOUBLE, 24, "4 3 2", "SCALARS v double\nLOOKUP_TABLE default", true); } },
  { "vtk unsigned_char ascii", [] { return Vtk(C::UCHAR, 24, "4 3 2", "SCALARS v unsigned_char 1\nLOOKUP_TABLE default", false); } },
  { "vtk char ascii", [] { return Vtk(C::CHAR, 24, "4 3 2", "SCALARS v char 1\nLOOKUP_TABLE default", false); } },
  { "vtk unsigned_short ascii", [] { return Vtk(C::USHORT, 24, "4 3 2", "SCALARS v unsigned_short 1\nLOOKUP_TABLE default", false); } },
  { "vtk short ascii", [] { return Vtk(C::SHORT, 24, "4 3 2", "SCALARS v short 1\nLOOKUP_TABLE default", false); } },
  { "vtk unsigned_int ascii", [] { return Vtk(C::UINT, 24, "4 3 2", "SCALARS v unsigned_int 1\nLOOKUP_TABLE default", false); } },
  { "vtk int ascii", [] { return Vtk(C::INT, 24, "4 3 2", "SCALARS v int 1\nLOOKUP_TABLE default", false); } },
  { "vtk float ascii", [] { return Vtk(C::FLOAT, 24, "4 3 2", "SCALARS v float 1\nLOOKUP_TABLE default", false); } },
  { "vtk double ascii", [] { return Vtk(C::DOUBLE, 24, "4 3 2", "SCALARS v double 1\nLOOKUP_TABLE default", false); } },
  { "vtk scalars 3 components", [] { return Vtk(C::FLOAT, 72, "4 3 2", "SCALARS v float 3\nLOOKUP_TABLE default", true); } },
  { "vtk vectors binary", [] { return Vtk(C::FLOAT, 72, "4 3 2", "VECTORS v float", true); } },
  { "vtk vectors ascii", [] { return Vtk(C::DOUBLE, 72, "4 3 2", "VECTORS v double", false); } },
  { "vtk color scalars binary", [] { return Vtk(C::UCHAR, 72, "4 3 2", "COLOR_SCALARS v 3", true); } },
  // ASCII colour scalars (numbers from 0 to 1) read as VTK's reader reads
  // them, unsigned char, where ITK's gives the file's floats: compared with
  // VTK's reader in vrexImageFileFindingsTest.
  { "vtk 2D", [] { return Vtk(C::SHORT, 12, "4 3 1", "SCALARS v short 1\nLOOKUP_TABLE default", true); } },
  // GIPL and GIPL.gz: every type ITK 5.2 reads (its reader knows no 32-bit
  // integers: RefusedRows).
  { "gipl uchar", [] { return Gipl<std::uint8_t>("image.gipl"); } },
  { "gipl char", [] { return Gipl<std::int8_t>("image.gipl"); } },
  { "gipl ushort", [] { return Gipl<std::uint16_t>("image.gipl"); } },
  { "gipl short", [] { return Gipl<std::int16_t>("image.gipl"); } },
  { "gipl float", [] { return Gipl<float>("image.gipl"); } },
  { "gipl double", [] { return Gipl<double>("image.gipl"); } },
  { "gipl.gz uchar", [] { return Gipl<std::uint8_t>("image.gipl.gz"); } },
  { "gipl.gz char", [] { return Gipl<std::int8_t>("image.gipl.gz"); } },
  { "gipl.gz ushort", [] { return Gipl<std::uint16_t>("image.gipl.gz"); } },
  { "gipl.gz short", [] { return Gipl<std::int16_t>("image.gipl.gz"); } },
  { "gipl.gz float", [] { return Gipl<float>("image.gipl.gz"); } },
  { "gipl.gz double", [] { return Gipl<double>("image.gipl.gz"); } },
};

// Files no rule of ours covers, or whose text data holds a word that is no
// value of the type: refused, naming the file and the cause.
struct RefusedRow
{
  // Only used for the folder and the failure trace, because these rows share one test instead of
  // having one each.
  const char* name;
  std::function<Files()> files;
  // A piece of the expected message, matched anywhere in it. Where it gives a position, that
  // counts from one: in "1 2 x3 4" the bad word is value 3.
  const char* reason;
};

// Apart from the rows built by Gipl, GiplOfType and Gzipped, the files are spelled out whole,
// since the builders produce well-formed sets only. Each file has one thing wrong, so that the
// cause looked for is the one met: with DimSize 4 and the words "1 2 3", one value is missing.
const RefusedRow RefusedRows[] = {
  { "nrrd bzip2", [] { return Files{ { "image.nrrd", "NRRD0004\ntype: uchar\ndimension: 1\nsizes: 4\nencoding: bzip2\n\nBZh9" } }; }, "encoding \"bzip2\"" },
  { "nrrd pattern with %s after %d", [] { return Files{ { "image.nhdr", "NRRD0004\ntype: uchar\ndimension: 1\nsizes: 2\nencoding: raw\ndata file: s%d%s.raw 1 2 1\n\n" }, { "s1%s.raw", "a" }, { "s2%s.raw", "b" } }; }, "other than one whole number" },
  { "nrrd pattern with %n", [] { return Files{ { "image.nhdr", "NRRD0004\ntype: uchar\ndimension: 1\nsizes: 2\nencoding: raw\ndata file: s%d%n.raw 1 2 1\n\n" } }; }, "other than one whole number" },
  { "nrrd pattern step away from last", [] { return Files{ { "image.nhdr", "NRRD0004\ntype: uchar\ndimension: 1\nsizes: 2\nencoding: raw\ndata file: s%d.raw 1 2 -1\n\n" } }; }, "its step" },
  { "nrrd ascii word no number", [] { return Files{ { "image.nrrd", "NRRD0004\ntype: short\ndimension: 1\nsizes: 4\nencoding: ascii\n\n1 2 x3 4\n" } }; }, "\"x3\" as value 3" },
  { "nrrd ascii beyond uchar", [] { return Files{ { "image.nrrd", "NRRD0004\ntype: uchar\ndimension: 1\nsizes: 4\nencoding: ascii\n\n1 2 300 4\n" } }; }, "beyond the range" },
  { "nrrd ascii fraction for int", [] { return Files{ { "image.nrrd", "NRRD0004\ntype: int\ndimension: 1\nsizes: 4\nencoding: ascii\n\n1 2.5 3 4\n" } }; }, "no whole number" },
  { "meta unknown element type", [] { return Files{ { "image.mha", "NDims = 1\nDimSize = 4\nElementType = MET_SHORT\xFF\nElementDataFile = LOCAL\nabcdefgh" } }; }, "ElementType \"MET_SHORT\\xFF\"" },
  { "meta compressed LOCAL without its size", [] { return Files{ { "image.mha", "NDims = 1\nDimSize = 4\nCompressedData = True\nElementType = MET_UCHAR\nElementDataFile = LOCAL\nx\x9c" } }; }, "no CompressedDataSize" },
  { "meta compressed stream longer than its size", [] {
      // 24 bytes of value 7, matching DimSize 24, so the declared length is the only thing that
      // does not fit.
      const std::string stream = Gzipped(std::string(24, '\7'), true);
      // The declared size stops four bytes short. A zlib stream ends with a four-byte checksum, so
      // a reader that keeps to the size never sees the stream finish, though the bytes are in the
      // file.
      return Files{ { "image.mha", "NDims = 1\nDimSize = 24\nCompressedData = True\nCompressedDataSize = " +
                                     std::to_string(stream.size() - 4) + "\nElementType = MET_UCHAR\nElementDataFile = LOCAL\n" + stream } }; },
    "does not end within" },
  { "meta text word no number", [] { return Files{ { "image.mha", "NDims = 1\nDimSize = 4\nBinaryData = False\nElementType = MET_SHORT\nElementDataFile = LOCAL\n1 2 x3 4\n" } }; }, "\"x3\" as value 3" },
  { "meta text beyond short", [] { return Files{ { "image.mha", "NDims = 1\nDimSize = 4\nBinaryData = False\nElementType = MET_SHORT\nElementDataFile = LOCAL\n1 2 40000 4\n" } }; }, "beyond the range" },
  { "meta text long long beyond a double", [] { return Files{ { "image.mha", "NDims = 1\nDimSize = 2\nBinaryData = False\nElementType = MET_LONG_LONG\nElementDataFile = LOCAL\n1 9223372036854775807\n" } }; }, "reads numbers as double" },
  { "meta boolean neither true nor false", [] { return Files{ { "image.mha", "NDims = 1\nDimSize = 2\nCompressedData = Trueue\nElementType = MET_UCHAR\nElementDataFile = LOCAL\nab" } }; }, "CompressedData \"Trueue\" is neither True nor False" },
  { "meta text too few", [] { return Files{ { "image.mha", "NDims = 1\nDimSize = 4\nBinaryData = False\nElementType = MET_FLOAT\nElementDataFile = LOCAL\n1 2 3\n" } }; }, "1 are missing" },
  { "gipl origin not a number", [] {
      // Starts from a file that ITK wrote, so that everything except the patched field is valid.
      Files files = Gipl<std::uint8_t>("image.gipl");
      // The eight bytes are a big-endian NaN. The length is passed to std::string because the
      // zeros would otherwise end the literal early. Replacing 8 bytes by 8 keeps all later fields
      // and the pixel data in place.
      files.front().second.replace(204, 8, std::string("\x7f\xf8\0\0\0\0\0\0", 8)); // origin[0], a double
      return files; }, "is not a finite number" },
  { "gipl uint", [] { return GiplOfType("image.gipl", 31, C::UINT); }, "Pixel Type Unknown" },
  { "gipl.gz int", [] { return GiplOfType("image.gipl.gz", 32, C::INT); }, "Pixel Type Unknown" },
  { "vtk ascii word no number", [] { return Files{ { "image.vtk", "# vtk DataFile Version 3.0\nt\nASCII\nDATASET STRUCTURED_POINTS\nDIMENSIONS 4 1 1\nPOINT_DATA 4\nSCALARS v short 1\nLOOKUP_TABLE default\n1 2 x3 4\n" } }; }, "\"x3\" as value 3" },
  { "vtk ascii beyond unsigned_char", [] { return Files{ { "image.vtk", "# vtk DataFile Version 3.0\nt\nASCII\nDATASET STRUCTURED_POINTS\nDIMENSIONS 4 1 1\nPOINT_DATA 4\nSCALARS v unsigned_char 1\nLOOKUP_TABLE default\n1 2 256 4\n" } }; }, "beyond the range" },
  { "vtk misspelt keyword", [] { return Files{ { "image.vtk", "# vtk DataFile Version 3.0\nt\nASCII\nDATASET STRUCTURED_POINTS\nDIMENSIONS 4 1 1\nSPACING 1 1 1_DATA 4\nS[ALARS scalars short 1\nLOOKUP_TABLE default\n1 2 3 4\n" } }; }, "VTK header line 6" },
  { "vtk point count not dimensions", [] { return Files{ { "image.vtk", "# vtk DataFile Version 3.0\nt\nBINARY\nDATASET STRUCTURED_POINTS\nDIMENSIONS 4 1 1\nPOINT_DATA 5\nSCALARS v unsigned_char 1\nLOOKUP_TABLE default\n12345" } }; }, "number of points" },
};
// clang-format on

// ---- the loaded image in the reference's terms ----

// What vrex::IOUtil::Load gives, with the reference's number of axes.
ReferenceImage Loaded(const std::string& path, std::size_t axes)
{
  // On the early returns only error is filled in, and read keeps its default. The test of the
  // refused rows depends on that default being false.
  ReferenceImage loaded;
  std::vector<vrex::BaseData::Pointer> data;
  try
  {
    // Only vrex::Exception counts as a refusal. Any other exception leaves this function and fails
    // the running test, so a crash of that kind is not mistaken for a proper message.
    data = vrex::IOUtil::Load(path);
  }
  catch (const vrex::Exception& e)
  {
    loaded.error = e.what();
    return loaded;
  }
  // front() is reached only when there is exactly one object. No object, several objects, or one
  // that is not a vrex::Image all end as a null pointer. data holds the object, so the raw pointer
  // may be used only while data is in scope.
  auto* image = data.size() == 1 ? dynamic_cast<vrex::Image*>(data.front().GetPointer()) : nullptr;
  if (image == nullptr)
  {
    loaded.error = "no single image";
    return loaded;
  }
  // axes comes from the reference image, so that both sides describe their geometry with the same
  // number of axes and can be compared entry by entry.
  return vrex::testing::ImageAsReference(image, axes);
}

// Writes the files of a row into a folder of its own; the path of the first.
std::string Written(const std::string& row, const Files& files)
{
  // Row names hold spaces, percent signs and the like. "nrrd name with %s is one file" becomes the
  // folder differential_nrrd_name_with__s_is_one_file, so a percent sign in a path can only come
  // from the file names under test.
  std::string folder = "differential_" + row;
  for (char& c : folder)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.')
      c = '_';
  const fs::path dir = fs::path(vrex::testing::Absolute(folder));
  // Files left by an earlier run are removed first. Otherwise an old data file could stand in for
  // one that the row no longer writes, and the row would pass by accident.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The binary mode keeps newlines and raw bytes unchanged on every platform. Each stream is a
  // temporary that closes at the end of its statement, so all files are complete before the path
  // is returned.
  for (const auto& file : files)
    std::ofstream(dir / file.first, std::ios::binary) << file.second;
  // Depends on the order in Files: the header comes first and the data files after it. An empty
  // set has no front, so a row has to give at least one file.
  return (dir / files.front().first).string();
}

// Has no state of its own; it only ties the Row parameter to the test below.
class HeaderFormatDifferential : public ::testing::TestWithParam<Row>
{
};

// ITK reads the file first and sets the standard, then the same path goes through
// vrex::IOUtil::Load. A row therefore needs no expected values of its own.
TEST_P(HeaderFormatDifferential, LoadsWithItksValuesAndGeometry)
{
  const Row& row = GetParam();
  const std::string path = Written(row.name, row.files());
  const ReferenceImage itk = vrex::testing::ReadWithPlainItk(path);
  // If ITK itself cannot read the file there is nothing to compare with, so the test stops here.
  // Such a file belongs in RefusedRows.
  ASSERT_TRUE(itk.read) << itk.error;
  // A difference here is reported but the comparison still runs, unlike after the ASSERT lines
  // around it.
  EXPECT_EQ("", itk.warnings);
  // Two images without values would agree trivially, so an empty reference must not get as far as
  // the comparison.
  ASSERT_FALSE(itk.values.empty());
  const ReferenceImage loaded = Loaded(path, itk.size.size());
  ASSERT_TRUE(loaded.read) << loaded.error;
  EXPECT_EQ("", vrex::testing::FirstDifference(loaded, itk));
}

// GoogleTest accepts only letters, digits and underscores in parameter names. "meta MET_SHORT
// HeaderSize -1" becomes meta_MET_SHORT_HeaderSize__1. Dots are replaced too, though Written keeps
// them in folder names.
std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
}

// Makes one test for each row, so rows can be run and can fail one by one. They are registered
// with the prefix "Rows/", which keeps them apart from the plain TEST of the same suite name
// below.
INSTANTIATE_TEST_SUITE_P(Rows, HeaderFormatDifferential, ::testing::ValuesIn(Rows), RowName);

TEST(HeaderFormatDifferential, FilesNoRuleCoversAreRefusedByName)
{
  // All rows run inside one test. An ASSERT that fails leaves the whole function, so the rows
  // after it are not tried, while a failed EXPECT lets the loop go on.
  for (const RefusedRow& row : RefusedRows)
  {
    // Adds the row's name to any failure reported in this pass of the loop, which is otherwise the
    // only hint at which file was being read.
    SCOPED_TRACE(row.name);
    const std::string path = Written(row.name, row.files());
    // The 3 matters only if the file loads after all, which the next line reports as a failure; on
    // a refusal the number of axes is not used.
    const ReferenceImage loaded = Loaded(path, 3);
    ASSERT_FALSE(loaded.read);
    // The message must hold the full path as it was passed to Load, not just the file's name, and
    // the cause is then looked for in the same message.
    EXPECT_NE(std::string::npos, loaded.error.find(path)) << loaded.error;
    EXPECT_NE(std::string::npos, loaded.error.find(row.reason)) << loaded.error;
  }
}
} // namespace
