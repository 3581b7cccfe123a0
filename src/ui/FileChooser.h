// The file dialog of Open schema, behind a small interface so that tests can
// stand in for the dialog while everything else stays real.
#pragma once

#include <memory>

// The calls Open schema makes on FLTK's native file chooser, with the same
// meaning and result codes (show(): 0 picked, 1 cancelled, -1 failed).
class IFileChooser {
 public:
  virtual ~IFileChooser() = default;
  virtual void title(const char* text) = 0;
  virtual void type(int browseType) = 0;
  virtual void filter(const char* patterns) = 0;
  virtual void directory(const char* folder) = 0;
  virtual int show() = 0;
  virtual const char* filename() const = 0;
  virtual const char* errmsg() const = 0;
};

// Makes the chooser for one Open schema; `browseType` is the
// Fl_Native_File_Chooser type it is created with.
using FileChooserFactory = std::unique_ptr<IFileChooser> (*)(int browseType);

// A chooser over Fl_Native_File_Chooser, unless a test has set a factory.
std::unique_ptr<IFileChooser> MakeFileChooser(int browseType);

// Test seam: later choosers come from `factory`; null restores the native
// dialog. The program never calls it.
void SetFileChooserFactoryForTesting(FileChooserFactory factory);
