// Raw printing: bytes handed to a named printer as one job, untouched by any
// driver.
#pragma once
#include <cstdint>
#include <string>

namespace osplat {

enum class PrintResult {
    Printed,     // the printer took every byte
    NoLibrary,   // the printing library cannot be loaded; its name in a_pLibrary
    NoPrinter,   // no printer of that name, or it refused the job
    Failed       // a step after the job was made failed; the job is cancelled
};

// One job titled "My Document" in the raw data type. A job that did not get
// every byte is cancelled, never ended, so that no cut job prints.
PrintResult PrintRawJob(const char* a_szPrinter, const void* a_pData, uint32_t a_u32Bytes, std::string* a_pLibrary);

// Tests: while set, the write of the data fails after its first piece.
void SetPrintWriteFault(bool a_bFail);

}  // namespace osplat
