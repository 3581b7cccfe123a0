// The classes a tool plug-in hands to the program, shared by both sides.
//
// A tool plug-in ("Harvella_Table_DLL.dll" beside the program) builds against
// this header. The program checks the object it receives with dynamic_cast,
// so both sides must see these exact definitions: the classes are defined
// wholly here (inline, no key function), and their run-time type identity is
// then the same in the program and in every plug-in.
#pragma once

// Root of every object a tool plug-in gives out.
class CVornakToolBase {
 public:
  virtual ~CVornakToolBase() = default;
};

// What the program expects the object to be. The program calls nothing on
// it; it only keeps it.
class CVornakToolInterface : public CVornakToolBase {
 public:
  ~CVornakToolInterface() override = default;
};

extern "C" {
// The plug-in's factory, exported by this name: stores the address of a new
// object in *object and returns 0, or returns non-zero on failure. The program
// calls it once and never gives the object back.
typedef int (*ZR_VornakTool_Acquire_Fn)(CVornakToolBase** object);
// Exported by this name too: looked up, never called by the program. A plug-in
// that defines it takes the object the factory gave out.
typedef void (*ZR_VornakTool_Drop_Fn)(CVornakToolBase* object);
}
