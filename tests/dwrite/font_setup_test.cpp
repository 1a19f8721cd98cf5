// The first setup of fonts under a limit of the address space: DWriteCreateFactory either
// sets the fonts up, after which text is laid out and measured, or fails with
// E_OUTOFMEMORY and sets them up at a later call once there is room; the process never
// dies inside fontconfig or GLib. Each run needs a process whose fonts are not set up yet,
// so the test starts this same program again, one child per limit, running only the case
// below (the child's part is skipped in an ordinary run).
#include <dwrite.h>
#include <gtest/gtest.h>
#include "../support/address_space.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The environment variable that makes a run the child: the headroom in MiB.
constexpr const char* kHeadroomVariable = "GDM_FONT_SETUP_HEADROOM_MIB";

// The child's exit statuses.
enum ChildStatus {
    kSetUp = 0,        // the factory was made under the limit and text was measured
    kRefused = 1,      // the factory failed with E_OUTOFMEMORY under the limit
    kWrongResult = 2,  // any other result under the limit
    kNoTextAfter = 3,  // no factory or no measured text once the limit was lifted
};

using gdm_test::MappedBytes;

// The width of "1500" in the control's ruler font, or -1 when any step fails.
float MeasureText(IDWriteFactory* factory) {
    IDWriteTextFormat* format = nullptr;
    if (FAILED(factory->CreateTextFormat(u"Calibri", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                         DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                         25.0f, u"en-us", &format)))
        return -1;
    IDWriteTextLayout* layout = nullptr;
    float width = -1;
    if (SUCCEEDED(factory->CreateTextLayout(u"1500", 4, format, 1000.0f, 100.0f, &layout))) {
        DWRITE_TEXT_METRICS metrics;
        if (SUCCEEDED(layout->GetMetrics(&metrics)))
            width = metrics.width;
        layout->Release();
    }
    format->Release();
    return width;
}

IDWriteFactory* MakeFactory(HRESULT& hr) {
    IDWriteFactory* factory = nullptr;
    hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                             reinterpret_cast<IUnknown**>(&factory));
    return factory;
}

// The child's work, in a process that has not set up fonts: under the limit, then again
// once it is lifted.
int RunChild(size_t headroom) {
    rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = MappedBytes() + headroom;
    setrlimit(RLIMIT_AS, &limit);
    HRESULT hr;
    int status = kRefused;
    if (IDWriteFactory* factory = MakeFactory(hr)) {
        // Once set up, text may still fail for want of memory, but by its result only.
        MeasureText(factory);
        factory->Release();
        status = kSetUp;
    } else if (hr != E_OUTOFMEMORY) {
        return kWrongResult;
    }
    limit.rlim_cur = unlimited;
    setrlimit(RLIMIT_AS, &limit);
    IDWriteFactory* factory = MakeFactory(hr);
    if (!factory)
        return kNoTextAfter;
    const float width = MeasureText(factory);
    factory->Release();
    return width > 0 ? status : kNoTextAfter;
}

TEST(FontSetupChild, UnderTheLimitItsParentSets) {
    const char* headroom = std::getenv(kHeadroomVariable);
    if (!headroom)
        GTEST_SKIP() << "run by FontSetup.UnderAMemoryLimitFailsTheFactoryInsteadOfCrashing";
    std::_Exit(RunChild(std::strtoul(headroom, nullptr, 10) << 20));
}

// A table of headrooms from far too little to plenty: at each the child ends with a status
// of its own, never by a signal; with the least the factory is refused, with the most the
// fonts are set up under the limit.
TEST(FontSetup, UnderAMemoryLimitFailsTheFactoryInsteadOfCrashing) {
    if (GDM_TEST_SANITIZED)
        GTEST_SKIP() << "the sanitizers reserve far more address space than any limit leaves";
    static const struct {
        unsigned headroomMib;
        int expected; // -1: either kSetUp or kRefused
    } cases[] = {{1, kRefused},  {8, kRefused},  {16, kRefused}, {32, kRefused}, {64, kRefused},
                 {80, kRefused}, {96, -1},       {104, -1},      {112, -1},      {120, -1},
                 {128, -1},      {136, -1},      {144, -1},      {152, -1},      {160, -1},
                 {176, -1},      {200, -1},      {250, -1},      {300, kSetUp},  {400, kSetUp}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "headroom " << c.headroomMib << " MiB");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string setting = std::to_string(c.headroomMib);
            setenv(kHeadroomVariable, setting.c_str(), 1);
            // What the child's own run of the test framework prints is not this test's.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execl("/proc/self/exe", "font_setup_child",
                  "--gtest_filter=FontSetupChild.UnderTheLimitItsParentSets", nullptr);
            std::_Exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        const int code = WEXITSTATUS(status);
        if (c.expected >= 0) {
            EXPECT_EQ(code, c.expected);
        } else {
            EXPECT_TRUE(code == kSetUp || code == kRefused) << "status " << code;
        }
    }
}

} // namespace
