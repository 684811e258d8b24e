// The line format, admission by level, Debug bits and filter, and the
// session line.
#include <cstring>

#include "log_support.h"
#include "os/cfg/cfg.h"
#include "os/platform/error.h"

using namespace logtest;

// Drives a real log object through its public calls and checks the text that reaches the file. A
// test typically gets a log from Make, which the fixture keeps in m_log, writes through LogPrintf,
// then reads the file back with Lines, where the session line comes first, or with Messages, which
// gives the message texts without it. Adding kNoTimes to the Debug value makes the varying columns
// fixed, so a whole line can be compared with Prefix. The session line is written with the first
// admitted message, not at creation, so a filter or Debug value set before that message already
// shows in it.
TEST_F(LogTest, LineHasTheFixedPrefixThenTheMessage) {
    COsLog* log = Make(Path(), kNoTimes | 1);
    // The unit is given with a directory, capitals and an extension, and must come out as
    // os_coscfg, just like the lower-case path in the next calls.
    LogPrintf(log, "C:\\Src\\OS_CosCfg.CPP", 512, OS_LOG_INFO, "hello %d <%s>", 42, "x");
    LogPrintf(log, "src/os_coscfg.cpp", 7, OS_LOG_ERROR, "failed");
    LogPrintf(log, "src/os_coscfg.cpp", 8, OS_LOG_ASSERT, "assert");
    LogPrintf(log, "src/os_coscfg.cpp", 9, OS_LOG_PROCESS, "process");
    auto lines = Lines(Path());
    // One session line plus the four messages.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(IsSessionLine(lines[0]));
    EXPECT_EQ(lines[1], Prefix("os_coscfg", 512, '.') + "hello 42 <x>");
    EXPECT_EQ(lines[2], Prefix("os_coscfg", 7, 'E') + "failed");
    EXPECT_EQ(lines[3], Prefix("os_coscfg", 8, 'A') + "assert");
    EXPECT_EQ(lines[4], Prefix("os_coscfg", 9, 'P') + "process");
}

TEST_F(LogTest, UnitLosesDirectoryAndOnlyItsOwnExtension) {
    // Only the last extension goes, so name.tar.gz gives name.tar, and a dot in a directory, as in
    // a.b, does not count as one. The long name is cut to 32 characters, the width of the unit
    // column.
    struct Case {
        const char* szUnit;
        const char* szShown;
    } cases[] = {
        {"os/log/os_coslog.cpp", "os_coslog"},  {"C:\\a.b\\Unit", "unit"},        {"dir.d/name.tar.gz", "name.tar"},
        {"plain", "plain"},                     {"", ""},                         {"x\\y/Mixed.H", "mixed"},
        {"a_very_long_unit_name_beyond_thirty_two.cpp", "a_very_long_unit_name_beyond_thi"},
    };
    COsLog* log = Make(Path(), kNoTimes | 1);
    for (const auto& c : cases) LogPrintf(log, c.szUnit, 1, OS_LOG_ERROR, "m");
    auto lines = Lines(Path());
    // The session line sits at index 0, so case i is found at line i + 1.
    ASSERT_EQ(lines.size(), 1 + std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[i + 1], Prefix(cases[i].szShown, 1, 'E') + "m") << cases[i].szUnit;
}

TEST_F(LogTest, SequenceTimeAndLastErrorAreRealWithoutBit0x20) {
    COsLog* log = Make(Path(), 1);
    // Two different values are set before the two messages, so a column that kept the first value,
    // or showed one left by the log's own file work, would fail.
    osplat::SetLastError(1234);
    LogPrintf(log, "unit", 3, OS_LOG_ERROR, "first");
    osplat::SetLastError(5);
    LogPrintf(log, "unit", 4, OS_LOG_ERROR, "second");
    // Writing a line must leave the caller's last error as it was, although the log opens and
    // writes a file in between.
    EXPECT_EQ(osplat::GetLastError(), 5u);
    auto lines = Lines(Path());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 6), "00000 ");
    // The header's once-only lines took 00001 to 00004.
    EXPECT_EQ(lines[1].substr(0, 6), "00005 ");
    EXPECT_EQ(lines[2].substr(0, 6), "00006 ");
    // The last-error column shows what the caller had on entry.
    EXPECT_EQ(lines[1].substr(16 + 32 + 1 + 6, 5), " 1234");
    // The offset adds up to 55: 16 characters before the unit, 32 for the unit, one space, then 6
    // more. The value is right-aligned in five characters, so 5 comes with four spaces before it.
    EXPECT_EQ(lines[2].substr(16 + 32 + 1 + 6, 5), "    5");
}

