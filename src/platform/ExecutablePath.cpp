// Executable path from /proc/self/exe.
#include "platform/ExecutablePath.h"

#include <unistd.h>

#include <mutex>

namespace platform {
namespace {

std::mutex g_overrideMutex;
std::string g_override;

}  // namespace

std::string GetExecutablePath() {
  {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    if (!g_override.empty()) return g_override;
  }
  // The buffer size bounds the path length the program accepts.
  char buffer[5120];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

void SetExecutablePathForTesting(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_overrideMutex);
  g_override = path;
}

}  // namespace platform
