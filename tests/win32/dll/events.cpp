/*
 * Appends event names to one list and remembers the last non-null instance, until a clear empties
 * both.
 */
#include "events.h"

namespace {
std::vector<std::string>& events() {
    // Built on first use, so a static constructor can already record.
    static std::vector<std::string> e;
    return e;
}
const void* g_instance = nullptr;
} // namespace

extern "C" void RecordDllEvent(const char* event, const void* instance) {
    events().push_back(event);
    if (instance)
        g_instance = instance;
}
std::vector<std::string> DllEvents() {
    return events();
}
const void* LastDllInstance() {
    return g_instance;
}
void ClearDllEvents() {
    events().clear();
    g_instance = nullptr;
}
