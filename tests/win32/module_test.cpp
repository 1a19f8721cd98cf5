// Modules: LoadLibraryA runs a library's entry glue in the order of a Win32 DLL's start-up
// (raw hook, static constructors, DllMain), FreeLibrary the reverse; a failing DllMain
// fails the load, and stops a program that is linked with the library from starting.
#include <windows.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "dll/events.h"

namespace {

using Events = std::vector<std::string>;

TEST(ModuleTest, LoadRunsRawHookStaticsThenDllMainAndFreeReverses) {
    ClearDllEvents();
    HMODULE module = LoadLibraryA(GDM_GOOD_DLL);
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_EQ(DllEvents(), (Events{"raw-attach", "static-ctor", "attach"}));
    // DllMain gets the module handle that LoadLibraryA and GetModuleHandleA give.
    EXPECT_EQ(LastDllInstance(), module);
    EXPECT_EQ(GetModuleHandleA(GDM_GOOD_DLL_NAME), module);

    // Through void*, as FARPROC is a different function type.
    auto answer = reinterpret_cast<int (*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, "GoodDllAnswer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    // What the library's own dependencies define is not the library's.
    EXPECT_EQ(GetProcAddress(module, "malloc"), nullptr);

    char path[4096];
    DWORD n = GetModuleFileNameA(module, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(path), GDM_GOOD_DLL);
    char small[5];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(module, small, sizeof small), DWORD(sizeof small));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), std::string(GDM_GOOD_DLL).substr(0, 4));

    // A second load only counts: no entry point runs again, and the first free unloads nothing.
    ClearDllEvents();
    EXPECT_EQ(LoadLibraryA(GDM_GOOD_DLL), module);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(DllEvents().empty());
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(DllEvents(), (Events{"detach", "static-dtor", "raw-detach"}));
    EXPECT_EQ(GetModuleHandleA(GDM_GOOD_DLL_NAME), nullptr);
    EXPECT_FALSE(FreeLibrary(module));
}

TEST(ModuleTest, FailingDllMainFailsTheLoadAndUnloads) {
    ClearDllEvents();
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(GDM_FAILING_DLL), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
    // As on Win32, the entry point that failed its attach gets the detach when the library
    // is unloaded again.
    EXPECT_EQ(DllEvents(), (Events{"failing-attach", "failing-detach"}));
    EXPECT_EQ(GetModuleHandleA(GDM_FAILING_DLL_NAME), nullptr);
}

TEST(ModuleTest, FailingRawHookFailsTheLoadBeforeDllMain) {
    ClearDllEvents();
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(GDM_RAW_FAILING_DLL), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(DllEvents(), (Events{"raw-attach", "raw-detach"}));
}

TEST(ModuleTest, TheExecutableIsAModuleToo) {
    HMODULE exe = GetModuleHandleA(nullptr);
    ASSERT_NE(exe, nullptr);
    char path[4096];
    char exePath[4096];
    ASSERT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
    ASSERT_GT(GetModuleFileNameA(exe, exePath, sizeof exePath), 0u);
    EXPECT_STREQ(path, exePath);
    // A name that the program does not define is not found through its handle.
    EXPECT_EQ(GetProcAddress(exe, "NoSuchSymbolHere"), nullptr);
}

TEST(ModuleTest, MissingLibrary) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("libDoesNotExist.so"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(GetModuleHandleA("libDoesNotExist.so"), nullptr);
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

TEST(ModuleTest, ProgramLinkedWithAFailingLibraryDoesNotStart) {
    std::string command = std::string("'") + GDM_STARTER + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe))
        output += buf;
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 127);
    EXPECT_NE(output.find("cannot start"), std::string::npos) << output;
    EXPECT_NE(output.find(GDM_FAILING_DLL_NAME), std::string::npos) << output;
    EXPECT_EQ(output.find("main ran"), std::string::npos) << output;
}

} // namespace
