#include "vrexDICOMFileStructure.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

namespace vrex
{
namespace detail
{
namespace
{
constexpr std::uint32_t UndefinedLength = 0xffffffffu;
constexpr int MaximumDepth = 32;
constexpr std::uint32_t SOPInstanceUIDTag = 0x00080018u;
constexpr std::uint32_t SeriesInstanceUIDTag = 0x0020000eu;

class StructureWalker
{
public:
  StructureWalker(std::istream& file, std::uint64_t size)
    : m_File(file)
    , m_Size(size)
  {
  }

  bool bigEndian = false;
  bool implicitVR = false;
  bool pixelDataSeen = false;
  // The length of the data set's Pixel Data element (UndefinedLength for
  // encapsulated pixel data).
  std::uint32_t pixelDataLength = 0;
  // Where the first fragment after the offset table of encapsulated pixel
  // data lies (length 0: none seen).
  std::uint64_t firstFragmentOffset = 0;
  std::uint32_t firstFragmentLength = 0;
  std::uint64_t fragmentCount = 0;
  std::string problem;
  // The first element out of tag order, where the walk met one.
  std::string orderProblem;
  DICOMIdentity identity;

  // The position is kept here: asking the stream for it costs a system
  // call each time.
  std::uint64_t Position() const { return m_Position; }
  bool AtEnd() const { return m_Position >= m_Size; }

  // Goes to position, also after a read that failed.
  void Seek(std::uint64_t position)
  {
    m_File.clear();
    m_File.seekg(static_cast<std::streamoff>(position));
    m_Position = position;
  }

  bool Read(void* buffer, std::size_t bytes)
  {
    if (m_Position + bytes > m_Size || !m_File.read(static_cast<char*>(buffer), static_cast<std::streamsize>(bytes)))
      return Fail("the file ends inside an element header");
    m_Position += bytes;
    return true;
  }

  bool Skip(std::uint64_t bytes, const char* what)
  {
    if (m_Position + bytes > m_Size)
      return Fail(std::string("the file ends inside ") + what);
    // Short values are passed over in the stream's buffer, long ones (the
    // pixel data) sought over.
    if (bytes <= 65536)
      m_File.ignore(static_cast<std::streamsize>(bytes));
    else
      m_File.seekg(static_cast<std::streamoff>(bytes), std::ios::cur);
    m_Position += bytes;
    return static_cast<bool>(m_File);
  }

  bool Fail(const std::string& text)
  {
    if (problem.empty())
      problem = text;
    return false;
  }

  std::uint16_t U16(const unsigned char* b) const
  {
    return bigEndian ? static_cast<std::uint16_t>(b[0] << 8 | b[1]) : static_cast<std::uint16_t>(b[1] << 8 | b[0]);
  }
  std::uint32_t U32(const unsigned char* b) const
  {
    return bigEndian ? (std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3])
                     : (std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0]);
  }

  struct Element
  {
    std::uint16_t group = 0;
    std::uint16_t element = 0;
    char vr[3] = {};
    std::uint32_t length = 0;
  };

  bool ReadTag(Element& e)
  {
    unsigned char b[4];
    if (!Read(b, 4))
      return false;
    e.group = U16(b);
    e.element = U16(b + 2);
    return true;
  }

  // The rest of an element header after its tag. Item and delimiter tags
  // (FFFE,xxxx) never carry a VR.
  bool ReadLength(Element& e, bool explicitVR)
  {
    unsigned char b[4];
    if (e.group == 0xfffe || !explicitVR)
    {
      if (!Read(b, 4))
        return false;
      e.length = U32(b);
      return true;
    }
    if (!Read(b, 2))
      return false;
    e.vr[0] = static_cast<char>(b[0]);
    e.vr[1] = static_cast<char>(b[1]);
    static const char* const shortVRs[] = { "AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO",
                                            "LT", "PN", "SH", "SL", "SS", "ST", "TM", "UI", "UL", "US" };
    static const char* const longVRs[] = { "OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV" };
    bool longForm = false;
    for (const char* vr : longVRs)
      longForm = longForm || std::strncmp(vr, e.vr, 2) == 0;
    bool known = longForm;
    for (const char* vr : shortVRs)
      known = known || std::strncmp(vr, e.vr, 2) == 0;
    // The DICOM library stops the process on a VR it does not know.
    if (!known)
      return Fail("an element has an unknown value representation");
    if (longForm)
    {
      if (!Read(b, 2) || !Read(b, 4))
        return false;
      e.length = U32(b);
    }
    else
    {
      if (!Read(b, 2))
        return false;
      e.length = U16(b);
    }
    return true;
  }

