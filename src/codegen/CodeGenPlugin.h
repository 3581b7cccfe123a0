// Host side of a code-generation plug-in library.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

class CDbTable;

namespace platform {
struct LoadedLibrary;
}

// A code-generation plug-in: a signed shared library exporting, with C names,
//   void SetSrcFolder(const char* folderName);
//   void fnCreateSrc(const char* table, int length, const char* archive);
// and optionally fnCreateMakeFile, fnInitSrc, fnBuildSrc, fnExcuteSrc,
// fnTransferSrcFiles and fnCreateTabSrc, which are looked up and never called.
// Results of the exports are ignored. Whatever a plug-in throws is caught at
// the call and becomes a failure of the operation that made it.
//
// Each wrapper holds only its own library; wrappers for different libraries
// do not affect each other. The library is never unloaded, even when the
// wrapper is destroyed.
class CCodeGenPlugin {
 public:
  using PfnSetSrcFolder = void (*)(const char* folderName);
  using PfnCreateSrc = void (*)(const char* table, int length, const char* archive);
  using PfnUnused = void (*)();

  // The most of a plug-in's exception text that a failure keeps, in bytes.
  static constexpr std::size_t kMaxPluginMessage = 1024;

  // Loads the library at `dllPath` when its signature verifies against the
  // key the program was built to trust (none configured: nothing loads), then
  // resolves the exports. On failure every export stays null; LoadError()
  // tells why.
  explicit CCodeGenPlugin(std::string dllPath);
  // The same, trusting `trustedPublicKey` (PEM or DER; empty: nothing loads).
  CCodeGenPlugin(std::string dllPath, const std::string& trustedPublicKey);
  CCodeGenPlugin(const CCodeGenPlugin&) = delete;
  CCodeGenPlugin& operator=(const CCodeGenPlugin&) = delete;

  // Announces the output folder `folderName` (a bare name inside the program
  // folder) to the plug-in. When the plug-in has no SetSrcFolder export:
  // false, nothing removed. Otherwise an old folder of that name in the
  // program folder is removed with its content, followed by a pause of
  // 1000 ms (only after a removal), the plug-in is called with the bare name
  // and the result is true. A name that is not a plain folder name (empty,
  // "." or "..", or holding a '/') removes and calls nothing: false.
  //
  // When the old folder cannot be removed completely (a folder of another
  // file system mounted inside, an entry the user may not remove), the
  // plug-in is not called, so nothing is generated beside what stayed; and
  // when the plug-in's SetSrcFolder throws, the generation must not go on.
  // Both give false with `*failure` (when given) telling the user what
  // happened; every other false leaves `*failure` empty.
  bool SetSrcFolder(const char* folderName, std::string* failure = nullptr);

  // Reads the schema script at `schemaPath` into a model of its own and hands
  // every table, in order, to CreateSrc as its text archive; true. A script
  // that cannot be read (missing, unreadable, a folder) hands over nothing:
  // false, with `*failure` (when given) empty, so the caller can say so
  // instead of reporting a generation.
  //
  // A table whose archive cannot be written whole is never handed over, and
  // a plug-in call that throws leaves the plug-in in a state nobody knows:
  // either stops the generation at that table, false, with `*failure` (when
  // given) naming the table and what happened.
  bool CreateSources(std::string schemaPath, std::string* failure = nullptr);

  // Calls the plug-in's fnCreateSrc with the arguments unchanged; false when
  // the plug-in has none (`*failure` left empty) or when the call throws
  // (`*failure`, when given, says what it threw).
  bool CreateSrc(const char* table, int length, const char* archive, std::string* failure = nullptr);

  // Whether the library passed its signature check and loaded.
  bool IsLoaded() const { return m_hModule != nullptr; }
  // Why it did not; empty when it did.
  const std::string& LoadError() const { return m_strLoadError; }

  // The trusted key this program was linked with (PEM), or empty when it
  // trusts none (see codegen/TrustedPluginKey.h).
  static std::string BuiltInTrustedKey();

  // Test seam: replaces the 1000 ms pause after a removal by `pause`, which
  // receives the milliseconds.
  void SetPauseForTesting(std::function<void(int milliseconds)> pause) { m_pause = std::move(pause); }
  // Test seam: writes each table's archive with `writer` (SerializeTable's
  // contract) instead of SerializeTable.
  using ArchiveWriter = std::function<bool(std::iostream& stream, const CDbTable* table)>;
  void SetArchiveWriterForTesting(ArchiveWriter writer) { m_archiveWriter = std::move(writer); }

 private:
  platform::LoadedLibrary* m_hModule = nullptr;
  PfnSetSrcFolder m_pfnSetSrcFolder = nullptr;
  PfnCreateSrc m_pfnCreateSrc = nullptr;
  PfnUnused m_pfnCreateMakeFile = nullptr;
  PfnUnused m_pfnInitSrc = nullptr;
  PfnUnused m_pfnBuildSrc = nullptr;
  PfnUnused m_pfnExcuteSrc = nullptr;
  PfnUnused m_pfnTransferSrcFiles = nullptr;
  PfnUnused m_pfnCreateTabSrc = nullptr;

  std::string m_strLoadError;
  std::function<void(int)> m_pause;
  ArchiveWriter m_archiveWriter;
};
