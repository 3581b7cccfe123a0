// The native file dialog behind IFileChooser.
#include "ui/FileChooser.h"

#include <FL/Fl_Native_File_Chooser.H>

namespace {

// Null until a test sets a factory; while null, MakeFileChooser builds the native dialog.
FileChooserFactory g_factory = nullptr;

// Forwards each call unchanged to the Fl_Native_File_Chooser it owns, which lives as long as this
// object.
class NativeFileChooser : public IFileChooser {
 public:
  explicit NativeFileChooser(int browseType) : m_chooser(browseType) {}
  void title(const char* text) override { m_chooser.title(text); }
  void type(int browseType) override { m_chooser.type(browseType); }
  void filter(const char* patterns) override { m_chooser.filter(patterns); }
  void directory(const char* folder) override { m_chooser.directory(folder); }
  int show() override { return m_chooser.show(); }
  const char* filename() const override { return m_chooser.filename(); }
  const char* errmsg() const override { return m_chooser.errmsg(); }

 private:
  Fl_Native_File_Chooser m_chooser;
};

}  // namespace

std::unique_ptr<IFileChooser> MakeFileChooser(int browseType) {
  // A set factory wins, and whatever it returns is handed back as it is, with no fallback to the
  // native dialog.
  if (g_factory != nullptr) return g_factory(browseType);
  return std::make_unique<NativeFileChooser>(browseType);
}

void SetFileChooserFactoryForTesting(FileChooserFactory factory) { g_factory = factory; }
