#include "os/mem/mem_report.h"

// The report's content comes with the memory report service; until then an
// allocation failure leaves only the table listing in the log.
void OsMemReportWrite(const char* a_szName) { (void)a_szName; }
