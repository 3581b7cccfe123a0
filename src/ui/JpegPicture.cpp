// JPEG decoding through libjpeg, with its fatal errors turned into a result.
#include "ui/JpegPicture.h"

#include <csetjmp>
#include <cstdio>

#include <FL/Fl_Image.H>

#include <jpeglib.h>

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf escape;
};

// libjpeg's own handler ends the process; this one returns to DecodeJpeg.
void LeaveDecode(j_common_ptr info) {
  (*info->err->output_message)(info);
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

// Only plain data lives in this frame, so leaving it by longjmp skips no
// destructor.
unsigned char* DecodeToArray(const unsigned char* bytes, std::size_t size, int* width, int* height, int* depth) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  unsigned char* volatile pixels = nullptr;
  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = &LeaveDecode;
  if (setjmp(errors.escape) != 0) {
    jpeg_destroy_decompress(&info);
    delete[] pixels;
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.quantize_colors = FALSE;
  if (info.jpeg_color_space != JCS_GRAYSCALE) info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);

  const std::size_t rowBytes = static_cast<std::size_t>(info.output_width) * info.output_components;
  pixels = new unsigned char[rowBytes * info.output_height];
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + rowBytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  *width = static_cast<int>(info.output_width);
  *height = static_cast<int>(info.output_height);
  *depth = info.output_components;
  jpeg_destroy_decompress(&info);
  return pixels;
}

}  // namespace

std::unique_ptr<Fl_RGB_Image> DecodeJpeg(const unsigned char* bytes, std::size_t size) {
  if (bytes == nullptr || size == 0) return nullptr;
  int width = 0, height = 0, depth = 0;
  unsigned char* pixels = DecodeToArray(bytes, size, &width, &height, &depth);
  if (pixels == nullptr) return nullptr;
  auto image = std::make_unique<Fl_RGB_Image>(pixels, width, height, depth);
  image->alloc_array = 1;  // the image deletes the pixels with delete[]
  return image;
}
