// Loading a signed code-generation plug-in and feeding it one archive per table.
#include "codegen/CodeGenPlugin.h"

#include <chrono>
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

bool CCodeGenPlugin::SetSrcFolder(const char* folderName) {
  if (!m_pfnSetSrcFolder) return false;
  // The name comes from a downloaded language list and a file name; an empty
  // or dotted name would make the removal below hit the program folder itself
  // or its parent.
  if (!IsPlainFolderName(folderName)) return false;
  const std::string path = GetExeFolder() + platform::kPathSeparator + folderName;
  if (CFileUtil::IsDirectory(path)) {
    CFileUtil::DeleteFolder(path);  // a partial removal still lets the plug-in write
    if (m_pause)
      m_pause(1000);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  m_pfnSetSrcFolder(folderName);
  return true;
}

bool CCodeGenPlugin::CreateSources(std::string schemaPath) {
  CDbTableList model;
  if (!model.ReadDbTable(schemaPath)) return false;
  std::stringstream stream;
  for (const CDbTable* table : model.m_lstTables) {
    stream.clear();
    stream.str(std::string());
    SerializeTable(stream, table);
    // Exactly the archive's bytes, in a buffer of their own: no terminating
    // zero a plug-in could come to rely on.
    const std::string text = stream.str();
    std::unique_ptr<char[]> buffer(new char[text.size() ? text.size() : 1]);
    text.copy(buffer.get(), text.size());
    CreateSrc(table->m_strName.c_str(), static_cast<int>(text.size()), buffer.get());
  }
  return true;
}

bool CCodeGenPlugin::CreateSrc(const char* table, int length, const char* archive) {
  if (!m_pfnCreateSrc) return false;
  m_pfnCreateSrc(table, length, archive);
  return true;
}