TEST_F(LogTest, SessionLineShowsConfiguredDebugAndFilter) {
    COsLog* log = Make(Path(), kNoTimes | OS_LOG_LEVEL32 | 1, "os_ ~mem");
    LogPrintf(log, "os_x", 1, OS_LOG_ERROR, "m");
    auto lines = Lines(Path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 6), "00000 ");
    // The session line carries the unit of the message that opened the session: os_x padded to 32
    // characters, plus the space after the column.
    EXPECT_EQ(lines[0].substr(16, 33), "os_x" + std::string(29, ' '));
    EXPECT_NE(lines[0].find(" ### ("), std::string::npos);
    char tail[128];
    // Debug= shows the value as configured, with the level-32 bit still in it, while IsEnabled
    // below returns the value without that bit.
    std::snprintf(tail, sizeof(tail), ") Debug=%d DebugFilter=<os_ ~mem> Version=~4.46.0.0", kNoTimes | OS_LOG_LEVEL32 | 1);
    EXPECT_NE(lines[0].find(tail), std::string::npos) << lines[0];
    // The bit taken by creation is gone from the value in effect.
    EXPECT_EQ(log->IsEnabled(), kNoTimes | 1);
    EXPECT_TRUE(log->IsLevel32Enabled());
}

TEST_F(LogTest, AdmissionByLevelAndDebugBits) {
    // The position in this array is the index into szAdmitted and also the number in the message
    // text. The last four entries repeat earlier levels with the flush bit, which must not change
    // whether they are admitted.
    const uint32_t levels[] = {OS_LOG_ERROR, OS_LOG_DETAIL, OS_LOG_INFO, OS_LOG_SELECTED, OS_LOG_EXTRA, OS_LOG_ASSERT,
                               OS_LOG_PROCESS, OS_LOG_MEMORY, OS_LOG_MEMORYVIRTUAL, OS_LOG_MEMORY8100,
                               OS_LOG_MEMORY8200, OS_LOG_ERROR | OS_LOG_FLUSHNOW, OS_LOG_SELECTED | OS_LOG_FLUSHNOW,
                               OS_LOG_ASSERT | OS_LOG_FLUSHNOW, OS_LOG_INFO | OS_LOG_FLUSHNOW};
    // Reading a row: with Debug 0 only index 4, OS_LOG_EXTRA, is dropped, and OS_LOG_LEVEL32 lets
    // it in. Errors and assertions pass in every row. When ONLYSELECTED and ONLYMEMORY are both
    // set, the result equals ONLYSELECTED alone, and ESSENTIAL with ONLYSELECTED leaves just
    // errors and assertions.
    struct Case {
        uint32_t u32Debug;
        const char* szAdmitted;  // one character per level above
    } cases[] = {
        {0, "111101111111111"},
        {OS_LOG_LEVEL32, "111111111111111"},
        {OS_LOG_ONLYSELECTED, "100101000001110"},
        {OS_LOG_ONLYMEMORY, "100001011111010"},
        {OS_LOG_ONLYSELECTED | OS_LOG_ONLYMEMORY, "100101000001110"},
        {OS_LOG_ESSENTIAL, "100001100001010"},
        {OS_LOG_ESSENTIAL | OS_LOG_ONLYSELECTED, "100001000001010"},
        {OS_LOG_ESSENTIAL | OS_LOG_LEVEL32, "100011100001010"},
    };
    for (const auto& c : cases) {
        COsLog* log = Make(Path(), kNoTimes | c.u32Debug);
        // Assertions are also echoed to standard error when Debug is not zero; turning that off
        // keeps the test output quiet without changing what goes to the file.
        log->SetAssertEcho(false);
        for (size_t i = 0; i < std::size(levels); ++i) LogPrintf(log, "unit", 1, levels[i], "level %d", static_cast<int>(i));
        std::string expected;
        for (size_t i = 0; i < std::size(levels); ++i)
            if (c.szAdmitted[i] == '1') expected += "level " + std::to_string(i) + ";";
        // Joining the messages checks their order and count too, and a failure shows the whole row
        // at once.
        std::string got;
        for (const auto& message : Messages(Path())) got += message + ";";
        EXPECT_EQ(got, expected) << "Debug 0x" << std::hex << c.u32Debug;
        // The log writes a last line when it is destroyed, so it has to go before its file is
        // removed, and after the messages have been read.
        m_log.reset();
        std::remove(Path().c_str());
    }
}

