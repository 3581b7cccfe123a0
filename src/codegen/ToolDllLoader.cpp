// Loading the tool plug-in and acquiring its object.
#include "codegen/ToolDllLoader.h"

#include <string>
#include <vector>

#include "log/FileLogMsg.h"
#include "platform/DynamicLibrary.h"
#include "platform/PathSeparator.h"

CToolDllLoader::CToolDllLoader() {
  // The plug-in is optional: its absence is the usual case and not worth a
  // word, so the loader's reason is dropped.
  std::string error;
  m_hModule = platform::LoadLibraryFile(GetExeFolder() + platform::kPathSeparator + kLibraryName, &error);
  if (m_hModule == nullptr) return;

  m_pfnAcquire = reinterpret_cast<ZR_VornakTool_Acquire_Fn>(
      platform::FindLibrarySymbol(m_hModule, "ZR_VornakTool_Acquire"));
  m_pfnDrop = reinterpret_cast<ZR_VornakTool_Drop_Fn>(platform::FindLibrarySymbol(m_hModule, "ZR_VornakTool_Drop"));
  if (m_pfnAcquire == nullptr) return;

  // The window is being built around this call: whatever the plug-in throws,
  // of any kind, is a failed acquisition like a non-zero result.
  int result = -1;
  try {
    result = m_pfnAcquire(&m_pBase);
  } catch (...) {
    result = -1;
  }
  if (result == 0) m_pInterface = dynamic_cast<CVornakToolInterface*>(m_pBase);
}

CToolDllLoader* CToolDllLoader::CreateForProcess() {
  static std::vector<CToolDllLoader*>* const loaders = new std::vector<CToolDllLoader*>;
  loaders->push_back(new CToolDllLoader);
  return loaders->back();
}
