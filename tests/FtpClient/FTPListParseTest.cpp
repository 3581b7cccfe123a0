// Tests of the LIST line parser against hand-made, captured and real-server lines.
#include "FtpClient/FTPListParse.h"

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "FtpClient/BlockingSocket.h"
#include "FtpClient/FTPClient.h"
#include "support/FtpServer.h"
#include "support/SharedTestData.h"
#include "support/TempDir.h"

using nsFTP::CFTPListParser;
using nsFTP::CRemoteFileInfo;

namespace {

// Seconds since 1970 of a UTC date and time, by the C library's own count.
std::int64_t Utc(int year, int month, int day, int hour = 0, int minute = 0) {
  // Value-initialising zeroes the seconds and the daylight-saving flag. timegm reads the fields as
  // UTC, so the expected values do not depend on the machine's time zone.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return static_cast<std::int64_t>(timegm(&tm));
}

CFTPListParser::Clock FixedClock(std::int64_t now) {
  // Year guessing reads this clock, so a constant makes every guess repeatable.
  return [now] { return now; };
}

// Lines of a listing as an FTP client sees them: split at LF, CR LF removed.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file fails the test here but still returns an empty list, so the caller goes on and
  // fails on the counts.
  EXPECT_TRUE(in) << "cannot open " << path;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Adjacent literals join at compile time, which needs QUERRIN_SHARED_TESTDATA to expand to a
// string literal.
const std::string kSharedListings = QUERRIN_SHARED_TESTDATA "/ftp-listings";

std::string SharedListing(const std::string& name) { return kSharedListings + "/" + name; }

// The one shared listing whose file name starts with `prefix`.
std::string SharedListingStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& entry :
       std::filesystem::directory_iterator(kSharedListings)) {
    // rfind with position 0 can only match at the start, so this is a starts-with test on the file
    // name.
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path().string());
  }
  EXPECT_EQ(found.size(), 1u) << prefix;
  // With no match the empty path makes ReadLines fail too, after the count check has already
  // reported the prefix.
  return found.empty() ? std::string() : found.front();
}

const std::int64_t kDec28Noon2023 = Utc(2023, 12, 28, 12, 0);

}  // namespace

