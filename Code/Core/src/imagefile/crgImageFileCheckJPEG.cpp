// JPEG: before any ITK image IO sees the file (libjpeg ends the process
// inside ITK's JPEGImageIO on a file cut in its header), the header is read
// with an error handler of ours, the image is bounded by the data the file
// holds, and the file is decoded once, a row at a time, and refused where
// libjpeg runs out of data (ITK's reader lets libjpeg fill the rest and
// reports nothing).

#include "crgImageFileCheckRules.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace crg
{
  namespace imagefile
  {
    namespace rules
    {
      namespace
      {
        struct JPEGProbe
        {
          jpeg_error_mgr manager;
          std::jmp_buf jump;
          char message[JMSG_LENGTH_MAX];
        };

        void onJPEGError(j_common_ptr info)
        {
          auto* probe = reinterpret_cast<JPEGProbe*>(info->err);
          (*info->err->format_message)(info, probe->message);
          std::longjmp(probe->jump, 1);
        }

        // libjpeg's warnings (level -1) are of damaged data that it skips or
        // invents (data ending before the image, extraneous bytes before a
        // marker, bad Huffman codes, ...): each refuses the file, as an
        // error does. Trace messages (level >= 0) pass, and so does the note
        // of a JFIF version later than 1.x: the JFIF header's version says
        // nothing of the image data, which libjpeg decodes in full (as PIL
        // does).
        void onJPEGMessage(j_common_ptr info, int level)
        {
          if (level < 0 && info->err->msg_code != JWRN_JFIF_MAJOR)
            onJPEGError(info);
        }

        struct FileCloser
        {
          void operator()(std::FILE* file) const { std::fclose(file); }
        };
      } // namespace

      void checkJPEG(const std::string& filePath)
      {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(filePath.c_str(), "rb"));
        if (!file)
          refuse("The JPEG file cannot be opened.");
        const double fileBytes = static_cast<double>(fileLength(filePath));
        jpeg_decompress_struct info{};
        JPEGProbe probe{};
        info.err = jpeg_std_error(&probe.manager);
        probe.manager.error_exit = &onJPEGError;
        probe.manager.emit_message = &onJPEGMessage;
        // Outside the jump's reach: nothing here may need a destructor.
        std::vector<JSAMPLE>* row = new std::vector<JSAMPLE>();
        if (setjmp(probe.jump) != 0)
        {
          jpeg_destroy_decompress(&info);
          delete row;
          refuse(std::string("The JPEG data cannot be read in full (libjpeg: ") + probe.message + ").");
        }
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file.get());
        if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        {
          jpeg_destroy_decompress(&info);
          delete row;
          refuse("The JPEG file holds no image (only tables).");
        }
        // Every 8 x 8 block of every component holds at least the 1-bit
        // Huffman code of its DC difference; with sampling factors of up to
        // 4 x 4, a block stands for at most 1366 decoded samples a file byte
        // (blank images reach 77-200 a byte baseline, 200-509 progressive).
        constexpr double largestSamplesPerByte = 1400.0;
        const double samples = static_cast<double>(info.image_width) * static_cast<double>(info.image_height) *
                               static_cast<double>(info.num_components);
        if (samples > largestSamplesPerByte * fileBytes)
        {
          jpeg_destroy_decompress(&info);
          delete row;
          std::ostringstream problem;
          problem << "The JPEG header claims " << info.image_width << " x " << info.image_height << " x "
                  << info.num_components << " samples, more than the " << fileBytes
                  << " bytes of the file can hold.";
          refuse(problem.str());
        }
        try
        {
          CheckDataFitsMemory(samples, filePath, "The image");
        }
        catch (...)
        {
          jpeg_destroy_decompress(&info);
          delete row;
          throw;
        }
        jpeg_start_decompress(&info);
        row->resize(static_cast<std::size_t>(info.output_width) * static_cast<std::size_t>(info.output_components));
        JSAMPROW rows[1] = { row->data() };
        while (info.output_scanline < info.output_height)
          jpeg_read_scanlines(&info, rows, 1);
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        delete row;
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
