// A code-generation plug-in that does nothing: measures the host alone.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

PLUGIN_EXPORT void SetSrcFolder(const char*) {}
PLUGIN_EXPORT void fnCreateSrc(const char*, int, const char*) {}
