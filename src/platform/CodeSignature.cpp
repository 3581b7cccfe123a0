// Signature blocks checked with mbedTLS; checked bytes loaded from a sealed
// in-memory file.
#include "platform/CodeSignature.h"

#include <fcntl.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/pk.h>
#include <mbedtls/sha256.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/DynamicLibrary.h"
#include "platform/FileDescriptor.h"

namespace platform {

const char kSignatureTrailer[9] = "QRNSIG01";

namespace {

constexpr std::size_t kTrailerSize = 8;
constexpr std::size_t kLengthSize = 4;
// Far above any RSA-8192 or ECDSA signature; keeps a forged length harmless.
constexpr std::size_t kMaxSignatureSize = 4096;
// Plug-ins are small; refuse to read a huge file into memory.
constexpr std::size_t kMaxLibraryFileSize = 512u * 1024u * 1024u;

std::string MbedError(const char* what, int code) {
  char text[128];
  mbedtls_strerror(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

// RAII for the mbedTLS key context.
class PkContext {
 public:
  PkContext() { mbedtls_pk_init(&m_ctx); }
  ~PkContext() { mbedtls_pk_free(&m_ctx); }
  PkContext(const PkContext&) = delete;
  PkContext& operator=(const PkContext&) = delete;
  mbedtls_pk_context* get() { return &m_ctx; }

 private:
  mbedtls_pk_context m_ctx;
};

// PEM input must reach mbedTLS with its terminating zero counted; DER without.
std::size_t KeyInputLength(const std::string& key) {
  return key.find("-----BEGIN") != std::string::npos ? key.size() + 1 : key.size();
}

// Only the two key kinds and sizes the signing side is meant to use.
bool AcceptableKey(mbedtls_pk_context* pk, std::string* error) {
  switch (mbedtls_pk_get_type(pk)) {
    case MBEDTLS_PK_ECKEY:
    case MBEDTLS_PK_ECDSA:
      if (mbedtls_pk_ec(*pk)->grp.id == MBEDTLS_ECP_DP_SECP256R1) return true;
      *error = "elliptic-curve key is not on P-256";
      return false;
    case MBEDTLS_PK_RSA:
      if (mbedtls_pk_get_bitlen(pk) >= 2048) return true;
      *error = "RSA key shorter than 2048 bits";
      return false;
    default:
      *error = "key is neither ECDSA P-256 nor RSA";
      return false;
  }
}

bool Digest(const unsigned char* data, std::size_t size, unsigned char digest[32], std::string* error) {
  int rc = mbedtls_sha256_ret(data, size, digest, 0);
  if (rc != 0) {
    *error = MbedError("SHA-256 failed", rc);
    return false;
  }
  return true;
}

// A sealed anonymous file holding exactly `bytes`: nobody, this process
// included, can change it after the check. Invalid when the system offers none.
UniqueFd SealedMemoryFile(const char* data, std::size_t size) {
  UniqueFd fd(memfd_create("querrin-plugin", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.valid()) return fd;
  if (!WriteAll(fd.get(), data, size, nullptr) ||
      fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    fd.reset();
  }
  return fd;
}

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

bool SignLibraryBytes(const std::string& libraryBytes, const std::string& privateKey,
                      std::string* signedBytes, std::string* error) {
  std::string localError;
  if (!error) error = &localError;
  PkContext pk;
  int rc = mbedtls_pk_parse_key(pk.get(), reinterpret_cast<const unsigned char*>(privateKey.c_str()),
                                KeyInputLength(privateKey), nullptr, 0);
  if (rc != 0) {
    *error = MbedError("cannot read the private key", rc);
    return false;
  }
  if (!AcceptableKey(pk.get(), error)) return false;

  unsigned char digest[32];
  if (!Digest(reinterpret_cast<const unsigned char*>(libraryBytes.data()), libraryBytes.size(), digest, error))
    return false;

  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  mbedtls_entropy_init(&entropy);
  mbedtls_ctr_drbg_init(&drbg);
  static const char kPersonalisation[] = "querrin-sign";
  unsigned char signature[MBEDTLS_PK_SIGNATURE_MAX_SIZE];
  std::size_t signatureSize = 0;
  rc = mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy,
                             reinterpret_cast<const unsigned char*>(kPersonalisation), sizeof kPersonalisation - 1);
  if (rc == 0)
    rc = mbedtls_pk_sign(pk.get(), MBEDTLS_MD_SHA256, digest, sizeof digest, signature, &signatureSize,
                         mbedtls_ctr_drbg_random, &drbg);
  mbedtls_ctr_drbg_free(&drbg);
  mbedtls_entropy_free(&entropy);
  if (rc != 0) {
    *error = MbedError("signing failed", rc);
    return false;
  }

  std::string out = libraryBytes;
  out.append(reinterpret_cast<const char*>(signature), signatureSize);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((signatureSize >> (8 * i)) & 0xFF));
  out.append(kSignatureTrailer, kTrailerSize);
  *signedBytes = std::move(out);
  return true;
}

bool VerifySignedBytes(const std::string& signedBytes, const std::string& trustedPublicKey,
                       std::size_t* libraryLength, std::string* error) {
  std::string localError;
  if (!error) error = &localError;
  if (trustedPublicKey.empty()) {
    *error = "no trusted signing key is configured";
    return false;
  }
  const std::size_t size = signedBytes.size();
  if (size < kTrailerSize + kLengthSize ||
      signedBytes.compare(size - kTrailerSize, kTrailerSize, kSignatureTrailer, kTrailerSize) != 0) {
    *error = "file carries no signature";
    return false;
  }
  const unsigned char* lengthBytes =
      reinterpret_cast<const unsigned char*>(signedBytes.data()) + size - kTrailerSize - kLengthSize;
  std::size_t signatureSize = 0;
  for (int i = 3; i >= 0; --i) signatureSize = (signatureSize << 8) | lengthBytes[i];
  if (signatureSize == 0 || signatureSize > kMaxSignatureSize ||
      signatureSize > size - kTrailerSize - kLengthSize) {
    *error = "malformed signature block";
    return false;
  }
  const std::size_t covered = size - kTrailerSize - kLengthSize - signatureSize;

  PkContext pk;
  int rc = mbedtls_pk_parse_public_key(pk.get(), reinterpret_cast<const unsigned char*>(trustedPublicKey.c_str()),
                                       KeyInputLength(trustedPublicKey));
  if (rc != 0) {
    *error = MbedError("cannot read the trusted key", rc);
    return false;
  }
  if (!AcceptableKey(pk.get(), error)) return false;

  unsigned char digest[32];
  const auto* data = reinterpret_cast<const unsigned char*>(signedBytes.data());
  if (!Digest(data, covered, digest, error)) return false;
  rc = mbedtls_pk_verify(pk.get(), MBEDTLS_MD_SHA256, digest, sizeof digest, data + covered, signatureSize);
  if (rc != 0) {
    *error = MbedError("signature does not verify", rc);
    return false;
  }
  if (libraryLength) *libraryLength = covered;
  return true;
}

LoadedLibrary* LoadSignedLibraryFile(const std::string& path, const std::string& trustedPublicKey,
                                     std::string* error) {
  std::string localError;
  if (!error) error = &localError;
  if (trustedPublicKey.empty()) {
    *error = "no trusted signing key is configured";
    return nullptr;
  }
  // A FIFO or device in the plug-in's place is refused, never waited on.
  std::string bytes;
  if (ReadRegularFile(path, &bytes, kMaxLibraryFileSize, error) != OpenRegular::kOpened) return nullptr;
  std::size_t covered = 0;
  if (!VerifySignedBytes(bytes, trustedPublicKey, &covered, error)) {
    *error = path + ": " + *error;
    return nullptr;
  }

  // The loader reads the checked copy, never the file again. Its descriptor
  // stays open for good: the loader remembers libraries by the name they were
  // opened under, and a reused descriptor number would make a later plug-in
  // resolve to this one.
  UniqueFd memoryFd = SealedMemoryFile(bytes.data(), covered);
  if (!memoryFd.valid()) {
    *error = path + ": cannot hold the checked library in memory: " + std::strerror(errno);
    return nullptr;
  }
  LoadedLibrary* library = LoadLibraryFile(FdPath(memoryFd.get()), error);
  if (!library) {
    *error = path + ": " + *error;
    return nullptr;
  }
  memoryFd.release();
  return library;
}

}  // namespace platform
