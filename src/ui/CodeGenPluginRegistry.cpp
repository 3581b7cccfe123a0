// Registry of loaded code-generation plug-ins, keyed by library path.
#include "ui/CodeGenPluginRegistry.h"

#include <map>
#include <memory>

#include "codegen/CodeGenPlugin.h"

namespace {

// Wrappers are created on first use and never destroyed: their libraries
// stay loaded until the process ends.
std::map<std::string, CCodeGenPlugin*>& Registry() {
  static auto* registry = new std::map<std::string, CCodeGenPlugin*>();
  return *registry;
}

}  // namespace

CCodeGenPlugin* CodeGenPluginFor(const std::string& libraryPath, const std::string& trustedKey, std::string* error) {
  auto& registry = Registry();
  auto found = registry.find(libraryPath);
  if (found != registry.end()) return found->second;

  std::unique_ptr<CCodeGenPlugin> plugin(new CCodeGenPlugin(libraryPath, trustedKey));
  if (!plugin->IsLoaded()) {
    if (error) *error = plugin->LoadError();
    return nullptr;
  }
  CCodeGenPlugin* kept = plugin.release();
  registry.emplace(libraryPath, kept);
  return kept;
}
