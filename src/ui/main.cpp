// Entry point of the program. It takes nothing from the command line.
#include "ui/AppMain.h"

int main(int, char**) {
  AppMain();
  return 0;
}