TEST(FTPListParseTest, RecognisedLinesFillTheRecord) {
  struct Expected {
    const char* line;
    std::string name;
    bool canCWD;
    bool canRETR;
    int sizeType;
    std::int64_t size;
    int timeType;
    std::int64_t time;
  };
  // EPLF rows show time type 1, rows with an hour and minute show 2, and UNIX rows with a year
  // show 3. "+s12x" keeps size type 1 with size -1, and an empty field between commas is skipped.
  // 2208988800 seconds and 2567225908 bytes both exceed a signed 32-bit value. In the two
  // NetWare-style rows, four blanks before the name give "login" while three keep two blanks in
  // it. DOS two-digit years 49 and 50 fall on either side of the century switch, 100 reads as 2000
  // and 2038 is kept. 12:05AM is 00:05 and 12:05PM is 12:05.
  const Expected rows[] = {
      {"+i17.42,m946684800,r,s280,\tnotes.txt", "notes.txt", false, true, 1, 280, 1, 946684800},
      {"+i17.42,,m946684800,r,s280,\tnotes.txt", "notes.txt", false, true, 1, 280, 1, 946684800},
      {"+/,m824255907,\t514", "514", true, false, 0, -1, 1, 824255907},
      {"+s12x,\tbad size", "bad size", false, false, 1, -1, 0, 0},
      {"+m2208988800,\tafter-2038", "after-2038", false, false, 0, -1, 1, Utc(2040, 1, 1)},
      {"+r,\t", "", false, true, 0, -1, 0, 0},
      {"-rw-r--r-- 1 root other 531 Jan 29 1996 README", "README", false, true, 1, 531, 3,
       Utc(1996, 1, 29)},
      {"dr-xr-xr-x 2 root 512 Apr 8 1994 etc", "etc", true, false, 1, 512, 3, Utc(1994, 4, 8)},
      {"lrwxrwxrwx 1 root root 7 Jan 25 2000 bin -> usr/bin", "bin", true, true, 1, 7, 3,
       Utc(2000, 1, 25)},
      {"lrwxrwxrwx 1 root root 7 Jan 25 2000 plain", "plain", true, true, 1, 7, 3, Utc(2000, 1, 25)},
      {"d [R----F--] supervisor            512       Jan 16 18:53    login", "login", true, false,
       1, 512, 2, Utc(2023, 1, 16, 18, 53)},
      {"d [R----F--] supervisor            512       Jan 16 18:53   login", "  login", true, false,
       1, 512, 2, Utc(2023, 1, 16, 18, 53)},
      {"-rw-r--r-- 1 root other 531 Dec 3 9:07 short-hour", "short-hour", false, true, 1, 531, 2,
       Utc(2023, 12, 3, 9, 7)},
      {"drwxr-xr-x folder 0 Jan 2 2001 no-owner", "no-owner", true, false, 1, 0, 3, Utc(2001, 1, 2)},
      {"-rw-rw-rw-   1 user     group    2567225908 May 31  2016 SoftwareData.zip",
       "SoftwareData.zip", false, true, 1, 2567225908LL, 3, Utc(2016, 5, 31)},
      {"CORE.DIR;1          1  8-SEP-1996 16:09 [SYSTEM]", "CORE", true, false, 0, -1, 2,
       Utc(1996, 9, 8, 16, 9)},
      {"A.DIR;1 1 8-SEP-1996 16:09 x", "A", true, false, 0, -1, 2, Utc(1996, 9, 8, 16, 9)},
      {".DIR;1 1 8-SEP-1996 16:09 x", ".DIR", false, true, 0, -1, 2, Utc(1996, 9, 8, 16, 9)},
      {"NOTES.TXT;3  12  31-dec-1999 23:59:10 [X]", "NOTES.TXT", false, true, 0, -1, 2,
       Utc(1999, 12, 31, 23, 59)},
      {"04-27-00  09:09PM  <DIR>  docs", "docs", true, false, 0, -1, 2, Utc(2000, 4, 27, 21, 9)},
      {"04-27-00  09:09PM  1234  notes.txt", "notes.txt", false, true, 1, 1234, 2,
       Utc(2000, 4, 27, 21, 9)},
      {"04-27-00  12:05AM  1  midnight", "midnight", false, true, 1, 1, 2, Utc(2000, 4, 27, 0, 5)},
      {"04-27-00  12:05PM  1  noon", "noon", false, true, 1, 1, 2, Utc(2000, 4, 27, 12, 5)},
      {"04-27-00  11:59AM  12k  odd size", "odd size", false, true, 1, -1, 2,
       Utc(2000, 4, 27, 11, 59)},
      {"01-02-49 10:00AM <DIR> y2049", "y2049", true, false, 0, -1, 2, Utc(2049, 1, 2, 10, 0)},
      {"01-02-50 10:00AM <DIR> y1950", "y1950", true, false, 0, -1, 2, Utc(1950, 1, 2, 10, 0)},
      {"01-02-100 10:00AM <DIR> y2000", "y2000", true, false, 0, -1, 2, Utc(2000, 1, 2, 10, 0)},
      {"01-02-2038 10:00PM <DIR> y2038", "y2038", true, false, 0, -1, 2, Utc(2038, 1, 2, 22, 0)},
      {"04-27-00  09:09 PM  <DIR>  spaced mark", "spaced mark", true, false, 0, -1, 2,
       Utc(2000, 4, 27, 21, 9)},
      // The 24-hour clock of Windows servers: no mark, and an 'A' or 'P' in
      // the name is not one.
      {"10-15-2009  15:45       <DIR>          Program Files", "Program Files", true, false, 0, -1, 2,
       Utc(2009, 10, 15, 15, 45)},
      {"10-15-2009  09:05  123 notes.txt", "notes.txt", false, true, 1, 123, 2, Utc(2009, 10, 15, 9, 5)},
      {"10-15-2009  23:59  <DIR>  APPS", "APPS", true, false, 0, -1, 2, Utc(2009, 10, 15, 23, 59)},
      {"10-15-2009  12:30  7 PM.txt", "PM.txt", false, true, 1, 7, 2, Utc(2009, 10, 15, 12, 30)},
      {"10-15-2009  00:10  0 AM notes", "AM notes", false, true, 1, 0, 2, Utc(2009, 10, 15, 0, 10)},
      {"04-27-00  09:09  1 x", "x", false, true, 1, 1, 2, Utc(2000, 4, 27, 9, 9)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    // A new parser for each row, because the first year guess fixes the current year for the
    // parser's whole life.
    CFTPListParser parser(FixedClock(kDec28Noon2023));
    CRemoteFileInfo info;
    ASSERT_TRUE(parser.Parse(info, row.line));
    EXPECT_EQ(info.m_strName, row.name);
    EXPECT_EQ(info.m_bCanCWD, row.canCWD);
    EXPECT_EQ(info.m_bCanRETR, row.canRETR);
    EXPECT_EQ(info.m_iSizeType, row.sizeType);
    EXPECT_EQ(info.m_lSize, row.size);
    EXPECT_EQ(info.m_iTimeType, row.timeType);
    EXPECT_EQ(info.m_tTime, row.time);
  }
}

TEST(FTPListParseTest, AmPmMarksAreReadInEitherLetterCase) {
  const struct {
    const char* line;
    std::int64_t time;
    const char* name;
    std::int64_t size;  // -1 for a folder
  } rows[] = {
      {"04-27-00  09:09pm  1234 lower.txt", Utc(2000, 4, 27, 21, 9), "lower.txt", 1234},
      {"04-27-00  09:09PM  1234 lower.txt", Utc(2000, 4, 27, 21, 9), "lower.txt", 1234},
      {"04-27-00  12:30am  5 x.txt", Utc(2000, 4, 27, 0, 30), "x.txt", 5},
      {"04-27-00  12:30AM  5 x.txt", Utc(2000, 4, 27, 0, 30), "x.txt", 5},
      {"04-27-00  09:09 pm  1234 y.txt", Utc(2000, 4, 27, 21, 9), "y.txt", 1234},
      {"04-27-00  09:09 PM  1234 y.txt", Utc(2000, 4, 27, 21, 9), "y.txt", 1234},
      {"04-27-00  12:30 am  5 x.txt", Utc(2000, 4, 27, 0, 30), "x.txt", 5},
      {"04-27-00  12:05pm  1  noon", Utc(2000, 4, 27, 12, 5), "noon", 1},
      {"04-27-00  11:59am  <DIR>  late morning", Utc(2000, 4, 27, 11, 59), "late morning", -1},
      {"04-27-00  09:09Pm  <DIR>  mixed", Utc(2000, 4, 27, 21, 9), "mixed", -1},
      {"04-27-00  09:09 pM  <DIR>  mixed", Utc(2000, 4, 27, 21, 9), "mixed", -1},
      {"04-27-00  09:09 aM  <DIR>  mixed", Utc(2000, 4, 27, 9, 9), "mixed", -1},
      // A mark right after the minutes may lack its M, in either case.
      {"04-27-00  09:09p  1 short", Utc(2000, 4, 27, 21, 9), "short", 1},
      {"04-27-00  09:09P  1 short", Utc(2000, 4, 27, 21, 9), "short", 1},
      // Without a mark the time is a 24-hour one, whatever the name holds.
      {"10-15-2009  12:30  7 pm.txt", Utc(2009, 10, 15, 12, 30), "pm.txt", 7},
      {"10-15-2009  00:10  0 am notes", Utc(2009, 10, 15, 0, 10), "am notes", 0},
      {"10-15-2009  15:45  <DIR>  pmdir", Utc(2009, 10, 15, 15, 45), "pmdir", -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    CFTPListParser parser(FixedClock(kDec28Noon2023));
    CRemoteFileInfo info;
    ASSERT_TRUE(parser.Parse(info, row.line));
    EXPECT_EQ(info.m_strName, row.name);
    EXPECT_EQ(info.m_iTimeType, 2);
    EXPECT_EQ(info.m_tTime, row.time);
    // In this table a size of -1 marks a folder. Folders must allow CWD, files RETR, and only
    // files have a known size.
    EXPECT_EQ(info.m_bCanCWD, row.size == -1);
    EXPECT_EQ(info.m_bCanRETR, row.size != -1);
    EXPECT_EQ(info.m_iSizeType, row.size == -1 ? 0 : 1);
    EXPECT_EQ(info.m_lSize, row.size);
  }
}

TEST(FTPListParseTest, EplfKeepsTheIdentifier) {
  CFTPListParser parser;
  CRemoteFileInfo info;
  ASSERT_TRUE(parser.Parse(info, "+i17.42,m946684800,r,s280,\tnotes.txt"));
  // Only EPLF rows fill the identifier: UNIX rows below expect type 0, and EPLF leaves the UNIX
  // text fields empty.
  EXPECT_EQ(info.m_iIdType, 1);
  EXPECT_EQ(info.m_strId, "17.42");
  EXPECT_TRUE(info.m_strAttributes.empty());
}

TEST(FTPListParseTest, UnixKeepsTheTextFields) {
  struct Expected {
    const char* line;
    const char* attributes;
    const char* linkCount;
    const char* owner;
    const char* group;
  };
  // Fields are assigned from the left. With one column short the group is empty, and with two
  // short the owner is empty too, leaving "folder" as the link count. For the NetWare-style line,
  // the attributes are just "d" and the bracketed rights land in the link count.
  const Expected rows[] = {
      {"-rw-r--r-- 1 root other 531 Jan 29 1996 README", "-rw-r--r--", "1", "root", "other"},
      {"dr-xr-xr-x 2 root 512 Apr 8 1994 etc", "dr-xr-xr-x", "2", "root", ""},
      {"-rw-r--r--    1 1089    1091       505482 Nov 19 22:53 paper texture.JPG", "-rw-r--r--",
       "1", "1089", ""},
      {"d [R----F--] supervisor            512       Jan 16 18:53    login", "d", "[R----F--]",
       "supervisor", ""},
      {"drwxr-xr-x folder 0 Jan 2 2001 no-owner", "drwxr-xr-x", "folder", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    CFTPListParser parser(FixedClock(kDec28Noon2023));
    CRemoteFileInfo info;
    ASSERT_TRUE(parser.Parse(info, row.line));
    EXPECT_EQ(info.m_strAttributes, row.attributes);
    EXPECT_EQ(info.m_strLinkCount, row.linkCount);
    EXPECT_EQ(info.m_strOwner, row.owner);
    EXPECT_EQ(info.m_strGroup, row.group);
    EXPECT_EQ(info.m_iIdType, 0);
  }
}

TEST(FTPListParseTest, UnrecognisedLinesAreRejected) {
  const std::string rows[] = {
      "",
      "x",
      "-",
      "total 308",
      "./Applications:",
      "hello world",
      "+i17.42,m946684800,r,s280, notes.txt",             // EPLF without TAB
      "-rw-r--r-- 1 root other 531 Jan 29 199 README",     // year field too short
      "-rw-r--r-- 1 root other 531 Jan 29 1996",           // no blank after the year
      "-rw-r--r-- 1 root other 531 29 1996 README",        // no month name
      "CORE.DIR;1 1 8-SEPT-1996 16:09 [SYSTEM]",           // month not three letters
      "CORE.DIR;1 1 8-SEP-1996 16:09",                     // line ends after the minutes
      "CORE.DIR;1",                                        // nothing after the name
      "04-27-00  09:09PM  <DIR>",                          // no name after the mark
      "10-15-2009  15:45",                                 // nothing after the time
      "10-15-2009  15:45  <DIR>",                          // no name after the mark
      "04-27",                                             // no date
  };
  for (const auto& line : rows) {
    SCOPED_TRACE(line);
    CFTPListParser parser(FixedClock(kDec28Noon2023));
    CRemoteFileInfo info;
    // Every case needs a fresh parser with the same clock, so a rejection cannot depend on an
    // earlier guess.
    EXPECT_FALSE(parser.Parse(info, line));
  }
}

TEST(FTPListParseTest, ParseResetsTheRecordFirst) {
  CFTPListParser parser;
  CRemoteFileInfo info;
  ASSERT_TRUE(parser.Parse(info, "+i17.42,m946684800,r,s280,\tnotes.txt"));
  // The failed parse must still clear the record, so nothing from the EPLF line survives. The size
  // goes back to -1, and every type and the time go back to 0.
  EXPECT_FALSE(parser.Parse(info, "x"));
  EXPECT_TRUE(info.m_strName.empty());
  EXPECT_FALSE(info.m_bCanRETR);
  EXPECT_EQ(info.m_iSizeType, 0);
  EXPECT_EQ(info.m_lSize, -1);
  EXPECT_EQ(info.m_iTimeType, 0);
  EXPECT_EQ(info.m_tTime, 0);
  EXPECT_EQ(info.m_iIdType, 0);
  EXPECT_TRUE(info.m_strId.empty());
}

TEST(FTPListParseTest, YearGuessAroundThe350DayEdge) {
  struct Case {
    int month;  // 0..11
    int day;
    std::int64_t expected;
  };
  // Now is 2023-12-28 12:00 UTC.
  const Case rows[] = {
      {0, 13, Utc(2023, 1, 13)},   // 349.5 days back
      {0, 12, Utc(2024, 1, 12)},   // 2023 would be 350.5 days back
      {11, 30, Utc(2023, 12, 30)}, // still to come
      {11, 28, Utc(2023, 12, 28)}, // today
      {1, 29, Utc(2024, 2, 29)},   // 29 February 2023 counts as the 29th of 2020
  };
  // A new parser per case, because the first guess would otherwise fix the year for the rest.
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.month << "/" << row.day);
    CFTPListParser parser(FixedClock(kDec28Noon2023));
    EXPECT_EQ(parser.GuessDateSeconds(row.month, row.day), row.expected);
  }

  // The year is chosen from the date alone, and the time of day is added afterwards. Jan 12 23:59
  // is a minute under 349.5 days back, yet it lands in 2024 because Jan 12 at midnight is 350.5
  // days back.
  CFTPListParser parser(FixedClock(kDec28Noon2023));
  CRemoteFileInfo info;
  ASSERT_TRUE(parser.Parse(info, "-rw-r--r-- 1 a b 5 Jan 13 07:30 edge"));
  EXPECT_EQ(info.m_tTime, Utc(2023, 1, 13, 7, 30));
  ASSERT_TRUE(parser.Parse(info, "-rw-r--r-- 1 a b 5 Jan 12 23:59 edge"));
  EXPECT_EQ(info.m_tTime, Utc(2024, 1, 12, 23, 59));
}

TEST(FTPListParseTest, CurrentYearIsFixedByTheFirstGuess) {
  std::int64_t now = kDec28Noon2023;
  CFTPListParser parser([&now] { return now; });
  // This first call fixes 2023 as the parser's current year.
  EXPECT_EQ(parser.GuessDateSeconds(5, 1), Utc(2023, 6, 1));
  // With the clock set back, the search still starts at 2022, the year
  // before the first guess; a fresh parser starts at 2019.
  now = Utc(2020, 7, 1);
  // With this clock Jan 1 2022 lies in the future, so it passes the 350-day check, and 2022 is the
  // first year the search tries.
  EXPECT_EQ(parser.GuessDateSeconds(0, 1), Utc(2022, 1, 1));
  CFTPListParser fresh(FixedClock(now));
  // A fresh parser takes 2020 from this clock, and Jan 1 2020 is within 350 days of Jul 1 2020.
  EXPECT_EQ(fresh.GuessDateSeconds(0, 1), Utc(2020, 1, 1));
}

TEST(FTPListParseTest, TwentyNinthOfFebruary) {
  const struct {
    int year;
    std::int64_t expected;
  } rows[] = {
      {2000, Utc(2000, 2, 29)}, {2001, Utc(2000, 2, 29)}, {2002, Utc(2000, 2, 29)},
      {2003, Utc(2000, 2, 29)}, {2004, Utc(2004, 2, 29)}, {2005, Utc(2004, 2, 29)},
      {2024, Utc(2024, 2, 29)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.year);
    // In these rows, a 29th of February in a year without one moves back to the nearest earlier
    // year divisible by four: 2001 to 2003 give 2000, and 2005 gives 2004.
    EXPECT_EQ(CFTPListParser::DateToSeconds(row.year, 1, 29), row.expected);
  }
  // The 1st of March is never touched by that rule.
  EXPECT_EQ(CFTPListParser::DateToSeconds(2001, 2, 1), Utc(2001, 3, 1));
  EXPECT_EQ(CFTPListParser::DateToSeconds(2000, 2, 1), Utc(2000, 3, 1));
}

TEST(FTPListParseTest, DayCountMatchesTheCalendar) {
  // Months are counted from 0 and days from 1, as the loop below also uses them.
  EXPECT_EQ(CFTPListParser::DateToSeconds(1970, 0, 1), 0);
  EXPECT_EQ(CFTPListParser::DateToSeconds(2000, 0, 1), 946684800);
  // Days past the month's end run on; day 0 is the last of the month before.
  EXPECT_EQ(CFTPListParser::DateToSeconds(2023, 11, 32), Utc(2024, 1, 1));
  EXPECT_EQ(CFTPListParser::DateToSeconds(2024, 3, 0), Utc(2024, 3, 31));
  EXPECT_EQ(CFTPListParser::DateToSeconds(2024, 0, 0), Utc(2023, 12, 31));

  // Every real date from 1801 to 2399, far outside what 32 bits of seconds hold.
  std::int64_t expected = Utc(1801, 1, 1);
  for (int year = 1801; year < 2400; ++year) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int lengths[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 0; month < 12; ++month) {
      for (int day = 1; day <= lengths[month]; ++day) {
        if (day == 29 && month == 1) {
          // The skipped 29th still moves expected on by a day, so the 1st of March stays right.
          expected += 86400;  // checked separately: the 29th folds to a leap year
          continue;
        }
        ASSERT_EQ(CFTPListParser::DateToSeconds(year, month, day), expected)
            << year << "-" << month + 1 << "-" << day;
        // The year is checked at the first and the last second of each day, where an off-by-one
        // would show.
        ASSERT_EQ(CFTPListParser::YearFromSeconds(expected), year) << expected;
        ASSERT_EQ(CFTPListParser::YearFromSeconds(expected + 86399), year) << expected;
        expected += 86400;
      }
    }
  }
}

