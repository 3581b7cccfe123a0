// Tests of the gathered standard output: order with everything else printed,
// blocks of any size, and the terminal case.
#include "schema/StdoutBatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "support/CaptureOutput.h"

using schemaoutput::Print;
using schemaoutput::StdoutBatch;

TEST(StdoutBatchTest, KeepsOrderWithOutputBeforeInsideAndAfter) {
  testsupport::CaptureStdout out;
  std::printf("before ");  // left in stdio's buffer: no line break yet
  {
    StdoutBatch batch;
    batch.AppendTraceLine("CREATE", 6);
    Print("message %d\n", 1);
    batch.AppendTraceLine("(", 1);
    EXPECT_EQ(StdoutBatch::OfThisThread(), &batch);
  }
  EXPECT_EQ(StdoutBatch::OfThisThread(), nullptr);
  Print("after %s\n", "it");
  EXPECT_EQ(out.Finish(), "before <CREATE>\nmessage 1\n<(>\nafter it\n");
}

TEST(StdoutBatchTest, TextsOfAnySizeCrossBlockBoundariesWhole) {
  std::string expected;
  testsupport::CaptureStdout out;
  {
    StdoutBatch batch;
    for (std::size_t length : {0u, 1u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 500u, 40000u, 70000u}) {
      SCOPED_TRACE(length);
      const std::string token(length, static_cast<char>('a' + length % 26));
      batch.AppendTraceLine(token.data(), token.size());
      expected += "<" + token + ">\n";
    }
    // A message longer than Print's own buffer, and one filling whole blocks.
    const std::string longText(3000, 'm');
    Print("%s\n", longText.c_str());
    expected += longText + "\n";
    for (int i = 0; i < 5000; ++i) {
      batch.AppendTraceLine("tok", 3);
      expected += "<tok>\n";
    }
    batch.Append("tail", 4);
    expected += "tail";
  }
  EXPECT_EQ(out.Finish(), expected);
}

TEST(StdoutBatchTest, FlushHandsTheTextToStdioAtOnce) {
  testsupport::CaptureStdout out;
  StdoutBatch batch;
  batch.AppendTraceLine("a", 1);
  batch.Flush();
  // Someone printing straight to stdio after a flush comes after the text.
  std::printf("direct\n");
  batch.AppendTraceLine("b", 1);
  batch.Flush();
  batch.Flush();  // nothing left: writes nothing
  std::fflush(stdout);
  EXPECT_EQ(out.Finish(), "<a>\ndirect\n<b>\n");
}

TEST(StdoutBatchTest, AnInnerBatchHandsBackToTheOuterOne) {
  testsupport::CaptureStdout out;
  {
    StdoutBatch outer;
    Print("1\n");
    {
      StdoutBatch inner;  // writes what the outer one gathered first
      EXPECT_EQ(StdoutBatch::OfThisThread(), &inner);
      Print("2\n");
    }
    EXPECT_EQ(StdoutBatch::OfThisThread(), &outer);
    Print("3\n");
  }
  EXPECT_EQ(out.Finish(), "1\n2\n3\n");
}

TEST(StdoutBatchTest, AnotherThreadPrintsOnlyAfterTheBatch) {
  testsupport::CaptureStdout out;
  std::promise<bool> lockTaken;
  std::thread other;
  {
    StdoutBatch batch;
    batch.AppendTraceLine("first", 5);
    other = std::thread([&lockTaken] {
      // The batch holds standard output's lock: this thread cannot take it,
      const bool taken = ftrylockfile(stdout) == 0;
      if (taken) funlockfile(stdout);
      lockTaken.set_value(taken);
      // so its batch-less Print, straight to stdio, waits for the batch to
      // end, however soon it comes.
      Print("other thread\n");
      std::fflush(stdout);
    });
    EXPECT_FALSE(lockTaken.get_future().get());
    batch.AppendTraceLine("second", 6);
  }
  other.join();
  EXPECT_EQ(out.Finish(), "<first>\n<second>\nother thread\n");
}