TEST_F(LogTest, ErrorsAndAssertionsAreWrittenWithDebugZero) {
    COsLog* log = Make(Path(), 0);
    log->SetAssertEcho(false);
    EXPECT_EQ(log->IsEnabled(), 0u);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "error");
    LogPrintf(log, "unit", 1, OS_LOG_ASSERT, "assert");
    // Without kNoTimes the prefix varies from run to run, so only the message texts are compared.
    auto messages = Messages(Path());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "error");
    EXPECT_EQ(messages[1], "assert");
}

// Uses a filter that matches no unit. The error is written all the same and keeps its letter E
// despite the flush bit, while the assertion is held back by the filter even with that bit set.
TEST_F(LogTest, FlushBitKeepsTheLevelsLetterAndPassesFilters) {
    COsLog* log = Make(Path(), kNoTimes | 1, "nomatch");
    log->SetAssertEcho(false);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR | OS_LOG_FLUSHNOW, "error flushed");
    LogPrintf(log, "unit", 2, OS_LOG_ASSERT | OS_LOG_FLUSHNOW, "assert filtered");
    auto lines = Lines(Path());
    // The session line and the error; the assertion left nothing.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], Prefix("unit", 1, 'E') + "error flushed");
}

TEST_F(LogTest, FilterInclusionsExclusionsAndCase) {
    // Filter words match anywhere in the unit name. An exclusion beats an inclusion, so "coscfg
    // ~cosmem" drops the info line of os_coscfgcosmem, and a filter of exclusions alone admits all
    // other units. Errors pass whatever the filter. A filter given at creation keeps its capitals
    // and so matches no lower-case unit, whereas Configure lower-cases it: hence the two different
    // COSCFG rows.
    struct Case {
        const char* szFilter;
        bool bReconfigure;
        const char* szExpected;
    } cases[] = {
        {"coscfg ~cosmem", false, "os_coscfg 4;os_coscfg 1;os_coscfgcosmem 1;os_cosmem 1;os_file 1;"},
        {"~cosmem", false, "os_coscfg 4;os_coscfg 1;os_coscfgcosmem 1;os_cosmem 1;os_file 4;os_file 1;"},
        {"COSCFG", false, "os_coscfg 1;os_coscfgcosmem 1;os_cosmem 1;os_file 1;"},
        {"COSCFG", true, "os_coscfg 4;os_coscfg 1;os_coscfgcosmem 4;os_coscfgcosmem 1;os_cosmem 1;os_file 1;"},
        {"  file\tcosmem ", true,
         "os_coscfg 1;os_coscfgcosmem 4;os_coscfgcosmem 1;os_cosmem 4;os_cosmem 1;os_file 4;os_file 1;"},
        {"", true,
         "os_coscfg 4;os_coscfg 1;os_coscfgcosmem 4;os_coscfgcosmem 1;os_cosmem 4;os_cosmem 1;os_file 4;os_file 1;"},
    };
    for (const auto& c : cases) {
        COsLog* log = Make(Path(), kNoTimes | 1, c.bReconfigure ? nullptr : c.szFilter);
        // The path is the same, so this opens no new session; only the filter changes.
        if (c.bReconfigure) log->Configure(Path().c_str(), kNoTimes | 1, c.szFilter, nullptr);
        for (const char* unit : {"os_coscfg", "os_coscfgcosmem", "os_cosmem", "os_file"}) {
            LogPrintf(log, unit, 1, OS_LOG_INFO, "%s 4", unit);
            LogPrintf(log, unit, 1, OS_LOG_ERROR, "%s 1", unit);
        }
        std::string got;
        // Configure writes a "###" line of its own, which appears only if the new filter admits
        // it. Skipping it lets both kinds of row share one form of expected text.
        for (const auto& message : Messages(Path()))
            if (message.rfind("###", 0) != 0) got += message + ";";
        EXPECT_EQ(got, c.szExpected) << "<" << c.szFilter << "> reconfigure " << c.bReconfigure;
        m_log.reset();
        std::remove(Path().c_str());
    }
}

