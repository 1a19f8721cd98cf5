// The test seams of platform/testing on Windows, where they do not exist: the real Win32,
// COM, Direct2D and DirectWrite keep no journal of calls, take no injected faults, count
// no live objects and keep no presented frames. The suites' fixtures reset the seams and
// compare live-object counts around every test, so those calls do nothing here (the leak
// check holds trivially); every call that a test would read a result from fails the test
// that makes it, so that no test passes here by reading an empty journal.
#include <platform/testing.h>

#include <gtest/gtest.h>

namespace {

void Absent(const char* what) {
    ADD_FAILURE() << what << ": the platform's test seams do not exist on Windows";
}

} // namespace

namespace platform::testing {

void StartJournal() {
    Absent("StartJournal");
}
void StopJournal() {}
void ClearJournal() {}
std::vector<Call> Journal() {
    Absent("Journal");
    return {};
}
std::vector<std::string> JournalOps() {
    Absent("JournalOps");
    return {};
}
void FailCall(const char*, int, long) {
    Absent("FailCall");
}
void ClearFaults() {}
long CallCount(const char*) {
    Absent("CallCount");
    return 0;
}
void ResetCallCounts() {}
long LiveObjectCount() {
    return 0;
}
long LiveObjectCount(const char*) {
    return 0;
}
int ComInitCount() {
    Absent("ComInitCount");
    return 0;
}

} // namespace platform::testing

namespace platform::capture {

Image CaptureWindow(HWND) {
    Absent("CaptureWindow");
    return {};
}
bool EncodePng(std::FILE*, int, int, const uint32_t*, PngChannels, std::string*) {
    Absent("EncodePng");
    return false;
}
bool WritePng(const Image&, const char*) {
    Absent("WritePng");
    return false;
}
bool ReadPng(const char*, Image&) {
    Absent("ReadPng");
    return false;
}

} // namespace platform::capture
