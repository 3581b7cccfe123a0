// Fuzzes the UTF-16 conversions of the source formatter: every UTF-16 file
// must come back byte for byte, and no input may crash either direction.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codegen/Utf16Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (bool bigEndian : {false, true}) {
    const std::string even = bytes.substr(0, size & ~static_cast<size_t>(1));
    if (Utf8ToUtf16(Utf16ToUtf8(even, bigEndian), bigEndian) != even) std::abort();
    Utf8ToUtf16(bytes, bigEndian);
  }
  return 0;
}
