#include "os/xml/xml_taskdocs.h"

// The byte counts in their headers are one less than the texts' lengths:
// they end without the final line feed a built task carries.
const char* GetSuccessDocument() {
    return "<task id='00000000000000000000' reply='00000000000000000000' bytes='00000000000000000157'>\n\t<reportstatus>\n"
           "\t\t<status>success</status>\n\t</reportstatus>\n</task>";
}

const char* GetFailDocument() {
    return "<task id='00000000000000000000' reply='00000000000000000000' bytes='00000000000000000154'>\n\t<reportstatus>\n"
           "\t\t<status>fail</status>\n\t</reportstatus>\n</task>";
}
