// Turns one line of an FTP LIST answer into a CRemoteFileInfo.
#include "FtpClient/FTPListParse.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace nsFTP {

namespace {

const char* const kMonthNames[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};

// An entry without a year belongs to the earliest year whose date is less
// than this far back (350 days).
constexpr std::int64_t kGuessWindowSeconds = 30240000;

// Numbers in a line can be anything a server (or an attacker) writes. They
// are combined modulo 2^64 so that absurd hours or sizes give an absurd
// result instead of undefined behaviour; real values are unaffected.
std::int64_t WrapSum(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0) {
  return static_cast<std::int64_t>(a + b + c);
}

std::int64_t TimeOf(std::int64_t base, std::int64_t date, unsigned long hour,
                    unsigned long minute) {
  return WrapSum(static_cast<std::uint64_t>(base), static_cast<std::uint64_t>(date),
                 static_cast<std::uint64_t>(hour) * 3600u + static_cast<std::uint64_t>(minute) * 60u);
}

int ToInt(unsigned long value) { return static_cast<int>(value); }

// A read position in one line. Each step fails when it would leave the line,
// which makes the whole format fail.
class Cursor {
 public:
  Cursor(const char* line, std::size_t length, std::size_t pos)
      : m_line(line), m_length(length), m_pos(pos) {}

  bool AtEnd() const { return m_pos >= m_length; }
  char Current() const { return m_line[m_pos]; }
  void StepOver() { ++m_pos; }

  // Moves over a run of `c` (possibly empty); false when the line ends.
  bool SkipRun(char c) {
    while (m_pos < m_length && m_line[m_pos] == c) ++m_pos;
    return m_pos < m_length;
  }
  // Moves forward until `c` is the current character; false when there is none.
  bool SkipTo(char c) { return SkipToEither(c, c); }
  bool SkipToEither(char a, char b) {
    return SkipUntil([a, b](char c) { return c == a || c == b; });
  }
  // Moves forward until `stop` accepts the current character; false when none does.
  template <typename Stop>
  bool SkipUntil(Stop stop) {
    while (m_pos < m_length && !stop(m_line[m_pos])) ++m_pos;
    return m_pos < m_length;
  }
  // The characters from here up to the next `a` or `b`, which becomes current.
  bool TakeUpTo(char a, char b, const char*& start, std::size_t& length) {
    return TakeUntil([a, b](char c) { return c == a || c == b; }, start, length);
  }
  template <typename Stop>
  bool TakeUntil(Stop stop, const char*& start, std::size_t& length) {
    std::size_t from = m_pos;
    if (!SkipUntil(stop)) return false;
    start = m_line + from;
    length = m_pos - from;
    return true;
  }
  // As TakeUpTo, converting the field with CFTPListParser::ParseNumber.
  bool NumberUpTo(char a, char b, unsigned long& value, bool* whole = nullptr) {
    return NumberUntil([a, b](char c) { return c == a || c == b; }, value, whole);
  }
  template <typename Stop>
  bool NumberUntil(Stop stop, unsigned long& value, bool* whole = nullptr) {
    const char* start = nullptr;
    std::size_t length = 0;
    if (!TakeUntil(stop, start, length)) return false;
    bool ok = CFTPListParser::ParseNumber(start, length, value);
    if (whole) *whole = ok;
    return true;
  }
  std::string Rest() const { return std::string(m_line + m_pos, m_length - m_pos); }

