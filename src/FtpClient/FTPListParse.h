// Turns one line of an FTP LIST answer into a CRemoteFileInfo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "FtpClient/Definements.h"
#include "FtpClient/RemoteFileInfo.h"

namespace nsFTP {

// What the FTP client holds its listing parser through. CFTPClient names it
// as CFTPClient::IFileListParser; it lives at namespace scope so that the
// parser does not depend on the client's header.
class IFileListParser : public IInterface {
 public:
  // Fills `record` from `line` and returns true when the line was recognised.
  virtual bool Parse(CRemoteFileInfo& record, const std::string& line) = 0;
};

// Recognises the EPLF ('+' lines), UNIX long-listing (with the NetWare
// variant and symbolic links), VMS and MS-DOS line formats. Times come out
// as seconds since 1970-01-01 00:00:00 UTC; day counts and times are 64 bits
// wide, so dates before 1901 and after 2038 are represented too.
//
// A UNIX line that shows a time of day instead of a year gets its year by a
// guess against the current time. The calendar year used for that guess is
// fixed by the first guess of the parser's life.
//
// An MS-DOS time is a 12-hour one when an AM or PM mark follows its minutes,
// at once ("09:09PM") or after blanks ("09:09 PM"), in either letter case;
// without a mark it is read as a 24-hour time.
class CFTPListParser : public IFileListParser {
 public:
  // Seconds since 1970-01-01 00:00:00 UTC.
  using Clock = std::function<std::int64_t()>;

  // Reads the current time from the system clock.
  CFTPListParser();
  // Reads the current time from `clock` (tests fix it).
  explicit CFTPListParser(Clock clock);

  // Resets `record`, then picks the format by the line's first character
  // ('+' EPLF; a UNIX type character; otherwise a ';' anywhere means VMS;
  // otherwise a leading digit means MS-DOS) and parses the line in that
  // format only. On false the record may hold part of a line and must not be
  // used. Any byte sequence is accepted; nothing is thrown.
  bool Parse(CRemoteFileInfo& record, const std::string& line) override;

  // Seconds of midnight starting the day `day` of month `month` (0..11) in
  // the year the entry most likely belongs to: the earliest year, from the
  // year before the current one on, whose date is less than 350 days before
  // now or still to come.
  std::int64_t GuessDateSeconds(int month, int day);

  // '-', 'b', 'c', 'd', 'l', 'p' or 's'.
  static bool IsUnixTypeChar(char c);
  // Index 0..11 of the month whose English three-letter name matches the
  // first three characters of `text` (any case); -1 for none. Reads exactly
  // three characters.
  static int ParseMonthName(const char* text);
  // Converts `length` characters at `start` as strtoul does in base 10 and
  // stores the result in `value` in every case; true when the whole span was
  // converted (an empty span gives 0 and true).
  static bool ParseNumber(const char* start, std::size_t length, unsigned long& value);
  // Seconds from 1970-01-01 to midnight starting the given day (month 0..11).
  // Days past a month's end run on into the next month. The 29th of February
  // of a common year counts as the 29th of February of the leap year before.
  static std::int64_t DateToSeconds(int year, int month, int day);
  // Calendar year of a time given as seconds since 1970.
  static int YearFromSeconds(std::int64_t seconds);

 private:
  bool ParseEplfLine(CRemoteFileInfo& record, const char* line, std::size_t length);
  bool ParseUnixLine(CRemoteFileInfo& record, const char* line, std::size_t length);
  bool ParseVmsLine(CRemoteFileInfo& record, const char* line, std::size_t length);
  bool ParseDosLine(CRemoteFileInfo& record, const char* line, std::size_t length);

  std::int64_t m_tTimeBase;  // added to every computed time; 0 where the clock counts from 1970
  int m_iCurrentYear;        // -1 until the first year guess
  Clock m_clock;
};

}  // namespace nsFTP
