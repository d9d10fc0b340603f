// A stand-in for Windows' screensaver settings in the Windows tests: makes a preview window, starts
// marsh-waltz.scr /p with its handle, and checks that the screensaver keeps to that window (a child
// window of it, no window of its own on the desktop) and ends with it. Wine 8 shows nothing one
// process draws into another's window, so the picture itself is not checked here.
// Usage: preview_host.exe SCR. Status 0 when all holds, else 1 with the reason on standard error.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
}

// A window of the screensaver's process, among those enumerated.
struct Search {
    DWORD process;
    bool visibleOnly;
    HWND found;
};

BOOL CALLBACK findWindowOf(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search.process && (!search.visibleOnly || IsWindowVisible(window) != 0)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// Answers this thread's messages for `milliseconds` or until `process` ends; true if it ended.
bool pumpWhileRunning(HANDLE process, DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (WaitForSingleObject(process, 10) == WAIT_OBJECT_0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return fail("usage: preview_host.exe SCR");
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"PreviewHost";
    RegisterClassW(&windowClass);
    HWND preview = CreateWindowExW(0, windowClass.lpszClassName, L"Preview host",
                                   WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                                   nullptr, instance, nullptr);
    if (preview == nullptr) {
        return fail("cannot make the preview window");
    }
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\" /p " +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(preview));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &started) == 0) {
        return fail("cannot start the screensaver (Windows error " +
                    std::to_string(GetLastError()) + ")");
    }
    DWORD status = 0;
    const auto exitStatus = [&] {
        GetExitCodeProcess(started.hProcess, &status);
        return std::to_string(status);
    };

    Search child{started.dwProcessId, false, nullptr};
    for (int look = 0; look < 600 && child.found == nullptr; ++look) {
        if (pumpWhileRunning(started.hProcess, 100)) {
            return fail("the screensaver ended before making its window, status " + exitStatus());
        }
        EnumChildWindows(preview, findWindowOf, reinterpret_cast<LPARAM>(&child));
    }
    if (child.found == nullptr) {
        TerminateProcess(started.hProcess, 1);
        return fail("no child window of the preview in 60 s");
    }
    // Running a while, drawing there and nowhere else.
    if (pumpWhileRunning(started.hProcess, 3000)) {
        return fail("the screensaver ended while its preview was up, status " + exitStatus());
    }
    Search own{started.dwProcessId, true, nullptr};
    EnumWindows(findWindowOf, reinterpret_cast<LPARAM>(&own));
    if (own.found != nullptr) {
        TerminateProcess(started.hProcess, 1);
        return fail("the screensaver shows a window of its own beside the preview");
    }

    DestroyWindow(preview);
    const ULONGLONG destroyedAt = GetTickCount64();
    if (!pumpWhileRunning(started.hProcess, 10000)) {
        TerminateProcess(started.hProcess, 1);
        return fail("the screensaver outlived its preview window by 10 s");
    }
    std::printf("a child window of the preview; ended %llu ms after the preview went\n",
                GetTickCount64() - destroyedAt);
    if (exitStatus() != "0") {
        return fail("the screensaver ended with status " + exitStatus());
    }
    return 0;
}
