// PNG: the signature with its image header, then the whole file decoded
// once, a row at a time, with libpng's own checks (ITK's reader stops the
// process on some of libpng's errors).

#include "crgImageFileCheckRules.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace crg
{
  namespace imagefile
  {
    namespace rules
    {
      namespace
      {
        // One probe serves as both libpng's io pointer and its error pointer, so the callbacks
        // share it; it must outlive the png struct that is given its address.
        struct PNGProbe
        {
          std::istream* file;
          char message[256];
        };

        // libpng takes a read callback that returns as having filled all of length, so a short
        // read has to end in png_error, which does not return here but lands at the setjmp of the
        // calling function.
        void readPNGData(png_structp png, png_bytep data, png_size_t length)
        {
          auto* probe = static_cast<PNGProbe*>(png_get_io_ptr(png));
          probe->file->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length));
          if (static_cast<png_size_t>(probe->file->gcount()) != length)
          {
            png_error(png, "the file ends inside the image");
          }
        }

        // libpng requires that an error handler never returns. The text is copied into the probe
        // before the jump, cut to 255 characters if longer, so the code after setjmp can still
        // report it.
        void onPNGError(png_structp png, png_const_charp message)
        {
          auto* probe = static_cast<PNGProbe*>(png_get_error_ptr(png));
          std::snprintf(probe->message, sizeof(probe->message), "%s", message ? message : "unknown");
          png_longjmp(png, 1);
        }

        // Being empty, it lets decoding go on after a warning and keeps libpng's default output
        // off stderr.
        void onPNGWarning(png_structp, png_const_charp)
        {
        }

        /** Decodes the PNG row by row with libpng's own error recovery; every
         * error that would reach ITK's reader is reported here instead.
         * Returns the reason, or an empty text for a sound file. */
        std::string probePNG(std::istream& file, const std::string& filePath)
        {
          PNGProbe probe{ &file, {} };
          png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &probe, &onPNGError, &onPNGWarning);
          if (png == nullptr)
          {
            return "libpng cannot be started";
          }
          png_infop info = png_create_info_struct(png);
          std::vector<png_byte> row;
          // setjmp gives 0 on the direct call; a later png_error comes back here with 1, so this
          // branch is the exit for errors in all the libpng calls below.
          if (info == nullptr || setjmp(png_jmpbuf(png)))
          {
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
            return std::string("libpng: ") + probe.message;
          }
          png_set_read_fn(png, &probe, &readPNGData);
          png_read_info(png, info);
          const png_uint_32 height = png_get_image_height(png, info);
          // Taken as a double so that the product cannot wrap: 8000 bytes a row times 2000 rows
          // gives 16,000,000.
          const double bytes = static_cast<double>(png_get_rowbytes(png, info)) * height;
          const std::uint64_t limit = memoryLimitBytes();
          if (limit != 0 && bytes > static_cast<double>(limit))
          {
            // Freed first because an exception from the next call would skip the frees further
            // down. png is null from here on, so that call must not return.
            png_destroy_read_struct(&png, &info, nullptr);
            CheckDataFitsMemory(bytes, filePath, "The image");
          }
          // Gives 7 for an interlaced file and 1 otherwise; it has to come before
          // png_read_update_info to take effect.
          const int passes = png_set_interlace_handling(png);
          png_read_update_info(png, info);
          row.resize(png_get_rowbytes(png, info));
          for (int pass = 0; pass < passes; ++pass)
          {
            // With interlace handling on, every pass runs over the full height: 100 rows in 7
            // passes are 700 calls. The one row buffer is overwritten each time, as only the
            // errors matter.
            for (png_uint_32 y = 0; y < height; ++y)
            {
              png_read_row(png, row.data(), nullptr);
            }
          }
          // Reads on to the end chunk, so damage after the last row is found too.
          png_read_end(png, nullptr);
          png_destroy_read_struct(&png, &info, nullptr);
          return {};
        }
        // Owns both libpng structs and frees them on scope exit; a copy would free them twice. A
        // null info stands for either creation having failed.
        struct PNGReader
        {
          png_structp png = nullptr;
          png_infop info = nullptr;
          PNGReader(const PNGReader&) = delete;
          PNGReader& operator=(const PNGReader&) = delete;
          explicit PNGReader(PNGProbe& probe)
          {
            png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &probe, &onPNGError, &onPNGWarning);
            if (png != nullptr)
              info = png_create_info_struct(png);
          }
          ~PNGReader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
        };
      } // namespace

      // Reads only the chunks before the pixels, where sBIT must stand. A file that cannot be
      // opened or whose header is damaged gives false, not a refusal.
      bool pngDecodedHere(const std::string& filePath)
      {
        std::ifstream file(filePath, std::ios::in | std::ios::binary);
        PNGProbe probe{ &file, {} };
        PNGReader reader(probe);
        if (reader.info == nullptr || setjmp(png_jmpbuf(reader.png)))
          return false;
        png_set_read_fn(reader.png, &probe, &readPNGData);
        png_read_info(reader.png, reader.info);
        return png_get_valid(reader.png, reader.info, PNG_INFO_sBIT) != 0;
      }

      void decodePNG(const std::string& filePath, void* buffer, std::uint64_t bytes)
      {
        std::ifstream file(filePath, std::ios::in | std::ios::binary);
        PNGProbe probe{ &file, {} };
        // Declared outside the block so that the reason outlives the reader, whose structs are
        // freed before refuse throws.
        std::string problem;
        {
          PNGReader reader(probe);
          std::vector<png_bytep> rows;
          if (reader.info == nullptr)
            refuse("libpng cannot be started.");
          if (setjmp(png_jmpbuf(reader.png)))
            problem = std::string("The PNG file is damaged (libpng: ") + probe.message + ").";
          else
          {
            png_structp png = reader.png;
            png_set_read_fn(png, &probe, &readPNGData);
            png_read_info(png, reader.info);
            const int colourType = png_get_color_type(png, reader.info);
            const int bitDepth = png_get_bit_depth(png, reader.info);
            // ITK's reader's transformations, but for png_set_shift.
            if (colourType == PNG_COLOR_TYPE_PALETTE)
              png_set_palette_to_rgb(png);
            // Scales the values as well as widening them: a 4-bit 15 becomes 255, a 2-bit 2
            // becomes 170.
            if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
              png_set_expand_gray_1_2_4_to_8(png);
            if (png_get_valid(png, reader.info, PNG_INFO_tRNS) != 0)
              png_set_tRNS_to_alpha(png);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // PNG stores 16-bit samples high byte first.
            if (bitDepth > 8)
              png_set_swap(png);
#endif
            png_read_update_info(png, reader.info);
            // Asked for after the update, so it counts the transformed row: a palette image 100
            // wide with tRNS has 400 bytes, and 50 rows must match a buffer of 20,000.
            const std::uint64_t rowBytes = png_get_rowbytes(png, reader.info);
            const png_uint_32 height = png_get_image_height(png, reader.info);
            if (rowBytes * height != bytes)
              problem = "The buffer for the PNG image is not of its size.";
            else
            {
              rows.resize(height);
              // The rows point straight into the caller's buffer, top row first and without
              // padding, so nothing is copied afterwards.
              for (png_uint_32 y = 0; y < height; ++y)
                rows[y] = static_cast<png_bytep>(buffer) + y * rowBytes;
              png_read_image(png, rows.data());
              png_read_end(png, nullptr);
            }
          }
        }
        if (!problem.empty())
          refuse(problem);
      }

      // A file without the PNG signature passes silently; one that has it must be sound to the
      // end.
      void checkPNG(std::istream& file, const std::string& filePath)
      {
        static constexpr std::array<unsigned char, 8> signature = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        std::array<char, 8 + 8> head{};
        file.read(head.data(), head.size());
        const auto count = static_cast<std::size_t>(file.gcount());
        if (count < signature.size() ||
            !std::equal(signature.begin(), signature.end(), head.begin(),
                        [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }))
        {
          return;
        }
        // The signature is followed by the IHDR chunk: length 13, type "IHDR".
        static constexpr std::array<char, 8> ihdr = { 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
        // A file of 8 to 15 bytes with a good signature is refused here.
        if (count < head.size() || !std::equal(ihdr.begin(), ihdr.end(), head.begin() + 8))
        {
          refuse("The PNG file does not begin with its image header (IHDR chunk).");
        }
        file.clear();
        // libpng checks the signature itself, so it must start from byte 0 again.
        file.seekg(0);
        const std::string problem = probePNG(file, filePath);
        if (!problem.empty())
        {
          refuse("The PNG file is damaged (" + problem + ").");
        }
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
