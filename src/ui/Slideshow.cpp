// The main window's picture slideshow.
#include "ui/QuerrinFLTK.h"

#include <memory>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Image.H>

#include "ui/JpegPicture.h"
#include "ui/SlidePictures.h"

namespace {

constexpr double kSlideSeconds = 5.0;

}  // namespace

void CQuerrinFLTK::SetSlidePicture(const unsigned char* jpeg, std::size_t size) {
  if (m_pSlideImage != nullptr) {
    m_pBoxPicture->image(nullptr);
    delete m_pSlideImage;
    m_pSlideImage = nullptr;
  }
  // Decoded into a temporary image of no name, so nothing enters FLTK's
  // shared-image registry; only the scaled copy stays.
  std::unique_ptr<Fl_RGB_Image> decoded = DecodeJpeg(jpeg, size);
  if (decoded != nullptr) {
    m_pSlideImage = decoded->copy(m_pBoxPicture->w(), m_pBoxPicture->h());
    m_pBoxPicture->image(m_pSlideImage);
  }
  m_pBoxPicture->redraw();
}

void CQuerrinFLTK::OnSlideTimer(void* userData) {
  CQuerrinFLTK* window = static_cast<CQuerrinFLTK*>(userData);
  Fl::check();
  // The counter names the picture shown next; from 0 (at start) or past the
  // last picture the show begins again with the first.
  if (window->m_nSlideIndex >= 1 && window->m_nSlideIndex < kSlidePictureCount) {
    window->SetSlidePicture(kSlidePictures[window->m_nSlideIndex].bytes, kSlidePictures[window->m_nSlideIndex].size);
    ++window->m_nSlideIndex;
  } else {
    window->m_nSlideIndex = 0;
    window->SetSlidePicture(kSlidePictures[0].bytes, kSlidePictures[0].size);
    window->m_nSlideIndex = 1;
  }
  // Counted from the end of this callback, not on a fixed beat.
  Fl::add_timeout(kSlideSeconds, &CQuerrinFLTK::OnSlideTimer, window);
}
