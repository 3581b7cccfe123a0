// Single values of a private-profile settings file, plain or enciphered.
#pragma once

#include <string>

// Each call reads or writes the file at that moment; nothing is cached or
// held open. The reads answer "Error" for a missing section or key (and for a
// stored value that is exactly "Error").

// The value, cut to 2023 characters; "File Not Found" when there is no file.
std::string ReadIni(std::string file, std::string section, std::string key);
// The value, cut to 254 characters; "Error" also when there is no file.
std::string ReadIniRaw(std::string section, std::string key, std::string file);
// Stores the value (see platform/ProfileFile.h for how it is written);
// creates the file and the section when missing. A failure (a file or
// folder the user may not write, say) leaves the file as it was and is
// written to standard error with the file and the reason; the caller is not
// told.
void WriteIni(std::string file, std::string section, std::string key, std::string value);
// ReadIniRaw, deciphered with `keyText` when `decipher` is set. "Error" when
// the value is missing or deciphers to nothing.
std::string ReadIniValue(bool decipher, std::string section, std::string key, std::string file,
                         std::string keyText);
// Stores the value, enciphered with `keyText` when `encipher` is set; a
// failure is reported as WriteIni reports it.
void WriteIniValue(const char* keyText, bool encipher, std::string section, std::string key,
                   std::string value, std::string file);