TEST(FTPListParseTest, SmallHelpers) {
  // std::string leaves out the literal's terminating NUL, so only the listed letters are tried.
  for (char c : std::string("-bcdlps")) EXPECT_TRUE(CFTPListParser::IsUnixTypeChar(c)) << c;
  for (char c : std::string("+xDL0 ")) EXPECT_FALSE(CFTPListParser::IsUnixTypeChar(c)) << c;

  EXPECT_EQ(CFTPListParser::ParseMonthName("Jan"), 0);
  EXPECT_EQ(CFTPListParser::ParseMonthName("DEC"), 11);
  // Case is ignored and only the first three letters count, so "sEpTember" gives 8.
  EXPECT_EQ(CFTPListParser::ParseMonthName("sEpTember"), 8);
  EXPECT_EQ(CFTPListParser::ParseMonthName("Jux"), -1);

  unsigned long value = 99;
  // ParseNumber reads at most the given count of characters. A count of 0 succeeds with 0, and
  // "12345" with a count of 3 gives 123.
  EXPECT_TRUE(CFTPListParser::ParseNumber("", 0, value));
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(CFTPListParser::ParseNumber("12345", 3, value));
  EXPECT_EQ(value, 123u);
  // On a bad character the call fails but keeps the digits read so far: 12 from "12k".
  EXPECT_FALSE(CFTPListParser::ParseNumber("12k", 3, value));
  EXPECT_EQ(value, 12u);
  // A leading blank and a plus sign are accepted before the digits.
  EXPECT_TRUE(CFTPListParser::ParseNumber(" +7", 3, value));
  EXPECT_EQ(value, 7u);
}

