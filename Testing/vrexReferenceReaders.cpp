/*
 * Reads image files with ITK's own image IO, nibabel, pydicom, PIL and tifffile, and brings each
 * result into a ReferenceImage whose values are doubles. The python scripts and the ITK child
 * program share one hand-over: header lines on standard output and raw float64 values in a file,
 * which ParseReferenceHandOver reads and then deletes. A file that a reader refuses comes back
 * with read false and the reader's error text. FirstDifference takes two such images and names the
 * first thing in which they part.
 */
#include "vrexReferenceReaders.h"

#include "vrexPythonTestSupport.h"

#include <itkImageFileReader.h>
#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>
#include <itkOutputWindow.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

namespace vrex::testing
{
  namespace
  {
    // Collects what ITK writes to its output window during one read.
    class CollectingOutputWindow : public itk::OutputWindow
    {
    public:
      using Self = CollectingOutputWindow;
      using Pointer = itk::SmartPointer<Self>;
      itkNewMacro(Self);
      // A null text adds nothing; appending a null pointer to a std::string would be undefined.
      void DisplayText(const char* text) override { collected += text ? text : ""; }
      std::string collected;
    };

    // Takes the buffer as tightly packed values of T. count is the number of components, not of
    // pixels, and the buffer must hold count times sizeof(T) bytes.
    template <class T>
    void AppendValues(const char* buffer, std::size_t count, std::vector<double>& values)
    {
      const T* typed = reinterpret_cast<const T*>(buffer);
      values.reserve(count);
      for (std::size_t i = 0; i < count; ++i)
        values.push_back(static_cast<double>(typed[i]));
    }
  }

  // Chooses the C++ type that matches ITK's component type and appends the converted values. For a
  // type outside the list it returns false and leaves values as they were.
  bool AppendAsDoubles(itk::IOComponentEnum type, const void* data, std::size_t count, std::vector<double>& values)
  {
    const char* buffer = static_cast<const char*>(data);
    using C = itk::IOComponentEnum;
    switch (type)
    {
      case C::UCHAR: AppendValues<std::uint8_t>(buffer, count, values); return true;
      case C::CHAR: AppendValues<std::int8_t>(buffer, count, values); return true;
      case C::USHORT: AppendValues<std::uint16_t>(buffer, count, values); return true;
      case C::SHORT: AppendValues<std::int16_t>(buffer, count, values); return true;
      case C::UINT: AppendValues<std::uint32_t>(buffer, count, values); return true;
      case C::INT: AppendValues<std::int32_t>(buffer, count, values); return true;
      // ITK's LONG and ULONG are the platform's own long, whose width varies, so no fixed-width
      // type stands here. A double holds integers exactly up to 2^53; larger 64-bit values are
      // rounded.
      case C::ULONG: AppendValues<unsigned long>(buffer, count, values); return true;
      case C::LONG: AppendValues<long>(buffer, count, values); return true;
      case C::ULONGLONG: AppendValues<unsigned long long>(buffer, count, values); return true;
      case C::LONGLONG: AppendValues<long long>(buffer, count, values); return true;
      case C::FLOAT: AppendValues<float>(buffer, count, values); return true;
      case C::DOUBLE: AppendValues<double>(buffer, count, values); return true;
      default: return false;
    }
  }

  namespace
  {
    // The text form in which the child program and the python scripts hand
    // an image over: header lines on standard output, the values as float64
    // in a file.
    const char* const PythonWriter = R"(
import sys, numpy
def hand_over(reader, values, spacing=None, origin=None, components=1, size=None, target=None, time_unit=None):
    values = numpy.asarray(values, dtype=numpy.float64)
    if size is None:
        size = list(values.shape[::-1]) if components == 1 else list(values.shape[-2::-1])
    print('read 1')
    print('reader', reader)
    print('size', *size)
    if spacing is not None:
        print('spacing', *[repr(float(s)) for s in spacing])
    if origin is not None:
        print('origin', *[repr(float(o)) for o in origin])
    print('components', components)
    if time_unit is not None:
        print('timeunit', time_unit)
    values.tofile(target or sys.argv[2])
def fail(reader, error):
    print('read 0')
    print('reader', reader)
    print('error', str(error).replace('\n', ' '))
)";

