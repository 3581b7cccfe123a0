// The picture slideshow: the embedded pictures, the counter and steady memory.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Shared_Image.H>

#include "UiTestSupport.h"
#include "support/HeapUsage.h"
#include "support/ProgramFolder.h"
#include "support/CaptureOutput.h"
#include "ui/JpegPicture.h"
#include "ui/SlidePictures.h"

namespace {

using Peer = CQuerrinFLTKTestPeer;

// Picture `number` (1 to 5) decoded and scaled as the window does it.
std::vector<char> ScaledPicture(int number, int w, int h) {
  // Uses the same decoder as the window; number must be 1 to 5, since it indexes kSlidePictures
  // from number - 1.
  std::unique_ptr<Fl_RGB_Image> decoded = DecodeJpeg(kSlidePictures[number - 1].bytes, kSlidePictures[number - 1].size);
  // copy(w, h) scales to exactly w by h, so the result can be compared byte for byte with a
  // picture the window scaled the same way.
  std::unique_ptr<Fl_Image> copy(decoded->copy(w, h));
  const char* pixels = copy->data()[0];
  // Packed rows of w*h*d bytes: for the 320 by 240 RGB box that is 320*240*3 = 230,400 bytes.
  return std::vector<char>(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * copy->d());
}

// Which picture (1 to 5) the window's picture box shows, 0 when none matches.
int ShownPictureOf(CQuerrinFLTK* window) {
  Fl_Image* image = Peer::SlideImage(window);
  // A picture counts only when it is the window's slide image, is also the image set on the
  // picture box, and has three channels; anything else reads as no picture.
  if (image == nullptr || Peer::Picture(window)->image() != image || image->d() != 3) return 0;
  const char* pixels = image->data()[0];
  // Each picture is scaled to the shown image's own size and compared in full; the first exact
  // match wins, so a call may decode all five.
  for (int number = 1; number <= kSlidePictureCount; ++number) {
    std::vector<char> expected = ScaledPicture(number, image->w(), image->h());
    if (std::memcmp(expected.data(), pixels, expected.size()) == 0) return number;
  }
  return 0;
}

// Each test gets a freshly built, exposed window whose slide timer is already armed; TearDown
// destroys it and pumps once so its pending events are handled before the next test.
class SlideshowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::UseTestDisplay();
    window = std::make_unique<CQuerrinFLTK>("Slideshow");
    ASSERT_TRUE(uitest::WaitUntilExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    uitest::Pump();
  }

  // One tick as the timer would run it; the timer it re-arms is taken away
  // again, as firing would have consumed it.
  void Tick() {
    CQuerrinFLTK::OnSlideTimer(window.get());
    // Each tick must re-arm the timer; removing it right after keeps the real timer from firing
    // during a later Pump and moving the counter behind the test's back.
    ASSERT_TRUE(Fl::has_timeout(&CQuerrinFLTK::OnSlideTimer, window.get()));
    Fl::remove_timeout(&CQuerrinFLTK::OnSlideTimer, window.get());
  }

  int ShownPicture() { return ShownPictureOf(window.get()); }

  // Declared before the window, so it is destroyed after it, as members go in reverse order.
  testsupport::ProgramFolder folder;
  std::unique_ptr<CQuerrinFLTK> window;
};

