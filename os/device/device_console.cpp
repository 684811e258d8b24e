// Splits text at ESC characters, turns the colour sequences it knows into platform colour calls
// and writes what lies between them. The prompt uses the same writer when it is given a colour,
// then reads one line into the caller's buffer. No parsing state is kept between calls, so a
// sequence split over two calls is not recognised.
#define OS_LOG_UNIT "os_cosfile"
// Coloured console output driven by escape sequences, and the console prompt.
#include <cstring>
#include <string>

#include "os/file/file.h"
#include "os/log/log.h"
#include "os/platform/console.h"

namespace {

struct ColourSequence {
    const char* szText;  // what follows the ESC
    osplat::ConsoleColour colour;
};

// No entry is a prefix of another, so the first match is the right one in any order. A code
// outside the table, such as [40m, is printed as text.
const ColourSequence s_asequence[] = {
    {"[30m", osplat::ConsoleColour::ForeGrey},    {"[31m", osplat::ConsoleColour::ForeRed},
    {"[32m", osplat::ConsoleColour::ForeGreen},   {"[33m", osplat::ConsoleColour::ForeYellow},
    {"[34m", osplat::ConsoleColour::ForeBlue},    {"[35m", osplat::ConsoleColour::ForeMagenta},
    {"[36m", osplat::ConsoleColour::ForeCyan},    {"[37m", osplat::ConsoleColour::ForeWhite},
    {"[41m", osplat::ConsoleColour::BackRed},     {"[42m", osplat::ConsoleColour::BackGreen},
    {"[43m", osplat::ConsoleColour::BackYellow},  {"[44m", osplat::ConsoleColour::BackBlue},
    {"[45m", osplat::ConsoleColour::BackMagenta}, {"[46m", osplat::ConsoleColour::BackCyan},
    {"[1m", osplat::ConsoleColour::Bright},       {"[0m", osplat::ConsoleColour::Reset},
};

constexpr char kEsc = 27;

// The sequence a piece after an ESC begins with, or null.
const ColourSequence* SequenceAt(const char* a_szPiece) {
    // Only the entry's own length is compared, so "[31mHello" matches "[31m"; a shorter piece
    // stops the comparison at its terminator.
    for (const auto& sequence : s_asequence)
        if (std::strncmp(a_szPiece, sequence.szText, std::strlen(sequence.szText)) == 0) return &sequence;
    return nullptr;
}

bool ImplMissing(const COsFile* a_posfile) {
    if (a_posfile->m_posfileimpl) return false;
    OSLOG(OS_LOG_ASSERT, "m_posfileimpl is null...");
    return true;
}

}  // namespace

EOSSTS COsFile::ConsoleWrite(const char* a_szText) {
    if (ImplMissing(this)) return EOSSTS_FAILURE;
    if (!a_szText) {
        OSLOG(OS_LOG_ERROR, "a_szText is null...");
        return EOSSTS_INVALIDARG;
    }
    // The whole text goes out, however long: each piece between two ESCs is
    // written in one go, so no character or sequence is ever cut.
    bool colours = osplat::ConsoleColoursApply();
    bool ok = true;
    const char* piece = a_szText;
    bool afterEsc = false;
    // For A, ESC, "[31mB" the first pass writes A; the second skips four characters, sets red and
    // writes B.
    for (;;) {
        const char* end = std::strchr(piece, kEsc);
        size_t length = end ? static_cast<size_t>(end - piece) : std::strlen(piece);
        // The text before the first ESC is not looked up, so a leading "[31m" without an ESC is
        // printed as it stands.
        const ColourSequence* sequence = afterEsc ? SequenceAt(piece) : nullptr;
        if (sequence) {
            size_t skip = std::strlen(sequence->szText);
            if (skip > length) skip = length;
            // Without colours the sequence is still skipped, so it does not show up as text.
            if (colours) osplat::ConsoleSetColour(sequence->colour);
            piece += skip;
            length -= skip;
        }
        // The write stands left of the && so that it runs even after an earlier piece failed; one
        // failure is enough to fail the whole call.
        ok = osplat::ConsoleWriteText(piece, length) && ok;
        if (!end) break;
        piece = end + 1;
        afterEsc = true;
    }
    osplat::ConsoleFlush();
    return ok ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

char* COsFile::ConsolePrompt(const char* a_szColour, const char* a_szPrompt, char* a_szAnswer, uint32_t a_u32Size) {
    if (ImplMissing(this)) return nullptr;
    if (!a_szAnswer) {
        OSLOG(OS_LOG_ERROR, "a_szAnswer is null...");
        return nullptr;
    }
    // Room for at most size - 2 characters: below 2 there is none at all.
    if (a_u32Size < 2) {
        OSLOG(OS_LOG_ERROR, "a_u32Size is too small...<%u>", a_u32Size);
        return nullptr;
    }
    const char* prompt = a_szPrompt ? a_szPrompt : "";
    if (a_szColour && *a_szColour) {
        // The reset comes before the closing space, so that the typed answer is not in the
        // prompt's colour. The plain branch adds neither.
        std::string line = std::string(a_szColour) + prompt + kEsc + "[0m ";
        ConsoleWrite(line.c_str());
    } else {
        // This bypasses ConsoleWrite, so sequences inside a plain prompt are not interpreted here,
        // and the flush has to be made separately before the read waits.
        osplat::ConsoleWriteText(prompt, std::strlen(prompt));
        osplat::ConsoleFlush();
    }
    a_szAnswer[0] = '\0';
    // A size of 10 passes 8; the check above keeps 0 and 1 from wrapping round to a huge length.
    if (!osplat::ConsoleReadLine(a_szAnswer, a_u32Size - 2)) return nullptr;
    return a_szAnswer;
}
