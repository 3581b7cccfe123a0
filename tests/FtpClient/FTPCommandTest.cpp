// FTP command table: rows, command lines and the shared row pointers.
#include "FtpClient/FTPCommand.h"

#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/FailingAllocation.h"

namespace {

using nsFTP::CCommand;
using nsFTP::CCommandArgs;
using testsupport::FailingAllocation;
using testsupport::NewBytesInUse;

// The first loop covers every number from 0 to kCommandCount - 1. The second loop checks one
// number just below that range, one just past it and one far past it; each must throw
// std::out_of_range both from FindInfo and from the name lookup of a CCommand built with it.
TEST(FTPCommandTest, EveryNumberFrom0To37HasARowAndNoOtherDoes) {
  for (int number = 0; number < CCommand::kCommandCount; ++number) {
    SCOPED_TRACE(number);
    const auto& info = CCommand::FindInfo(number);
    EXPECT_FALSE(info.GetName().empty());
    // The syntax text starts with the word and ends with the line end.
    EXPECT_EQ(0u, info.GetSyntax().find(info.GetName()));
    // rfind finds the last "<CRLF>". Equality with the size minus its six characters means nothing
    // follows it. For example, "RETR <SP> <pathname> <CRLF>" has 27 characters and rfind gives 21.
    EXPECT_EQ(info.GetSyntax().size() - 6, info.GetSyntax().rfind("<CRLF>"));
    // No row may have more optional arguments than it allows in total.
    EXPECT_LE(info.GetOptionalArgs(), info.GetMaxArgs());
  }
  for (int number : {-1, 38, 1000}) {
    SCOPED_TRACE(number);
    EXPECT_THROW(CCommand::FindInfo(number), std::out_of_range);
    EXPECT_THROW(CCommand(number).GetCommandName(), std::out_of_range);
  }
}

// Number 37 is given as a plain literal. It carries a second MLSD row that differs from the
// CCommand::MLSD row only in its kind.
TEST(FTPCommandTest, RowsThatDifferFromTheUsualKindOrDirection) {
  const struct {
    int number;
    const char* word;
    unsigned maxArgs, optionalArgs;
    int kind, direction;
  } rows[] = {
      {CCommand::ABOR, "ABOR", 0, 0, 1, 2},  {CCommand::ALLO, "ALLO", 3, 2, 1, 2},
      {CCommand::APPE, "APPE", 1, 0, 1, 1},  {CCommand::CWD, "CWD", 1, 0, 1, 2},
      {CCommand::LIST, "LIST", 1, 1, 1, 0},  {CCommand::MDTM, "MDTM", 1, 0, 2, 2},
      {CCommand::MODE, "MODE", 1, 0, 1, 2},  {CCommand::MLSD, "MLSD", 1, 1, 1, 0},
      {CCommand::OPEN, "OPEN", 1, 0, 0, 2},  {CCommand::PWD, "PWD", 0, 0, 1, 2},
      {CCommand::QUIT, "QUIT", 0, 0, 1, 2},  {CCommand::RETR, "RETR", 1, 0, 1, 0},
      {CCommand::SIZE, "SIZE", 1, 0, 2, 2},  {CCommand::STOR, "STOR", 1, 0, 1, 1},
      {CCommand::STOU, "STOU", 0, 0, 1, 1},  {CCommand::FEAT, "FEAT", 0, 0, 1, 2},
      {37, "MLSD", 1, 1, 2, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.number);
    const auto& info = CCommand::FindInfo(row.number);
    EXPECT_EQ(row.word, info.GetName());
    // The static table and a CCommand instance must agree on the word.
    EXPECT_EQ(row.word, CCommand(row.number).GetCommandName());
    EXPECT_EQ(row.maxArgs, info.GetMaxArgs());
    EXPECT_EQ(row.optionalArgs, info.GetOptionalArgs());
    EXPECT_EQ(row.kind, info.GetKind());
    EXPECT_EQ(row.direction, info.GetDataDirection());
  }
  EXPECT_EQ("RETR <SP> <pathname> <CRLF>", CCommand::FindInfo(CCommand::RETR).GetSyntax());
  // These pin the enumeration values, so renumbering the commands breaks this test.
  EXPECT_EQ(18, CCommand::PWD);
  EXPECT_EQ(5, CCommand::CWD);
  EXPECT_EQ(19, CCommand::QUIT);
  EXPECT_EQ(0, CCommand::ABOR);
}

// The word comes first, then each argument after one space. Empty arguments are dropped, so {"",
// "pub"} gives "CWD pub" and {""} gives only "LIST".
TEST(FTPCommandTest, FormatsTheWordAndEachNonEmptyArgument) {
  const struct {
    int number;
    CCommandArgs args;
    const char* line;
  } rows[] = {
      {CCommand::QUIT, {}, "QUIT"},
      {CCommand::CWD, {"", "pub"}, "CWD pub"},
      {CCommand::RETR, {"a.txt"}, "RETR a.txt"},
      {CCommand::LIST, {""}, "LIST"},
      {CCommand::ALLO, {"512", "R", "1024"}, "ALLO 512 R 1024"},
      // Argument counts are not checked and nothing is quoted.
      {CCommand::NOOP, {"x y", "z"}, "NOOP x y z"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(row.line, CCommand(row.number).FormatCommandLine(row.args));
  }
}

TEST(FTPCommandTest, AddingAKnownNumberKeepsTheOldRow) {
  // This lookup builds the table first. The AddCommandInfo call then meets an existing row for PWD
  // and must leave that row in place.
  CCommand::FindInfo(0);
  CCommand::AddCommandInfo(CCommand::PWD, "XPWD", "XPWD <CRLF>", 0, 0, 1, 2);
  EXPECT_EQ("PWD", CCommand(CCommand::PWD).GetCommandName());
}

TEST(FTPCommandTest, RunningOutOfMemoryWhileBuildingTheTableLeaksNothing) {
  // Every allocation the build makes is made to fail once, in turn; each
  // failure leaves nothing behind, and the next use builds the whole table.
  long failures = 0;
  // nth counts up until the first round whose failure never fires; that round's break ends the
  // loop.
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    // The table is emptied so that each round rebuilds it from nothing. The byte count is taken
    // after that, so any leak from the failed build shows as a difference.
    CCommand::ResetCommandTableForTesting();
    const std::size_t before = NewBytesInUse();
    bool threw = false;
    {
      FailingAllocation failing(nth);
      try {
        CCommand::FindInfo(CCommand::QUIT);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      // This catches a bad_alloc that came from elsewhere, and also an injected failure that the
      // build swallowed.
      EXPECT_EQ(threw, failing.Fired());
    }
    if (!threw) break;
    ++failures;
    // Once the failing scope ends, allocation works again. These lookups must build the whole
    // table, so an early row and a late row are both checked.
    EXPECT_EQ(before, NewBytesInUse());
    EXPECT_EQ("ACCT", CCommand(CCommand::ACCT).GetCommandName());
    EXPECT_EQ("MLSD", CCommand::FindInfo(CCommand::MLSD_KIND2).GetName());
  }
  // Three allocations or more for each of the 38 rows.
  EXPECT_GE(failures, 3 * CCommand::kCommandCount);
}

// Counts live instances so the tests can see when the holder deletes its row.
struct Counted {
  // Counts the constructor and copy-constructor calls minus the destructor calls.
  static int live;
  int value;
  explicit Counted(int v) : value(v) { ++live; }
  // Copies count as well, so the clone that an unshareable holder makes is seen in live.
  Counted(const Counted& other) : value(other.value) { ++live; }
  ~Counted() { --live; }
};
int Counted::live = 0;

TEST(RCIPtrTest, CopiesShareOneHolderAndTheLastOneDeletesTheObject) {
  {
    nsSmartPointer::RCIPtr<Counted> first(new Counted(7));
    EXPECT_EQ(1, first.Holder().RefCount());
    {
      nsSmartPointer::RCIPtr<Counted> second(first);
      EXPECT_EQ(2, first.Holder().RefCount());
      EXPECT_EQ(first.get(), second.get());
      nsSmartPointer::RCIPtr<Counted> third(new Counted(8));
      // third's own object loses its only reference here. live drops back to 1 while the shared
      // count rises to 3.
      third = second;
      EXPECT_EQ(3, first.Holder().RefCount());
      EXPECT_EQ(1, Counted::live);
    }
    // Leaving the scope released second and third, but the object stays alive through first.
    EXPECT_EQ(1, first.Holder().RefCount());
    EXPECT_EQ(1, Counted::live);
  }
  EXPECT_EQ(0, Counted::live);
}

TEST(RCIPtrTest, AHolderThatCannotBeAllocatedDeletesTheObject) {
  // before is read ahead of the Counted allocation. Matching it afterwards proves that the
  // object's memory was returned too.
  const std::size_t before = NewBytesInUse();
  Counted* object = new Counted(7);
  {
    // Only the holder allocation falls inside this scope. The pointer must delete the object it
    // was handed before the bad_alloc escapes.
    FailingAllocation failing(1);
    EXPECT_THROW(nsSmartPointer::RCIPtr<Counted> pointer(object), std::bad_alloc);
  }
  EXPECT_EQ(0, Counted::live);
  EXPECT_EQ(before, NewBytesInUse());
}

TEST(RCIPtrTest, AFailedCopyOfAnUnshareableHolderChangesNothing) {
  {
    nsSmartPointer::RCIPtr<Counted> first(new Counted(7));
    nsSmartPointer::RCIPtr<Counted> second(new Counted(8));
    first.Holder().MarkUnshareable();
    // Copying from an unshareable holder allocates more than once. Failing the first and then the
    // second allocation must each leave second holding 8 with a count of 1.
    for (long nth : {1, 2}) {
      SCOPED_TRACE(nth);
      FailingAllocation failing(nth);
      EXPECT_THROW(second = first, std::bad_alloc);
      EXPECT_EQ(8, second->value);
      EXPECT_EQ(1, second.Holder().RefCount());
      EXPECT_EQ(1, first.Holder().RefCount());
      EXPECT_EQ(2, Counted::live);
    }
    // With allocation working, the assignment clones the object: the value is 7, but the address
    // differs from first's.
    second = first;
    EXPECT_EQ(7, second->value);
    EXPECT_NE(first.get(), second.get());
  }
  EXPECT_EQ(0, Counted::live);
}

TEST(RCIPtrTest, AnUnshareableHolderGivesCopiesTheirOwnObject) {
  {
    nsSmartPointer::RCIPtr<Counted> first(new Counted(7));
    first.Holder().MarkUnshareable();
    // The copy gets its own clone made through Counted's copy constructor, so live is 2 and the
    // new holder counts only one pointer.
    nsSmartPointer::RCIPtr<Counted> second(first);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(7, second->value);
    EXPECT_EQ(2, Counted::live);
    EXPECT_EQ(1, second.Holder().RefCount());
  }
  EXPECT_EQ(0, Counted::live);
}

}  // namespace
