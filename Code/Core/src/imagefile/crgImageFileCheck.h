#ifndef CRG_IMAGE_FILE_CHECK_H
#define CRG_IMAGE_FILE_CHECK_H

// The checks of image files before ITK 5.2's readers see them, shared by the
// framework's image file guard (crg::core) and the platform's (vrex::detail):
// compiled into each library as a private copy, each of which turns a
// Refusal into its own exception naming the file.

#include "crgSpecialFileKind.h"
#include "itkImageIOBase.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#pragma GCC visibility push(hidden)

namespace crg
{
  namespace imagefile
  {
    /** What is wrong with a file; what() is the problem, without the file. */
    class Refusal : public std::runtime_error
    {
    public:
      /** What the problem concerns: the file's image, or data it claims
       * (sizes beyond memory). */
      enum class Subject
      {
        Image,
        Data
      };

      explicit Refusal(const std::string& problem, Subject subject = Subject::Image)
        : std::runtime_error(problem), m_Subject(subject)
      {
      }

      Subject subject() const { return m_Subject; }

    private:
      Subject m_Subject;
    };

    /** The format families of image files, each read by one ITK image IO. */
    enum class FileFamily
    {
      Unknown,
      NRRD,
      NIfTI,
      MetaImage,
      VTK,
      GIPL,
      BMP,
      PNG,
      JPEG,
      TIFF,
      DICOM
    };

    /** The family of a file from its first bytes and its name, by our own
     * look (no ITK image IO sees the file); Unknown where none fits or the
     * file cannot be opened. */
    FileFamily IdentifyImageFile(const std::string& filePath);

    /** Refuses the file where it is no regular file nor folder (see
     * SpecialFileKind: a named pipe, a device, a socket), unopened. */
    void RefuseSpecialImageFile(const std::string& filePath);

    /** The family's name as a refusal gives it. */
    const char* FileFamilyName(FileFamily family);

    /** The one ITK image IO of a family; null for Unknown and DICOM. */
    itk::ImageIOBase::Pointer CreateImageIOOfFamily(FileFamily family);

    /** The ITK image IO of the file's family; refuses a DICOM file (read by
     * the DICOM reader only), a file of no known family and one that cannot
     * be opened. Nothing of the IO has seen the file. */
    itk::ImageIOBase::Pointer ChooseImageIO(const std::string& filePath);

    /** Whether the fourth byte of the file's 32-bit BMP pixels is the byte
     * the format leaves unused (no alpha): the image is then RGB. */
    bool BmpFourthByteIsUnused(const std::string& filePath);

    /** After the file's checks: refuses the file where the chosen IO's own
     * CanReadFile does not take it (and gives the IO the state it takes from
     * that test). */
    void ConfirmImageIO(itk::ImageIOBase& imageIO, const std::string& filePath);

    /** Bytes of physical memory of this machine; 0 when it cannot be told. */
    std::uint64_t PhysicalMemoryBytes();

    /** Bytes this process may allocate by its resource limits (address space,
     * data); 0 when unlimited. */
    std::uint64_t ProcessMemoryLimitBytes();

    /** What the memory rule goes by, as it stands at the call. */
    struct MemoryFigures
    {
      /** The address-space or data limit of the process (the lower); 0: none. */
      std::uint64_t processLimit = 0;
      /** The address space the process holds. */
      std::uint64_t addressSpace = 0;
      /** The machine's physical memory; 0 when it cannot be told. */
      std::uint64_t physical = 0;
      /** The physical memory the machine can still give (MemAvailable: free
       * memory and caches it can drop); 0 when it cannot be told. */
      std::uint64_t physicalAvailable = 0;
      /** The memory the process holds resident. */
      std::uint64_t resident = 0;
    };

    MemoryFigures CurrentMemoryFigures();

    /** In a reader process: the program it reads for, whose memory the
     * pixels go to, and what the read's time limit counts. Its limit,
     * address space and resident memory (taken at its request) stand for
     * this process's own in CurrentMemoryFigures, so that every check
     * judges, and words its refusal, by that program's figures; and
     * dataFileObserver (when set) is called with each data file that a
     * checked header names (a detached data file, the files of a list or
     * pattern), so that the read's time limit can count it. A Scope makes
     * one the calling thread's for its lifetime (none before: this
     * process's own figures, no observer). For the thread that reads. */
    struct ReadingProgram
    {
      MemoryFigures figures;
      void (*dataFileObserver)(const std::string& path) = nullptr;

      class Scope
      {
      public:
        explicit Scope(const ReadingProgram& program);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        const ReadingProgram* m_Previous;
      };
      /** The calling thread's; null outside a Scope. */
      static const ReadingProgram* Current();
    };

    /** The memory this program may still take, the one rule of every check
     * before an allocation from sizes a file or a grid claims: what its
     * address-space or data limit leaves beside the address space it holds,
     * and at most the physical memory the machine still has available (where
     * that cannot be told, its physical memory less what the process holds
     * resident). UINT64_MAX when neither can be told. */
    std::uint64_t MemoryLeftBytes(const MemoryFigures& figures);

    /** The figures in words, after "the N bytes of memory this program may
     * still take": "(its address-space limit of L bytes, of which it holds A;
     * P bytes of physical memory available)". */
    std::string MemoryFiguresText(const MemoryFigures& figures);

