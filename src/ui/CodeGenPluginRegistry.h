// One code-generation wrapper per plug-in library, kept for the whole run.
#pragma once

#include <string>

class CCodeGenPlugin;

// The wrapper of the library at `libraryPath`, loaded on the first call for
// that path once its signature verifies against `trustedKey` (PEM; empty:
// nothing loads), and returned unchanged by later ones, whatever key they
// give; the library is never unloaded. Each language thus generates with its
// own library, whichever was used first.
//
// Null, with the reason in `*error` (when given), when the library fails its
// signature check or cannot be loaded. Such a wrapper is not kept: the next
// call for the path tries again, so a library fetched anew by a later update
// is picked up without a restart.
CCodeGenPlugin* CodeGenPluginFor(const std::string& libraryPath, const std::string& trustedKey, std::string* error);
