// Build settings, checked while compiling.
#include "settings/BuildSettings.h"

#include "settings/SeedCheck.h"

#ifndef QUERRIN_SETTINGS_SEED
#error "QUERRIN_SETTINGS_SEED must be defined by the build"
#endif
#ifndef QUERRIN_DEFAULT_SERVER
#error "QUERRIN_DEFAULT_SERVER must be defined by the build"
#endif

// A malformed seed stops the build here, so no built program can fail later on a badly shaped
// seed.
static_assert(seedcheck::IsLowerCaseGuid(QUERRIN_SETTINGS_SEED),
              "QUERRIN_SETTINGS_SEED must be 36 characters: lower-case hexadecimal digits "
              "in groups of 8-4-4-4-12 joined by hyphens");
// The seed is checked while compiling, before any key is derived from it at run time.
static_assert(seedcheck::GivesFullCipherKey(QUERRIN_SETTINGS_SEED),
              "QUERRIN_SETTINGS_SEED gives a cipher key shorter than 16 characters, which AES-128 "
              "rejects: choose another seed");

// Returns the build-defined value directly, without a copy.
const char* SettingsSeed() { return QUERRIN_SETTINGS_SEED; }

// Fixed at build time, like the seed.
const char* DefaultServerAddress() { return QUERRIN_DEFAULT_SERVER; }