    // Only makes up a name in the current directory; the reader creates the file. The first call
    // for /data/a.nii with the tag "itk" gives a.nii.itk.0.f64, and the counter keeps a second
    // read of the same image from sharing that file.
    std::string ValuesFileFor(const std::string& path, const char* tag)
    {
      static std::atomic<int> counter{ 0 };
      return (std::filesystem::current_path() /
              (std::filesystem::path(path).filename().string() + "." + tag + "." + std::to_string(counter++) + ".f64"))
        .string();
    }

    // Reads from where the stream stands, so the caller must have taken the key off the line
    // first. strtod also understands the "nan" and "inf" that python and C++ streams print.
    std::vector<double> Numbers(std::istringstream& line)
    {
      std::vector<double> numbers;
      // strtod, not std::stod: a subnormal spacing (ERANGE) is a number too.
      for (std::string word; line >> word;)
        numbers.push_back(std::strtod(word.c_str(), nullptr));
      return numbers;
    }
  }

  // Goes through the header lines by their first word, in whatever order they come, and passes
  // over words it does not know. The values are fetched only after the last line, since their
  // number depends on both size and components.
  ReferenceImage ParseReferenceHandOver(const std::string& out, const std::string& valuesFile)
  {
    ReferenceImage image;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
      std::istringstream words(line);
      std::string key;
      words >> key;
      if (key == "read")
      {
        int read = 0;
        words >> read;
        image.read = read == 1;
      }
      else if (key == "reader")
        words >> image.reader;
      else if (key == "error")
        image.error = line.size() > 6 ? line.substr(6) : "";
      else if (key == "size")
        for (double n : Numbers(words))
          image.size.push_back(static_cast<std::size_t>(n));
      else if (key == "spacing")
        image.spacing = Numbers(words);
      else if (key == "origin")
        image.origin = Numbers(words);
      else if (key == "direction")
        image.direction = Numbers(words);
      else if (key == "components")
        words >> image.components;
      else if (key == "timeunit")
        words >> image.timeUnit;
    }
    if (image.read)
    {
      // The count is the components times all sizes: 5 x 4 x 3 with one component makes 60 doubles
      // or 480 bytes, with three components 180 doubles or 1440 bytes.
      std::size_t count = image.components;
      for (std::size_t n : image.size)
        count *= n;
      image.values.resize(count);
      std::ifstream values(valuesFile, std::ios::binary);
      values.read(reinterpret_cast<char*>(image.values.data()), static_cast<std::streamsize>(count * sizeof(double)));
      // A values file that is missing or too short gives fewer bytes than asked for, which turns
      // the read into a failed one instead of leaving zeros among the values.
      if (static_cast<std::size_t>(values.gcount()) != count * sizeof(double))
      {
        image.read = false;
        image.error = "the reader handed over fewer values than its size";
      }
    }
    // Runs after failed reads too, so that no values file of a refused image stays behind.
    std::remove(valuesFile.c_str());
    return image;
  }

  namespace
  {
    // PythonWriter goes in front of the body because it imports sys and numpy and defines
    // hand_over and fail, which the body calls. In the script sys.argv[1] is the image and
    // sys.argv[2] the values file.
    ReferenceImage ReadWithPython(const std::string& reader, const std::string& body, const std::string& path)
    {
      const std::string valuesFile = ValuesFileFor(path, reader.c_str());
      const ProgramRun run = RunPython(std::string(PythonWriter) + body, { path, valuesFile });
      ReferenceImage image = ParseReferenceHandOver(run.out, valuesFile);
      image.reader = reader;
      // An error that the script reported through fail is kept. The bodies exit with 0 after fail,
      // so another code means that python itself stopped, for instance at an import outside the
      // try block, and then its standard error tells why.
      if (run.exitCode != 0 && image.error.empty())
        image.error = reader + " ended with " + std::to_string(run.exitCode) + ": " + run.err;
      // A script that printed "read 1" and ended badly afterwards may have written its values in
      // part, so the read does not count.
      if (run.exitCode != 0)
        image.read = false;
      return image;
    }

    // 17 significant digits are enough for a double to come back from its text unchanged.
    std::string Join(const std::vector<double>& numbers)
    {
      std::ostringstream text;
      text.precision(17);
      for (std::size_t i = 0; i < numbers.size(); ++i)
        text << (i ? " " : "") << numbers[i];
      return text.str();
    }

    // Drops axes of length 1 from the end only and keeps at least one axis: 64 64 1 becomes 64 64,
    // while 1 64 64 stays.
    std::vector<std::size_t> Trimmed(std::vector<std::size_t> size)
    {
      while (size.size() > 1 && size.back() == 1)
        size.pop_back();
      return size;
    }

    // Equality of values rather than of bit patterns: 0.0 equals -0.0, and two NaNs are equal
    // whatever their payload.
    bool SameBits(double a, double b)
    {
      return a == b || (std::isnan(a) && std::isnan(b));
    }
  }

  ReferenceImage ReadWithPlainItk(const std::string& path)
  {
    ReferenceImage image;
    // ITK's output window is global: one read at a time collects into it.
    static std::mutex readMutex;
    // The lock covers the redirection of std::cerr as well, and it must be held until both have
    // been put back: a second read in between would save this read's window and buffer as the
    // previous ones.
    std::lock_guard<std::mutex> lock(readMutex);
    auto window = CollectingOutputWindow::New();
    itk::OutputWindow::Pointer previous = itk::OutputWindow::GetInstance();
    itk::OutputWindow::SetInstance(window);
    // MetaIO writes its complaints straight to std::cerr.
    std::ostringstream cerrText;
    std::streambuf* previousCerr = std::cerr.rdbuf(cerrText.rdbuf());
    try
    {
      // The factory asks the registered image IOs which of them can read the file; a null pointer
      // means that none will.
      itk::ImageIOBase::Pointer io = itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::IOFileModeEnum::ReadMode);
      if (!io)
        throw std::runtime_error("no ITK image IO reads this file");
      image.reader = io->GetNameOfClass();
      io->SetFileName(path);
      io->ReadImageInformation();
      const unsigned dimension = io->GetNumberOfDimensions();
      itk::ImageIORegion region(dimension);
      for (unsigned axis = 0; axis < dimension; ++axis)
      {
        image.size.push_back(io->GetDimensions(axis));
        image.spacing.push_back(io->GetSpacing(axis));
        image.origin.push_back(io->GetOrigin(axis));
        // The region spans the whole image from index 0, so that Read fills the buffer with all of
        // it.
        region.SetSize(axis, io->GetDimensions(axis));
        region.SetIndex(axis, 0);
      }
      // GetDirection gives the direction vector of one axis. Taking its element row for each
      // column writes the matrix row by row: with two axes d0[0], d1[0], d0[1], d1[1].
      for (unsigned row = 0; row < dimension; ++row)
        for (unsigned column = 0; column < dimension; ++column)
          image.direction.push_back(io->GetDirection(column)[row]);
      io->SetIORegion(region);
      image.components = io->GetNumberOfComponents();
      // The buffer has the size of the stored component type; the change to doubles happens after
      // the read, in AppendAsDoubles.
      std::vector<char> buffer(io->GetImageSizeInBytes());
      io->Read(buffer.data());
      std::size_t count = image.components;
      for (std::size_t n : image.size)
        count *= n;
      // This throw is caught just below, so a component type without a double form becomes a
      // failed read with this text.
      if (!AppendAsDoubles(io->GetComponentType(), buffer.data(), count, image.values))
        throw std::runtime_error("component type " + itk::ImageIOBase::GetComponentTypeAsString(io->GetComponentType()) +
                                 " has no double form here");
      image.read = true;
    }
    catch (const std::exception& error)
    {
      image.read = false;
      image.error = error.what();
    }
    // Both are put back after the catch, hence also after a failed read. std::cerr must let go of
    // cerrText's buffer before cerrText is destroyed on return.
    std::cerr.rdbuf(previousCerr);
    itk::OutputWindow::SetInstance(previous);
    image.warnings = window->collected + cerrText.str();
    return image;
  }

  ReferenceImage ReadWithPlainItkInChild(const std::string& path)
  {
    const std::string valuesFile = ValuesFileFor(path, "itk");
    // RunProgram waits without a limit of its own, so timeout sets one: it ends the child after 30
    // s and then exits with 124, which is told apart below.
    const ProgramRun run = RunProgram("/usr/bin/timeout", { "30", VREX_PLAIN_ITK_READ_PROGRAM, path, valuesFile });
    ReferenceImage image = ParseReferenceHandOver(run.out, valuesFile);
    // The child prints the warnings it collected from ITK on standard error, so they arrive here
    // apart from the header lines.
    image.warnings = run.err;
    if (run.exitCode != 0)
    {
      image.read = false;
      image.error = run.exitCode == 124 ? "ITK's read did not end within 30 s"
                                        : "ITK's read ended the process (exit " + std::to_string(run.exitCode) + ")";
    }
    return image;
  }

  // The child's side of the hand-over. It returns 0 for a refused file as well, because "read 0"
  // already says so; the parent takes a non-zero exit code to mean that the process broke off or
  // ran out of time.
  int WritePlainItkReadForParent(const std::string& path, const std::string& valuesFile)
  {
    const ReferenceImage image = ReadWithPlainItk(path);
    std::cerr << image.warnings;
    std::cout << "read " << (image.read ? 1 : 0) << "\n";
    std::cout << "reader " << image.reader << "\n";
    if (!image.read)
    {
      // The parent parses line by line, so a line break inside the error would cut the text short
      // and pass its rest off as another header line.
      std::string error = image.error;
      for (char& c : error)
        if (c == '\n')
          c = ' ';
      std::cout << "error " << error << "\n";
      return 0;
    }
    std::cout << "size";
    for (std::size_t n : image.size)
      std::cout << " " << n;
    std::cout << "\nspacing " << Join(image.spacing) << "\norigin " << Join(image.origin) << "\ndirection "
              << Join(image.direction) << "\ncomponents " << image.components << "\n";
    // The doubles are written as they lie in memory, which is how ParseReferenceHandOver reads
    // them back.
    std::ofstream values(valuesFile, std::ios::binary);
    values.write(reinterpret_cast<const char*>(image.values.data()),
                 static_cast<std::streamsize>(image.values.size() * sizeof(double)));
    return 0;
  }

  ReferenceImage ReadWithNibabelReference(const std::string& path)
  {
    // The list form returns one image for each path, failed or not, so front() has an element
    // here.
    return ReadWithNibabelReference(std::vector<std::string>{ path }).front();
  }

  // Reads all paths with a single python start. The result has one image per path in the same
  // order: an exception in one file is reported for that file and the loop goes on, and files that
  // python did not get to come back as failed.
  std::vector<ReferenceImage> ReadWithNibabelReference(const std::vector<std::string>& paths)
  {
    // Pairs of arguments: an image file and the file its values go to; the
    // hand-over of each file follows a line "next".
    std::vector<std::string> arguments;
    for (const std::string& path : paths)
    {
      arguments.push_back(path);
      arguments.push_back(ValuesFileFor(path, "nibabel"));
    }
    // The slices take the pairs apart: argv holds path 0, target 0, path 1, target 1, and so on.
    // The target is passed on explicitly because hand_over would otherwise write to sys.argv[2],
    // the first file's target. Flattening in order 'F' puts the first axis fastest, in step with
    // the size as nibabel gives it.
    const ProgramRun run = RunPython(std::string(PythonWriter) + R"(
import nibabel, warnings
for path, target in zip(sys.argv[1::2], sys.argv[2::2]):
    print('next')
    try:
        with warnings.catch_warnings():
            warnings.simplefilter('ignore')
            image = nibabel.load(path)
            values = numpy.asarray(image.get_fdata(), dtype=numpy.float64)
            zooms = [float(z) for z in image.header.get_zooms()]
            unit = image.header.get_xyzt_units()[1] if hasattr(image.header, 'get_xyzt_units') else None
    except Exception as error:
        fail('nibabel', error)
        continue
    hand_over('nibabel', values.flatten(order='F'), spacing=zooms, size=list(values.shape), target=target,
              time_unit=unit)
)",
                                     arguments);
    // Cuts the output at the "next" lines into one text per file. Lines before the first "next"
    // belong to no file and are dropped.
    std::vector<std::string> outputs;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
      if (line == "next")
        outputs.emplace_back();
      else if (!outputs.empty())
        outputs.back() += line + "\n";
    std::vector<ReferenceImage> images;
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
      // The values file of path i is argument 2 * i + 1, so path 1 has arguments[3].
      ReferenceImage image = ParseReferenceHandOver(i < outputs.size() ? outputs[i] : "", arguments[2 * i + 1]);
      image.reader = "nibabel";
      // Without its own "next" line the file was not reached, so the error tells how python ended.
      if (i >= outputs.size())
      {
        image.read = false;
        image.error = "nibabel ended with " + std::to_string(run.exitCode) + ": " + run.err;
      }
      images.push_back(image);
    }
    return images;
  }

  ReferenceImage ReadWithPydicom(const std::string& path)
  {
    // pixel_array runs frames, rows, columns, samples with the last fastest, so flattening in
    // order 'C' fits a size that starts with the columns. PixelSpacing names the distance between
    // rows first and is therefore swapped: 0.5 and 0.7 in the file become a spacing of 0.7 0.5. A
    // single frame adds no third axis.
    return ReadWithPython("pydicom", R"(
import pydicom
from pydicom.pixel_data_handlers import numpy_handler, rle_handler
from pydicom.pixel_data_handlers.util import apply_color_lut, apply_modality_lut, convert_color_space
# pydicom's own decoders alone (native and deflated pixel data, RLE): the
# plug-ins it would otherwise take where they are installed (GDCM's python
# module, pylibjpeg, pillow, jpeg_ls) would make what it reads depend on
# the machine.
pydicom.config.pixel_data_handlers = [numpy_handler, rle_handler]
try:
    dataset = pydicom.dcmread(sys.argv[1])
    values = dataset.pixel_array
    samples = int(getattr(dataset, 'SamplesPerPixel', 1))
    # The values in the modality's units: a palette's colours, or the
    # stored values through the modality LUT (rescale slope and intercept).
    photometric = dataset.get('PhotometricInterpretation', '')
    if photometric == 'PALETTE COLOR':
        values = apply_color_lut(values, dataset)
        samples = 3
    elif photometric in ('YBR_FULL', 'YBR_FULL_422') and samples == 3:
        # The colours as RGB (pydicom keeps YCbCr), by the standard's
        # equations for full-range YCbCr (pydicom's own conversion).
        values = convert_color_space(values, photometric, 'RGB')
    else:
        values = apply_modality_lut(values, dataset)
    # An RT dose's values times its Dose Grid Scaling are its doses.
    if 'DoseGridScaling' in dataset:
        values = values * float(dataset.DoseGridScaling)
except Exception as error:
    fail('pydicom', error)
    sys.exit(0)
frames = int(getattr(dataset, 'NumberOfFrames', 1) or 1)
rows, columns = int(dataset.Rows), int(dataset.Columns)
size = [columns, rows] + ([frames] if frames > 1 else [])
spacing = None
if 'PixelSpacing' in dataset:
    spacing = [float(dataset.PixelSpacing[1]), float(dataset.PixelSpacing[0])]
hand_over('pydicom', values.flatten(order='C'), spacing=spacing, components=samples, size=size)
)",
                          path);
  }

  ReferenceImage ReadWithPil(const std::string& path)
  {
    // numpy holds a picture as rows, columns and channels, so the width is shape[1]: an RGB
    // picture 4 wide and 3 high has the shape (3, 4, 3), the size 4 3 and 36 values. No spacing is
    // handed over, so a comparison leaves it aside.
    return ReadWithPython("PIL", R"(
from PIL import Image
try:
    picture = Image.open(sys.argv[1])
    picture.load()
    # Palette and 1-bit images as their colours and grey levels, not as
    # indices and booleans (what the file's pixels are).
    if picture.mode in ('P', 'PA'):
        picture = picture.convert('RGBA' if picture.mode == 'PA' or 'transparency' in picture.info else 'RGB')
    elif picture.mode == '1':
        picture = picture.convert('L')
    values = numpy.asarray(picture)
except Exception as error:
    fail('PIL', error)
    sys.exit(0)
components = 1 if values.ndim == 2 else values.shape[2]
hand_over('PIL', values.flatten(order='C'), components=components, size=[values.shape[1], values.shape[0]])
)",
                          path);
  }

  ReferenceImage ReadWithTifffile(const std::string& path)
  {
    // The pages are stacked to pages, rows, columns and, for colour, samples, so three dimensions
    // mean one component. Planes kept apart come as (3, rows, columns) and are moved to (rows,
    // columns, 3) first. numpy.stack raises an error for pages of unequal shape, which makes the
    // read a failed one. A single page gives a size of two axes.
    return ReadWithPython("tifffile", R"(
import os, subprocess, tempfile, tifffile
def pages_of(path):
    with tifffile.TiffFile(path) as tiff:
        pages = []
        for page in tiff.pages:
            values = page.asarray()
            # Samples in separate planes come first: put them in the pixel.
            if page.planarconfig == tifffile.PLANARCONFIG.SEPARATE and page.samplesperpixel > 1:
                values = numpy.moveaxis(values, 0, -1)
            pages.append(values)
    return numpy.stack(pages)
try:
    try:
        values = pages_of(sys.argv[1])
    except ValueError as error:
        # tifffile decodes LZW only with imagecodecs, which Debian does not
        # have: it reads libtiff's uncompressed copy (tiffcp) instead.
        if 'imagecodecs' not in str(error):
            raise
        with tempfile.TemporaryDirectory() as folder:
            copy = os.path.join(folder, 'uncompressed.tif')
            subprocess.run(['tiffcp', '-c', 'none', sys.argv[1], copy], check=True, capture_output=True)
            values = pages_of(copy)
except Exception as error:
    fail('tifffile', error)
    sys.exit(0)
components = 1 if values.ndim == 3 else values.shape[3]
size = [values.shape[2], values.shape[1]] + ([values.shape[0]] if values.shape[0] > 1 else [])
hand_over('tifffile', values.flatten(order='C'), components=components, size=size)
)",
                          path);
  }

  // Compares in a fixed order, from the read state over size, components and geometry to the
  // values, and returns at the first difference; an empty text means none. Two failed reads count
  // as equal even when their errors differ.
  std::string FirstDifference(const ReferenceImage& a, const ReferenceImage& b, double geometryTolerance)
  {
    std::ostringstream difference;
    if (a.read != b.read)
    {
      difference << "read: " << a.read << " (" << a.error << ") against " << b.read << " (" << b.error << ")";
      return difference.str();
    }
    if (!a.read)
      return {};
    const std::vector<std::size_t> sizeA = Trimmed(a.size), sizeB = Trimmed(b.size);
    if (sizeA != sizeB || a.components != b.components)
    {
      difference << "size:";
      for (std::size_t n : a.size)
        difference << " " << n;
      difference << " x" << a.components << " against";
      for (std::size_t n : b.size)
        difference << " " << n;
      difference << " x" << b.components;
      return difference.str();
    }
    // Looks only at entries that both sides have, up to most, so a reader that gives no spacing or
    // origin causes no difference. It returns false once it has written the text.
    const auto compareGeometry = [&](const char* name, const std::vector<double>& x, const std::vector<double>& y,
                                     std::size_t most) {
      const std::size_t n = std::min(std::min(x.size(), y.size()), most);
      // The tolerance is relative above 1 and absolute below: with 1e-5, a y of 500 allows 0.005
      // and a y of 0.5 allows 1e-5. A NaN fails the <= test and is left to SameBits, which accepts
      // it only against another NaN.
      for (std::size_t i = 0; i < n; ++i)
        if (!(std::abs(x[i] - y[i]) <= geometryTolerance * std::max(1.0, std::abs(y[i]))) && !SameBits(x[i], y[i]))
        {
          difference.precision(17);
          difference << name << " " << i << ": " << x[i] << " against " << y[i];
          return false;
        }
      return true;
    };
    // The limit is the trimmed number of axes: between 64 64 1 and 64 64 the third axis's spacing
    // and origin are not compared.
    if (!compareGeometry("spacing", a.spacing, b.spacing, sizeA.size()) ||
        !compareGeometry("origin", a.origin, b.origin, sizeA.size()))
      return difference.str();
    // Matrices of different dimension cannot be matched entry by entry, 9 numbers against 4 for
    // instance, so they are passed over.
    if (a.direction.size() == b.direction.size() &&
        !compareGeometry("direction", a.direction, b.direction, a.direction.size()))
      return difference.str();
    if (a.values.size() != b.values.size())
    {
      difference << "values: " << a.values.size() << " against " << b.values.size();
      return difference.str();
    }
    // Values get no tolerance, unlike the geometry. The index counts components, not pixels: in a
    // three-component image value 7 is component 1 of pixel 2.
    for (std::size_t i = 0; i < a.values.size(); ++i)
      if (!SameBits(a.values[i], b.values[i]))
      {
        // With 17 digits two doubles that differ also look different in the message.
        difference.precision(17);
        difference << "value " << i << ": " << a.values[i] << " against " << b.values[i];
        return difference.str();
      }
    return {};
  }
}
