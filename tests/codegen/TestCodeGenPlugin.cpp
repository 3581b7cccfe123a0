// A code-generation plug-in for the tests: reads each table's archive with
// Boost's text_iarchive and writes one C header per table. It also keeps a
// record of every call, and of the exact bytes it was given, so tests can
// check what the host handed over.
//
// Files go to the folder named by QUERRIN_TEST_PLUGIN_ROOT, else to the
// folder of the running program, as a real plug-in's would:
//   <root>/calls.txt                     one line per call
//   <root>/<output folder>/<table>.h     the generated header
//   <root>/<output folder>/<table>.archive  the bytes received
// Before SetSrcFolder the output folder is "unnamed_SRC".
//
// Built with QUERRIN_TEST_PLUGIN_THROWS, it throws where the environment
// variable QUERRIN_TEST_PLUGIN_THROW ("<where> <kind>") says, after
// recording the call: <where> is "SetSrcFolder" or a table's name, <kind>
// "int" (no std::exception) or "std" (a std::runtime_error).
#include <boost/archive/text_iarchive.hpp>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "codegen/TableArchive.h"

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_folder = "unnamed_SRC";

std::string Root() {
  if (const char* root = std::getenv("QUERRIN_TEST_PLUGIN_ROOT")) return root;
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

void Record(const std::string& line) {
  std::ofstream(Root() + "/calls.txt", std::ios::app) << QUERRIN_TEST_PLUGIN_TAG << ' ' << line << '\n';
}

void ThrowIfAsked(const std::string& where) {
#ifdef QUERRIN_TEST_PLUGIN_THROWS
  const char* asked = std::getenv("QUERRIN_TEST_PLUGIN_THROW");
  if (!asked) return;
  const std::string text(asked);
  if (text == where + " int") throw 42;
  if (text == where + " std") throw std::runtime_error("the disk is full");
#else
  (void)where;
#endif
}

#ifndef QUERRIN_TEST_PLUGIN_NO_CREATESRC
// "char[46]" -> "char name[46];", "long" -> "long name;", others as text.
std::string Member(const CFIELDS& field) {
  const std::string& type = field.m_str_ctype;
  const std::string name = field.m_str_column.empty() ? "column" : field.m_str_column;
  auto bracket = type.find('[');
  if (bracket != std::string::npos) return type.substr(0, bracket) + " " + name + type.substr(bracket) + ";";
  if (type == "long" || type == "double") return type + " " + name + ";";
  return "const char* " + name + ";  /* " + (type.empty() ? "unsupported" : type) + " */";
}
#endif

}  // namespace

#ifndef QUERRIN_TEST_PLUGIN_NO_SETSRC
PLUGIN_EXPORT void SetSrcFolder(const char* folder) {
  g_folder = folder;
  Record("SetSrcFolder " + g_folder);
  ThrowIfAsked("SetSrcFolder");
}
#endif

#ifndef QUERRIN_TEST_PLUGIN_NO_CREATESRC
PLUGIN_EXPORT void fnCreateSrc(const char* table, int length, const char* archive) {
  Record("fnCreateSrc " + std::string(table) + " " + std::to_string(length));
  ThrowIfAsked(table);
  const std::string folder = Root() + "/" + g_folder;
  mkdir(folder.c_str(), 0777);
  const std::string bytes(archive, static_cast<size_t>(length));
  std::ofstream(folder + "/" + table + ".archive", std::ios::binary) << bytes;

  std::ostringstream header;
  try {
    std::istringstream in(bytes);
    boost::archive::text_iarchive reader(in);
    CBoostFieldStruct* record = nullptr;
    reader >> record;
    header << "/* Generated from table " << table << " */\n#pragma once\n\nstruct " << table << " {\n";
    for (const CFIELDS* field : record->m_lstFields) header << "  " << Member(*field) << "\n";
    header << "};\n";
    delete record;
  } catch (const std::exception& e) {
    header << "#error archive unreadable: " << e.what() << "\n";
  }
  std::ofstream(folder + "/" + table + ".h") << header.str();
}
#endif

// Looked up by the host, never called.
PLUGIN_EXPORT void fnCreateMakeFile() { Record("fnCreateMakeFile"); }
