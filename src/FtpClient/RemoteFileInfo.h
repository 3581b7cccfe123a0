// One directory entry as a LIST line describes it.
#pragma once

#include <cstdint>
#include <string>

namespace nsFTP {

// The record the listing parser fills. Which members carry information
// depends on the line's format; the *Type members tell whether the size,
// the time and the identifier are known.
class CRemoteFileInfo {
 public:
  enum SizeType { kSizeUnknown = 0, kSizeBytes = 1 };
  enum TimeType {
    kTimeUnknown = 0,
    kTimeExact = 1,     // seconds since 1970 as the server sent them (EPLF)
    kTimeMinute = 2,    // date and time to the minute as shown, counted as UTC
    kTimeDateOnly = 3,  // date only as shown, counted as UTC
  };
  enum IdType { kIdUnknown = 0, kIdFromServer = 1 };

  CRemoteFileInfo() { Reset(); }

  // Returns every member to "nothing known".
  void Reset();

  std::string m_strName;
  bool m_bCanCWD;   // a directory the client may enter
  bool m_bCanRETR;  // a file the client may fetch
  int m_iSizeType;
  // Bytes; -1 when the size text was not a number. 64 bits wide so that
  // files of 2 GiB and more keep their size.
  std::int64_t m_lSize;
  int m_iTimeType;
  std::int64_t m_tTime;  // seconds since 1970-01-01 00:00:00 UTC
  std::string m_strAttributes;  // first field of a UNIX line
  std::string m_strOwner;
  std::string m_strGroup;       // only when that field is not a number
  std::string m_strLinkCount;   // second field of a UNIX line, as text
  int m_iIdType;
  std::string m_strId;
};

}  // namespace nsFTP
