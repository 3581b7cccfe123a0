// UTF-16 text to UTF-8 and back, lone surrogates included.
#include "codegen/Utf16Text.h"

// Reads the bytes two at a time as 16-bit units in the given order. A surrogate pair becomes one
// code point, and every other unit, lone surrogates included, is encoded as the value it holds, so
// no input byte pair is lost.
std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian) {
  auto unit = [&](size_t i) {
    unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? static_cast<unsigned>(a << 8 | b) : static_cast<unsigned>(b << 8 | a);
  };
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    unsigned code = unit(i);
    // Only a high surrogate followed by a whole unit can start a pair. For example, D83D then DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips the low unit.
    if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size()) {
      unsigned low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // A lone surrogate such as 0xD800 takes the three-byte branch and becomes ED A0 80, which the
    // reverse conversion turns back into 0xD800.
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | code >> 6);
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      text += static_cast<char>(0xE0 | code >> 12);
      text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | code >> 18);
      text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

std::string Utf8ToUtf16(const std::string& text, bool bigEndian) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  auto put = [&](unsigned code) {
    char high = static_cast<char>(code >> 8), low = static_cast<char>(code & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  };
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // A continuation byte (0x80 to 0xBF) or a byte of 0xF8 and above in the lead position counts
    // as a one-byte character standing for its own value.
    size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    unsigned code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (size_t k = 1; k < length; ++k) {
      // When a continuation byte is missing or wrong, only the lead is consumed as a character of
      // its own, and the following byte is read again as a new lead.
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        length = 1;
        code = lead;
        break;
      }
      code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    // A value above 0x10FFFF cannot be written as a surrogate pair, so its lead byte is taken
    // alone.
    if (code > 0x10FFFF) {
      length = 1;
      code = lead;
    }
    i += length;
    // For example, 0x1F600 minus 0x10000 is 0xF600, which gives D800 + 0x3D = D83D and DC00 +
    // 0x200 = DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      put(0xD800 + (code >> 10));
      put(0xDC00 + (code & 0x3FF));
    } else {
      put(code);
    }
  }
  return bytes;
}
