// The appended resource table: its bytes through every kind of change, and
// its refusal of trailers that do not describe their file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "os/include/entity.h"
#include "os/mem/mem.h"
#include "os/platform/restable.h"
#include "os/resource/resource.h"
#include "restable_support.h"
#include "test_support.h"

using namespace restest;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

const std::string kBase = "base content of the file\n";

struct Step {
    const char* szName;
    const char* szData;  // null removes the name
    Blobs expected;      // the table afterwards, in entry order from 62
};

// Every test runs with its own memory service, which the table rewrite uses.
class ResTable : public ::testing::Test {
protected:
    COsMem m_osmem{OS_MEM_METHOD_MALLOC, 1};
};

}  // namespace

TEST_F(ResTable, AppendReplaceDeleteByteForByte) {
    const Step steps[] = {
        {"ALPHA", "first blob", {{"ALPHA", "first blob"}}},
        {"BETA", "second", {{"ALPHA", "first blob"}, {"BETA", "second"}}},
        // A longer first blob moves the second one later.
        {"ALPHA", "a much longer first blob", {{"ALPHA", "a much longer first blob"}, {"BETA", "second"}}},
        // The name is matched without regard to case and keeps its spelling.
        {"alpha", "replaced", {{"ALPHA", "replaced"}, {"BETA", "second"}}},
        {"GAMMA", "3", {{"ALPHA", "replaced"}, {"BETA", "second"}, {"GAMMA", "3"}}},
        // Removing a middle entry moves the ones below it up.
        {"beta", nullptr, {{"ALPHA", "replaced"}, {"GAMMA", "3"}}},
        // Removing the first one moves the next into entry 62, at the base.
        {"ALPHA", nullptr, {{"GAMMA", "3"}}},
        {"MISSING", nullptr, {{"GAMMA", "3"}}},
        // Removing the last one gives back the base content alone.
        {"GAMMA", nullptr, {}},
        {"MISSING", nullptr, {}},
    };
    TempDir dir;
    std::string file = dir.str("target.bin");
    WriteBytes(file, kBase);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.szName) + (step.szData ? " <- " + std::string(step.szData) : " removed"));
        COsResource osresource;
        uint32_t size = step.szData ? static_cast<uint32_t>(std::strlen(step.szData)) : 0;
        ASSERT_EQ(EOSSTS_SUCCESS, osresource.Update(file.c_str(), step.szName, 1, size, step.szData, true));
        EXPECT_EQ(FileWithTable(kBase, step.expected), ReadFile(file));
    }
}

TEST_F(ResTable, TaggedEmptyTableKeepsEverythingBeforeTheTrailerAsBase) {
    TempDir dir;
    std::string file = dir.str("empty.bin");
    WriteBytes(file, kBase + Trailer(kBase.size(), {}));
    COsResource osresource;
    ASSERT_EQ(EOSSTS_SUCCESS, osresource.Update(file.c_str(), "X", 1, 2, "xy", true));
    EXPECT_EQ(FileWithTable(kBase, {{"X", "xy"}}), ReadFile(file));
}

TEST_F(ResTable, UpdateRefusesWhatTheTableCannotHold) {
    TempDir dir;
    std::string file = dir.str("full.bin");
    WriteBytes(file, kBase);
    COsResource osresource;
    // 31 characters fit; 32 do not.
    std::string name31(31, 'N');
    EXPECT_EQ(EOSSTS_SUCCESS, osresource.Update(file.c_str(), name31.c_str(), 1, 1, "n", true));
    std::string name32(32, 'N');
    EXPECT_EQ(EOSSTS_INVALIDARG, osresource.Update(file.c_str(), name32.c_str(), 1, 1, "n", true));
    EXPECT_EQ(EOSSTS_FAILURE, osresource.Update(file.c_str(), "T", 2, 1, "n", true));

    Blobs blobs = {{name31, "n"}};
    for (int i = 1; i < 62; ++i) {
        std::string name = "R" + std::to_string(i);
        ASSERT_EQ(EOSSTS_SUCCESS, osresource.Update(file.c_str(), name.c_str(), 1, 1, "r", true));
        blobs.push_back({name, "r"});
    }
    std::string before = ReadFile(file);
    EXPECT_EQ(FileWithTable(kBase, blobs), before);
    EXPECT_EQ(EOSSTS_FAILURE, osresource.Update(file.c_str(), "ONEMORE", 1, 1, "r", true));
    EXPECT_EQ(before, ReadFile(file));
    // Replacing still works when every entry is used.
    EXPECT_EQ(EOSSTS_SUCCESS, osresource.Update(file.c_str(), "r61", 1, 2, "zz", true));
    blobs.back().second = "zz";
    EXPECT_EQ(FileWithTable(kBase, blobs), ReadFile(file));
}

TEST_F(ResTable, MissingFileFails) {
    TempDir dir;
    COsResource osresource;
    EXPECT_EQ(EOSSTS_FAILURE, osresource.Update(dir.str("none.bin").c_str(), "A", 1, 1, "a", true));
}

namespace {

struct Hostile {
    const char* szCase;
    std::function<void(std::string& trailer)> mutate;
};

// Entry j's fields in a trailer.
size_t OffsetField(size_t a_index) { return EntryOffset(a_index) + 32; }
size_t SizeField(size_t a_index) { return EntryOffset(a_index) + 40; }

}  // namespace

