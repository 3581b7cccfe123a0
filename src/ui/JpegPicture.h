// Decoding a JPEG file held in memory into an FLTK picture.
#pragma once

#include <cstddef>
#include <memory>

class Fl_RGB_Image;

// Decodes the complete JPEG file in `bytes` (`size` bytes) into a new image
// that owns its pixels: three bytes per pixel (RGB), or one for a grey
// picture. Null when the bytes are no JPEG file that libjpeg can read; its
// warnings about damaged data go to standard error.
//
// FLTK 1.3's Fl_JPEG_Image does the same from memory but keeps 80 bytes per
// decode for good, which a picture decoded every few seconds must not do.
std::unique_ptr<Fl_RGB_Image> DecodeJpeg(const unsigned char* bytes, std::size_t size);
