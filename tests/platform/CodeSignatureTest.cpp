// Signing, checking and loading signed libraries with real keys and libraries.
#include "platform/CodeSignature.h"

#include <string>

#include <gtest/gtest.h>

using namespace std::string_literals;

#include "platform/DynamicLibrary.h"
#include "support/TempDir.h"

namespace {

using testsupport::ReadFile;

// Signs `bytes` with the key read from `keyFile`. A failed signing is reported as a test failure
// with its error, and the caller then gets whatever SignLibraryBytes left in `signedBytes`.
std::string Sign(const std::string& bytes, const std::string& keyFile) {
  std::string signedBytes, error;
  EXPECT_TRUE(platform::SignLibraryBytes(bytes, ReadFile(keyFile), &signedBytes, &error)) << error;
  return signedBytes;
}

// Calls `querrin_test_answer` as an `int()` function. A symbol that is not found gives -1, so the
// comparisons with 42 and 43 fail instead of crashing.
int Answer(platform::LoadedLibrary* library) {
  auto answer = reinterpret_cast<int (*)()>(platform::FindLibrarySymbol(library, "querrin_test_answer"));
  return answer ? answer() : -1;
}

TEST(CodeSignatureTest, SignedBytesVerifyAndCoverTheLibrary) {
  // The `s` literal keeps the bytes after the embedded zero, so signing and the `covered` count
  // must handle a library that is not a C string.
  const std::string library = "library bytes\0with a zero"s;
  const struct {
    const char* signingKey;
    const char* publicKey;
  } rows[] = {{QUERRIN_TEST_SIGNING_KEY, QUERRIN_TEST_PUBLIC_KEY}, {QUERRIN_RSA_SIGNING_KEY, QUERRIN_RSA_PUBLIC_KEY}};
  // Each signing key is checked against its own public key, once for each of the two key pairs.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.signingKey);
    const std::string signedBytes = Sign(library, row.signingKey);
    // The signed output begins with the library bytes unchanged and ends with the 8-byte trailer.
    // `covered` equal to the library size means the appended signature block is not counted as
    // library.
    ASSERT_EQ(signedBytes.compare(0, library.size(), library), 0);
    EXPECT_EQ(signedBytes.substr(signedBytes.size() - 8), platform::kSignatureTrailer);
    std::size_t covered = 0;
    std::string error;
    EXPECT_TRUE(platform::VerifySignedBytes(signedBytes, ReadFile(row.publicKey), &covered, &error)) << error;
    EXPECT_EQ(covered, library.size());
  }
}

TEST(CodeSignatureTest, DamagedOrForeignSignaturesFail) {
  const std::string library(1000, 'x');
  const std::string good = Sign(library, QUERRIN_TEST_SIGNING_KEY);
  const std::string trusted = ReadFile(QUERRIN_TEST_PUBLIC_KEY);
  // Each row gets its own copy of the good signed file with the lowest bit of one byte toggled.
  // For example, offset 500 lands in the 1000-byte library and offset 1010 lands just past it, in
  // the signature.
  auto flip = [&](std::size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
    std::string key;
  } rows[] = {
      {"unsigned", library, trusted},
      {"empty file", "", trusted},
      {"byte flipped in the library", flip(500), trusted},
      {"byte flipped in the signature", flip(library.size() + 10), trusted},
      {"byte flipped in the length", flip(good.size() - 12), trusted},
      {"byte flipped in the trailer", flip(good.size() - 1), trusted},
      {"truncated", good.substr(0, good.size() - 1), trusted},
      {"only the trailer", good.substr(good.size() - 12), trusted},
      {"signed by another key", Sign(library, QUERRIN_OTHER_SIGNING_KEY), trusted},
      {"no trusted key", good, ""},
      {"unreadable trusted key", good, "not a key"},
      {"library appended after the signature", good + library, trusted},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string error;
    // Preset to a value no verification would report, so the last check shows that a failed
    // verification leaves `covered` untouched.
    std::size_t covered = 12345;
    EXPECT_FALSE(platform::VerifySignedBytes(row.bytes, row.key, &covered, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(covered, 12345u);
  }
}

TEST(CodeSignatureTest, UnusableSigningKeysAreRefused) {
  std::string signedBytes, error;
  // Both an empty key and a public key given in place of a signing key must be refused. Only the
  // second call's error is checked.
  EXPECT_FALSE(platform::SignLibraryBytes("x", "", &signedBytes, &error));
  EXPECT_FALSE(platform::SignLibraryBytes("x", ReadFile(QUERRIN_TEST_PUBLIC_KEY), &signedBytes, &error));
  EXPECT_FALSE(error.empty());
}

TEST(CodeSignatureTest, LoadsSignedLibrariesEachFromItsOwnFile) {
  const std::string trusted = ReadFile(QUERRIN_TEST_PUBLIC_KEY);
  std::string error;
  // Two different signed libraries loaded together must each keep their own symbols, which the
  // answers 42 and 43 tell apart.
  platform::LoadedLibrary* first = platform::LoadSignedLibraryFile(QUERRIN_TEST_SIGNED_DYNLIB, trusted, &error);
  ASSERT_NE(first, nullptr) << error;
  platform::LoadedLibrary* second = platform::LoadSignedLibraryFile(QUERRIN_TEST_SIGNED_DYNLIB2, trusted, &error);
  ASSERT_NE(second, nullptr) << error;
  EXPECT_EQ(Answer(first), 42);
  EXPECT_EQ(Answer(second), 43);
  // Loading again works and the earlier handles stay valid.
  EXPECT_NE(platform::LoadSignedLibraryFile(QUERRIN_TEST_SIGNED_DYNLIB, trusted, &error), nullptr) << error;
  EXPECT_EQ(Answer(first), 42);
}

TEST(CodeSignatureTest, RefusesToLoadWhatDoesNotVerify) {
  testsupport::TempDir dir;
  const std::string good = ReadFile(QUERRIN_TEST_SIGNED_DYNLIB);
  std::string flipped = good;
  // One flipped bit in the middle of a real signed library is enough to fail verification.
  flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x40);
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"unsigned.so", ReadFile(QUERRIN_TEST_DYNLIB)},
      {"flipped.so", flipped},
      {"truncated.so", good.substr(0, good.size() - 3)},
      {"other.so", Sign(ReadFile(QUERRIN_TEST_DYNLIB), QUERRIN_OTHER_SIGNING_KEY)},
  };
  const std::string trusted = ReadFile(QUERRIN_TEST_PUBLIC_KEY);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::WriteFile(dir.File(row.name), row.bytes);
    std::string error;
    EXPECT_EQ(platform::LoadSignedLibraryFile(dir.File(row.name), trusted, &error), nullptr);
    // Each refusal must name the file it refused.
    EXPECT_NE(error.find(row.name), std::string::npos) << error;
  }
  std::string error;
  // A missing file, a directory and an empty trusted key are all refused. Only the last call's
  // error is checked.
  EXPECT_EQ(platform::LoadSignedLibraryFile(dir.File("missing.so"), trusted, &error), nullptr);
  EXPECT_EQ(platform::LoadSignedLibraryFile(dir.path(), trusted, &error), nullptr);
  EXPECT_EQ(platform::LoadSignedLibraryFile(QUERRIN_TEST_SIGNED_DYNLIB, "", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
