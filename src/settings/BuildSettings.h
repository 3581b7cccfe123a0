// Values fixed when the program is built (CMake cache variables).
#pragma once

// The seed from which the settings key text is derived (lower-case GUID).
// Every copy of the program holds it: it obscures stored values, nothing more.
const char* SettingsSeed();

// The server address written to a new settings file: "http://" and a host name.
const char* DefaultServerAddress();
