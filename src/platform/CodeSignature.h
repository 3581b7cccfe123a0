// Signed shared libraries: appending a signature, checking it, loading only
// what was checked.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

struct LoadedLibrary;

// A signed library file is the library's bytes followed by a signature block:
// the signature (DER, ECDSA over P-256 or RSA PKCS#1 v1.5 of 2048 bits or more,
// over the SHA-256 digest of the library bytes), the signature's length as four
// bytes little-endian and the eight bytes of kSignatureTrailer. Loaders ignore
// bytes after the end of an ELF image, so a signed file still loads as it is.
extern const char kSignatureTrailer[9];

// Trusted keys and signing keys may be PEM text or DER bytes.

// Appends a signature block made with `privateKey` to `libraryBytes` and
// stores the result in `*signedBytes`. False, with `*error`, when the key
// cannot be used.
bool SignLibraryBytes(const std::string& libraryBytes, const std::string& privateKey,
                      std::string* signedBytes, std::string* error);

// Checks the signature block at the end of `signedBytes` against
// `trustedPublicKey`. On success `*libraryLength` receives the number of
// leading bytes the signature covers. False, with `*error`, when the block is
// missing or malformed, the key is empty or unusable, or the signature does
// not verify.
bool VerifySignedBytes(const std::string& signedBytes, const std::string& trustedPublicKey,
                       std::size_t* libraryLength, std::string* error);

// Reads the file at `path` once, checks its signature against
// `trustedPublicKey` and loads exactly the bytes checked, so a file changed
// after the check cannot slip other code in. Null, with `*error`, on any
// failure; then nothing of the file has run. Each successful call loads its
// own copy, which is never unloaded.
LoadedLibrary* LoadSignedLibraryFile(const std::string& path, const std::string& trustedPublicKey,
                                     std::string* error);

}  // namespace platform