TEST(SlidePictures, AreFiveJpegsOfTheBoxSizeWithExifFromTheSecond) {
  // Expected size and Exif presence per picture, in table order; picture 5 is one pixel wider and
  // one shorter than the 320 by 240 box.
  struct {
    int w, h;
    bool exif;
  } rows[] = {{320, 240, false}, {320, 240, true}, {320, 240, true}, {320, 240, true}, {321, 239, true}};
  int number = 0;
  for (const auto& row : rows) {
    // number is raised before the trace, so the trace counts pictures from 1.
    const EmbeddedFile& file = kSlidePictures[number++];
    SCOPED_TRACE(number);
    std::string bytes(reinterpret_cast<const char*>(file.bytes), file.size);
    ASSERT_GT(bytes.size(), 20u);
    EXPECT_EQ(0, bytes.compare(0, 4, "\xFF\xD8\xFF\xE0"));  // JFIF first
    EXPECT_EQ(0, bytes.compare(6, 5, std::string("JFIF\0", 5)));
    // Exif counts only when the marker search finds its first hit at byte 20 and the identifier
    // follows at byte 24; Exif anywhere else reads as absent.
    EXPECT_EQ(row.exif, bytes.find(std::string("\xFF\xE1", 2)) == 20 &&
                            bytes.compare(24, 6, std::string("Exif\0\0", 6)) == 0);
    EXPECT_EQ(0, bytes.compare(bytes.size() - 2, 2, "\xFF\xD9"));
    std::unique_ptr<Fl_RGB_Image> decoded = DecodeJpeg(file.bytes, file.size);
    ASSERT_NE(nullptr, decoded);
    EXPECT_EQ(row.w, decoded->w());
    EXPECT_EQ(row.h, decoded->h());
    EXPECT_EQ(3, decoded->d());
  }
}

TEST(DecodeJpeg, GivesThePicturesColours) {
  // Picture 1 has a sun of #f2c14e around (250, 70) on a blue sky.
  std::unique_ptr<Fl_RGB_Image> image = DecodeJpeg(kSlidePictures[0].bytes, kSlidePictures[0].size);
  ASSERT_NE(nullptr, image);
  auto near = [&](int x, int y, int r, int g, int b) {
    // Rows are packed RGB, so (x, y) starts at byte (y*w + x)*3; for (250, 70) in the 320-wide
    // picture that is (70*320 + 250)*3 = 67,950.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(image->data()[0]) + (y * image->w() + x) * 3;
    // A tolerance below 12 per channel allows for JPEG's lossy coding.
    return std::abs(p[0] - r) < 12 && std::abs(p[1] - g) < 12 && std::abs(p[2] - b) < 12;
  };
  EXPECT_TRUE(near(250, 70, 0xf2, 0xc1, 0x4e));
  EXPECT_TRUE(near(20, 2, 0x1d, 0x3b, 0x6e));
}

TEST(DecodeJpeg, RefusesWhatIsNoJpeg) {
  const std::string notJpeg = "GIF89a and more";
  // Real picture bytes cut to 100, so the failure comes from truncation rather than from a wrong
  // start.
  const std::string cut(reinterpret_cast<const char*>(kSlidePictures[0].bytes), 100);
  struct {
    const char* name;
    // A reference to one of the two local strings, both alive until the loop ends.
    const std::string& bytes;
  } rows[] = {{"not a jpeg", notJpeg}, {"cut in its header", cut}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::CaptureStderr err;
    EXPECT_EQ(nullptr, DecodeJpeg(reinterpret_cast<const unsigned char*>(row.bytes.data()), row.bytes.size()));
    // A refusal must also write something to standard error; the null input below is checked only
    // for its result.
    EXPECT_NE("", err.Finish());
  }
  EXPECT_EQ(nullptr, DecodeJpeg(nullptr, 0));
}

TEST(DecodeJpeg, KeepsNoMemory) {
  // One decode of each picture first, so whatever the decoder allocates only once stays out of the
  // measured loop.
  for (int i = 0; i < 5; ++i) DecodeJpeg(kSlidePictures[i].bytes, kSlidePictures[i].size);
  EXPECT_TRUE(testsupport::HeapStaysSteadyOver([] {
    // Each returned image is dropped at once, so a steady heap means every decode gives back all
    // it took.
    for (int i = 0; i < 500; ++i) DecodeJpeg(kSlidePictures[i % 5].bytes, kSlidePictures[i % 5].size);
  }));
}