  // Items of a sequence (or fragments of encapsulated pixel data) of
  // undefined length, up to the sequence delimiter.
  bool WalkItems(int depth, bool explicitVR, bool fragments = false)
  {
    if (depth > MaximumDepth)
      return Fail("sequences are nested too deeply");
    for (std::size_t index = 0;; ++index)
    {
      Element item;
      if (!ReadTag(item) || !ReadLength(item, false))
        return Fail("the file ends inside a sequence");
      if (item.group != 0xfffe)
        return Fail("a sequence holds an element outside of an item");
      // A delimiter has the length 0 (GDCM reads a longer one as a value
      // beyond it and decodes what it has, warning only).
      if (item.element == 0xe0dd)
        return item.length == 0 || Fail("a sequence delimiter has a length other than 0");
      if (item.element != 0xe000)
        return Fail("a sequence holds an unknown delimiter");
      if (fragments && index >= 1)
        ++fragmentCount;
      if (fragments && index >= 1 && firstFragmentLength == 0 && item.length != UndefinedLength)
      {
        firstFragmentOffset = Position();
        firstFragmentLength = item.length;
      }
      if (item.length == UndefinedLength)
      {
        if (!WalkElements(depth + 1, explicitVR, true))
          return false;
      }
      else if (!Skip(item.length, "a sequence item"))
        return false;
    }
  }

  // Elements up to the end of the file or an item delimiter (inItem); the
  // elements after the pixel data too, which the DICOM library parses all
  // the same when it reads the pixels.
  bool WalkElements(int depth, bool explicitVR, bool inItem)
  {
    // The elements of a data set (or item) stand in ascending tag order;
    // GDCM reads a data set out of order into attributes other than the
    // file's (and stops the process on some of them).
    std::uint32_t previous = 0;
    bool first = true;
    while (inItem || !AtEnd())
    {
      Element e;
      if (!ReadTag(e))
        return false;
      const std::uint32_t tag = std::uint32_t(e.group) << 16 | e.element;
      if (e.group != 0xfffe)
      {
        // Damage of the structure, where there is any, is the cause to
        // name; the order is told when the structure is whole.
        if (!first && tag <= previous && orderProblem.empty())
        {
          char text[96];
          std::snprintf(text, sizeof text, "its element (%04X,%04X) stands after (%04X,%04X), out of tag order",
                        e.group, e.element, previous >> 16, previous & 0xffff);
          orderProblem = text;
        }
        previous = tag;
        first = false;
      }
      if (e.group == 0xfffe && e.element == 0xe00d)
      {
        unsigned char b[4];
        if (!inItem)
          return Fail("an item delimiter stands outside of an item");
        if (!Read(b, 4))
          return false;
        return U32(b) == 0 || Fail("an item delimiter has a length other than 0");
      }
      if (!ReadLength(e, explicitVR))
        return false;
      if (depth == 0 && !inItem && tag >= SeriesInstanceUIDTag)
        identity.seriesKnown = identity.seriesKnown || tag > SeriesInstanceUIDTag;
      if (depth == 0 && !inItem && (tag == SeriesInstanceUIDTag || tag == SOPInstanceUIDTag) && e.length < 256)
      {
        char value[256] = {};
        if (!Read(value, e.length))
          return false;
        std::string uid(value, e.length);
        while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' '))
          uid.pop_back();
        if (tag == SeriesInstanceUIDTag)
        {
          identity.seriesInstanceUID = uid;
          identity.seriesKnown = true;
        }
        else
          identity.sopInstanceUID = uid;
        continue;
      }
      const bool pixelData = depth == 0 && e.group == 0x7fe0 && e.element == 0x0010;
      pixelDataSeen = pixelDataSeen || pixelData;
      if (pixelData)
        pixelDataLength = e.length;
      if (e.length == UndefinedLength)
      {
        // An unknown (UN) element of undefined length holds a sequence in
        // implicit VR.
        const bool unknown = explicitVR && std::strncmp(e.vr, "UN", 2) == 0;
        if (!WalkItems(depth + 1, explicitVR && !unknown, pixelData))
          return false;
      }
      else if (!Skip(e.length, pixelData ? "the pixel data" : "an element value"))
        return false;
    }
    if (depth == 0 && !inItem)
      identity.seriesKnown = true;
    return true;
  }