// Every line of the captured listings is parsed without harm; each UNIX entry
// gives the name and the size the line shows.
TEST(FTPListParseTest, CapturedUnixListings) {
  QUERRIN_SKIP_WITHOUT_SHARED_TESTDATA(kSharedListings);
  // Group 1 is the size. The optional field lets a line lack the group column, and group 2 is the
  // name after exactly one blank following the year or the time.
  const std::regex entry(
      R"(^[-bcdlps]\S*\s+\S+\s+\S+\s+(?:\S+\s+)?(\d+)\s+[A-Z][a-z]{2}\s+\d{1,2}\s+(?:\d{4}|\d{1,2}:\d{2}) (.*)$)");
  for (const char* file :
       {"unix-ls-lR-forth.org.txt", "unix-ls-lR-slackware-1.2.0.txt", "unix-captured-misc.txt"}) {
    SCOPED_TRACE(file);
    CFTPListParser parser(FixedClock(kDec28Noon2023));
    int entries = 0;
    for (const std::string& line : ReadLines(SharedListing(file))) {
      SCOPED_TRACE(line);
      CRemoteFileInfo info;
      const bool parsed = parser.Parse(info, line);
      std::smatch match;
      if (!std::regex_match(line, match, entry)) {
        EXPECT_FALSE(parsed);  // "total N", "./dir:" and blank lines
        continue;
      }
      ++entries;
      // Every line the pattern calls an entry must be accepted by the parser, and the count check
      // below makes sure some were.
      ASSERT_TRUE(parsed);
      std::string name = match[2];
      // For links the parser stops before " -> ", so the expected name is cut at the same place.
      if (line[0] == 'l') name = name.substr(0, name.find(" -> "));
      EXPECT_EQ(info.m_strName, name);
      EXPECT_EQ(info.m_lSize, std::stoll(match[1]));
      EXPECT_EQ(info.m_iSizeType, 1);
      // Links count as both: they may be entered and fetched.
      EXPECT_EQ(info.m_bCanCWD, line[0] == 'd' || line[0] == 'l');
      EXPECT_EQ(info.m_bCanRETR, line[0] == '-' || line[0] == 'l');
    }
    EXPECT_GT(entries, 5);
  }
}

