// Time records on a pinned clock: stamps, local and universal time, differences, file times.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>

#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "os/platform/clock.h"
#include "os/time/time.h"
#include "test_support.h"

namespace {

constexpr OsTimeRecord Record(uint16_t a_year, uint16_t a_month, uint16_t a_day, uint16_t a_hour, uint16_t a_minute,
                              uint16_t a_second, uint16_t a_milliseconds, uint16_t a_dayOfWeek = 0) {
    return OsTimeRecord{a_year, a_month, a_dayOfWeek, a_day, a_hour, a_minute, a_second, a_milliseconds};
}

void ExpectRecord(const OsTimeRecord& a_actual, const OsTimeRecord& a_expected) {
    EXPECT_EQ(a_actual.wYear, a_expected.wYear);
    EXPECT_EQ(a_actual.wMonth, a_expected.wMonth);
    EXPECT_EQ(a_actual.wDayOfWeek, a_expected.wDayOfWeek);
    EXPECT_EQ(a_actual.wDay, a_expected.wDay);
    EXPECT_EQ(a_actual.wHour, a_expected.wHour);
    EXPECT_EQ(a_actual.wMinute, a_expected.wMinute);
    EXPECT_EQ(a_actual.wSecond, a_expected.wSecond);
    EXPECT_EQ(a_actual.wMilliseconds, a_expected.wMilliseconds);
}

// 2021-03-05 07:08:09.010 UTC, a Friday.
constexpr int64_t kPinned = INT64_C(1614928089010);

class PinnedClock : public testing::Test {
protected:
    void Pin(int64_t a_i64Milliseconds, int32_t a_i32OffsetMinutes) {
        osplat::ClockOverride pin{a_i64Milliseconds, a_i32OffsetMinutes};
        osplat::SetClockOverride(&pin);
    }
    void TearDown() override { osplat::SetClockOverride(nullptr); }
};

TEST(TimeStamp, SeventeenDigitsAndAZeroByte) {
    const OsTimeRecord record = Record(2021, 3, 5, 7, 8, 9, 10);
    char stamp[32];
    std::memset(stamp, '#', sizeof(stamp));
    EXPECT_EQ(OsTimeToString(&record, stamp, 18), EOSSTS_FAILURE);
    EXPECT_EQ(stamp[0], '#');  // refused before anything is written
    EXPECT_EQ(OsTimeToString(&record, stamp, 19), EOSSTS_SUCCESS);
    EXPECT_STREQ(stamp, "20210305070809010");
    EXPECT_EQ(stamp[18], '\0');
    EXPECT_EQ(stamp[19], '#');
    EXPECT_EQ(OsTimeToString(&record, stamp, sizeof(stamp)), EOSSTS_SUCCESS);
    for (size_t i = 17; i < sizeof(stamp); ++i) EXPECT_EQ(stamp[i], '\0');
    EXPECT_EQ(OsTimeToString(&record, nullptr, 19), EOSSTS_FAILURE);
    EXPECT_EQ(OsTimeToString(nullptr, stamp, 19), EOSSTS_INVALIDARG);
    // A year of five digits does not fit and is not reported as written.
    const OsTimeRecord far = Record(30000, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(OsTimeToString(&far, stamp, 19), EOSSTS_FAILURE);
    EXPECT_STREQ(stamp, "");
}

TEST_F(PinnedClock, UniversalAndLocalNow) {
    Pin(kPinned, 90);
    OsTimeRecord record{};
    EXPECT_EQ(OsTimeSystem(&record), EOSSTS_SUCCESS);
    ExpectRecord(record, Record(2021, 3, 5, 7, 8, 9, 10, 5));
    EXPECT_EQ(OsTimeLocal(&record, 0), EOSSTS_SUCCESS);
    ExpectRecord(record, Record(2021, 3, 5, 8, 38, 9, 10, 5));
    EXPECT_EQ(OsTimeNow(), kPinned / 1000);
    EXPECT_EQ(OsTimeSystem(nullptr), EOSSTS_INVALIDARG);
    EXPECT_EQ(OsTimeLocal(nullptr, 0), EOSSTS_INVALIDARG);
}

TEST_F(PinnedClock, LocalTimeCrossesMidnightMonthAndYear) {
    // 2021-03-01 02:00 UTC five hours west is Sunday, 28 February.
    Pin(INT64_C(1614564000000), -300);
    OsTimeRecord record{};
    EXPECT_EQ(OsTimeLocal(&record), EOSSTS_SUCCESS);
    ExpectRecord(record, Record(2021, 2, 28, 21, 0, 0, 0, 0));
    // 1970-01-01 00:00:01 UTC one hour east; stored seconds carry no milliseconds.
    Pin(kPinned, 60);
    EXPECT_EQ(OsTimeLocal(&record, 1), EOSSTS_SUCCESS);
    ExpectRecord(record, Record(1970, 1, 1, 1, 0, 1, 0, 4));
    // 2020-12-31 23:30 UTC one hour east is New Year's Day.
    EXPECT_EQ(OsTimeLocal(&record, INT64_C(1609457400)), EOSSTS_SUCCESS);
    ExpectRecord(record, Record(2021, 1, 1, 0, 30, 0, 0, 5));
}

TEST_F(PinnedClock, StoredSecondsOutsideTheRangeFail) {
    Pin(kPinned, 0);
    OsTimeRecord record = Record(1, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(OsTimeLocal(&record, -1), EOSSTS_FAILURE);
    EXPECT_EQ(OsTimeLocal(&record, INT64_C(32535216000)), EOSSTS_FAILURE);
    EXPECT_EQ(record.wYear, 1);
    EXPECT_EQ(OsTimeLocal(&record, INT64_C(32535215999)), EOSSTS_SUCCESS);
    ExpectRecord(record, Record(3000, 12, 31, 23, 59, 59, 0, 3));
}

// Seconds since 1970 of a calendar moment read as universal time.
int64_t EpochSecondsOf(int64_t a_year, int64_t a_month, int64_t a_day, int64_t a_hour, int64_t a_minute,
                       int64_t a_second) {
    // Days from the civil date (March-based years, so the leap day comes last).
    a_year -= a_month <= 2;
    const int64_t era = (a_year >= 0 ? a_year : a_year - 399) / 400;
    const int64_t yearOfEra = a_year - era * 400;
    const int64_t dayOfYear = (153 * (a_month + (a_month > 2 ? -3 : 9)) + 2) / 5 + a_day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + a_hour * 3600 + a_minute * 60 + a_second;
}

int64_t EpochSecondsOf(const OsTimeRecord& a_r) {
    return EpochSecondsOf(a_r.wYear, a_r.wMonth, a_r.wDay, a_r.wHour, a_r.wMinute, a_r.wSecond);
}

// The local offset in seconds at that moment, as the C library gives it.
int64_t LibraryOffset(int64_t a_i64Seconds) {
    const std::time_t t = static_cast<std::time_t>(a_i64Seconds);
    const std::tm local = *std::localtime(&t);
    return EpochSecondsOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec) -
           a_i64Seconds;
}

int64_t SystemMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

#if !defined(_WIN32)
// A time zone for one test, the C library told when it is set and when it
// is put back.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* a_szZone) : m_saved(testsupport::GetEnvVar("TZ")) {
        testsupport::SetEnvVar("TZ", a_szZone);
        ::tzset();
    }
    ~ZoneGuard() {
        testsupport::SetEnvVar("TZ", m_saved);
        ::tzset();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    std::optional<std::string> m_saved;
};
#endif

// The real clock agrees with the C++ library's: universal time, local time by
// the offset the C library gives, and the day of the week.
TEST(RealClock, AgreesWithTheSystemClock) {
#if !defined(_WIN32)
    // Half an hour off any whole hour and east of Greenwich: a local time that
    // drops or turns the offset shows. (Windows takes its zone from the system.)
    ZoneGuard zone("<+0530>-5:30");
#endif
    const int64_t before = SystemMilliseconds();
    OsTimeRecord utc{}, local{};
    ASSERT_EQ(OsTimeSystem(&utc), EOSSTS_SUCCESS);
    ASSERT_EQ(OsTimeLocal(&local), EOSSTS_SUCCESS);
    const int64_t now = OsTimeNow();
    const int64_t after = SystemMilliseconds();
    const int64_t offset = LibraryOffset(before / 1000);
#if !defined(_WIN32)
    EXPECT_EQ(offset, 5 * 3600 + 30 * 60);
#endif

    const int64_t utcMs = EpochSecondsOf(utc) * 1000 + utc.wMilliseconds;
    EXPECT_GE(utcMs, before);
    EXPECT_LE(utcMs, after);
    EXPECT_EQ(utc.wDayOfWeek, ((EpochSecondsOf(utc) / 86400) + 4) % 7);  // 1970-01-01 was a Thursday
    const int64_t localMs = EpochSecondsOf(local) * 1000 + local.wMilliseconds - offset * 1000;
    EXPECT_GE(localMs, before);
    EXPECT_LE(localMs, after);
    EXPECT_EQ(local.wDayOfWeek, ((EpochSecondsOf(local) / 86400) + 4) % 7);
    EXPECT_GE(now, before / 1000);
    EXPECT_LE(now, after / 1000);

    // Stored seconds in local time, whole seconds.
    OsTimeRecord stored{};
    ASSERT_EQ(OsTimeLocal(&stored, now), EOSSTS_SUCCESS);
    EXPECT_EQ(EpochSecondsOf(stored) - LibraryOffset(now), now);
    EXPECT_EQ(stored.wMilliseconds, 0);
}

TEST(Sleep, WaitsAtLeastTheTimeAsked) {
    const auto start = std::chrono::steady_clock::now();
    OsSleep(40);
    // Timers may round a little either way; a sleep that did not wait shows.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    OsSleep(0);  // returns
}

// A negative time is not an endless sleep (the system's would be): it
// returns. The wait is only a guard so that a failure cannot hang the run.
TEST(Sleep, NegativeReturnsAtOnce) {
    for (int32_t milliseconds : {-1, -1000, INT32_MIN}) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> returned = done->get_future();
        std::thread([done, milliseconds] {
            OsSleep(milliseconds);
            done->set_value();
        }).detach();
        EXPECT_EQ(returned.wait_for(std::chrono::minutes(1)), std::future_status::ready) << milliseconds;
    }
}