private:
  std::istream& m_File;
  std::uint64_t m_Size;
  std::uint64_t m_Position = 0;
};
// The deflated data set from the stream's position to the end of the file
// is one complete raw deflate stream (GDCM's inflating stream reads on
// through a damaged or cut one for many seconds, taking hundreds of MB),
// inflated to at most what deflate reaches per byte (below 1032:1; 1100
// with room to spare), into inflated.
bool CheckDeflatedDataSet(std::ifstream& file, std::uint64_t size, std::string& problem, std::string& inflatedSet)
{
  const std::uint64_t start = static_cast<std::uint64_t>(file.tellg());
  const std::uint64_t limit = (size - start) * 1100 + 65536;
  z_stream stream{};
  if (::inflateInit2(&stream, -MAX_WBITS) != Z_OK)
  {
    problem = "its deflated data set cannot be inflated";
    return false;
  }
  std::vector<unsigned char> in(65536);
  std::vector<unsigned char> out(262144);
  std::uint64_t inflated = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END)
  {
    if (stream.avail_in == 0)
    {
      file.read(reinterpret_cast<char*>(in.data()), static_cast<std::streamsize>(in.size()));
      stream.next_in = in.data();
      stream.avail_in = static_cast<uInt>(file.gcount());
      if (stream.avail_in == 0)
        break;
    }
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    status = ::inflate(&stream, Z_NO_FLUSH);
    inflated += out.size() - stream.avail_out;
    inflatedSet.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
    if (status != Z_OK && status != Z_STREAM_END)
      break;
    if (inflated > limit)
    {
      ::inflateEnd(&stream);
      problem = "its deflated data set inflates to more than deflate can reach from its bytes";
      return false;
    }
  }
  const std::string message = stream.msg ? stream.msg : "";
  ::inflateEnd(&stream);
  if (status == Z_STREAM_END)
    return true;
  problem = status == Z_OK || status == Z_BUF_ERROR
              ? "the file ends inside its deflated data set"
              : "its deflated data set is damaged" + (message.empty() ? std::string() : " (" + message + ")");
  return false;
}
} // namespace

