// The slideshow's pictures, compiled into the program.
#pragma once

#include <cstddef>

// One file's bytes as the build embedded them.
struct EmbeddedFile {
  const unsigned char* bytes;
  std::size_t size;
};

// The five JPEG pictures of the main window's slideshow, in showing order:
// four 320 x 240, the fifth 321 x 239. Built from resources/slide1.jpg to
// slide5.jpg.
constexpr int kSlidePictureCount = 5;
extern const EmbeddedFile kSlidePictures[kSlidePictureCount];
