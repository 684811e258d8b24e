// The browser's save dialog, run from a small window on a thread of its own.
#include "os/platform/browsersave.h"

#include <windows.h>
#include <objbase.h>

#include <cwchar>
#include <string>

#include "os/platform/win32/wide.h"

namespace osplat {

namespace {

using PfnShowSaveDialog = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, DWORD, DWORD, LPWSTR*, HANDLE*);
using PfnSaveFile = HRESULT(WINAPI*)(HANDLE, LPCWSTR);
using PfnCancelSave = HRESULT(WINAPI*)(HANDLE);

constexpr UINT kMsgSave = WM_APP + 1;
constexpr DWORD kDialogFlags = 0x8002;  // prompt before overwriting, no read-only result
const wchar_t kClassName[] = L"OsFileProtectedModeCopy";

// Shared by two threads without a lock: BrowserSaveFile fills it and waits, the dialog thread
// writes the result, and BrowserSaveFile reads that after the thread's end.
struct Request {
    std::wstring source;
    std::wstring destination;
    BrowserSaveResult result;
};

// Shows the dialog, then either saves or cancels with the state handle it gave back. Runs on the
// window's thread and blocks it while the dialog is open.
BrowserSaveResult Save(HWND a_hwnd, const Request& a_request) {
    // Finds the module only if the process has it loaded already; it is not loaded from here.
    HMODULE frame = ::GetModuleHandleW(L"IEFRAME.DLL");
    if (!frame) return {BrowserSaveOutcome::NoFrameModule, 0};
    auto show = reinterpret_cast<PfnShowSaveDialog>(
        reinterpret_cast<void*>(::GetProcAddress(frame, "IEShowSaveFileDialog")));
    auto save = reinterpret_cast<PfnSaveFile>(reinterpret_cast<void*>(::GetProcAddress(frame, "IESaveFile")));
    auto cancel = reinterpret_cast<PfnCancelSave>(reinterpret_cast<void*>(::GetProcAddress(frame, "IECancelSaveFile")));
    // All three are required before the dialog opens, since its state must afterwards be passed to
    // one of the other two.
    if (!show || !save || !cancel) return {BrowserSaveOutcome::NoEntryPoints, 0};

    const wchar_t* name = a_request.source.c_str();
    // The dialog is offered the bare file name: "C:\tmp\a.txt" becomes "a.txt".
    if (const wchar_t* slash = std::wcsrchr(name, L'\\')) name = slash + 1;
    LPWSTR chosen = nullptr;
    HANDLE state = nullptr;
    HRESULT hr = show(a_hwnd, name, a_request.destination.c_str(), L"|*.*|", nullptr, 1, kDialogFlags, &chosen, &state);
    // Only S_OK goes on. Other success codes, such as S_FALSE, count as cancelled too, and the
    // code is passed on.
    if (hr != S_OK) return {BrowserSaveOutcome::Cancelled, static_cast<uint32_t>(hr)};
    BrowserSaveResult result{BrowserSaveOutcome::Saved, 0};
    // Choosing the source itself would copy the file onto itself. The comparison ignores case, as
    // Windows file names do, but sees only the text: another spelling of the same path is not
    // recognised.
    if (chosen && ::CompareStringOrdinal(chosen, -1, a_request.source.c_str(), -1, TRUE) == CSTR_EQUAL) {
        cancel(state);
        result = {BrowserSaveOutcome::SameFile, 0};
    } else {
        hr = save(state, a_request.source.c_str());
        if (FAILED(hr)) result = {BrowserSaveOutcome::SaveFailed, static_cast<uint32_t>(hr)};
    }
    // The path was allocated by the dialog for its caller, so it is freed on both ways out.
    if (chosen) ::CoTaskMemFree(chosen);
    return result;
}

// Drives one request: creation posts kMsgSave, that message runs the save and destroys the window,
// and the destruction ends the thread's message loop.
LRESULT CALLBACK WindowProc(HWND a_hwnd, UINT a_uMsg, WPARAM a_wParam, LPARAM a_lParam) {
    switch (a_uMsg) {
        case WM_CREATE: {
            // The request is stored before the message that needs it is posted. Posting lets
            // CreateWindowExW return first, so the dialog opens from the message loop and not from
            // inside the window's creation.
            auto create = reinterpret_cast<CREATESTRUCTW*>(a_lParam);
            ::SetWindowLongPtrW(a_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            ::PostMessageW(a_hwnd, kMsgSave, 0, 0);
            return 0;
        }
        case kMsgSave: {
            auto request = reinterpret_cast<Request*>(::GetWindowLongPtrW(a_hwnd, GWLP_USERDATA));
            if (request) request->result = Save(a_hwnd, *request);
            ::DestroyWindow(a_hwnd);
            return 0;
        }
        case WM_DESTROY: ::PostQuitMessage(0); return 0;
    }
    return ::DefWindowProcW(a_hwnd, a_uMsg, a_wParam, a_lParam);
}

DWORD WINAPI DialogThread(LPVOID a_pRequest) {
    auto request = static_cast<Request*>(a_pRequest);
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowclass = {};
    windowclass.lpfnWndProc = WindowProc;
    windowclass.hInstance = instance;
    windowclass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowclass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowclass.lpszClassName = kClassName;
    ::RegisterClassW(&windowclass);  // already registered by an earlier copy is fine
    HWND hwnd = ::CreateWindowExW(0, kClassName, kClassName, WS_CAPTION | WS_VISIBLE, -100, -100, 100, 100, nullptr,
                                  nullptr, instance, request);
    // No window means no save: the result stays at the NoThread that BrowserSaveFile put there.
    if (!hwnd) return 1;
    MSG msg;
    // Ends on WM_QUIT (0) and also on an error (-1), which a plain test for non-zero would take
    // for a message.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}

}  // namespace

BrowserSaveResult BrowserSaveFile(const char* a_szSource, const char* a_szDestination) {
    Request request{Wide(a_szSource), Wide(a_szDestination), {BrowserSaveOutcome::NoThread, 0}};
    HANDLE thread = ::CreateThread(nullptr, 0, DialogThread, &request, 0, nullptr);
    if (!thread) return {BrowserSaveOutcome::NoThread, 0};
    // The thread works on the request in this stack frame, so the wait has no time limit; the
    // caller is blocked until the user has answered.
    DWORD wait = ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    if (wait != WAIT_OBJECT_0) return {BrowserSaveOutcome::WaitFailed, 0};
    return request.result;
}

}  // namespace osplat
