// The application function and the window title.
#include "ui/AppMain.h"

#include <cstdio>

#include <FL/Fl.H>

#include "ui/QuerrinFLTK.h"

std::string MakeWindowTitle() {
  char title[128];
  std::snprintf(title, sizeof title, "%s(Ver:1.002,Date:%s-%s)", "Vornak Tool Freeware!", __DATE__, __TIME__);
  return title;
}

void AppMain() {
  // Declared before the window so that the text FLTK points to outlives it.
  const std::string title = MakeWindowTitle();
  CQuerrinFLTK window(title.c_str());
  while (window.shown()) Fl::wait();
}