TEST(FTPListParseTest, CapturedDosAndEplfListings) {
  QUERRIN_SKIP_WITHOUT_SHARED_TESTDATA(kSharedListings);
  struct Expected {
    std::string name;
    std::int64_t size;
    bool canCWD;
  };
  const struct {
    const char* prefix;
    std::vector<Expected> entries;
  } files[] = {
      {"msdos-",
       {{"test1.dll", 462848, false},
        {"test2.exe", 12755, false},
        {"test3.txt", 929792, false},
        {"test4", -1, true}}},
      {"eplf-",
       {{"djb.html", 280, false},
        {"514", -1, true},
        {"514.html", 612, false},
        {"514", -1, true},
        {"This file name has spaces, commas, etc.", -1, false},
        {"secret", -1, false}}},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.prefix);
    const std::vector<std::string> lines = ReadLines(SharedListingStartingWith(file.prefix));
    // Equal counts mean that every line of these files is an entry and none is a header.
    ASSERT_EQ(lines.size(), file.entries.size());
    // The default clock is used here. These rows carry full dates or epoch seconds, and their
    // times are not compared.
    CFTPListParser parser;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(lines[i]);
      CRemoteFileInfo info;
      ASSERT_TRUE(parser.Parse(info, lines[i]));
      EXPECT_EQ(info.m_strName, file.entries[i].name);
      EXPECT_EQ(info.m_lSize, file.entries[i].size);
      EXPECT_EQ(info.m_bCanCWD, file.entries[i].canCWD);
    }
  }
}