 private:
  const char* m_line;
  std::size_t m_length;
  std::size_t m_pos;
};

// The letters of an AM/PM mark come in either case ("PM", "pm", "Pm"):
// `upper` is the letter's upper-case form.
bool IsMarkLetter(char c, char upper) { return c == upper || c == upper - 'A' + 'a'; }
bool IsMarkStart(char c) { return IsMarkLetter(c, 'A') || IsMarkLetter(c, 'P'); }

// At the minutes of an MS-DOS time: whether an AM/PM mark follows them,
// either at once ("09:09PM") or after blanks ("09:09 PM").
bool IsTwelveHourTime(Cursor cursor) {
  while (!cursor.AtEnd() && cursor.Current() >= '0' && cursor.Current() <= '9') cursor.StepOver();
  if (!cursor.AtEnd() && IsMarkStart(cursor.Current())) return true;
  if (!cursor.SkipRun(' ') || !IsMarkStart(cursor.Current())) return false;
  cursor.StepOver();
  return !cursor.AtEnd() && IsMarkLetter(cursor.Current(), 'M');
}

std::int64_t SystemClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

CFTPListParser::CFTPListParser() : CFTPListParser(Clock(&SystemClock)) {}

CFTPListParser::CFTPListParser(Clock clock)
    : m_tTimeBase(0), m_iCurrentYear(-1), m_clock(std::move(clock)) {
  // Whatever the platform's clock counts from, times come out counted from
  // 1970-01-01 00:00:00 UTC.
  std::time_t zero = 0;
  if (const std::tm* epoch = std::gmtime(&zero)) {
    m_tTimeBase = -(DateToSeconds(epoch->tm_year + 1900, epoch->tm_mon, epoch->tm_mday) +
                    epoch->tm_hour * 3600 + epoch->tm_min * 60 + epoch->tm_sec);
  }
}

bool CFTPListParser::Parse(CRemoteFileInfo& record, const std::string& line) {
  record.Reset();
  const char* text = line.data();
  const std::size_t length = line.size();
  if (length < 2) return false;
  if (text[0] == '+') return ParseEplfLine(record, text, length);
  if (IsUnixTypeChar(text[0])) return ParseUnixLine(record, text, length);
  if (std::memchr(text, ';', length) != nullptr) return ParseVmsLine(record, text, length);
  if (text[0] >= '0' && text[0] <= '9') return ParseDosLine(record, text, length);
  return false;
}

bool CFTPListParser::ParseEplfLine(CRemoteFileInfo& record, const char* line, std::size_t length) {
  std::size_t i = 1;
  std::size_t factStart = 1;
  for (; i < length && line[i] != '\t'; ++i) {
    if (line[i] != ',') continue;
    if (i > factStart) {
      const char* value = line + factStart + 1;
      const std::size_t valueLength = i - factStart - 1;
      unsigned long number = 0;
      switch (line[factStart]) {
        case '/':
          record.m_bCanCWD = true;
          break;
        case 'r':
          record.m_bCanRETR = true;
          break;
        case 's':
          record.m_iSizeType = CRemoteFileInfo::kSizeBytes;
          record.m_lSize = ParseNumber(value, valueLength, number) ? static_cast<std::int64_t>(number) : -1;
          break;
        case 'm':
          ParseNumber(value, valueLength, number);
          record.m_iTimeType = CRemoteFileInfo::kTimeExact;
          // Kept 64 bits wide: times after January 2038 stay correct.
          record.m_tTime = WrapSum(static_cast<std::uint64_t>(m_tTimeBase), number);
          break;
        case 'i':
          record.m_iIdType = CRemoteFileInfo::kIdFromServer;
          record.m_strId.assign(value, valueLength);
          break;
        default:
          break;
      }
    }
    factStart = i + 1;
  }
  if (i >= length) return false;
  record.m_strName.assign(line + i + 1, length - i - 1);
  return true;
}

bool CFTPListParser::ParseUnixLine(CRemoteFileInfo& record, const char* line, std::size_t length) {
  switch (line[0]) {
    case '-':
      record.m_bCanRETR = true;
      break;
    case 'd':
      record.m_bCanCWD = true;
      break;
    case 'l':
      record.m_bCanRETR = true;
      record.m_bCanCWD = true;
      break;
    default:
      break;
  }

  int state = 1;
  int month = 0;
  int day = 0;
  std::size_t fieldStart = 0;
  for (std::size_t i = 1; i < length && state != 8; ++i) {
    if (line[i] != ' ' || line[i - 1] == ' ') continue;
    const char* field = line + fieldStart;
    const std::size_t fieldLength = i - fieldStart;
    unsigned long number = 0;
    switch (state) {
      case 1:
        record.m_strAttributes.assign(field, fieldLength);
        state = 2;
        break;
      case 2:
        record.m_strLinkCount.assign(field, fieldLength);
        // Some servers put a six-letter word starting with 'f' ("folder")
        // here and leave out the owner.
        state = (fieldLength == 6 && field[0] == 'f') ? 4 : 3;
        break;
      case 3:
        record.m_strOwner.assign(field, fieldLength);
        state = 4;
        break;
      case 4:
        if (ParseNumber(field, fieldLength, number)) {
          record.m_lSize = static_cast<std::int64_t>(number);
        } else {
          record.m_lSize = -1;
          record.m_strGroup.assign(field, fieldLength);
        }
        state = 5;
        break;
      case 5:
        if (fieldLength == 3 && ParseMonthName(field) >= 0) {
          month = ParseMonthName(field);
          state = 6;
        } else {
          // The last number before the month name is the size.
          record.m_lSize = ParseNumber(field, fieldLength, number) ? static_cast<std::int64_t>(number) : -1;
        }
        break;
      case 6:
        ParseNumber(field, fieldLength, number);
        day = ToInt(number);
        state = 7;
        break;
      case 7: {
        unsigned long hour = 0;
        unsigned long minute = 0;
        if (fieldLength == 4 && field[1] == ':') {
          ParseNumber(field, 1, hour);
          ParseNumber(field + 2, 2, minute);
        } else if (fieldLength == 5 && field[2] == ':') {
          ParseNumber(field, 2, hour);
          ParseNumber(field + 3, 2, minute);
        } else if (fieldLength < 4) {
          return false;
        } else {
          ParseNumber(field, fieldLength, number);
          record.m_iTimeType = CRemoteFileInfo::kTimeDateOnly;
          record.m_tTime = WrapSum(static_cast<std::uint64_t>(m_tTimeBase),
                                   static_cast<std::uint64_t>(DateToSeconds(ToInt(number), month, day)));
          record.m_strName.assign(line + i + 1, length - i - 1);
          state = 8;
          break;
        }
        record.m_iTimeType = CRemoteFileInfo::kTimeMinute;
        record.m_tTime = TimeOf(m_tTimeBase, GuessDateSeconds(month, day), hour, minute);
        record.m_strName.assign(line + i + 1, length - i - 1);
        state = 8;
        break;
      }
      default:
        break;
    }
    if (state == 8) break;
    while (i + 1 < length && line[i + 1] == ' ') ++i;
    fieldStart = i + 1;
  }
  if (state != 8) return false;

  record.m_iSizeType = CRemoteFileInfo::kSizeBytes;
  if (line[0] == 'l') {
    const std::size_t arrow = record.m_strName.find(" -> ");
    if (arrow != std::string::npos) record.m_strName.erase(arrow);
  }
  // NetWare pads the name with blanks; the blank that ended the time field
  // is already gone, the three after it are padding.
  if ((line[1] == ' ' || line[1] == '[') && record.m_strName.size() > 3 &&
      record.m_strName.compare(0, 3, "   ") == 0) {
    record.m_strName.erase(0, 3);
  }
  return true;
}

bool CFTPListParser::ParseVmsLine(CRemoteFileInfo& record, const char* line, std::size_t length) {
  const std::size_t semicolon =
      static_cast<std::size_t>(static_cast<const char*>(std::memchr(line, ';', length)) - line);
  record.m_strName.assign(line, semicolon);
  if (semicolon > 4 && std::memcmp(line + semicolon - 4, ".DIR", 4) == 0) {
    record.m_strName.erase(semicolon - 4);
    record.m_bCanCWD = true;
  } else {
    record.m_bCanRETR = true;
  }

  // Name;version, size in blocks, then the date.
  Cursor cursor(line, length, semicolon);
  if (!cursor.SkipTo(' ') || !cursor.SkipRun(' ') || !cursor.SkipTo(' ') || !cursor.SkipRun(' ')) {
    return false;
  }
  unsigned long day = 0;
  if (!cursor.NumberUpTo('-', '-', day) || !cursor.SkipRun('-')) return false;
  const char* monthText = nullptr;
  std::size_t monthLength = 0;
  if (!cursor.TakeUpTo('-', '-', monthText, monthLength)) return false;
  const int month = monthLength == 3 ? ParseMonthName(monthText) : -1;
  if (month < 0 || !cursor.SkipRun('-')) return false;
  unsigned long year = 0;
  if (!cursor.NumberUpTo(' ', ' ', year) || !cursor.SkipRun(' ')) return false;
  unsigned long hour = 0;
  if (!cursor.NumberUpTo(':', ':', hour) || !cursor.SkipRun(':')) return false;
  unsigned long minute = 0;
  if (!cursor.NumberUpTo(':', ' ', minute)) return false;

  record.m_iTimeType = CRemoteFileInfo::kTimeMinute;
  record.m_tTime = TimeOf(m_tTimeBase, DateToSeconds(ToInt(year), month, ToInt(day)), hour, minute);
  return true;
}

bool CFTPListParser::ParseDosLine(CRemoteFileInfo& record, const char* line, std::size_t length) {
  Cursor cursor(line, length, 0);
  unsigned long month = 0;
  if (!cursor.NumberUpTo('-', '-', month) || !cursor.SkipRun('-')) return false;
  unsigned long day = 0;
  if (!cursor.NumberUpTo('-', '-', day) || !cursor.SkipRun('-')) return false;
  unsigned long year = 0;
  if (!cursor.NumberUpTo(' ', ' ', year)) return false;
  if (year < 50) year += 2000;
  if (year < 1000) year += 1900;
  if (!cursor.SkipRun(' ')) return false;
  unsigned long hour = 0;
  if (!cursor.NumberUpTo(':', ':', hour) || !cursor.SkipRun(':')) return false;
  unsigned long minute = 0;
  if (IsTwelveHourTime(cursor)) {
    if (!cursor.NumberUntil(IsMarkStart, minute)) return false;
    // 12:xxAM is just after midnight, 12:xxPM just after noon.
    if (hour == 12) hour = 0;
    if (IsMarkLetter(cursor.Current(), 'A')) cursor.StepOver();
    if (!cursor.AtEnd() && IsMarkLetter(cursor.Current(), 'P')) {
      cursor.StepOver();
      hour += 12;
    }
    if (!cursor.AtEnd() && IsMarkLetter(cursor.Current(), 'M')) cursor.StepOver();
  } else {
    // A 24-hour clock ("15:45"): the minutes end at the blank, and an 'A' or
    // 'P' further on belongs to the name ("Program Files").
    if (!cursor.NumberUpTo(' ', ' ', minute)) return false;
  }
  if (!cursor.SkipRun(' ')) return false;

  if (cursor.Current() == '<') {
    record.m_bCanCWD = true;
    if (!cursor.SkipTo(' ') || !cursor.SkipRun(' ')) return false;
  } else {
    unsigned long size = 0;
    bool whole = false;
    if (!cursor.NumberUpTo(' ', ' ', size, &whole)) return false;
    record.m_lSize = whole ? static_cast<std::int64_t>(size) : -1;
    record.m_iSizeType = CRemoteFileInfo::kSizeBytes;
    record.m_bCanRETR = true;
    if (!cursor.SkipRun(' ')) return false;
  }
  record.m_strName = cursor.Rest();

  record.m_iTimeType = CRemoteFileInfo::kTimeMinute;
  record.m_tTime = TimeOf(m_tTimeBase, DateToSeconds(ToInt(year), ToInt(month - 1), ToInt(day)),
                          hour, minute);
  return true;
}

std::int64_t CFTPListParser::GuessDateSeconds(int month, int day) {
  const std::int64_t now =
      WrapSum(static_cast<std::uint64_t>(m_clock()), 0u - static_cast<std::uint64_t>(m_tTimeBase));
  if (m_iCurrentYear == -1) m_iCurrentYear = YearFromSeconds(now);
  std::int64_t seconds = 0;
  const std::int64_t first = static_cast<std::int64_t>(m_iCurrentYear) - 1;
  for (std::int64_t year = first; year <= first + 100; ++year) {
    seconds = DateToSeconds(static_cast<int>(year), month, day);
    // now - seconds < window, written so that it cannot overflow.
    if (now < seconds + kGuessWindowSeconds) return seconds;
  }
  return seconds;
}

bool CFTPListParser::IsUnixTypeChar(char c) {
  switch (c) {
    case '-':
    case 'b':
    case 'c':
    case 'd':
    case 'l':
    case 'p':
    case 's':
      return true;
    default:
      return false;
  }
}

int CFTPListParser::ParseMonthName(const char* text) {
  char lower[3];
  for (int i = 0; i < 3; ++i) {
    lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  for (int month = 0; month < 12; ++month) {
    if (std::memcmp(lower, kMonthNames[month], 3) == 0) return month;
  }
  return -1;
}

bool CFTPListParser::ParseNumber(const char* start, std::size_t length, unsigned long& value) {
  const std::string text(start, length);
  char* end = nullptr;
  value = std::strtoul(text.c_str(), &end, 10);
  return end == text.c_str() + length;
}

std::int64_t CFTPListParser::DateToSeconds(int year, int month, int day) {
  // A day count from 1 March 2000 in 400-, 100- and 4-year cycles. Every
  // step is 64 bits wide: the count in seconds leaves 32 bits for dates
  // before 1901-12-14 or after 2038-01-19, and for the wild day numbers a
  // listing may contain.
  std::int64_t y = year;
  std::int64_t m = month;
  const std::int64_t d = day;
  // The count runs from March; January and February belong to the year before.
  if (m >= 2) {
    m -= 2;
  } else {
    m += 10;
    y -= 1;
  }
  std::int64_t n = (306 * m + 10 * d - 5) / 10;
  if (n == 365) {
    // 29 February: the last day of a four-year cycle.
    y -= 3;
    n = 1460;
  } else {
    n += 365 * (y % 4);
  }
  std::int64_t q = y / 4;
  n += 1461 * (q % 25);
  q /= 25;
  if (n == 36524) {
    q -= 3;
    n = 146096;
  } else {
    n += 36524 * (q % 4);
  }
  q /= 4;
  n += 146097 * (q - 5) + 11017;
  return n * 86400;
}

int CFTPListParser::YearFromSeconds(std::int64_t seconds) {
  std::int64_t day = seconds / 86400;
  if (seconds % 86400 < 0) --day;
  day -= 11017;
  std::int64_t y = 5 + day / 146097;
  day %= 146097;
  if (day < 0) {
    day += 146097;
    y -= 1;
  }
  y *= 4;
  if (day == 146096) {
    y += 3;
    day = 36524;
  } else {
    y += day / 36524;
    day %= 36524;
  }
  y = y * 25 + day / 1461;
  day %= 1461;
  y *= 4;
  if (day == 1460) {
    y += 3;
    day = 365;
  } else {
    y += day / 365;
    day %= 365;
  }
  // Days from March on count in the year before; January and February
  // (day 306 on) belong to the next one.
  if ((10 * day + 5) / 306 >= 10) ++y;
  return static_cast<int>(y);
}

}  // namespace nsFTP
