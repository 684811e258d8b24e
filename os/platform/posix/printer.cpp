// Raw jobs through CUPS, loaded at run time; the library stays loaded once
// it is, since it keeps per-thread state whose clean-up runs from its code.
#include "os/platform/printer.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <sys/socket.h>

#include <mutex>

#include "os/platform/error.h"
#include "os/platform/posix/dynsym.h"

namespace osplat {

namespace {

constexpr const char* kLibrary = "libcups.so.2";
constexpr const char* kTitle = "My Document";
constexpr uint32_t kPiece = 65536;
constexpr int kConnectMilliseconds = 30000;
constexpr uint32_t kErrModNotFound = 126;  // ERROR_MOD_NOT_FOUND
constexpr uint32_t kErrInvalidPrinterName = 1801;
constexpr uint32_t kErrWriteFault = 29;

// Entry points found at run time. decltype takes each signature from the CUPS header without
// making the program link to the library.
struct Cups {
    void* hLibrary = nullptr;
    decltype(&cupsServer) server = nullptr;
    decltype(&ippPort) port = nullptr;
    decltype(&cupsEncryption) encryption = nullptr;
    decltype(&httpConnect2) connect = nullptr;
    decltype(&httpClose) close = nullptr;
    decltype(&cupsCreateJob) createJob = nullptr;
    decltype(&cupsStartDocument) startDocument = nullptr;
    decltype(&cupsWriteRequestData) writeData = nullptr;
    decltype(&cupsFinishDocument) finishDocument = nullptr;
    decltype(&cupsCancelJob2) cancelJob = nullptr;
};

Cups s_cups;
std::mutex s_mutex;
// Makes WriteAll fail on purpose; read and written under s_mutex.
bool s_bWriteFault = false;

template <typename T>
bool Find(T* a_pfn, const char* a_szName) {
    return FindSymbol(s_cups.hLibrary, a_pfn, a_szName);
}

// Runs with s_mutex held. All the symbols must be found, so a set handle means that every pointer
// can be called.
bool Load() {
    if (s_cups.hLibrary) return true;
    s_cups.hLibrary = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!s_cups.hLibrary) return false;
    if (Find(&s_cups.server, "cupsServer") && Find(&s_cups.port, "ippPort") &&
        Find(&s_cups.encryption, "cupsEncryption") && Find(&s_cups.connect, "httpConnect2") &&
        Find(&s_cups.close, "httpClose") && Find(&s_cups.createJob, "cupsCreateJob") &&
        Find(&s_cups.startDocument, "cupsStartDocument") && Find(&s_cups.writeData, "cupsWriteRequestData") &&
        Find(&s_cups.finishDocument, "cupsFinishDocument") && Find(&s_cups.cancelJob, "cupsCancelJob2"))
        return true;
    ::dlclose(s_cups.hLibrary);
    // Clearing the handle too makes the next job try the load again, instead of returning early
    // with missing pointers.
    s_cups = Cups{};
    return false;
}

// Each job has its own connection, so that a request cut in the middle can
// be dropped with it and the cancel goes over a clean one.
http_t* Connect() {
    return s_cups.connect(s_cups.server(), s_cups.port(), nullptr, AF_UNSPEC, s_cups.encryption(), 1,
                          kConnectMilliseconds, nullptr);
}

// Sends the data in pieces of at most kPiece: 150000 bytes go as 65536, 65536 and 18928. Zero
// bytes succeed without a write.
bool WriteAll(http_t* a_http, const char* a_pData, uint32_t a_u32Bytes) {
    uint32_t done = 0;
    while (done < a_u32Bytes) {
        uint32_t piece = a_u32Bytes - done < kPiece ? a_u32Bytes - done : kPiece;
        if (s_cups.writeData(a_http, a_pData + done, piece) != HTTP_STATUS_CONTINUE) return false;
        done += piece;
        // Tested after a piece has gone out, so the forced failure leaves a document partly sent.
        if (s_bWriteFault) return false;
    }
    return true;
}

// Best effort: without a connection the job is left as it is, and the cancel's own result is
// ignored.
void Cancel(const char* a_szPrinter, int a_iJob) {
    http_t* http = Connect();
    if (!http) return;
    s_cups.cancelJob(http, a_szPrinter, a_iJob, 0);
    s_cups.close(http);
}

}  // namespace

// Creates a job, streams one raw document into it and finishes it, with the mutex held throughout,
// so jobs go out one at a time. The library name is handed back even when loading fails.
PrintResult PrintRawJob(const char* a_szPrinter, const void* a_pData, uint32_t a_u32Bytes, std::string* a_pLibrary) {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (a_pLibrary) *a_pLibrary = kLibrary;
    if (!Load()) {
        SetLastError(kErrModNotFound);
        return PrintResult::NoLibrary;
    }
    http_t* http = Connect();
    if (!http) {
        SetLastError(kErrInvalidPrinterName);
        return PrintResult::NoPrinter;
    }
    // CUPS returns 0 when it cannot create the job, so there is nothing to cancel on this path.
    int job = s_cups.createJob(http, a_szPrinter, kTitle, 0, nullptr);
    if (job <= 0) {
        s_cups.close(http);
        SetLastError(kErrInvalidPrinterName);
        return PrintResult::NoPrinter;
    }
    // Data is sent only once the server has answered that it is ready for it; a refused start
    // skips the writing and ends in the cancel below.
    bool ok = s_cups.startDocument(http, a_szPrinter, job, kTitle, CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE &&
              WriteAll(http, static_cast<const char*>(a_pData), a_u32Bytes);
    // The server's verdict on the whole document arrives here, so a job whose writes all went
    // through can still fail.
    if (ok) ok = s_cups.finishDocument(http, a_szPrinter) == IPP_STATUS_OK;
    s_cups.close(http);
    if (!ok) {
        // Ending the document would print what got there; the job goes.
        Cancel(a_szPrinter, job);
        // Set after the cancel, so that the write fault is what the caller sees.
        SetLastError(kErrWriteFault);
        return PrintResult::Failed;
    }
    SetLastError(ERR_SUCCESS);
    return PrintResult::Printed;
}

// Waits for a running job to end; the setting then holds for later jobs until it is changed.
void SetPrintWriteFault(bool a_bFail) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_bWriteFault = a_bFail;
}

}  // namespace osplat
