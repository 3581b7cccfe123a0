// A tool plug-in for the loader tests; TOOL_KIND picks how it behaves.
#include <cstdlib>

#include "codegen/VornakTool.h"

#define TOOL_PROPER 1
#define TOOL_NO_ACQUIRE 2
#define TOOL_ACQUIRE_FAILS 3
#define TOOL_UNRELATED 4
#define TOOL_ACQUIRE_THROWS 5

namespace {

class CProperTool : public CVornakToolInterface {};

// A plug-in object that is not the interface the program expects.
class CUnrelatedTool : public CVornakToolBase {};

}  // namespace

extern "C" {

#if TOOL_KIND != TOOL_NO_ACQUIRE
__attribute__((visibility("default"))) int ZR_VornakTool_Acquire(CVornakToolBase** object) {
#if TOOL_KIND == TOOL_PROPER
  *object = new CProperTool;
  return 0;
#elif TOOL_KIND == TOOL_ACQUIRE_FAILS
  *object = new CProperTool;  // even with an object, a failure result counts
  return 7;
#elif TOOL_KIND == TOOL_UNRELATED
  *object = new CUnrelatedTool;
  return 0;
#elif TOOL_KIND == TOOL_ACQUIRE_THROWS
  (void)object;
  throw 5;  // no std::exception: nothing the program could know it by
#endif
}
#endif

// The program must only look this up: calling it ends the test process.
__attribute__((visibility("default"))) void ZR_VornakTool_Drop(CVornakToolBase*) { std::abort(); }

// Lets a test tell which plug-in it loaded.
__attribute__((visibility("default"))) int TestToolKind() { return TOOL_KIND; }
}
