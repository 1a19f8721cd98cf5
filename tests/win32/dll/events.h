// The shared log that the test libraries write their entry-point calls into, so that the
// test sees them even after a library is unloaded.
#pragma once

#include <string>
#include <vector>

extern "C" void RecordDllEvent(const char* event, const void* instance);
std::vector<std::string> DllEvents();
const void* LastDllInstance();
void ClearDllEvents();
