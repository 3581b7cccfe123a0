// Showing a folder in the desktop's file browser.
#pragma once

#include <string>

namespace platform {

// Asks the desktop to show the folder `path` in its file browser by starting
// "xdg-open" (found on PATH) with `path` as its one argument. No shell is
// involved: blanks, quotes, ';' or '$' in the path are part of the folder name
// and nothing else is run. A path that begins with '-' is handed over as
// "./" + path so that it cannot be read as an option.
//
// Returns true when xdg-open was started and did not report a failure within
// a short wait (up to about a second; a browser that keeps xdg-open running
// longer is left to run on and reaped by a later call). Otherwise false, with
// `*error` (when given) describing why: xdg-open missing, not startable, or
// ended with a failure status or by a signal.
bool OpenFolderInFileBrowser(const std::string& path, std::string* error);

}  // namespace platform
