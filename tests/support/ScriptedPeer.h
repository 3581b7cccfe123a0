// A loopback TCP peer that plays a fixed script, for what a real server will not
// do on demand (split lines, garbage, stalls, closing at a chosen moment).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class ScriptedPeer {
 public:
  struct Step {
    enum Kind { kSend, kReadLine, kPause, kClose, kDrain, kRepeat } kind;
    std::string bytes;  // kSend, kRepeat: what to send in one send call
    long value = 0;     // kPause: milliseconds; kDrain: bytes to read; kRepeat: times
  };
  // Sends `bytes` in one send call.
  static Step Send(const std::string& bytes) { return Step{Step::kSend, bytes, 0}; }
  // Waits for one line (ended by LF) from the client and records it.
  static Step ReadLine() { return Step{Step::kReadLine, "", 0}; }
  // Does nothing for `ms` milliseconds (cut short when the peer is destroyed).
  static Step Pause(long ms) { return Step{Step::kPause, "", ms}; }
  // Reads until `bytes` bytes have come (or the client closes).
  static Step Drain(long bytes) { return Step{Step::kDrain, "", bytes}; }
  // Sends `bytes` `times` times over, one send call each, without holding them
  // all at once; stops when a send fails (the client has gone) or the peer is
  // destroyed.
  static Step Repeat(const std::string& bytes, long times) { return Step{Step::kRepeat, bytes, times}; }
  // Closes the connection.
  static Step Close() { return Step{Step::kClose, "", 0}; }

  // Listens on a free port of 127.0.0.1 and plays `script` to the first client
  // on its own thread, then closes the connection.
  explicit ScriptedPeer(std::vector<Step> script);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  unsigned short port() const { return port_; }
  // Waits (up to 10 seconds) until the script has run and returns the lines
  // the client sent, each with its line end.
  std::vector<std::string> Finish();
  // Bytes received by kDrain steps.
  long drained() const { return drained_; }
  // Bytes sent so far by kSend and kRepeat steps.
  long long sent() const { return sent_; }

 private:
  void Run();
  bool SendAll(const std::string& bytes);
  bool WaitReadable(long ms);
  bool Stopping(long ms);

  std::vector<Step> script_;
  std::uintptr_t listener_;
  std::uintptr_t connection_;
  unsigned short port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool done_ = false;
  std::vector<std::string> lines_;
  std::atomic<long> drained_{0};
  std::atomic<long long> sent_{0};
};

}  // namespace testsupport
