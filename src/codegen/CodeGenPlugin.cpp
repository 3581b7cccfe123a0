// Loading a signed code-generation plug-in and feeding it one archive per table.
#include "codegen/CodeGenPlugin.h"

#include <string.h>

#include <chrono>
#include <exception>
#include <memory>
#include <sstream>
#include <thread>

#include "codegen/TableArchive.h"
#include "codegen/TrustedPluginKey.h"
#include "log/FileLogMsg.h"
#include "log/FileUtil.h"
#include "platform/CodeSignature.h"
#include "platform/DynamicLibrary.h"
#include "platform/PathSeparator.h"
#include "schema/DbTable.h"

namespace {

template <class Pfn>
Pfn Resolve(platform::LoadedLibrary* library, const char* name) {
  return reinterpret_cast<Pfn>(platform::FindLibrarySymbol(library, name));
}

bool IsPlainFolderName(const char* name) {
  if (!name) return false;
  const std::string text(name);
  return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos;
}

void SetFailure(std::string* failure, const std::string& text) {
  if (failure) *failure = text;
}

// Makes one call into the plug-in. A plug-in may throw anything, not only a
// std::exception; nothing of it may unwind into the program's callers (the
// window's callback would end the program), so every kind becomes `*what`.
template <class Call>
bool CallPlugin(const Call& call, std::string* what) {
  try {
    call();
    return true;
  } catch (const std::exception& e) {
    const char* text = e.what();
    *what = text ? std::string(text, ::strnlen(text, CCodeGenPlugin::kMaxPluginMessage)) : std::string();
    if (what->empty()) *what = "an exception without a message";
  } catch (...) {
    *what = "an exception of a kind the program does not know";
  }
  return false;
}

const char kStoppedThere[] = "\nThe generation stopped there: only the tables before it were handed over.";

}  // namespace

std::string CCodeGenPlugin::BuiltInTrustedKey() {
  const std::string body = TrustedPluginKeyBase64();
  if (body.empty()) return std::string();
  return "-----BEGIN PUBLIC KEY-----\n" + body + "\n-----END PUBLIC KEY-----\n";
}

CCodeGenPlugin::CCodeGenPlugin(std::string dllPath) : CCodeGenPlugin(std::move(dllPath), BuiltInTrustedKey()) {}

CCodeGenPlugin::CCodeGenPlugin(std::string dllPath, const std::string& trustedPublicKey) {
  // Downloaded code runs only when it carries a signature from the trusted key.
  m_hModule = platform::LoadSignedLibraryFile(dllPath, trustedPublicKey, &m_strLoadError);
  if (!m_hModule) return;
  m_pfnSetSrcFolder = Resolve<PfnSetSrcFolder>(m_hModule, "SetSrcFolder");
  m_pfnCreateSrc = Resolve<PfnCreateSrc>(m_hModule, "fnCreateSrc");
  m_pfnCreateMakeFile = Resolve<PfnUnused>(m_hModule, "fnCreateMakeFile");
  m_pfnInitSrc = Resolve<PfnUnused>(m_hModule, "fnInitSrc");
  m_pfnBuildSrc = Resolve<PfnUnused>(m_hModule, "fnBuildSrc");
  m_pfnExcuteSrc = Resolve<PfnUnused>(m_hModule, "fnExcuteSrc");
  m_pfnTransferSrcFiles = Resolve<PfnUnused>(m_hModule, "fnTransferSrcFiles");
  m_pfnCreateTabSrc = Resolve<PfnUnused>(m_hModule, "fnCreateTabSrc");
}

bool CCodeGenPlugin::SetSrcFolder(const char* folderName, std::string* failure) {
  SetFailure(failure, std::string());
  if (!m_pfnSetSrcFolder) return false;
  // The name comes from a downloaded language list and a file name; an empty
  // or dotted name would make the removal below hit the program folder itself
  // or its parent.
  if (!IsPlainFolderName(folderName)) return false;
  const std::string path = GetExeFolder() + platform::kPathSeparator + folderName;
  if (CFileUtil::IsDirectory(path)) {
    std::string error;
    // What stayed would be taken for part of the new code: no generation
    // goes into a folder that could not be removed whole. (False without a
    // reason: the folder went by itself meanwhile.)
    if (!CFileUtil::DeleteFolder(path, &error) && !error.empty()) {
      SetFailure(failure, "The old output folder\n" + path + "\ncould not be removed:\n" + error +
                              "\nNothing was generated into it.");
      return false;
    }
    if (m_pause)
      m_pause(1000);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  std::string what;
  if (!CallPlugin([&] { m_pfnSetSrcFolder(folderName); }, &what)) {
    SetFailure(failure, "The code generator failed when it was given its output folder " + std::string(folderName) +
                            ": " + what + "\nNo table was handed to it.");
    return false;
  }
  return true;
}

bool CCodeGenPlugin::CreateSources(std::string schemaPath, std::string* failure) {
  SetFailure(failure, std::string());
  CDbTableList model;
  if (!model.ReadDbTable(schemaPath)) return false;
  std::stringstream stream;
  for (const CDbTable* table : model.m_lstTables) {
    stream.clear();
    stream.str(std::string());
    // A partial archive would be read as a broken table, or not at all.
    if (!(m_archiveWriter ? m_archiveWriter(stream, table) : SerializeTable(stream, table))) {
      SetFailure(failure, "The table " + table->m_strName +
                              " could not be written for the code generator, so it was not handed over." +
                              kStoppedThere);
      return false;
    }
    // Exactly the archive's bytes, in a buffer of their own: no terminating
    // zero a plug-in could come to rely on.
    const std::string text = stream.str();
    std::unique_ptr<char[]> buffer(new char[text.size() ? text.size() : 1]);
    text.copy(buffer.get(), text.size());
    std::string error;
    if (!CreateSrc(table->m_strName.c_str(), static_cast<int>(text.size()), buffer.get(), &error) &&
        !error.empty()) {
      SetFailure(failure, error + kStoppedThere);
      return false;
    }
  }
  return true;
}

bool CCodeGenPlugin::CreateSrc(const char* table, int length, const char* archive, std::string* failure) {
  SetFailure(failure, std::string());
  if (!m_pfnCreateSrc) return false;
  std::string what;
  if (!CallPlugin([&] { m_pfnCreateSrc(table, length, archive); }, &what)) {
    SetFailure(failure, "The code generator failed on table " + std::string(table ? table : "") + ": " + what);
    return false;
  }
  return true;
}
