// Loading a real shared library and finding its exports.
#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

TEST(DynamicLibraryTest, LoadsLibraryAndFindsExport) {
  std::string error;
  platform::LoadedLibrary* library = platform::LoadLibraryFile(QUERRIN_TEST_DYNLIB, &error);
  ASSERT_NE(library, nullptr) << error;
  // FindLibrarySymbol returns an untyped address; the cast to int(*)() matches the extern "C"
  // export, whose unmangled name is what makes the plain-name lookup work.
  auto answer = reinterpret_cast<int (*)()>(platform::FindLibrarySymbol(library, "querrin_test_answer"));
  ASSERT_NE(answer, nullptr);
  // Only the module built without QUERRIN_TEST_SECOND_MODULE answers 42, so this tells that build
  // apart from the one answering 43.
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(platform::FindLibrarySymbol(library, "no_such_export"), nullptr);
  // A second load of the same file gives the same, still loaded library.
  EXPECT_EQ(platform::LoadLibraryFile(QUERRIN_TEST_DYNLIB, nullptr), library);
}

TEST(DynamicLibraryTest, FailuresReturnNullWithReason) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("garbage.so"), "not a shared library");
  const struct {
    std::string path;
  } rows[] = {{""}, {dir.File("missing.so")}, {dir.File("garbage.so")}, {dir.path()}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    std::string error;
    EXPECT_EQ(platform::LoadLibraryFile(row.path, &error), nullptr);
    EXPECT_FALSE(error.empty());
  }
  // A null library gives null instead of a lookup.
  EXPECT_EQ(platform::FindLibrarySymbol(nullptr, "querrin_test_answer"), nullptr);
}

}  // namespace