TEST(Compare, Table) {
    struct Case {
        const char* name;
        OsTimeRecord first;
        OsTimeRecord second;
        int64_t expected;
    } cases[] = {
        {"same_day", Record(2021, 3, 5, 23, 59, 59, 999), Record(2021, 3, 5, 0, 0, 0, 0), 86399999},
        {"same_day_negative", Record(2021, 3, 5, 0, 0, 0, 0), Record(2021, 3, 5, 23, 59, 59, 999), -86399999},
        {"across_midnight", Record(2021, 3, 5, 23, 59, 59, 999), Record(2021, 3, 6, 0, 0, 0, 0), -1},
        {"across_month", Record(2021, 2, 1, 0, 0, 0, 250), Record(2021, 1, 31, 23, 59, 59, 500), 750},
        {"across_year", Record(2021, 1, 1, 0, 0, 0, 0), Record(2020, 12, 31, 23, 0, 0, 0), 3600000},
        {"leap_day", Record(2024, 3, 1, 12, 0, 0, 0), Record(2024, 2, 28, 12, 0, 0, 0), 2 * 86400000LL},
        {"no_leap_day", Record(2023, 3, 1, 12, 0, 0, 0), Record(2023, 2, 28, 12, 0, 0, 0), 86400000LL},
        {"day_of_week_ignored", Record(2021, 3, 6, 0, 0, 0, 0, 3), Record(2021, 3, 5, 0, 0, 0, 0, 1), 86400000LL},
        {"centuries", Record(2001, 1, 1, 0, 0, 0, 0), Record(1601, 1, 1, 0, 0, 0, 0), 12622780800000LL},
    };
    for (const auto& c : cases) EXPECT_EQ(OsTimeCompare(&c.first, &c.second), c.expected) << c.name;
}