bool CheckDICOMFileStructure(const std::string& path, std::string& problem, bool* pixelData,
                             DICOMPixelDataLayout* layout, DICOMIdentity* identity)
{
  if (identity)
    *identity = DICOMIdentity();
  if (pixelData)
    *pixelData = true;
  if (layout)
    *layout = DICOMPixelDataLayout();
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file)
  {
    problem = "the file cannot be opened";
    return false;
  }
  const auto size = static_cast<std::uint64_t>(file.tellg());
  StructureWalker walker(file, size);
  walker.Seek(128);
  char marker[4];
  if (!file || !walker.Read(marker, 4) || std::memcmp(marker, "DICM", 4) != 0)
  {
    problem = "the file holds no DICOM marker";
    return false;
  }
  // The file meta group: explicit VR little endian. Its group length,
  // where given, must end it at an element boundary: the DICOM library
  // stops the process on a group that ends elsewhere.
  std::string transferSyntax;
  bool hasGroupLength = false;
  std::uint64_t groupEnd = 0;
  std::uint64_t elements = 0;
  for (;;)
  {
    const std::uint64_t start = walker.Position();
    if (hasGroupLength && start == groupEnd)
    {
      // Where the group length ends the group, the data set starts.
      unsigned char next[2];
      if (!walker.AtEnd() && walker.Read(next, 2) && (next[0] | next[1] << 8) == 0x0002)
      {
        problem = "the file meta information is longer than its group length says";
        return false;
      }
      walker.Seek(start);
      break;
    }
    if (hasGroupLength && start > groupEnd)
    {
      problem = "the file meta information does not end where its group length says";
      return false;
    }
    StructureWalker::Element e;
    if (walker.AtEnd())
      break;
    if (!walker.ReadTag(e))
    {
      problem = walker.problem;
      return false;
    }
    if (e.group != 0x0002)
    {
      walker.Seek(start);
      break;
    }
    if (!walker.ReadLength(e, true) || e.length == UndefinedLength)
    {
      problem = walker.problem.empty() ? "the file meta information is damaged" : walker.problem;
      return false;
    }
    ++elements;
    if (e.element == 0x0000 && e.length == 4 && elements == 1)
    {
      unsigned char value[4];
      if (!walker.Read(value, 4))
      {
        problem = walker.problem;
        return false;
      }
      hasGroupLength = true;
      groupEnd = walker.Position() + walker.U32(value);
      if (groupEnd > size)
      {
        problem = "the file ends inside the file meta information";
        return false;
      }
    }
    else if (e.element == 0x0010 && e.length < 256)
    {
      char value[256] = {};
      if (!walker.Read(value, e.length))
      {
        problem = walker.problem;
        return false;
      }
      transferSyntax.assign(value, e.length);
      while (!transferSyntax.empty() && (transferSyntax.back() == '\0' || transferSyntax.back() == ' '))
        transferSyntax.pop_back();
    }
    else if (!walker.Skip(e.length, "the file meta information"))
    {
      problem = walker.problem;
      return false;
    }
  }
  if (elements == 0)
  {
    problem = "the file holds no file meta information";
    return false;
  }
  if (walker.AtEnd())
  {
    problem = "the file holds no data set";
    return false;
  }
  if (transferSyntax == "1.2.840.10008.1.2.1.99")
  {
    // The inflated data set is walked as any other: a stream that ends
    // inside an element (the pixel data, say) would load with GDCM's zeros
    // for what is missing.
    std::string inflated;
    if (!CheckDeflatedDataSet(file, size, problem, inflated))
      return false;
    std::istringstream inflatedStream(inflated);
    StructureWalker inflatedWalker(inflatedStream, inflated.size());
    if (inflatedWalker.WalkElements(0, true, false))
      return true;
    const std::string cut = "the file ends inside ";
    problem = inflatedWalker.problem.rfind(cut, 0) == 0
                ? "its deflated data set ends inside " + inflatedWalker.problem.substr(cut.size())
                : "its deflated data set is damaged: " + inflatedWalker.problem;
    return false;
  }
  const auto walked = [&walker, pixelData, layout, &problem] {
    if (!walker.orderProblem.empty())
    {
      problem = walker.orderProblem;
      return false;
    }
    if (pixelData)
      *pixelData = walker.pixelDataSeen;
    if (layout && walker.pixelDataSeen && walker.pixelDataLength != UndefinedLength)
      layout->nativeBytes = walker.pixelDataLength;
    if (layout && walker.pixelDataSeen && walker.pixelDataLength == UndefinedLength)
    {
      layout->firstFragmentOffset = walker.firstFragmentOffset;
      layout->firstFragmentLength = walker.firstFragmentLength;
      layout->fragments = walker.fragmentCount;
    }
    return true;
  };
  walker.bigEndian = transferSyntax == "1.2.840.10008.1.2.2";
  const bool explicitVR = transferSyntax != "1.2.840.10008.1.2";
  // Files whose data set is encoded with the other VR kind than the
  // transfer syntax says (or that name none) are common enough that
  // readers, GDCM among them, accept them; so does this check.
  const std::uint64_t dataSetStart = walker.Position();
  if (walker.WalkElements(0, explicitVR, false))
  {
    if (identity)
      *identity = walker.identity;
    return walked();
  }
  const std::string declaredProblem = walker.problem;
  const DICOMIdentity declaredIdentity = walker.identity;
  walker.identity = DICOMIdentity();
  walker.Seek(dataSetStart);
  walker.problem.clear();
  walker.orderProblem.clear();
  walker.pixelDataSeen = false;
  walker.pixelDataLength = 0;
  walker.firstFragmentLength = 0;
  walker.fragmentCount = 0;
  if (walker.WalkElements(0, !explicitVR, false))
  {
    if (identity)
      *identity = walker.identity;
    return walked();
  }
  // Both walks failed: the one in the declared VR kind tells, where it
  // came that far.
  if (identity)
    *identity = declaredIdentity.seriesKnown || !walker.identity.seriesKnown ? declaredIdentity : walker.identity;
  problem = declaredProblem;
  return false;
}
} // namespace detail
} // namespace vrex