// Lines a pyftpdlib server sent for a folder with files, sub-folders and
// symbolic links, captured on 2026-12-17.
TEST(FTPListParseTest, CapturedPyftpdlibListing) {
  struct Expected {
    std::string name;
    std::int64_t size;
    bool canCWD;
    bool canRETR;
    int timeType;
    std::int64_t time;
  };
  const std::int64_t recent = Utc(2026, 12, 17, 3, 27);
  const Expected rows[] = {
      {"data.bin", 123456, false, true, 2, recent},
      {"docs", 4096, true, false, 3, Utc(2019, 3, 4)},
      {"empty", 0, false, true, 2, recent},
      {"link-to-docs", 4, true, true, 2, recent},
      {"link-to-readme", 10, true, true, 2, recent},
      {"name with spaces.txt", 1, false, true, 2, recent},
      {"old.tar.gz", 0, false, true, 3, Utc(2019, 3, 4)},
      {"readme.txt", 6, false, true, 2, recent},
      {"sub folder", 4096, true, false, 2, recent},
  };
  const std::vector<std::string> lines = ReadLines(std::string(FTPCLIENT_TEST_INPUTS) + "/pyftpdlib-list.txt");
  ASSERT_EQ(lines.size(), std::size(rows));
  // The clock is three minutes after the listed times, so lines with a time of day fall in the
  // same year.
  CFTPListParser parser(FixedClock(Utc(2026, 12, 17, 3, 30)));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    CRemoteFileInfo info;
    ASSERT_TRUE(parser.Parse(info, lines[i]));
    EXPECT_EQ(info.m_strName, rows[i].name);
    EXPECT_EQ(info.m_lSize, rows[i].size);
    EXPECT_EQ(info.m_bCanCWD, rows[i].canCWD);
    EXPECT_EQ(info.m_bCanRETR, rows[i].canRETR);
    EXPECT_EQ(info.m_iTimeType, rows[i].timeType);
    EXPECT_EQ(info.m_tTime, rows[i].time);
    // Every line of this capture names root as the owner.
    EXPECT_EQ(info.m_strOwner, "root");
  }
}