// The filter's decision for a unit is remembered between calls: a new
// filter, or other text in the same buffer, must be decided anew.
TEST_F(LogTest, FilterDecisionsFollowNewFiltersAndReusedUnitBuffers) {
    COsLog* log = Make(Path(), kNoTimes | 1, "keep");
    // Every step reuses this one address, and os_keep and os_drop have equal length, so a decision
    // remembered by pointer or length alone would give the wrong answer at the second step.
    char unit[32];
    // The fourth step turns this round: the unit text stays os_keep while the filter changes to
    // "drop", so the decision must change from written to not written.
    struct Step {
        const char* szFilter;  // null: the filter stays
        const char* szUnit;    // written into the same buffer
        bool bWritten;
    } steps[] = {
        {nullptr, "os_keep", true},  {nullptr, "os_drop", false}, {nullptr, "os_keep", true},
        {"drop", "os_keep", false},  {nullptr, "os_drop", true},  {"~drop", "os_drop", false},
        {nullptr, "os_keep", true},
    };
    std::string expected;
    int n = 0;
    for (const auto& step : steps) {
        if (step.szFilter) log->Configure(Path().c_str(), kNoTimes | 1, step.szFilter, nullptr);
        std::snprintf(unit, sizeof(unit), "%s", step.szUnit);
        // Twice: the second call is the one a remembered decision answers.
        for (int i = 0; i < 2; ++i) LogPrintf(log, unit, 1, OS_LOG_INFO, "%d", n);
        // Each admitted step counts twice, so the whole run must give 0;0;2;2;4;4;6;6; in that
        // order.
        if (step.bWritten) expected += std::to_string(n) + ";" + std::to_string(n) + ";";
        ++n;
    }
    std::string got;
    for (const auto& message : Messages(Path()))
        if (message.rfind("###", 0) != 0) got += message + ";";
    EXPECT_EQ(got, expected);
}

// "Twain" grows into twain, twds, dsm_ and ds_, and "xml" into xml and task, while "keep" is no
// preset and stays itself. That is why dsm_main and task_run are admitted although neither name
// holds a word given to Configure.
TEST_F(LogTest, PresetsExpandLowerCasedAndFiltersStayBounded) {
    COsLog* log = Make(Path(), kNoTimes | 1);
    log->Configure(Path().c_str(), kNoTimes | 1, "Twain xml keep", nullptr);
    LogPrintf(log, "dsm_main", 1, OS_LOG_INFO, "preset prefix");
    LogPrintf(log, "task_run", 1, OS_LOG_INFO, "second preset");
    LogPrintf(log, "other", 1, OS_LOG_INFO, "dropped");
    auto lines = Lines(Path());
    ASSERT_GE(lines.size(), 1u);
    EXPECT_NE(lines[0].find("DebugFilter=<twain twds dsm_ ds_ xml task keep>"), std::string::npos) << lines[0];
    // The reconfiguration's own line comes from os_coslog, which the new filter leaves out.
    auto messages = Messages(Path());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "preset prefix");
    EXPECT_EQ(messages[1], "second preset");

    // More tokens than the list holds, and more text than the filter holds.
    std::string many;
    // Builds t0 to t39, so the "unit" added afterwards is the 41st word, beyond what the list
    // keeps.
    for (int i = 0; i < 40; ++i) {
        many += 't';
        many += std::to_string(i);
        many += ' ';
    }
    many += "unit";
    // From here m_log holds a new log, so the calls go through m_log and no longer through the
    // earlier pointer. The new session empties the file, which is why only two messages are
    // expected at the end.
    Make(Path(), kNoTimes | 1, many.c_str());
    LogPrintf(m_log.get(), "unit", 1, OS_LOG_INFO, "cut from the list");
    LogPrintf(m_log.get(), "t30", 1, OS_LOG_INFO, "last token kept");
    m_log->Configure(Path().c_str(), kNoTimes | 1, (many + " wire wire wire wire wire wire wire").c_str(), nullptr);
    LogPrintf(m_log.get(), "t30", 1, OS_LOG_INFO, "still kept");
    messages = Messages(Path());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "last token kept");
    EXPECT_EQ(messages[1], "still kept");
}

