// Loader of the optional tool plug-in beside the program.
#pragma once

#include "codegen/VornakTool.h"

namespace platform {
struct LoadedLibrary;
}

// Loads "Harvella_Table_DLL.dll" from the program folder and acquires its one
// object. Every failure is silent and leaves the members that follow it null:
// - no loadable library: everything null;
// - no "ZR_VornakTool_Acquire" export: the library stays loaded, no call;
// - the factory returns non-zero, or throws (anything): no interface (the
//   object pointer holds whatever the factory stored);
// - the object is not a CVornakToolInterface: Base() holds it, Interface()
//   is null.
// The library is never unloaded and "ZR_VornakTool_Drop" is never called, so
// the object lives until the process ends. Not copyable.
class CToolDllLoader {
 public:
  // File name of the tool plug-in inside the program folder.
  static constexpr const char* kLibraryName = "Harvella_Table_DLL.dll";

  CToolDllLoader();

  // A new loader that lives until the process ends: it is kept in a
  // process-wide list and never destroyed, so the plug-in's object stays
  // reachable however many windows come and go.
  static CToolDllLoader* CreateForProcess();
  CToolDllLoader(const CToolDllLoader&) = delete;
  CToolDllLoader& operator=(const CToolDllLoader&) = delete;

  platform::LoadedLibrary* Module() const { return m_hModule; }
  ZR_VornakTool_Acquire_Fn AcquireFunction() const { return m_pfnAcquire; }
  ZR_VornakTool_Drop_Fn DropFunction() const { return m_pfnDrop; }
  CVornakToolInterface* Interface() const { return m_pInterface; }
  CVornakToolBase* Base() const { return m_pBase; }

 private:
  platform::LoadedLibrary* m_hModule = nullptr;
  ZR_VornakTool_Acquire_Fn m_pfnAcquire = nullptr;
  ZR_VornakTool_Drop_Fn m_pfnDrop = nullptr;
  CVornakToolInterface* m_pInterface = nullptr;
  CVornakToolBase* m_pBase = nullptr;
};
