// Raw jobs through the spooler's library, loaded from the system directory
// for each job and released after it.
#include "os/platform/printer.h"

#include <windows.h>

#include <string>

#include "os/platform/folders.h"
#include "os/platform/win32/wide.h"

namespace osplat {

namespace {

// Must keep the member order of the spooler's level 1 document structure, because StartDocPrinterA
// reads it through a byte pointer.
struct DocInfo1 {
    char* pDocName;
    char* pOutputFile;
    char* pDatatype;
};

using PfnOpenPrinter = BOOL(WINAPI*)(char*, HANDLE*, void*);
using PfnStartDoc = DWORD(WINAPI*)(HANDLE, DWORD, BYTE*);
using PfnHandle = BOOL(WINAPI*)(HANDLE);
using PfnWrite = BOOL(WINAPI*)(HANDLE, void*, DWORD, DWORD*);

// Shared by all jobs: while set, PrintRawJob treats even a complete write as failed and takes the
// abort path.
bool s_bWriteFault = false;

template <typename T>
T Proc(HMODULE a_hModule, const char* a_szName) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(a_hModule, a_szName)));
}

std::wstring LibraryPath() {
    std::string directory;
    return Wide(SystemDirectory(directory) ? (directory + "\\winspool.drv").c_str() : "winspool.drv");
}

}  // namespace

// Sends the bytes unchanged as a one-page RAW document. The printer name must not be null. The
// library path is reported before loading, so the caller has it even when the result is NoLibrary.
PrintResult PrintRawJob(const char* a_szPrinter, const void* a_pData, uint32_t a_u32Bytes, std::string* a_pLibrary) {
    std::wstring path = LibraryPath();
    if (a_pLibrary) *a_pLibrary = Narrow(path.c_str());
    HMODULE library = ::LoadLibraryW(path.c_str());
    if (!library) return PrintResult::NoLibrary;
    auto open = Proc<PfnOpenPrinter>(library, "OpenPrinterA");
    auto startDoc = Proc<PfnStartDoc>(library, "StartDocPrinterA");
    auto startPage = Proc<PfnHandle>(library, "StartPagePrinter");
    auto write = Proc<PfnWrite>(library, "WritePrinter");
    auto endPage = Proc<PfnHandle>(library, "EndPagePrinter");
    auto endDoc = Proc<PfnHandle>(library, "EndDocPrinter");
    auto abort = Proc<PfnHandle>(library, "AbortPrinter");
    auto close = Proc<PfnHandle>(library, "ClosePrinter");
    // All entry points are required up front, so the later steps, abort included, can call them
    // without checks.
    if (!open || !startDoc || !startPage || !write || !endPage || !endDoc || !abort || !close) {
        ::FreeLibrary(library);
        return PrintResult::NoLibrary;
    }
    // The result follows progress: NoPrinter until the printer opens, Failed until the document
    // has ended, and Printed only after that.
    PrintResult result = PrintResult::NoPrinter;
    HANDLE printer = nullptr;
    // A copy, because OpenPrinterA takes a writable string.
    std::string name = a_szPrinter;
    if (open(name.data(), &printer, nullptr) && printer) {
        char title[] = "My Document";
        char type[] = "RAW";
        DocInfo1 doc = {title, nullptr, type};
        result = PrintResult::Failed;
        if (startDoc(printer, 1, reinterpret_cast<BYTE*>(&doc))) {
            bool ok = false;
            if (startPage(printer)) {
                DWORD written = 0;
                // A short write counts as failure: 600 of 1000 bytes accepted leads to the abort.
                ok = write(printer, const_cast<void*>(a_pData), a_u32Bytes, &written) && written == a_u32Bytes &&
                     !s_bWriteFault;
                // The page is ended even after a failed write; the order of the operands keeps ok
                // from skipping the call.
                ok = endPage(printer) && ok;
            }
            // A document cut short is aborted, so that no cut job prints.
            if (ok && endDoc(printer))
                result = PrintResult::Printed;
            else
                abort(printer);
        }
        close(printer);
    }
    // FreeLibrary may change the last error, so the value left by the spooler calls is put back
    // afterwards.
    DWORD error = ::GetLastError();
    ::FreeLibrary(library);
    ::SetLastError(error);
    return result;
}

void SetPrintWriteFault(bool a_bFail) { s_bWriteFault = a_bFail; }

}  // namespace osplat