TEST_F(LogTest, DebugBitsTakenAtConfigure) {
    COsLog* log = Make(Path(), kNoTimes | 1);
    log->Configure(Path().c_str(), kNoTimes | OS_LOG_MARK | OS_LOG_APPEND | OS_LOG_FLUSH | OS_LOG_LEVEL32 | OS_LOG_ESSENTIAL,
                   nullptr, nullptr);
    // The reconfiguration's own level-128 line is the first admitted message:
    // it takes the flush bit.
    EXPECT_EQ(log->IsEnabled(), kNoTimes | OS_LOG_ESSENTIAL);
    // The flush, mark and level-32 bits have moved into states of their own, which is why
    // IsEnabled no longer shows them.
    EXPECT_TRUE(log->IsFlushAlways());
    EXPECT_TRUE(log->IsMarked());
    EXPECT_TRUE(log->IsLevel32Enabled());
    auto messages = Messages(Path());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "### OsServicesStart...");
    // Once set, these stay for the life of the object.
    log->Configure(Path().c_str(), 1, nullptr, nullptr);
    // The second Configure passed neither bit, so these can only come from the first one.
    EXPECT_TRUE(log->IsMarked());
    EXPECT_TRUE(log->IsLevel32Enabled());
    // SetDebug stores the value whole, unlike Configure, which takes some bits out of it.
    log->SetDebug(0x12345);
    EXPECT_EQ(log->IsEnabled(), 0x12345u);
}

TEST_F(LogTest, StateByteOnEveryLine) {
    COsLog* log = Make(Path(), kNoTimes | 1);
    EXPECT_EQ(log->GetState(), 9);
    // Zero here means that no state was set, although GetState already gives its default of 9. A
    // state explicitly set to 0 is therefore reported as 1 below, to keep the two apart.
    EXPECT_EQ(log->GetStateIfSet(), 0);
    log->SetState(0);
    EXPECT_EQ(log->GetStateIfSet(), 1);
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "zero");
    uint8_t external = 5;
    // A null path keeps the current file. The state now comes from the byte passed in, which
    // replaces the 0 set before.
    log->Configure(nullptr, kNoTimes | 1, nullptr, &external);
    EXPECT_EQ(log->GetState(), 5);
    EXPECT_EQ(log->GetStateIfSet(), 5);
    LogPrintf(log, "unit", 2, OS_LOG_ERROR, "five");
    auto lines = Lines(Path());
    // Session line, "zero", the line written by Configure itself, then "five", which is why the
    // last is looked up at index 3.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], Prefix("unit", 1, 'E', 0) + "zero");
    EXPECT_EQ(lines[3], Prefix("unit", 2, 'E', 5) + "five");
}

TEST_F(LogTest, MessageFillingTheBufferKeepsRoomForTheLineEnd) {
    COsLog* log = Make(Path(), kNoTimes | 1);
    log->SetAssertEcho(false);
    const size_t prefix = Prefix("unit", 1, 'E').size();
    // The longest message that still fits: three bytes stay free after it, two of them for CR LF.
    const size_t fits = 1048576 - prefix - 3;
    std::string body(fits, 'x');
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "%s", body.c_str());
    // One more character would leave no room for CR LF: the line keeps only
    // its prefix, and the formatter's own complaint from inside the log is dropped.
    body.push_back('y');
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "%s", body.c_str());
    body.append(100, 'z');
    LogPrintf(log, "unit", 1, OS_LOG_ERROR, "%s", body.c_str());
    auto lines = Lines(Path());
    // One session line and one line per call; a complaint from the formatter would have made more.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].size(), prefix + fits);
    EXPECT_EQ(lines[1].substr(prefix, 3), "xxx");
    std::string bare = Prefix("unit", 1, 'E');
    // A line without a message lacks the last character of Prefix.
    bare.pop_back();
    EXPECT_EQ(lines[2], bare);
    EXPECT_EQ(lines[3], bare);
}

