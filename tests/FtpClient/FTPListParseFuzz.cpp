// libFuzzer entry point: any bytes as one LIST line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FtpClient/FTPListParse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A fixed clock keeps runs reproducible; a new parser per input also
  // exercises the first year guess every time.
  nsFTP::CFTPListParser parser([] { return std::int64_t{1703764800}; });
  nsFTP::CRemoteFileInfo info;
  parser.Parse(info, std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
