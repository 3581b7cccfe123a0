// Fuzzes the private-profile reader and writer on any file text, section, key and value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "platform/ProfileFile.h"

namespace {

// What a read gives back for a written value: the C text, on one line.
std::string Expected(std::string value) {
  value = value.substr(0, value.find('\0'));
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r' || value[i] == '\n') {
      out += ' ';
      if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    } else {
      out += value[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(24);
  const std::string key = input.ConsumeRandomLengthString(24);
  const std::string value = input.ConsumeRandomLengthString(96);
  const std::string text = input.ConsumeRemainingBytesAsString();

  std::string found;
  platform::FindProfileValue(text, section, key, &found);

  std::string updated = text;
  if (platform::UpdateProfileText(&updated, section, key, value, nullptr)) {
    // A written value always reads back as written.
    if (!platform::FindProfileValue(updated, section, key, &found) || found != Expected(value)) std::abort();
  } else if (updated != text) {
    std::abort();  // a refused write changes nothing
  }
  return 0;
}