TEST_F(LogTest, LogSStrPrintfAndCatf) {
    char buffer[16];
    EXPECT_EQ(LogSStrPrintf(buffer, sizeof(buffer), "%s-%d", "ab", 7), 4);
    EXPECT_STREQ(buffer, "ab-7");
    // The result is the length of the whole text, 4 + 3 = 7, not just of the part added.
    EXPECT_EQ(LogSStrCatf(buffer, sizeof(buffer), "+%s", "cd"), 7);
    EXPECT_STREQ(buffer, "ab-7+cd");
    testing::internal::CaptureStderr();
    // 7 + 10 characters do not fit into 16 bytes. The call returns -1 and leaves the earlier text
    // untouched instead of adding a cut piece.
    EXPECT_EQ(LogSStrCatf(buffer, sizeof(buffer), "%s", "0123456789"), -1);
    EXPECT_STREQ(buffer, "ab-7+cd");
    // Sixteen characters need a seventeenth byte for the terminator, so this just fails.
    EXPECT_EQ(LogSStrPrintf(buffer, sizeof(buffer), "%s", "0123456789abcdef"), -1);
    EXPECT_EQ(LogSStrPrintf(nullptr, 4, "x"), -1);
    EXPECT_EQ(LogSStrCatf(buffer, 0, "x"), -1);
    std::string err = testing::internal::GetCapturedStderr();
    // The complaint quotes the format string, not the expanded text, so "%s" is expected
    // literally.
    EXPECT_NE(err.find("LogSStrCatf failed...<%s>"), std::string::npos) << err;
    EXPECT_NE(err.find("LogSStrPrintf failed...<%s>"), std::string::npos) << err;
    EXPECT_NE(err.find("LogSStrPrintf failed..."), std::string::npos) << err;
    EXPECT_NE(err.find("LogSStrCatf failed..."), std::string::npos) << err;
}

TEST_F(LogTest, DestructionWritesItsLineAndLeavesTheProcessPointer) {
    COsLog* log = Make(Path(), kNoTimes | 1);
    // Creation sets the process-wide pointer, and destruction must clear it so that nothing
    // reaches a log that is gone.
    EXPECT_EQ(g_poslog, log);
    m_log.reset();
    EXPECT_EQ(g_poslog, nullptr);
    auto messages = Messages(Path());
    // Nothing was logged before, so the destruction line is the one that opens the session and the
    // only message in the file.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("mem>>> addr:", 0), 0u);
    EXPECT_NE(messages[0].find(" delete-object"), std::string::npos);
}

TEST_F(LogTest, DebugDisplayLengthReadsTheStoreWithAutomaticBase) {
    COsLog* log = Make(Path(), 1);
    EXPECT_EQ(log->GetDebugDisplayLength(), 0);  // no store yet
    // The store's defaults lay out directories: keep them in the test's folder.
    testsupport::EnvGuard appData({"ZRN_APPDATADIR"});
    testsupport::SetEnvVar("ZRN_APPDATADIR", m_dir.str("appdata"));
    // The store is never handed to the log, which finds it by itself once it exists.
    COsCfg* cfg = new COsCfg("logtest", EOSCFGENTITY_APPLICATION, "", nullptr, false);
    // The prefix picks the base: 0x20 is hexadecimal 32, 010 is octal 8, and 77 is decimal. Each
    // new text shows at the next call, so the log must not keep an earlier value.
    for (const auto& [text, value] : {std::pair<const char*, int32_t>{"0x20", 32}, {"010", 8}, {"77", 77}}) {
        cfg->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUGDISPLAYLENGTH, text);
        EXPECT_EQ(log->GetDebugDisplayLength(), value) << text;
    }
    // Deleted by hand so that the store goes while the directory variable still points into the
    // test's folder.
    delete cfg;
}
