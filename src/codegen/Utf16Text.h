// UTF-16 file text to UTF-8 and back, for the source formatter.
#pragma once

#include <string>

// UTF-16 files are formatted as UTF-8 and written back in their own byte
// order, as Artistic Style's console does.

// Converts UTF-16 bytes (byte-order mark included, as any other character)
// to UTF-8. A lone surrogate becomes its own three-byte sequence; a last odd
// byte is dropped.
std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian);

// The inverse: Utf8ToUtf16(Utf16ToUtf8(b, e), e) == b for every even-length
// b, so a file comes back exactly as read wherever the formatter changed
// nothing. Bytes that are no UTF-8 are taken one by one as characters.
std::string Utf8ToUtf16(const std::string& text, bool bigEndian);