TEST_F(ResTable, HostileTrailersAreRefusedAndTheFileKept) {
    const std::string base = "0123456789";
    const Blobs blobs = {{"A", "aaaaaaaaaaaaaaaa"}, {"B", "bbbbbbbb"}};
    const uint64_t end = base.size() + 24;  // where the trailer starts
    const Hostile cases[] = {
        {"first offset beyond the file", [](std::string& t) { PutLe64(t, OffsetField(0), 1000000); }},
        {"first offset wraps", [](std::string& t) { PutLe64(t, OffsetField(0), ~uint64_t(0) - 3); }},
        {"size wraps the end", [](std::string& t) { PutLe64(t, SizeField(1), ~uint64_t(0)); }},
        {"size runs into the trailer", [](std::string& t) { PutLe64(t, SizeField(1), 9); }},
        {"blobs stop short of the trailer", [](std::string& t) { PutLe64(t, SizeField(1), 7); }},
        {"overlapping blobs", [](std::string& t) { PutLe64(t, OffsetField(1), 10); }},
        {"gap between blobs", [](std::string& t) { PutLe64(t, OffsetField(1), 27); }},
        {"size over 32 bits",
         [end](std::string& t) {
             PutLe64(t, SizeField(0), uint64_t(1) << 32);
             PutLe64(t, OffsetField(1), 10 + (uint64_t(1) << 32));
             PutLe64(t, SizeField(1), end - 10);
         }},
        {"unterminated name", [](std::string& t) { std::memset(&t[EntryOffset(0)], 'N', 32); }},
        {"gap in the entries",
         [](std::string& t) {
             std::memcpy(&t[EntryOffset(2)], &t[EntryOffset(1)], 56);
             std::memset(&t[EntryOffset(1)], 0, 56);
         }},
        {"used entry below the last", [](std::string& t) { t[EntryOffset(10)] = 'Z'; }},
    };
    TempDir dir;
    std::string file = dir.str("hostile.bin");
    for (const Hostile& hostile : cases) {
        SCOPED_TRACE(hostile.szCase);
        std::string bytes = FileWithTable(base, blobs);
        std::string trailer = bytes.substr(bytes.size() - kTrailer);
        hostile.mutate(trailer);
        bytes.replace(bytes.size() - kTrailer, kTrailer, trailer);
        WriteBytes(file, bytes);

        osplat::ResTable table;
        EXPECT_EQ(osplat::ResTableState::Corrupt,
                  osplat::ResTableParseImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &table));
        COsResource osresource;
        EXPECT_EQ(EOSSTS_INVALIDARG, osresource.Update(file.c_str(), "C", 1, 1, "c", true));
        EXPECT_EQ(EOSSTS_INVALIDARG, osresource.Update(file.c_str(), "A", 1, 0, nullptr, true));
        EXPECT_EQ(bytes, ReadFile(file));
        // Nor is it read as a module's resources.
        EXPECT_EQ(EOSSTS_FAILURE, osresource.Load(file.c_str(), "A", 1));
        char name[64];
        EXPECT_EQ(EOSSTS_FAILURE, osresource.FindFirst(file.c_str(), name, sizeof(name)));
    }
}

TEST_F(ResTable, ParserReadsValidAndUntaggedFiles) {
    const std::string base = "xyz";
    std::string bytes = FileWithTable(base, {{"One", "1"}, {"Two", "22"}});
    osplat::ResTable table;
    ASSERT_EQ(osplat::ResTableState::Valid,
              osplat::ResTableParseImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &table));
    EXPECT_EQ(2u, table.u32Count);
    EXPECT_EQ(3u, table.u64Base);
    EXPECT_STREQ("Two", table.entry[1].szName);
    EXPECT_EQ(4u, table.entry[1].u64Offset);
    EXPECT_EQ(1, osplat::ResTableFind(table, "tWO"));
    EXPECT_EQ(-1, osplat::ResTableFind(table, "Three"));

    // Re-encoding gives the same trailer.
    uint8_t trailer[osplat::RESTABLE_TRAILER_SIZE];
    osplat::ResTableEncode(table, trailer);
    EXPECT_EQ(bytes.substr(bytes.size() - kTrailer), std::string(reinterpret_cast<char*>(trailer), sizeof(trailer)));

    // No tag, or too short for a trailer: no table.
    std::string plain(5000, 'p');
    EXPECT_EQ(osplat::ResTableState::None,
              osplat::ResTableParseImage(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), &table));
    std::string tagonly = bytes.substr(bytes.size() - 100);
    EXPECT_EQ(osplat::ResTableState::None,
              osplat::ResTableParseImage(reinterpret_cast<const uint8_t*>(tagonly.data()), tagonly.size(), &table));
    // The tag's padding is part of it.
    std::string badtag = bytes;
    badtag[badtag.size() - kTrailer + 3528 + 9] = 'x';
    EXPECT_EQ(osplat::ResTableState::None,
              osplat::ResTableParseImage(reinterpret_cast<const uint8_t*>(badtag.data()), badtag.size(), &table));
}
