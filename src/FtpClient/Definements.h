// Root interface shared by the FTP client's classes.
#pragma once

namespace nsFTP {

// The common base of the FTP interfaces: objects are owned and deleted
// through it, so it carries nothing but the virtual destructor.
class IInterface {
 public:
  virtual ~IInterface() = default;
};

}  // namespace nsFTP