TEST(Compare, InvalidRecordsAreAnErrorNotADifference) {
    const OsTimeRecord valid = Record(2021, 3, 5, 0, 0, 0, 0);
    const OsTimeRecord invalid[] = {
        Record(2021, 2, 30, 0, 0, 0, 0), Record(2021, 13, 1, 0, 0, 0, 0), Record(2021, 3, 0, 0, 0, 0, 0),
        Record(1600, 3, 5, 0, 0, 0, 0),  Record(2021, 3, 4, 24, 0, 0, 0), Record(2021, 3, 4, 0, 0, 0, 1000),
    };
    for (const OsTimeRecord& r : invalid) {
        EXPECT_EQ(OsTimeCompare(&r, &valid), -1) << r.wYear << "-" << r.wMonth << "-" << r.wDay;
        EXPECT_EQ(OsTimeCompare(&valid, &r), -1);
    }
    EXPECT_EQ(OsTimeCompare(nullptr, &valid), -1);
    EXPECT_EQ(OsTimeCompare(&valid, nullptr), -1);
}

TEST(FileTime, KnownInstantsBothWays) {
    struct Case {
        OsTimeRecord record;  // with its true day of the week
        uint64_t fileTime;
    } cases[] = {
        {Record(1601, 1, 1, 0, 0, 0, 0, 1), 0},
        {Record(1970, 1, 1, 0, 0, 0, 0, 4), UINT64_C(116444736000000000)},
        {Record(2021, 3, 5, 7, 8, 9, 10, 5), UINT64_C(132594016890100000)},
        {Record(2024, 2, 29, 23, 59, 59, 999, 4), UINT64_C(133537247999990000)},
        {Record(9999, 12, 31, 23, 59, 59, 999, 5), UINT64_C(2650467743999990000)},
    };
    for (const auto& c : cases) {
        uint64_t fileTime = 1;
        OsTimeRecord in = c.record;
        in.wDayOfWeek = 6;  // ignored going in
        EXPECT_EQ(OsTimeToFileTime(&in, &fileTime), EOSSTS_SUCCESS);
        EXPECT_EQ(fileTime, c.fileTime) << c.record.wYear;
        OsTimeRecord out{};
        EXPECT_EQ(OsTimeFromFileTime(c.fileTime + 9999, &out), EOSSTS_SUCCESS);  // below a millisecond
        ExpectRecord(out, c.record);
    }
}

TEST(FileTime, Refusals) {
    uint64_t fileTime = 0;
    const OsTimeRecord bad = Record(2023, 2, 29, 0, 0, 0, 0);
    EXPECT_EQ(OsTimeToFileTime(&bad, &fileTime), EOSSTS_FAILURE);
    EXPECT_EQ(OsTimeToFileTime(nullptr, &fileTime), EOSSTS_INVALIDARG);
    const OsTimeRecord good = Record(2023, 2, 28, 0, 0, 0, 0);
    EXPECT_EQ(OsTimeToFileTime(&good, nullptr), EOSSTS_INVALIDARG);
    OsTimeRecord out{};
    EXPECT_EQ(OsTimeFromFileTime(UINT64_C(0x8000000000000000), &out), EOSSTS_FAILURE);
    EXPECT_EQ(OsTimeFromFileTime(0, nullptr), EOSSTS_INVALIDARG);
}

}  // namespace