namespace {

// The raw LIST answer a real server sends for `folder`, fetched over a passive
// data connection next to a CFTPClient control connection. Empty on failure
// (the test has failed then).
std::string FetchListing(nsFTP::CFTPClient& client, unsigned short controlPort) {
  using nsFTP::CCommand;
  nsFTP::CServerReply reply;
  // The server greets first, so its 220 must be read before any command is sent.
  EXPECT_TRUE(client.ReadReply(reply));
  EXPECT_STREQ(reply.Code().Value(), "220");
  EXPECT_TRUE(client.SendCommandAndReadReply(CCommand(CCommand::USER), {"anonymous"}, reply));
  EXPECT_TRUE(client.SendCommandAndReadReply(CCommand(CCommand::PASS), {"guest"}, reply));
  EXPECT_STREQ(reply.Code().Value(), "230");
  if (!client.SendCommandAndReadReply(CCommand(CCommand::PASV), {}, reply)) return {};
  int h1, h2, h3, h4, p1, p2;
  // The address and port come from the six numbers in parentheses. The port is p1*256+p2, so
  // 195,80 gives 50000.
  const std::size_t open = reply.Value().find('(');
  if (open == std::string::npos ||
      std::sscanf(reply.Value().c_str() + open, "(%d,%d,%d,%d,%d,%d)", &h1, &h2, &h3, &h4, &p1,
                  &p2) != 6) {
    ADD_FAILURE() << "unexpected PASV reply " << reply.Value();
    return {};
  }
  EXPECT_NE(p1 * 256 + p2, controlPort);

  std::string listing;
  try {
    auto data = nsSocket::CreateDefaultSocket();
    data->Create();
    // The connection goes to the loopback address and not to the address in the reply, because the
    // server runs on this host.
    data->Connect(data->GetHostByName("127.0.0.1", static_cast<unsigned short>(p1 * 256 + p2)));
    // LIST goes out after the data connection is open. A reply starting with '1' means the
    // transfer has begun.
    EXPECT_TRUE(client.SendCommandAndReadReply(CCommand(CCommand::LIST), {}, reply));
    EXPECT_EQ(reply.Code().Value()[0], '1') << reply.Value();
    char buffer[4096];
    // Reading stops when Receive returns zero or less, which ends the listing.
    for (int count; (count = data->Receive(buffer, sizeof buffer, 10)) > 0;) listing.append(buffer, count);
    data->Close();
  } catch (const nsSocket::CBlockingSocketException& e) {
    ADD_FAILURE() << e.GetMessageText();
    return {};
  }
  // The 226 comes on the control connection once the data connection is done. It is read only
  // after all the data has arrived.
  EXPECT_TRUE(client.ReadReply(reply));
  EXPECT_STREQ(reply.Code().Value(), "226");
  EXPECT_EQ(client.Logout(), 0);
  return listing;
}

}  // namespace

