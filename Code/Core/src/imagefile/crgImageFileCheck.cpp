/*
 * Tests an image file against its header and the memory left before the data is read, and decodes
 * the data of some formats directly. CheckBeforeReading runs the checks of the file's family, has
 * ITK read the header and passes it to CheckAfterHeader, which tests memory, geometry and the
 * data. DecodeImageData takes a description of the data from the format rules, then reads or
 * inflates, swaps bytes and regroups or rescales. Problems are thrown as Refusal, which
 * asImageIOError turns into ITK's exception. A thread's ReadingProgram replaces the process
 * figures and is told of data files.
 */
#include "crgImageFileCheckRules.h"

#include "itkByteSwapper.h"
#include "itksys/SystemInformation.hxx"
#include "itksys/SystemTools.hxx"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <locale>
#include <limits>
#include <memory>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace crg
{
  namespace imagefile
  {
    namespace rules
    {
      // Does not return. Callers rely on that: DecodeImageData goes on to use its data description
      // right after the branch that refuses a missing one.
      void refuse(const std::string& problem)
      {
        throw Refusal(problem);
      }

      // An empty kind lets the path pass. The test comes before the file is opened, since opening
      // a named pipe, for instance, can block until something writes to it.
      void refuseSpecialFile(const std::string& path, const std::string& role)
      {
        const std::string kind = SpecialFileKind(path);
        if (!kind.empty())
          refuse("The " + role + " \"" + path + "\" is " + kind + ", not a regular file: it is not read.");
      }

      // Lets ITK's callers see a refusal as the exception type they expect from an image IO, with
      // the file name in front. Exceptions of other types pass through unchanged.
      void asImageIOError(const std::string& filePath, const std::function<void()>& read)
      {
        try
        {
          read();
        }
        catch (const Refusal& refusal)
        {
          throw itk::ExceptionObject(__FILE__, __LINE__, filePath + ": " + refusal.what(), ITK_LOCATION);
        }
      }

      std::uint64_t memoryLimitBytes()
      {
        // MemoryLeftBytes reports "no bound known" as the largest number; here that becomes 0.
        const std::uint64_t left = MemoryLeftBytes(CurrentMemoryFigures());
        return left == std::numeric_limits<std::uint64_t>::max() ? 0 : left;
      }

      std::uint64_t fileLength(const std::string& path)
      {
        return static_cast<std::uint64_t>(itksys::SystemTools::FileLength(path));
      }

      std::string lowerExtension(const std::string& filePath)
      {
        std::string extension = itksys::SystemTools::GetFilenameLastExtension(filePath);
        // Only the last extension counts and it keeps its dot: "image.nii.GZ" gives ".gz". The
        // parameter is unsigned because tolower is undefined for negative values other than EOF.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return extension;
      }

      std::string trimmed(const std::string& text)
      {
        const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
        auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
        // The backward search stops at begin, so text of spaces alone gives an empty string
        // instead of a range that ends before it begins.
        auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), isSpace).base();
        return std::string(begin, end);
      }

      std::string numberText(double value)
      {
        std::ostringstream text;
        // The classic locale keeps the decimal point whatever the global locale is. With seven
        // significant digits 0.123456789 becomes 0.1234568.
        text.imbue(std::locale::classic());
        text << std::setprecision(7) << value;
        return text.str();
      }

      bool isGzip(const std::string& path)
      {
        std::ifstream file(path, std::ios::in | std::ios::binary);
        char magic[2] = {};
        file.read(magic, 2);
        // The count is tested first, so a file of fewer than two bytes, or one that cannot be
        // opened, is not gzip.
        return file.gcount() == 2 && static_cast<unsigned char>(magic[0]) == 0x1f &&
               static_cast<unsigned char>(magic[1]) == 0x8b;
      }

      bool swapsBytes(bool bigEndianData, std::size_t componentSize)
      {
        // Single bytes have no order. Big-endian data of two-byte components is swapped on a
        // little-endian machine and left alone on a big-endian one.
        return componentSize > 1 && bigEndianData != itk::ByteSwapper<std::uint16_t>::SystemIsBigEndian();
      }

      std::string resolvedDataPath(const std::string& dataFile, const std::string& filePath)
      {
        // A relative name is resolved against the directory of the header file, not against the
        // working directory.
        const std::string path =
          itksys::SystemTools::FileIsFullPath(dataFile)
            ? dataFile
            : itksys::SystemTools::CollapseFullPath(dataFile, itksys::SystemTools::GetFilenamePath(filePath));
        refuseSpecialFile(path, "data file");
        const ReadingProgram* program = ReadingProgram::Current();
        // The observer is told only of paths that passed the test for special files, and gets the
        // resolved path and not the name in the header.
        if (program && program->dataFileObserver)
        {
          program->dataFileObserver(path);
        }
        return path;
      }

      std::uint64_t skipLines(const std::string& path, std::uint64_t offset, long lineCount)
      {
        std::ifstream file(path, std::ios::in | std::ios::binary);
        file.seekg(static_cast<std::streamoff>(offset));
        // The largest streamsize means no limit for ignore, so a line of any length is skipped up
        // to and including its line feed.
        for (long i = 0; i < lineCount && file; ++i)
          file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        return file ? static_cast<std::uint64_t>(file.tellg()) : fileLength(path);
      }

      std::string inDataFile(const std::string& filePath, const std::string& dataPath)
      {
        // Names the data file only when it is not the header file itself, as the message already
        // concerns that one.
        return dataPath == filePath ? "" : " in \"" + itksys::SystemTools::GetFilenameName(dataPath) + "\"";
      }

      // Tests upper bounds only, from sizes and without decoding anything. Deflate expands at most
      // about 1032 times, so 1000 compressed bytes cannot hold 1032001 bytes; a text value takes
      // at least one character and a hexadecimal byte two. The claimed sizes are doubles, so that
      // a product of huge dimensions does not wrap around to a small number.
      void checkDecodedSizeBound(double dataBytes, double values, std::uint64_t presentBytes, Encoding encoding)
      {
        constexpr double zlibMaximumRatio = 1032.0;
        const double present = static_cast<double>(presentBytes);
        std::ostringstream problem;
        if (encoding == Encoding::Zlib && dataBytes > zlibMaximumRatio * present)
        {
          problem << "The header claims " << dataBytes << " bytes of image data, more than the " << presentBytes
                  << " compressed bytes of the file can hold.";
        }
        else if (encoding == Encoding::Text && values > present)
        {
          problem << "The header claims " << values << " values of text image data, the file holds " << presentBytes
                  << " characters.";
        }
        else if (encoding == Encoding::Hex && 2.0 * dataBytes > present)
        {
          problem << "The header claims " << dataBytes << " bytes of hexadecimal image data, the file holds "
                  << presentBytes << " characters (two a byte).";
        }
        else if (encoding == Encoding::Raw && dataBytes > present)
        {
          problem << "The header claims " << dataBytes << " bytes of image data, the file holds " << presentBytes << ".";
        }
        if (!problem.str().empty())
        {
          refuse(problem.str());
        }
      }

      void checkRawBytesPresent(const std::string& filePath, const std::string& dataPath, std::uint64_t offset,
                                std::uint64_t rawBytes)
      {
        const std::uint64_t length = fileLength(dataPath);
        // An offset behind the end leaves 0 bytes, where the plain unsigned difference would wrap
        // to a huge number. With 1000 bytes in the file, an offset of 400 and 700 bytes claimed,
        // 600 are present and 100 missing.
        const std::uint64_t present = length > offset ? length - offset : 0;
        if (rawBytes > present)
        {
          std::ostringstream problem;
          problem << "The header claims " << rawBytes << " bytes of image data, the file holds " << present << ". "
                  << rawBytes - present << " bytes are missing" << inDataFile(filePath, dataPath) << ".";
          refuse(problem.str());
        }
      }

      namespace
      {
        // Decodes the zlib or gzip stream that starts at offset in path up to
        // its end, so that its check sums are tested, and gives back what is
        // wrong with it ("" for a sound stream). ITK's gzip readers (NIfTI,
        // NRRD, MetaIO) fill what a truncated stream lacks with zeros and
        // report nothing, and they do not test the check sums. With
        // severalMembers, gzip members that follow one another are decoded like
        // one stream. decoded receives the number of bytes the stream decodes
        // to. The decoded bytes from skip on, at most sinkBytes, go straight
        // into sink (when given), so that a reader decodes its data once.
        std::string compressedStreamProblem(const std::string& path, std::uint64_t offset, bool severalMembers,
                                            std::uint64_t& decoded, char* sink, std::uint64_t skip,
                                            std::uint64_t sinkBytes, std::uint64_t inputBytes)
        {
          // The stream must end within inputBytes (0: the file's end).
          std::uint64_t inputLeft = inputBytes != 0 ? inputBytes : std::numeric_limits<std::uint64_t>::max();
          std::ifstream file(path, std::ios::in | std::ios::binary);
          file.seekg(static_cast<std::streamoff>(offset));
          if (!file)
          {
            return "the file ends before its compressed data";
          }
          std::vector<unsigned char> input(1u << 18);
          std::vector<unsigned char> scratch(1u << 18);
          z_stream stream{};
          if (inflateInit2(&stream, 15 + 32) != Z_OK) // 32: zlib or gzip wrapper
          {
            return "zlib cannot be started";
          }
          // Reads no further than inputLeft, so bytes behind the length given by the header cannot
          // complete the stream. Returns false at that limit as well as at the end of the file.
          const auto refill = [&]() {
            file.read(reinterpret_cast<char*>(input.data()),
                      static_cast<std::streamsize>(std::min<std::uint64_t>(input.size(), inputLeft)));
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(file.gcount());
            inputLeft -= stream.avail_in;
            return stream.avail_in != 0;
          };
          std::string problem;
          bool ended = false;
          std::uint64_t decodedBefore = 0; // by the members already ended
          // Without a sink the end is 0, so no position lies inside it and all output goes to
          // scratch.
          const std::uint64_t sinkEnd = sink != nullptr ? skip + sinkBytes : 0;
          // Ends with a problem, at the end of the stream, or by the break when no input is left;
          // the last case is turned into a message behind the loop.
          while (problem.empty() && !ended)
          {
            if (stream.avail_in == 0 && !refill())
            {
              break;
            }
            // Into the sink where the decoded bytes belong there, else into
            // scratch up to where the sink begins.
            const std::uint64_t position = decodedBefore + stream.total_out;
            // The position counts decoded bytes over all members. Once the sink is full, decoding
            // goes on into scratch, because the check sum is only tested at the stream's end.
            if (position >= skip && position < sinkEnd)
            {
              stream.next_out = reinterpret_cast<unsigned char*>(sink + (position - skip));
              // avail_out is only an unsigned int, so a large sink is filled in rounds of at most
              // 1 GiB.
              stream.avail_out = static_cast<uInt>(std::min<std::uint64_t>(sinkEnd - position, 1u << 30));
            }
            else
            {
              // Before the sink, the room is cut to the bytes still to be skipped, so that a later
              // round starts exactly at the sink's first byte. With skip 400, the output before
              // the sink is limited to 400 bytes and position 400 then goes to sink + 0.
              stream.next_out = scratch.data();
              stream.avail_out = static_cast<uInt>(position < skip && sink != nullptr
                                                     ? std::min<std::uint64_t>(skip - position, scratch.size())
                                                     : scratch.size());
            }
            const int status = inflate(&stream, Z_NO_FLUSH);
            if (status == Z_STREAM_END)
            {
              ended = true;
              // Another gzip member may follow; bytes of any other kind after
              // the stream are ignored by the readers as by gzip itself.
              if (severalMembers && (stream.avail_in != 0 || refill()) && stream.next_in[0] == 0x1f &&
                  (stream.avail_in < 2 || stream.next_in[1] == 0x8b))
              {
                // When the buffer holds just one byte, the second magic byte cannot be looked at
                // yet and the first decides; inflate then tests the header as a whole.
                ended = false;
                // Must come before inflateReset, which sets total_out back to 0; otherwise the
                // next member would be written over the first one's place in the sink. The reset
                // keeps the input that is still unread.
                decodedBefore += stream.total_out;
                inflateReset(&stream);
              }
            }
            else if (status != Z_OK && status != Z_BUF_ERROR)
            {
              // Z_BUF_ERROR is not damage: it only says that inflate could make no progress with
              // the room and input it had, and the next round provides more.
              problem =
                std::string("it is damaged (zlib: ") + (stream.msg != nullptr ? stream.msg : "corrupt data") + ")";
            }
          }
          decoded = decodedBefore + stream.total_out;
          // No return lies between the successful inflateInit2 and this line, so zlib's state is
          // freed for damaged and truncated streams as well.
          inflateEnd(&stream);
          // Both cases ran out of input. An inputLeft of 0 tells that the header's length was used
          // up, otherwise the file itself ended.
          if (problem.empty() && !ended && inputBytes != 0 && inputLeft == 0)
          {
            problem = "it does not end within the " + std::to_string(inputBytes) + " bytes its header gives it";
          }
          else if (problem.empty() && !ended)
          {
            problem = "it ends before its end (the file is truncated)";
          }
          return problem;
        }
      } // namespace

      // Tests soundness first and size second. Bytes go into the sink while the stream is being
      // decoded, so after a refusal the sink may be partly written and its content must not be
      // used.
      void checkCompressedStream(const std::string& filePath, const std::string& dataPath, std::uint64_t offset,
                                 std::uint64_t neededBytes, char* sink, std::uint64_t skipBytes,
                                 std::uint64_t sinkBytes, std::uint64_t inputBytes)
      {
        std::uint64_t decoded = 0;
        // A gzip stream (not only one at the file's start: NRRD's follows its
        // header) may hold several members, read one after the other as
        // gzip and teem read them; a damaged member behind the first is
        // damaged data.
        std::ifstream file(dataPath, std::ios::in | std::ios::binary);
        file.seekg(static_cast<std::streamoff>(offset));
        unsigned char magic[2] = {};
        file.read(reinterpret_cast<char*>(magic), 2);
        // Only gzip streams may continue with another member; for a zlib stream whatever follows
        // its end is ignored.
        const bool gzip = file.gcount() == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
        file.close();
        const std::string problem =
          compressedStreamProblem(dataPath, offset, gzip, decoded, sink, skipBytes, sinkBytes, inputBytes);
        const std::string where = inDataFile(filePath, dataPath);
        if (!problem.empty())
        {
          refuse("The compressed image data" + where + " cannot be read: " + problem + ".");
        }
        // Only too few bytes are refused, a stream that decodes to more than the header needs is
        // accepted.
        if (decoded < neededBytes)
        {
          std::ostringstream text;
          text << "The compressed image data" << where << " decode to " << decoded << " bytes, the header asks for "
               << neededBytes << " (the data is cut short).";
          refuse(text.str());
        }
      }

      // Feeds the file in blocks of 64 KiB to count, which adds what it finds to found. The scan
      // stops after the block in which wanted is reached, so the result can exceed it. An item may
      // be split between two blocks, so count has to carry its own state over; its last call may
      // bring 0 bytes.
      std::uint64_t scanData(const std::string& path, std::uint64_t offset, std::uint64_t wanted,
                             const std::function<void(const char* block, std::size_t size, std::uint64_t& found)>& count)
      {
        std::ifstream file(path, std::ios::in | std::ios::binary);
        file.seekg(static_cast<std::streamoff>(offset));
        std::vector<char> block(1u << 16);
        std::uint64_t found = 0;
        while (found < wanted && file)
        {
          file.read(block.data(), static_cast<std::streamsize>(block.size()));
          count(block.data(), static_cast<std::size_t>(file.gcount()), found);
        }
        return found;
      }
    } // namespace rules

    std::uint64_t PhysicalMemoryBytes()
    {
      // Asked once and kept for the life of the process; C++ makes the first call thread-safe. The
      // total is given in MiB, hence the two factors.
      static const std::uint64_t bytes = []() {
        itksys::SystemInformation information;
        information.RunMemoryCheck();
        return static_cast<std::uint64_t>(information.GetTotalPhysicalMemory()) * 1024u * 1024u;
      }();
      return bytes;
    }

    // Takes the smaller of the soft limits that are set, and 0 when neither is: an address-space
    // limit of 8 GiB and no data limit gives 8 GiB.
    std::uint64_t ProcessMemoryLimitBytes()
    {
      std::uint64_t limit = 0;
      for (const int resource : { RLIMIT_AS, RLIMIT_DATA })
      {
        rlimit value{};
        // A limit of 0 here means that none was found yet, so the first finite value is taken
        // without comparison.
        if (getrlimit(resource, &value) == 0 && value.rlim_cur != RLIM_INFINITY && (limit == 0 || value.rlim_cur < limit))
        {
          limit = static_cast<std::uint64_t>(value.rlim_cur);
        }
      }
      return limit;
    }

    namespace
    {
      // The program the thread reads for (see ReadingProgram::Scope).
      thread_local const ReadingProgram* currentReadingProgram = nullptr;
    } // namespace

    // Scopes nest: each remembers the program it replaces and gives it back when destroyed, so
    // they must end in reverse order and on the thread that made them. Only a pointer is kept, so
    // the program must outlive its scope.
    ReadingProgram::Scope::Scope(const ReadingProgram& program) : m_Previous(currentReadingProgram)
    {
      currentReadingProgram = &program;
    }

    ReadingProgram::Scope::~Scope()
    {
      currentReadingProgram = m_Previous;
    }

    // Null outside any scope, and on threads that opened none themselves, since the pointer is
    // thread-local.
    const ReadingProgram* ReadingProgram::Current()
    {
      return currentReadingProgram;
    }

    // Collects what is known and leaves a figure that cannot be read at its initial value.
    // MemoryLeftBytes takes a limit or physical figure of 0 as unknown, not as nothing left.
    MemoryFigures CurrentMemoryFigures()
    {
      MemoryFigures figures;
      figures.processLimit = ProcessMemoryLimitBytes();
      figures.physical = PhysicalMemoryBytes();
      const long page = sysconf(_SC_PAGESIZE);
      const std::uint64_t pageBytes = static_cast<std::uint64_t>(page > 0 ? page : 4096);
      std::ifstream statm("/proc/self/statm");
      std::uint64_t pages[2] = { 0, 0 };
      // The first two fields of statm are the total and the resident size, both in pages and not
      // in bytes.
      if (statm >> pages[0] >> pages[1])
      {
        figures.addressSpace = pages[0] * pageBytes;
        figures.resident = pages[1] * pageBytes;
      }
      // "MemAvailable:   18000000 kB": free memory and the caches the
      // kernel can drop, what it can still give without swapping.
      std::ifstream meminfo("/proc/meminfo");
      std::string line;
      while (std::getline(meminfo, line))
      {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t kilobytes = 0;
        if (fields >> key >> kilobytes && key == "MemAvailable:")
        {
          figures.physicalAvailable = kilobytes * 1024u;
          break;
        }
      }
      if (const ReadingProgram* program = ReadingProgram::Current())
      {
        // Within a scope, the limit and usage are those of the reading program, so that the answer
        // holds for it and not for the process running this code. The figures of the machine's
        // physical memory stay as measured.
        figures.processLimit = program->figures.processLimit;
        figures.addressSpace = program->figures.addressSpace;
        figures.resident = program->figures.resident;
      }
      return figures;
    }

    // Gives the tightest of the known bounds, or the largest number when none is known. With a
    // limit of 8 GB of which 3 are held, and 4 GB available, 5 and 4 are compared and 4 remain.
    // Usage above a limit gives 0 instead of wrapping around.
    std::uint64_t MemoryLeftBytes(const MemoryFigures& figures)
    {
      std::uint64_t left = std::numeric_limits<std::uint64_t>::max();
      if (figures.processLimit != 0)
      {
        left = figures.addressSpace < figures.processLimit ? figures.processLimit - figures.addressSpace : 0;
      }
      // What the kernel calls available already accounts for other processes. The total less this
      // process's resident size does not, so it only serves when the better figure is missing.
      if (figures.physicalAvailable != 0)
      {
        left = std::min(left, figures.physicalAvailable);
      }
      else if (figures.physical != 0)
      {
        left = std::min(left, figures.resident < figures.physical ? figures.physical - figures.resident : 0);
      }
      return left;
    }

    // Follows the same choice between figures as MemoryLeftBytes, so that a message names the
    // numbers that led to it; the two must be changed together.
    std::string MemoryFiguresText(const MemoryFigures& figures)
    {
      std::ostringstream text;
      text.imbue(std::locale::classic());
      text << "(";
      if (figures.processLimit != 0)
      {
        text << "its address-space limit of " << figures.processLimit << " bytes, of which it holds "
             << figures.addressSpace << "; ";
      }
      if (figures.physicalAvailable != 0)
      {
        text << figures.physicalAvailable << " bytes of physical memory available";
      }
      else if (figures.physical != 0)
      {
        text << figures.physical << " bytes of physical memory, of which it holds " << figures.resident;
      }
      else
      {
        text << "the physical memory cannot be told";
      }
      text << ")";
      return text.str();
    }

    // Returns an empty string when the bytes fit, otherwise the message. The size is a double, so
    // that a caller's product of huge dimensions stays huge. A size that is infinite, NaN or
    // negative is reported even when no memory bound is known.
    std::string MemoryShortfall(double bytes, const std::string& what)
    {
      const MemoryFigures figures = CurrentMemoryFigures();
      const std::uint64_t left = MemoryLeftBytes(figures);
      const bool bounded = left != std::numeric_limits<std::uint64_t>::max();
      if (std::isfinite(bytes) && bytes >= 0.0 && (!bounded || bytes <= static_cast<double>(left)))
      {
        return std::string();
      }
      std::ostringstream problem;
      problem.imbue(std::locale::classic());
      problem << what << " would need ";
      if (std::isfinite(bytes))
      {
        // Fixed notation without decimals prints all digits of the size, where the default would
        // give a form like 1.2e+10.
        problem << std::fixed << std::setprecision(0) << bytes;
      }
      else
      {
        problem << bytes;
      }
      problem << " bytes, more than the ";
      if (bounded)
      {
        problem << left << " bytes of";
      }
      problem << " memory this program may still take " << MemoryFiguresText(figures) << ".";
      return problem.str();
    }

    void CheckDataFitsMemory(double bytes, const std::string& filePath, const std::string& what)
    {
      const std::string problem = MemoryShortfall(bytes, what);
      if (!problem.empty())
      {
        // The subject Data is stated with this refusal, unlike with those thrown by rules::refuse.
        throw Refusal(problem, Refusal::Subject::Data);
      }
    }

    // Goes from the family's own checks to ITK's header read and the data, each step only after
    // the one before has passed. A missing file and a header that ITK cannot read return quietly,
    // so that the reader reports them itself; what a check finds is thrown.
    void CheckBeforeReading(const std::string& filePath, ReadExtent extent, bool checkHeader)
    {
      std::ifstream file(filePath, std::ios::in | std::ios::binary);
      if (!file.is_open() || itksys::SystemTools::FileIsDirectory(filePath))
      {
        return; // the reader reports a missing file itself
      }
      // The family's checks that need no header read by ITK: every one of
      // the raster formats, whose readers would see the file first, the
      // NRRD data file names, which teem makes while it reads the header,
      // and the NIfTI header values that end ITK's header read.
      const FileFamily family = IdentifyImageFile(filePath);
      // Families without a case pass here. VTK and GIPL data, for example, is looked at by
      // CheckAfterHeader, once ITK has read the header.
      switch (family)
      {
        case FileFamily::PNG: rules::checkPNG(file, filePath); break;
        case FileFamily::NRRD: rules::checkNrrdHeader(filePath); break;
        case FileFamily::NIfTI: rules::checkNiftiHeader(filePath); break;
        case FileFamily::MetaImage: rules::checkMetaImage(file, filePath, extent); break;
        case FileFamily::BMP: rules::checkBMP(filePath); break;
        case FileFamily::JPEG: rules::checkJPEG(filePath); break;
        case FileFamily::TIFF: rules::checkTIFF(filePath); break;
        default: break;
      }
      if (extent == ReadExtent::HeaderOnly)
      {
        return;
      }
      // Compressed data is checked with the header (by CheckAfterHeader:
      // sound and of the header's size in one decoding).
      if (checkHeader)
      {
        // Only the IO of the file's own family, chosen by our look at it.
        const itk::ImageIOBase::Pointer imageIO = CreateImageIOOfFamily(family);
        // Without an IO for the family there is no header to test, and the file is left to the
        // reader.
        if (imageIO.IsNull())
        {
          return;
        }
        ConfirmImageIO(*imageIO, filePath);
        imageIO->SetFileName(filePath);
        try
        {
          // This is the function below with its fallbacks, not the IO's own method, so headers
          // that only the fallbacks can read are checked too.
          ReadImageInformation(*imageIO, filePath);
        }
        catch (const itk::ExceptionObject&)
        {
          return; // the reader reports a header it cannot read itself
        }
        CheckAfterHeader(*imageIO, filePath);
      }
    }

    // Gives ITK the first try. When that fails, the NIfTI and then the NRRD rule judge from the
    // failure's description whether they can read the header instead; if neither does, the
    // original exception goes on unchanged.
    void ReadImageInformation(itk::ImageIOBase& imageIO, const std::string& filePath)
    {
      try
      {
        imageIO.ReadImageInformation();
      }
      catch (const itk::ExceptionObject& failure)
      {
        const std::string description = failure.GetDescription();
        if (rules::niftiReadOrientation(imageIO, filePath, description))
          rules::niftiReadInformation(imageIO, filePath);
        else if (!rules::nrrdReadInformation(imageIO, filePath, description))
          throw;
      }
      // Runs after each header read that succeeded, whether by ITK or by a fallback.
      rules::vtkReadInformation(imageIO, filePath);
    }

    // Needs an imageIO whose header has been read. Memory comes first, as it takes only the
    // header's numbers, then the geometry and last the data, where the first format rule that
    // answers ends the chain. With DecodedByCaller the data check is left to DecodeImageData, but
    // only for data which that can take.
    void CheckAfterHeader(const itk::ImageIOBase& imageIO, const std::string& filePath, CompressedData compressedData)
    {
      // Multiplied as doubles: an image of 2^32 by 2^32 single bytes would wrap to 0 in 64 bits
      // and seem to fit any memory.
      double bytes = static_cast<double>(imageIO.GetComponentSize()) * imageIO.GetNumberOfComponents();
      for (unsigned int i = 0; i < imageIO.GetNumberOfDimensions(); ++i)
      {
        bytes *= static_cast<double>(imageIO.GetDimensions(i));
      }
      CheckDataFitsMemory(bytes, filePath, "The image");
      // A geometry that is no number (NaN, inf in the header) places no voxel.
      for (unsigned int i = 0; i < imageIO.GetNumberOfDimensions(); ++i)
      {
        const std::vector<double> direction = imageIO.GetDirection(i);
        if (!std::isfinite(imageIO.GetOrigin(i)) || !std::isfinite(imageIO.GetSpacing(i)) ||
            std::any_of(direction.begin(), direction.end(), [](double value) { return !std::isfinite(value); }))
        {
          rules::refuse("The header's origin, spacing or direction of axis " + std::to_string(i) +
                        " is not a finite number.");
        }
      }
      // Only data that DecodeImageData takes is left to the caller.
      const bool decodedByCaller =
        compressedData == CompressedData::DecodedByCaller && CanDecodeImageData(imageIO, filePath);
      // Each format's rule answers for its reader's class only.
      rules::checkNrrdData(imageIO, filePath, decodedByCaller) ||
        rules::checkNiftiData(imageIO, filePath, decodedByCaller) ||
        rules::checkMetaImageData(imageIO, filePath, decodedByCaller) || rules::checkVTKData(imageIO, filePath) ||
        rules::checkGiplData(imageIO, filePath, decodedByCaller);
    }

    namespace
    {
      // The image data of the file as the format's rule finds it for
      // DecodeImageData; false where the reader decodes it itself.
      bool directData(const itk::ImageIOBase& imageIO, const std::string& filePath, rules::DirectData& data)
      {
        // The rules are asked in turn and the first that recognises the file fills data; false
        // means that none of them did.
        return rules::niftiDirectData(imageIO, filePath, data) || rules::nrrdDirectData(imageIO, filePath, data) ||
               rules::metaImageDirectData(imageIO, filePath, data) || rules::giplDirectData(imageIO, filePath, data);
      }
    } // namespace

    // Asks the same two questions as DecodeImageData, so that a yes here is not refused there for
    // want of a description. A further kind of data has to be added to both.
    bool CanDecodeImageData(const itk::ImageIOBase& imageIO, const std::string& filePath)
    {
      rules::DirectData data;
      return directData(imageIO, filePath, data) || rules::vtkDecodesColourScalars(imageIO, filePath);
    }

    TimeUnit FourthAxisTimeUnit(const itk::ImageIOBase& imageIO, const std::string& filePath)
    {
      TimeUnit unit;
      // The first format that knows its unit fills it in, and the assumption below is then not
      // made.
      if (rules::niftiTimeUnit(imageIO, filePath, unit) || rules::nrrdTimeUnit(imageIO, filePath, unit) ||
          rules::tiffTimeUnit(imageIO, unit))
        return unit;
      // The other formats store no time unit: their numbers are taken as
      // milliseconds, the unit of the time geometry.
      unit.assumed = imageIO.GetNumberOfDimensions() >= 4 && imageIO.GetDimensions(3) > 1;
      return unit;
    }

    double TimeUnitInMilliseconds(const itk::ImageIOBase& imageIO, const std::string& filePath)
    {
      return FourthAxisTimeUnit(imageIO, filePath).milliseconds;
    }

    namespace
    {
      // Turns count stored values (TStored) at stored into slope·stored +
      // intercept (TImage) at image; the two may be the same memory where
      // the types are of one size.
      template <typename TStored, typename TImage>
      void rescale(const char* stored, char* image, std::uint64_t count, double slope, double intercept)
      {
        // Reading each value before writing its result is what allows both pointers to be the same
        // memory when the sizes are equal.
        for (std::uint64_t i = 0; i < count; ++i)
        {
          TStored value;
          // memcpy is used because the byte buffers promise no alignment for TStored and may not
          // be read through a pointer to another type.
          std::memcpy(&value, stored + i * sizeof(TStored), sizeof(TStored));
          // With slope 2 and intercept -1000 a stored 600 becomes 200.
          const auto result = static_cast<TImage>(slope * static_cast<double>(value) + intercept);
          std::memcpy(image + i * sizeof(TImage), &result, sizeof(TImage));
        }
      }

      template <typename TImage>
      void rescaleFrom(itk::IOComponentEnum storedType, const char* stored, char* image, std::uint64_t count,
                       double slope, double intercept)
      {
        using C = itk::IOComponentEnum;
        // Turns the type known at run time into a template argument. Types not listed are refused,
        // so the image is not left unwritten without notice.
        switch (storedType)
        {
          case C::UCHAR: rescale<std::uint8_t, TImage>(stored, image, count, slope, intercept); break;
          case C::CHAR: rescale<std::int8_t, TImage>(stored, image, count, slope, intercept); break;
          case C::USHORT: rescale<std::uint16_t, TImage>(stored, image, count, slope, intercept); break;
          case C::SHORT: rescale<std::int16_t, TImage>(stored, image, count, slope, intercept); break;
          case C::UINT: rescale<std::uint32_t, TImage>(stored, image, count, slope, intercept); break;
          case C::INT: rescale<std::int32_t, TImage>(stored, image, count, slope, intercept); break;
          case C::ULONGLONG: rescale<std::uint64_t, TImage>(stored, image, count, slope, intercept); break;
          case C::LONGLONG: rescale<std::int64_t, TImage>(stored, image, count, slope, intercept); break;
          case C::FLOAT: rescale<float, TImage>(stored, image, count, slope, intercept); break;
          case C::DOUBLE: rescale<double, TImage>(stored, image, count, slope, intercept); break;
          default: rules::refuse("Its stored pixel type cannot be rescaled.");
        }
      }
      // Gathers the components of each pixel, stored in planes of
      // planeValues values (blocks of all components' planes one after the
      // other), into pixels, the components of a pixel together: in tiles,
      // so that reads and writes stay in the cache.
      template <std::size_t TSize>
      void interleave(const char* planes, char* pixels, std::uint64_t count, std::uint64_t components,
                      std::uint64_t planeValues)
      {
        constexpr std::uint64_t tile = 256;
        // With three components in planes of four values a block has 12 values, RRRRGGGGBBBB, and
        // becomes four RGB pixels. The G of pixel 2 moves from 1 * 4 + 2 = 6 to 2 * 3 + 1 = 7. The
        // two buffers must not overlap, as values would be overwritten before they are read.
        const std::uint64_t block = components * planeValues;
        // Handles whole blocks only; DecodeImageData refuses a count that would leave a remainder.
        for (std::uint64_t start = 0; start + block <= count; start += block)
        {
          for (std::uint64_t first = 0; first < planeValues; first += tile)
          {
            // The last tile is shorter when the plane is no multiple of 256 values.
            const std::uint64_t end = std::min(planeValues, first + tile);
            for (std::uint64_t c = 0; c < components; ++c)
            {
              const char* from = planes + (start + c * planeValues) * TSize;
              char* to = pixels + (start + c) * TSize;
              for (std::uint64_t i = first; i < end; ++i)
                std::memcpy(to + i * components * TSize, from + i * TSize, TSize);
            }
          }
        }
      }

      void interleave(std::size_t size, const char* planes, char* pixels, std::uint64_t count,
                      std::uint64_t components, std::uint64_t planeValues)
      {
        // Picks a version with the size as a constant, so that each memcpy copies a fixed number
        // of bytes. Only the size matters here, not the type.
        switch (size)
        {
          case 1: interleave<1>(planes, pixels, count, components, planeValues); break;
          case 2: interleave<2>(planes, pixels, count, components, planeValues); break;
          case 4: interleave<4>(planes, pixels, count, components, planeValues); break;
          case 8: interleave<8>(planes, pixels, count, components, planeValues); break;
          default: rules::refuse("Its components of " + std::to_string(size) + " bytes cannot be gathered.");
        }
      }
    } // namespace

    // Fills buffer, which must hold the given number of bytes, from a file whose header imageIO
    // has read. The order matters: bytes are swapped before rescaling, since rescale interprets
    // the stored values as numbers. A refusal can leave the buffer partly written.
    void DecodeImageData(const itk::ImageIOBase& imageIO, const std::string& filePath, void* buffer,
                         std::uint64_t bytes)
    {
      // Colour scalars of VTK files have a decoder of their own and no DirectData, so they are
      // handled before directData is asked.
      if (rules::vtkDecodesColourScalars(imageIO, filePath))
      {
        rules::vtkDecodeColourScalars(imageIO, filePath, static_cast<unsigned char*>(buffer), bytes);
        return;
      }
      rules::DirectData data;
      if (!directData(imageIO, filePath, data))
      {
        rules::refuse("Its image data cannot be decoded directly.");
      }
      // Counts component values, not pixels. For 1000 bytes of float image stored as 16-bit
      // integers there are 250 values and 500 stored bytes.
      const std::uint64_t count = bytes / imageIO.GetComponentSize();
      const std::size_t storedSize = data.storedSize;
      const std::uint64_t storedBytes = count * storedSize;
      // Stored values of another size than the image's, and components in
      // planes, go through a buffer of their own; the others straight into
      // the image. The buffer is not filled with zeros first: it is written
      // in full or refused.
      const bool planes = data.planeValues != 0;
      std::unique_ptr<char[]> separate(storedSize != imageIO.GetComponentSize() || planes ? new char[storedBytes]
                                                                                            : nullptr);
      // Without a separate buffer stored is the image itself, and swapping and rescaling then work
      // in place.
      char* stored = separate ? separate.get() : static_cast<char*>(buffer);
      if (data.compressed)
      {
        // The skipped bytes belong to the decoded stream and so count as needed: with a skip of
        // 400 and 500 stored bytes it must decode to at least 900, of which 400 to 899 are kept.
        rules::checkCompressedStream(filePath, data.path, data.offset, data.skip + storedBytes, stored, data.skip,
                                     storedBytes, data.compressedBytes);
      }
      else
      {
        std::ifstream file(data.path, std::ios::in | std::ios::binary);
        file.seekg(static_cast<std::streamoff>(data.offset));
        file.read(stored, static_cast<std::streamsize>(storedBytes));
        if (static_cast<std::uint64_t>(file.gcount()) != storedBytes)
        {
          // Throws with the number of missing bytes when the file is too short. The refusal after
          // it covers a read that failed although the file is long enough.
          rules::checkRawBytesPresent(filePath, data.path, data.offset, storedBytes);
          rules::refuse("Its image data cannot be read.");
        }
      }
      if (data.swapBytes && storedSize > 1)
      {
        for (std::uint64_t at = 0; at < storedBytes; at += storedSize)
        {
          // Swaps in steps of the stored size, not of the image's: the 16-bit value 01 02 becomes
          // 02 01.
          std::reverse(stored + at, stored + at + storedSize);
        }
      }
      if (planes)
      {
        // Three components in planes of 100 values need a multiple of 300 values. A rest would be
        // passed over by interleave and leave the end of the image unwritten.
        if (count % (imageIO.GetNumberOfComponents() * data.planeValues) != 0)
          rules::refuse("Its component planes do not divide its image data.");
        interleave(storedSize, stored, static_cast<char*>(buffer), count, imageIO.GetNumberOfComponents(),
                   data.planeValues);
      }
      else if (data.rescaled)
      {
        char* image = static_cast<char*>(buffer);
        // Component types other than DOUBLE are written as float, so a rule that sets rescaled
        // relies on the image being FLOAT or DOUBLE.
        if (imageIO.GetComponentType() == itk::IOComponentEnum::DOUBLE)
          rescaleFrom<double>(data.storedType, stored, image, count, data.slope, data.intercept);
        else
          rescaleFrom<float>(data.storedType, stored, image, count, data.slope, data.intercept);
      }
    }

  } // namespace imagefile
} // namespace crg
