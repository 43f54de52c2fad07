// JPEG: the data cannot be measured without decoding it, so the file is
// decoded once, a row at a time, and refused where libjpeg runs out of data
// (ITK's reader lets libjpeg fill the rest and reports nothing).

#include "crgImageFileCheckRules.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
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

        // Warnings pass but the two that libjpeg gives where the data ends
        // before the image (at the end of the file or at a marker), after
        // which it invents the rest.
        void onJPEGMessage(j_common_ptr info, int level)
        {
          if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
            onJPEGError(info);
        }

        struct FileCloser
        {
          void operator()(std::FILE* file) const { std::fclose(file); }
        };
      } // namespace

      bool checkJPEGData(const itk::ImageIOBase& imageIO, const std::string& filePath)
      {
        if (std::string(imageIO.GetNameOfClass()) != "JPEGImageIO")
          return false;
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(filePath.c_str(), "rb"));
        if (!file)
          return true; // the reader reports it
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
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        row->resize(static_cast<std::size_t>(info.output_width) * static_cast<std::size_t>(info.output_components));
        JSAMPROW rows[1] = { row->data() };
        while (info.output_scanline < info.output_height)
          jpeg_read_scanlines(&info, rows, 1);
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        delete row;
        return true;
      }
    } // namespace rules
  }   // namespace imagefile
} // namespace crg
