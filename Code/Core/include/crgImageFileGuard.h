#ifndef CRG_IMAGE_FILE_GUARD_H
#define CRG_IMAGE_FILE_GUARD_H

#include "itkImageIOBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace crg
{
  namespace core
  {
    /** Bytes of physical memory of this machine; 0 when it cannot be told. */
    std::uint64_t getPhysicalMemoryBytes();

    /** Bytes this process may allocate by its resource limits (address
     * space, data); 0 when unlimited. */
    std::uint64_t getProcessMemoryLimitBytes();

    /** The memory this program may still take: what its address-space or
     * data limit leaves beside the address space it holds, and at most the
     * physical memory the machine has available. The one rule of every
     * memory check before an allocation from claimed sizes (image files,
     * field grids; the platform's vrex::CheckMemoryFor is the same).
     * UINT64_MAX when nothing can be told. */
    std::uint64_t getMemoryLeftBytes();

    /** Empty where bytes fit in getMemoryLeftBytes(); otherwise "<what> would
     * need <bytes> bytes, more than the <left> bytes of memory this program
     * may still take (<its limit, what it holds, the physical memory
     * available>)." */
    std::string describeMemoryShortfall(double bytes, const std::string& what);

    /** The figures of that rule in words, for a failed allocation:
     * "(its address-space limit of L bytes, of which it holds A; P bytes of
     * physical memory available)". */
    std::string describeMemoryFigures();

    /** Refuses (crg::core::ExceptionObject naming the file) data of the given
     * size, as a file's header claims it, that does not fit in
     * getMemoryLeftBytes(). Call before allocating from sizes read from a
     * file. */
    void checkFileDataFitsMemory(double bytes, const std::string& filePath, const std::string& what);

    /** An image file as a reader in another process gave it: the pixel type
     * and geometry of its header (direction row-major) and, where asked for,
     * its pixels (components interleaved), which keeper keeps alive. */
    struct IsolatedImageFile
    {
      itk::IOComponentEnum componentType = itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE;
      unsigned int components = 0;
      unsigned int dimension = 0;
      std::vector<std::size_t> size;
      std::vector<double> origin;
      std::vector<double> spacing;
      std::vector<double> direction;
      const void* pixels = nullptr;
      std::shared_ptr<const void> keeper;
    };

    /** Reads the image file in a process of its own (withPixels false: its
     * header alone), so that a reader library that stops on the file costs
     * the read, not the program; throws std::exception naming the file. */
    using IsolatedImageFileReader = std::function<IsolatedImageFile(const std::string& filePath, bool withPixels)>;

    /** The host's isolated reader (the workbench platform sets one when it is
     * loaded); the framework's field files are read through it. Without one
     * they are read in this process. */
    void setIsolatedImageFileReader(IsolatedImageFileReader reader);
    IsolatedImageFileReader getIsolatedImageFileReader();

    /** The ITK image IO that reads the file, chosen by our own look at its
     * name and first bytes (no ITK image IO's CanReadFile sees the file):
     * the one IO of the file's format family. Refuses (crg::core::
     * ExceptionObject naming the file) a DICOM file, which only the DICOM
     * reader reads, in a process of its own, and a file of no family the
     * checks know. Make the file's checks (checkImageFileBeforeReading or
     * checkImageFileBeforeHeader), then confirmImageIO, before the IO reads. */
    itk::ImageIOBase::Pointer chooseImageIO(const std::string& filePath);

    /** Refuses (ExceptionObject naming the file) a file that is no regular
     * file nor folder (a named pipe, a device, a socket), whose opening or
     * reading may never end, without opening it. */
    void refuseSpecialImageFile(const std::string& filePath);

    /** The name of the file's format family by that look ("NRRD", "JPEG",
     * "DICOM", ..., "unknown"). */
    std::string getImageFileFamilyName(const std::string& filePath);

    /** After the file's checks: refuses the file where the chosen IO does not
     * take it (its own CanReadFile, from which some IOs take their state). */
    void confirmImageIO(itk::ImageIOBase& imageIO, const std::string& filePath);

    /** The image IO's ReadImageInformation, with the geometry and type the
     * format means where ITK 5.2's reader departs from it (a NIfTI sform
     * orthonormal within a tolerance, a sheared one refused; teem's NRRD
     * time axes beside a 3D space and 2D slices of a 3D space; VTK's ASCII
     * colour scalars as unsigned char). ITK's exceptions pass; refusals are
     * crg::core::ExceptionObject naming the file. */
    void readImageInformation(itk::ImageIOBase& imageIO, const std::string& filePath);

    /** How much of an image file the read that follows takes. */
    enum class ImageFileReadExtent
    {
      /** Header and image data. */
      Complete,
      /** Only the header (geometry, pixel type); the data is read later or
       * never, so a detached data file need not be there yet. */
      HeaderOnly
    };

    /** Checks the little of an image file that the image readers of ITK 5.2
     * do not survive, before the file reaches them:
     * - a PNG file (by its signature) must go on with its IHDR chunk; libpng
     *   otherwise reports an error ITK's reader ends in abort();
     * - a MetaImage header (".mha", ".mhd") must hold no control bytes
     *   (MetaIO reads a key or value cut at a NUL byte), keep every key within
     *   MetaIO's 254-character field names and every text value within its
     *   254-character buffers, its ElementDataFile must not be a broken file
     *   pattern, its detached data file must exist (complete reads only), a
     *   CompressedDataSize must be present in the file, and the data the
     *   header claims must fit in memory and in the data files (local,
     *   detached, listed or a pattern's; compressed at zlib's largest ratio);
     * - for complete reads, the header of every format the checks know
     *   (MetaImage, NRRD, NIfTI and Analyze, VTK, GIPL, BMP, JPEG, TIFF) is
     *   read and checkImageIOAllocation made.
     * Anything else passes unchanged (the readers report it themselves).
     * Throws crg::core::ExceptionObject naming the file. */
    void checkImageFileBeforeReading(const std::string& filePath,
                                     ImageFileReadExtent extent = ImageFileReadExtent::Complete);

    /** After an image IO has read a file's header: refuses an image that
     * would not fit in memory and image data, as stored, that the files do
     * not hold: raw data present in full (NIfTI counted in its stored type,
     * before ITK rescales it), compressed data one sound stream within its
     * codec's ratio that decodes to the full size (MetaImage's too), text
     * and hexadecimal NRRD and VTK data with all their values, data-file
     * lists and patterns file by file, JPEG decoded once to its last row,
     * TIFF strips within the file. */
    void checkImageIOAllocation(const itk::ImageIOBase& imageIO, const std::string& filePath);

    /** The checks of checkImageFileBeforeReading (complete reads) that come
     * before the header is read, for a reader that reads the header with an
     * image IO of its own and then makes checkImageIOAllocation once. */
    void checkImageFileBeforeHeader(const std::string& filePath);

    /** checkImageIOAllocation for a reader that takes the image data from
     * decodeImageData where canDecodeImageData: such data is decoded (and its
     * check sums tested) there, once, and not here. */
    void checkImageIOAllocationDecodedByCaller(const itk::ImageIOBase& imageIO, const std::string& filePath);

    /** Whether decodeImageData reads the image data of the file straight into
     * the image, without ITK's reader: one-component NIfTI-1 (raw or
     * compressed, non-finite values kept as stored, rescaled where the header
     * says so), gzip NRRD, compressed MetaImage in one data file, GIPL.gz. It
     * reads the file it is given, where ITK's NIfTI reader may take the data
     * of "x.nii" for "x.nii.gz". */
    bool canDecodeImageData(const itk::ImageIOBase& imageIO, const std::string& filePath);

    /** Decodes such image data into buffer (bytes long: the image's size) in
     * this machine's byte order, testing a stream's check sums on the way.
     * Throws crg::core::ExceptionObject naming the file for a damaged or
     * short stream or file. */
    void decodeImageData(const itk::ImageIOBase& imageIO, const std::string& filePath, void* buffer,
                         std::uint64_t bytes);

  } // namespace core
} // namespace crg

#endif
