// Loopback peer that plays a script, over the platform socket layer.
#include "support/ScriptedPeer.h"

#include <chrono>

#include "platform/Socket.h"

namespace testsupport {

// Both handles start invalid so the destructor closes only what was really opened. If any set-up
// step fails, port_ stays 0 and no thread runs; Finish then waits its full 10 seconds because
// done_ is never set.
ScriptedPeer::ScriptedPeer(std::vector<Step> script)
    : script_(std::move(script)), listener_(platform::kInvalidSocket), connection_(platform::kInvalidSocket) {
  listener_ = platform::OpenSocket(platform::kStreamSocket);
  platform::SocketAddress address;
  // Bytes 0 and 3 set to 127 and 1 make 127.0.0.1. GetLocalAddress then reads back into `address`
  // the port the listener was bound to.
  address.address[0] = 127;
  address.address[3] = 1;
  if (listener_ == platform::kInvalidSocket || platform::BindSocket(listener_, address) != 0 ||
      platform::ListenSocket(listener_, 5) != 0 || platform::GetLocalAddress(listener_, address) != 0) {
    return;
  }
  port_ = platform::NetworkToHost16(address.port);
  // Started last, after port_ and the listener are ready, so Run never sees a half-built peer.
  thread_ = std::thread([this] { Run(); });
}

// stop_ is set under the mutex and then broadcast, so a Pause step or a Stopping look wakes at
// once. The join comes before the sockets close, so Run is no longer using them.
ScriptedPeer::~ScriptedPeer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (connection_ != platform::kInvalidSocket) platform::CloseSocket(connection_);
  if (listener_ != platform::kInvalidSocket) platform::CloseSocket(listener_);
}

std::vector<std::string> ScriptedPeer::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns the lines recorded so far even when the 10 seconds run out before the script ends.
  changed_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; });
  return lines_;
}

bool ScriptedPeer::Stopping(long ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A look without a wait stays a look: a wait of 0 ms would still sleep in the kernel.
  if (ms <= 0) return stop_;
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
}

// Waits in short slices so that destroying the peer never waits long.
bool ScriptedPeer::WaitReadable(long ms) {
  platform::SetSecondLengthForTesting(10);
  // Counts in 10 ms slices, so WaitReadable(10000) checks stop_ up to 1000 times before giving up.
  for (long waited = 0; waited < ms; waited += 10) {
    if (Stopping(0)) return false;
    // Before the accept it waits on the listener, which turns readable when a client connects;
    // after that it waits on the connection.
    const platform::SocketHandle socket = connection_ != platform::kInvalidSocket ? connection_ : listener_;
    if (platform::WaitForSocket(socket, platform::WaitFor::Read, 1) != 0) return true;
  }
  return false;
}

bool ScriptedPeer::SendAll(const std::string& bytes) {
  // One send call only. A partial send still adds its bytes to sent_, but it returns false and so
  // ends the script.
  const long count = platform::SendSocket(connection_, bytes.data(), bytes.size());
  if (count > 0) sent_ += count;
  return count == static_cast<long>(bytes.size());
}

void ScriptedPeer::Run() {
  // Accepts only if a client arrived within 10 seconds; otherwise the script is skipped and done_
  // is still set.
  if (WaitReadable(10000)) connection_ = platform::AcceptSocket(listener_, nullptr);
  if (connection_ != platform::kInvalidSocket) {
    // Bytes received after the last recorded line end, kept between steps for later ReadLine and
    // Drain steps.
    std::string pending;
    for (const Step& step : script_) {
      bool ok = true;
      switch (step.kind) {
        case Step::kSend:
          ok = SendAll(step.bytes);
          break;
        case Step::kRepeat:
          // stop_ is checked before every send. A count of 0 or less sends nothing and leaves ok
          // true.
          for (long i = 0; ok && i < step.value; ++i) ok = !Stopping(0) && SendAll(step.bytes);
          break;
        case Step::kReadLine: {
          ok = false;
          // One receive can bring several lines: "A\nB\n" records "A\n" now and leaves "B\n" in
          // pending, so the next ReadLine needs no receive.
          while (pending.find('\n') == std::string::npos && WaitReadable(10000)) {
            char buffer[512];
            long count = platform::ReceiveSocket(connection_, buffer, sizeof buffer);
            // 0 or less means the client closed or the receive failed; without a line end the step
            // then fails.
            if (count <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(count));
          }
          const std::size_t end = pending.find('\n');
          if (end != std::string::npos) {
            // Locked because Finish reads lines_ from the test's thread.
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(pending.substr(0, end + 1));
            pending.erase(0, end + 1);
            ok = true;
          }
          break;
        }
        case Step::kPause:
          ok = !Stopping(step.value);
          break;
        case Step::kDrain: {
          // Bytes already in pending count toward the total: with 5 pending, Drain(100) receives
          // 95 more. drained_ counts only the newly received bytes.
          long wanted = step.value - static_cast<long>(pending.size());
          pending.clear();
          std::vector<char> buffer(65536);
          while (wanted > 0 && WaitReadable(10000)) {
            long count = platform::ReceiveSocket(connection_, buffer.data(), buffer.size());
            if (count <= 0) break;
            wanted -= count;
            drained_ += count;
          }
          // A receive can overshoot the count, because the buffer is 64 KiB; any surplus is
          // discarded with the rest.
          ok = wanted <= 0;
          break;
        }
        case Step::kClose:
          platform::CloseSocket(connection_);
          connection_ = platform::kInvalidSocket;
          break;
      }
      // A failed step or a Close step ends the script; later steps never run.
      if (!ok || connection_ == platform::kInvalidSocket) break;
    }
    // Closing after the last step lets the client see the end of the stream.
    if (connection_ != platform::kInvalidSocket) {
      platform::CloseSocket(connection_);
      connection_ = platform::kInvalidSocket;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
}

}  // namespace testsupport