// The client's own parser reads what a live pyftpdlib server sends for files,
// folders and symbolic links, new and old.
TEST(FTPListParseTest, LinesFromARealServer) {
  namespace fs = std::filesystem;
  testsupport::TempDir root;
  const fs::path folder(root.path());
  testsupport::WriteFile(root.File("readme.txt"), "hello\n");
  testsupport::WriteFile(root.File("data.bin"), std::string(123456, 'x'));
  testsupport::WriteFile(root.File("empty"), "");
  testsupport::WriteFile(root.File("name with spaces.txt"), "x");
  testsupport::WriteFile(root.File("old.tar.gz"), "old");
  fs::create_directory(folder / "docs");
  fs::create_directory(folder / "sub folder");
  // A link's listed size is the length of its target, so "readme.txt" gives 10 and "docs" gives 4,
  // as the table below expects.
  fs::create_symlink("readme.txt", folder / "link-to-readme");
  fs::create_directory_symlink("docs", folder / "link-to-docs");
  // Over half a year old: listed with its year instead of a time of day.
  const auto age = std::chrono::hours(24 * 400);
  // The write time is set back 400 days, past the point where the listing shows a year instead of
  // a time.
  fs::last_write_time(folder / "old.tar.gz", fs::last_write_time(folder / "old.tar.gz") - age);
  // now is taken before the server starts, as the reference for the time checks below.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));

  testsupport::FtpServer server(root.path());
  ASSERT_NE(0, server.port()) << server.error();
  auto socket = nsSocket::CreateDefaultSocket();
  socket->Create();
  socket->Connect(socket->GetHostByName("127.0.0.1", server.port()));
  nsFTP::CFTPClient client(std::move(socket), 10, 2048, 0, "/");
  const std::string listing = FetchListing(client, server.port());
  ASSERT_FALSE(listing.empty());

  struct Expected {
    std::int64_t size;  // kFolder: whatever the file system gives a folder
    bool canCWD;
    bool canRETR;
  };
  // No entry has a size of -2, so this marks folders whose size is not compared.
  constexpr std::int64_t kFolder = -2;
  const std::map<std::string, Expected> expected = {
      {"readme.txt", {6, false, true}},      {"data.bin", {123456, false, true}},
      {"empty", {0, false, true}},           {"name with spaces.txt", {1, false, true}},
      {"old.tar.gz", {3, false, true}},      {"docs", {kFolder, true, false}},
      {"sub folder", {kFolder, true, false}},     {"link-to-readme", {10, true, true}},
      {"link-to-docs", {4, true, true}},
  };
  std::map<std::string, nsFTP::CRemoteFileInfo> seen;
  std::size_t start = 0;
  // The answer is split at each CR LF. start ends up at the size of the answer only when the last
  // line also ended with CR LF.
  for (std::size_t end; (end = listing.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = listing.substr(start, end - start);
    SCOPED_TRACE(line);
    nsFTP::CRemoteFileInfo info;
    // The client's own parser and clock read the line, just as the client would in use.
    ASSERT_TRUE(client.GetListParser().Parse(info, line));
    // Entries are keyed by name, so the server's order does not matter. A name repeated in the
    // listing would reduce the count checked below.
    seen[info.m_strName] = info;
  }
  EXPECT_EQ(start, listing.size()) << "the answer ends with CR LF";
  ASSERT_EQ(seen.size(), expected.size());
  for (const auto& [name, want] : expected) {
    SCOPED_TRACE(name);
    ASSERT_EQ(seen.count(name), 1u);
    const nsFTP::CRemoteFileInfo& info = seen[name];
    if (want.size != kFolder) {
      EXPECT_EQ(info.m_lSize, want.size);
    }
    EXPECT_EQ(info.m_iSizeType, 1);
    EXPECT_EQ(info.m_bCanCWD, want.canCWD);
    EXPECT_EQ(info.m_bCanRETR, want.canRETR);
    if (name == "old.tar.gz") {
      EXPECT_EQ(info.m_iTimeType, 3);
      // The listing shows only the date for this file, so the tolerance is a whole day plus a
      // minute.
      EXPECT_NEAR(static_cast<double>(info.m_tTime), static_cast<double>(now - 400 * 86400), 86400.0 + 60);
    } else {
      // A time of day in the current year, as UTC to the minute.
      EXPECT_EQ(info.m_iTimeType, 2);
      // Five minutes covers cutting to whole minutes and the time between writing the files and
      // reading the clock.
      EXPECT_NEAR(static_cast<double>(info.m_tTime), static_cast<double>(now), 300.0);
    }
  }
}
