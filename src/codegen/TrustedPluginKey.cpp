// The trusted plug-in key, as the build hands it over for this program.
#include "codegen/TrustedPluginKey.h"

const char* TrustedPluginKeyBase64() { return QUERRIN_TRUSTED_PLUGIN_KEY_BASE64; }
