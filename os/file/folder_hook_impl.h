// The folder hook as the file service's own files reach it.
#pragma once
#include "os/file/file.h"

namespace osfile {

// The registered hook, or null: callers skip the extra work without one.
OsFileFolderHook FolderHook();

}  // namespace osfile