    /** Empty where bytes fit in MemoryLeftBytes; otherwise "<what> would need
     * <bytes> bytes, more than the <left> bytes of memory this program may
     * still take (<figures>)." Sizes that are not finite or negative never
     * fit. */
    std::string MemoryShortfall(double bytes, const std::string& what);

    /** Refuses data of this size, as a file's header claims it, that does not
     * fit in MemoryLeftBytes (the Refusal says MemoryShortfall). */
    void CheckDataFitsMemory(double bytes, const std::string& filePath, const std::string& what);

    /** How much of an image file the read that follows takes. */
    enum class ReadExtent
    {
      /** Header and image data. */
      Complete,
      /** Only the header; a detached data file need not be there yet. */
      HeaderOnly
    };

    /** Refuses what ITK's readers do not survive or would allocate beyond
     * the file: a PNG that libpng cannot decode; MetaImage header lines with
     * control bytes (MetaIO reads a key or value cut at a NUL byte), keys and
     * text values beyond MetaIO's 254-character buffers, a broken
     * ElementDataFile pattern, a CompressedDataSize or image data that the
     * data files or the memory cannot hold; BMP, JPEG and TIFF files in full
     * (their ITK readers would see them first). The rules are chosen by the
     * file's family (IdentifyImageFile). With checkHeader, the header is read
     * by the family's IO and CheckAfterHeader made as well, for readers that
     * allocate without a look at the header. */
    void CheckBeforeReading(const std::string& filePath, ReadExtent extent, bool checkHeader);

    /** The image IO's ReadImageInformation, which ITK 5.2's readers do not
     * do as the formats mean for some sound files: a NIfTI sform that is
     * orthonormal within a tolerance (ITK's is tighter than float32's
     * precision where pixdim and the sform's lengths differ), teem's NRRD
     * files with a time axis beside a 3D space and 2D slices of a 3D space
     * ("not currently handled"), VTK's ASCII colour scalars (unsigned char,
     * not float). The IO then holds the file's geometry and type; the image
     * data of the NRRD files are read by DecodeImageData. */
    void ReadImageInformation(itk::ImageIOBase& imageIO, const std::string& filePath);

    /** Who decodes the compressed image data of a file after its header. */
    enum class CompressedData
    {
      /** The reader (ITK's): the check decodes the data once to test it. */
      Tested,
      /** The caller, by DecodeImageData where CanDecodeImageData. */
      DecodedByCaller
    };

    /** After the header is read: refuses an image that does not fit in
     * memory and image data (as stored: raw, compressed, text) that the files
     * do not hold, for MetaImage, NRRD, NIfTI and Analyze, VTK, GIPL (the
     * raster formats are checked in full by CheckBeforeReading). Compressed data must be one sound
     * stream within its codec's ratio that decodes to the full size. */
    void CheckAfterHeader(const itk::ImageIOBase& imageIO, const std::string& filePath,
                          CompressedData compressedData = CompressedData::Tested);

    /** Whether DecodeImageData decodes the image data of the file straight
     * into the image: one-component NIfTI-1 and NIfTI-2 (raw or compressed,
     * rescaled where the header says so), Analyze files that SPM's scale
     * factor rescales, gzip NRRD in one file (with a component
     * axis gathered in front, as ITK's reader does), compressed MetaImage
     * in one file (local or detached), GIPL.gz. */
    bool CanDecodeImageData(const itk::ImageIOBase& imageIO, const std::string& filePath);

    /** The unit of the fourth axis of an image as its file gives it. */
    struct TimeUnit
    {
      /** Milliseconds of one unit of the axis as the reader gives it (ITK
       * 5.2's readers give the stored numbers). */
      double milliseconds = 1.0;
      /** Whether the file names no unit for a time axis of several steps,
       * so that the unit is a guess. */
      bool assumed = false;
      /** The unit in words ("seconds", "milliseconds", ...). */
      std::string name = "milliseconds";
    };

    /** The time unit of the fourth axis: for NIfTI by its xyzt_units (s, ms,
     * µs; an unknown unit is taken as seconds; a fourth axis in Hz, ppm or
     * rad/s is refused by name); for NRRD by the "units" of its time axis
     * (or the fourth of its "space units" in a space with time): s, ms,
     * µs/us, min, h, another unit refused by name, none taken as
     * milliseconds; milliseconds for formats that store no time unit. */
    TimeUnit FourthAxisTimeUnit(const itk::ImageIOBase& imageIO, const std::string& filePath);

    /** What the file stores that the image IO's read of its header leaves
     * out (metadata of no rule here), in words, one a note; empty for the
     * formats without such notes. */
    std::vector<std::string> ReadNotes(const itk::ImageIOBase& imageIO);

    /** FourthAxisTimeUnit(...).milliseconds. */
    double TimeUnitInMilliseconds(const itk::ImageIOBase& imageIO, const std::string& filePath);

    /** Decodes such image data into buffer (bytes long, the image's size), in
     * this machine's byte order, and tests the stream's check sums on the
     * way; refuses a damaged stream and one that ends short. */
    void DecodeImageData(const itk::ImageIOBase& imageIO, const std::string& filePath, void* buffer,
                         std::uint64_t bytes);
  } // namespace imagefile
} // namespace crg

#pragma GCC visibility pop

#endif
