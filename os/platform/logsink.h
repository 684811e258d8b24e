// What the log needs from the file system: appending whole lines to a file
// that other processes append to at the same time, flushing, and making the
// log's directories one level at a time.
#pragma once
#include <cstddef>
#include <cstdint>

namespace osplat {

// An open log file; valid only between LogSinkOpen and LogSinkClose.
struct LogSinkFile {
    intptr_t handle = -1;
    // What was opened and by how many names, so that a file removed,
    // renamed, replaced or linked since is noticed without opening the path.
    uint64_t u64Volume = 0;
    uint64_t u64Id = 0;
    uint64_t u64Links = 0;
    // When the path was last looked at, on a clock of the back end's own.
    int64_t i64LookedAt = 0;
    // The file's end after a line of ours that a full disk cut short; -1
    // when the last line went out whole.
    int64_t i64CutEnd = -1;
};

// Opens or creates the file for appending, shared for reading and writing
// with others. A holder that shares nothing makes it fail with 32.
bool LogSinkOpen(const char* a_szPath, LogSinkFile* a_pfile);

// True while the path still names the open file, by no more names than it
// had when opened. False when it was removed, renamed, replaced (by a link,
// say) or given a second name: the caller then opens the path again through
// LogSinkOpen, which judges what stands there now. A look costs a system
// call, as much as the line's own write, so the path is looked at again only
// once kLogSinkLookMs passed since the last look (or the open): a change
// shows within that time.
constexpr int64_t kLogSinkLookMs = 1;
bool LogSinkStillAt(const char* a_szPath, LogSinkFile* a_pfile);

// Writes the bytes at the end of the file in one write, so that lines of
// processes sharing the file never overwrite or tear each other. A line that
// a full disk cuts short stays as far as it got: what follows it may be
// another process's line, so it is never cut back. While the file still
// ends with it, the next line goes out behind a CR LF of its own, so the
// piece never runs into the next line.
bool LogSinkAppend(LogSinkFile* a_pfile, const void* a_pvData, size_t a_sizetBytes);

// Flushes the file's data to disk.
bool LogSinkFlush(LogSinkFile* a_pfile);

void LogSinkClose(LogSinkFile* a_pfile);

// Empties the file (creating it when missing).
bool LogSinkTruncate(const char* a_szPath);

// Opens the file (creating it when missing), flushes it to disk and closes it.
bool LogSinkFlushPath(const char* a_szPath);

// True when a file or directory of that name exists.
bool LogSinkExists(const char* a_szPath);

// Creates one directory; true when it exists afterwards.
bool LogSinkMakeDirectory(const char* a_szPath);

// The folder that takes "<name>.log" when the log file cannot be opened,
// with its trailing separator; empty when no such folder is safely ours.
const char* LogSinkEmergencyFolder();

}  // namespace osplat
