// The application function: builds the main window and runs the event loop.
#pragma once

#include <string>

// "Vornak Tool Freeware!(Ver:1.002,Date:<date>-<time>)" with the build's date
// ("Mmm dd yyyy", the day padded with a blank) and time ("hh:mm:ss").
std::string MakeWindowTitle();

// Builds the title, constructs the main window (which shows itself), waits
// for events while it is shown, then destroys it. Sets no exit status.
void AppMain();