TEST_F(SlideshowTest, StartsWithPictureOneAndATimer) {
  EXPECT_EQ(0, Peer::SlideIndex(window.get()));
  // Before any tick the counter is 0 and picture 1 already shows.
  EXPECT_EQ(1, ShownPicture());
  EXPECT_EQ(320, Peer::SlideImage(window.get())->w());
  EXPECT_EQ(240, Peer::SlideImage(window.get())->h());
  EXPECT_TRUE(Fl::has_timeout(&CQuerrinFLTK::OnSlideTimer, window.get()));
  // The window's pictures never enter FLTK's shared image cache.
  EXPECT_EQ(0, Fl_Shared_Image::num_images());
}

TEST_F(SlideshowTest, TicksShowPicturesInTurnAndTheCounterStaysInRange) {
  // Picture 1 once more at the first tick, then 2, 3, 4, 5, 1, ...
  const struct {
    int picture;
    int counter;
  } ticks[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {1, 1}};
  int n = 0;
  for (const auto& tick : ticks) {
    SCOPED_TRACE(++n);
    // The counter after each tick equals the picture number, cycling 1 to 5 and never returning to
    // 0.
    Tick();
    EXPECT_EQ(tick.counter, Peer::SlideIndex(window.get()));
    EXPECT_EQ(tick.picture, ShownPicture());
    // Picture 5 is one pixel off the box: every picture is scaled to it.
    EXPECT_EQ(320, Peer::SlideImage(window.get())->w());
    EXPECT_EQ(240, Peer::SlideImage(window.get())->h());
  }
  EXPECT_EQ(0, Fl_Shared_Image::num_images());
}

TEST_F(SlideshowTest, NextPictureTakesTheResizedBoxSize) {
  // 915 by 840 is 1.5 times 610 by 560, so the 320 by 240 box grows to 480 by 360.
  window->resize(window->x(), window->y(), 915, 840);  // one and a half times
  uitest::Pump();
  Fl_Box* box = Peer::Picture(window.get());
  ASSERT_EQ(480, box->w());
  ASSERT_EQ(360, box->h());
  EXPECT_EQ(320, Peer::SlideImage(window.get())->w());  // the shown picture keeps its size
  // Only the next tick rescales, to the box's new size; the counter then is 1, so picture 1 shows
  // again.
  Tick();
  EXPECT_EQ(480, Peer::SlideImage(window.get())->w());
  EXPECT_EQ(360, Peer::SlideImage(window.get())->h());
  EXPECT_EQ(1, ShownPicture());
}

TEST_F(SlideshowTest, PendingEventsAreHandledBeforeThePictureChanges) {
  // A callback queued before the tick runs inside it, while picture 1 shows.
  static int pictureDuringCallback = -1;
  pictureDuringCallback = -1;
  Tick();  // counter 1
  // This zero-delay timeout is pending when the second tick starts; seeing picture 1 inside it
  // shows that the tick handles events before switching to picture 2.
  Fl::add_timeout(0.0, [](void* w) { pictureDuringCallback = ShownPictureOf(static_cast<CQuerrinFLTK*>(w)); },
                  window.get());
  Tick();
  EXPECT_EQ(1, pictureDuringCallback);
  EXPECT_EQ(2, ShownPicture());
}

TEST_F(SlideshowTest, MemoryStaysFlatOverAThousandTicks) {
  // Twenty warm-up ticks cycle through every picture four times before the baseline is read.
  for (int i = 0; i < 20; ++i) Tick();
  // Lets redraws and deferred work finish before each heap reading.
  uitest::Pump();
  const size_t before = testsupport::HeapBytesInUse();
  for (int i = 0; i < 1000; ++i) Tick();
  uitest::Pump();
  const size_t after = testsupport::HeapBytesInUse();
  // One scaled picture is 230,400 bytes; a leak of anything per tick would
  // show as far more than this.
  EXPECT_LT(after, before + 64 * 1024) << before << " -> " << after;
  EXPECT_EQ(0, Fl_Shared_Image::num_images());
  // After 1,020 ticks, by the cycle above, the counter sits at 5; only the range is checked.
  EXPECT_GE(Peer::SlideIndex(window.get()), 1);
  EXPECT_LE(Peer::SlideIndex(window.get()), 5);
}

}  // namespace
