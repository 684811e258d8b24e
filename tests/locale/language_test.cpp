// The language table: its rows, the user's language, registration, the
// current language, fallbacks, the measurement system and the code page the
// converters follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "os/locale/locale.h"
#include "os/platform/osversion.h"
#include "os/platform/userlocale.h"
#include "os/string/convert.h"
#include "os/string/sstr.h"
#include "tests/support/log_capture.h"

using testsupport::ExpectEachLogs;
using testsupport::LogCapture;
using testsupport::MessageCase;

namespace {

// The user's language and measurement pinned for one test.
class Pinned {
public:
    Pinned(uint32_t a_u32Id, const char* a_szCulture, const char* a_szMeasure = "0")
        : m_override{a_u32Id, a_szCulture, a_szMeasure} {
        osplat::SetUserLocaleOverride(&m_override);
    }
    ~Pinned() { osplat::SetUserLocaleOverride(nullptr); }

private:
    osplat::UserLocaleOverride m_override;
};

std::vector<uint32_t> States() {
    std::vector<uint32_t> states;
    for (int32_t row = 0; row < OS_LANGUAGE_ROWS; ++row) states.push_back(s_oslanguagelookup[row].u32State.load());
    return states;
}

// Measurement setting for the tests; 0 lets the user's locale decide.
int32_t s_forced = 0;
int32_t Forced() { return s_forced; }

}  // namespace

TEST(LanguageTable, RowsAsCallersKnowThem) {
    EXPECT_EQ(s_oslanguagelookup[OS_LANGUAGE_ROWS].i32Neutral, 131);
    struct Case {
        int32_t row, neutral;
        const char* key;
        uint32_t id, codePage;
        const char* lower;
        const char* documentation;
        const char* culture;
    };
    const Case cases[] = {
        {0, 0, "", 0, 9999, "", "", ""},
        {1, 1, "auto", 0, 9999, "", "", ""},
        {7, 4, "ar_egy", 3073, 1256, "arabic-eqypt", "Arabic_Egypt", "ar-EG"},
        {16, 4, "twain_ar_arb", 0, 1256, "", "", ""},
        {21, 21, "as_ind", 77, 9999, "assamese", "Assamese", "as-IN"},
        {23, 23, "be_blr", 35, 1251, "", "Belorussian", "be-BY"},
        {30, 30, "ch_twn", 1028, 950, "chinese-traditional", "Chinese_Traditional", "zh-TW"},
        {38, 37, "nl_bel", 2067, 1252, "dutch-belgian;", "Dutch_Belgian", "nl-BE"},
        {39, 39, "en_usa", 9, 1252, "english", "English", "en-US"},
        {40, 39, "en_aus", 3081, 1252, "english-aus", "Australian", "en-AU"},
        {53, 39, "en_gbr", 2057, 1252, "english-uk", "English_UK", "en-GB"},
        {58, 58, "fi_fin", 11, 1252, "finnish", "Finish", "fi-FL"},
        {64, 59, "fr_che", 4108, 1252, "french-swiss", "French_Swistzerland", "fr-CH"},
        {74, 74, "is_isl", 15, 1252, "icelandic", "Icekandic", "is-IS"},
        {79, 79, "ko_kor", 1042, 949, "korean", "Korean", "ko-KR"},
        {91, 91, "ru_rus", 25, 1251, "russian", "Russian", "ru_RU"},
        {97, 96, "sr_latn_bih", 6170, 1250, "", "Serbian_LatinBosnia", "sr-Latn-BA "},
        {109, 102, "es_ecu", 12298, 1252, "spanish-ecuadora", "Spanish_Ecuadora", "es-EC"},
        {127, 127, "uk_ukr", 34, 1251, "", "Ukranian", "uk-UA"},
        {130, 130, "vi_vnm", 42, 1258, "vietnamese", "Vietnamese", "vi-VN"},
    };
    for (const Case& c : cases) {
        const OsLanguageRow& row = s_oslanguagelookup[c.row];
        EXPECT_EQ(row.i32Neutral, c.neutral) << c.row;
        EXPECT_STREQ(row.szKey, c.key) << c.row;
        EXPECT_EQ(row.u32LanguageId, c.id) << c.row;
        EXPECT_EQ(row.u32CodePage, c.codePage) << c.row;
        EXPECT_STREQ(row.szLowerName, c.lower) << c.row;
        EXPECT_STREQ(row.szDocumentationName, c.documentation) << c.row;
        EXPECT_STREQ(row.szCulture, c.culture) << c.row;
    }
    // Families are contiguous behind their neutral; only four rows lack a code page.
    for (int32_t row = 0; row < OS_LANGUAGE_ROWS; ++row) {
        int32_t neutral = s_oslanguagelookup[row].i32Neutral;
        EXPECT_TRUE(neutral == row || (neutral < row && s_oslanguagelookup[row - 1].i32Neutral == neutral) ||
                    neutral == row - 1)
            << row;
        bool noCodePage = row == 0 || row == 1 || row == 21 || row == 72;
        EXPECT_EQ(s_oslanguagelookup[row].u32CodePage == OS_LANGUAGE_NOCODEPAGE, noCodePage) << row;
    }
}

// The user's language, from a Windows identifier or a Linux culture name.
TEST(LanguageTable, UserLanguageFindsItsRow) {
    struct Case {
        uint32_t id;
        const char* culture;
        int32_t row;
    };
    const Case cases[] = {
        {0x0809, nullptr, 53},  // pass 1
        {0x0409, nullptr, 39},  // pass 2: only the primary 9 is in the table
        {0x0407, nullptr, 65},
        {0x0456, nullptr, 39},  // a primary language the table lacks
        {0x1400, nullptr, 39},  // primary 0, a custom language: never row 1 "auto"
        {0, "en-GB", 53},
        {0, "de_AT", 66},
        {0, "de", 65},          // a language alone: its neutral row
        {0, "de-BE", 65},       // a region the table lacks: its neutral row
        {0, "fi-FI", 58},       // the row's culture reads "fi-FL"
        {0, "ru-RU", 91},       // the row's culture reads "ru_RU"
        {0, "sr-Latn-BA", 97},  // the row's culture ends in a blank
        {0, "sr-Latn-RS", 99},
        {0, "sr", 92},          // not Croatian, which shares the identifier
        {0, "EN-us", 39},
        {0, "xx-YY", 39},
        {0, "", 39},            // C and POSIX
    };
    for (const Case& c : cases) {
        Pinned pinned(c.id, c.culture);
        COsLocale locale;
        EXPECT_EQ(locale.GetCurrentLanguage(), c.row) << std::hex << c.id << " " << (c.culture ? c.culture : "");
    }
    // Found once per service and kept.
    COsLocale locale;
    {
        Pinned pinned(0x0809, nullptr);
        EXPECT_EQ(locale.GetCurrentLanguage(), 53);
    }
    Pinned other(0x0407, nullptr);
    EXPECT_EQ(locale.GetCurrentLanguage(), 53);
}

TEST(LanguageTable, RegistrationWithTheFamily) {
    COsLocale locale;
    ASSERT_EQ(locale.RegisterLanguage(65, OS_LANGUAGE_SUBLANGUAGES, true), EOSSTS_SUCCESS);
    std::vector<uint32_t> states = States();
    for (int32_t row = 0; row < OS_LANGUAGE_ROWS; ++row) {
        uint32_t expected = row == 65 ? 2 : (row == 1 || (row >= 66 && row <= 69)) ? 1 : 3;
        EXPECT_EQ(states[row], expected) << row;
    }
    std::vector<int32_t> listed;
    for (int32_t row = locale.GetRegisteredLanguage(0); row; row = locale.GetRegisteredLanguage(row))
        listed.push_back(row);
    EXPECT_EQ(listed, (std::vector<int32_t>{1, 65, 66, 67, 68, 69}));
    // An included sublanguage is accepted and reads its neutral's lexicon.
    EXPECT_EQ(locale.SetLanguage(66), EOSSTS_SUCCESS);
    EXPECT_EQ(locale.GetLanguageId(nullptr), 66);
    EXPECT_STREQ(locale.GetLanguageKey(), "de_aut");
    EXPECT_STREQ(locale.GetLanguageLexicon(), "de_deu");
    // A row whose family is not shipped falls back to English.
    LogCapture log;
    size_t mark = log.Mark();
    EXPECT_EQ(locale.SetLanguage(53), EOSSTS_SUCCESS);
    EXPECT_EQ(locale.GetLanguageId(nullptr), 39);
    std::vector<std::string> lines = log.Since(mark);
    EXPECT_NE(std::find(lines.begin(), lines.end(), ". SetLanguage: not supported, so use English"), lines.end());
}

TEST(LanguageTable, RegistrationFlagsRefuseAndFindByName) {
    COsLocale locale;
    ASSERT_EQ(locale.RegisterLanguage(39, 0, true), EOSSTS_SUCCESS);
    // Assamese has no code page: refused, state untouched.
    EXPECT_EQ(locale.RegisterLanguage(21, OS_LANGUAGE_NEEDCODEPAGE, false), EOSSTS_SUCCESS);
    EXPECT_EQ(s_oslanguagelookup[21].u32State.load(), 3u);
    // Arabic's family without the one member that has no documentation name.
    EXPECT_EQ(locale.RegisterLanguage(4, OS_LANGUAGE_SUBLANGUAGES | OS_LANGUAGE_NEEDDOCNAME, false), EOSSTS_SUCCESS);
    EXPECT_EQ(s_oslanguagelookup[16].u32State.load(), 3u);
    EXPECT_EQ(s_oslanguagelookup[17].u32State.load(), 1u);
    // Found by documentation name as written, typos included, or by key.
    EXPECT_EQ(locale.RegisterLanguage("finish", OS_LANGUAGE_NEEDDOCNAME, false), EOSSTS_SUCCESS);
    EXPECT_EQ(s_oslanguagelookup[58].u32State.load(), 2u);
    EXPECT_EQ(locale.RegisterLanguage("IS_ISL", 0, false), EOSSTS_SUCCESS);
    EXPECT_EQ(s_oslanguagelookup[74].u32State.load(), 2u);
    EXPECT_EQ(locale.RegisterLanguage("Finnish", OS_LANGUAGE_NEEDDOCNAME, false), EOSSTS_INVALIDARG);
    // Rows outside 0 to 130 and null texts change nothing.
    std::vector<uint32_t> before = States();
    LogCapture log(0);
    EXPECT_EQ(locale.RegisterLanguage(-1, 0, true), EOSSTS_INVALIDARG);
    EXPECT_EQ(locale.RegisterLanguage(131, 0, true), EOSSTS_INVALIDARG);
    EXPECT_EQ(locale.RegisterLanguage(nullptr, 0, true), EOSSTS_INVALIDARG);
    EXPECT_EQ(States(), before);
}

TEST(LanguageTable, CheckLanguageAndNeutral) {
    COsLocale locale;
    locale.RegisterLanguage(65, 0, true);
    const char* key = "";
    EXPECT_EQ(locale.CheckLanguageAndNeutral(66, true, &key), 65);
    EXPECT_STREQ(key, "de_deu");
    EXPECT_EQ(locale.CheckLanguageAndNeutral(66, false, nullptr), 0);
    EXPECT_EQ(locale.CheckLanguageAndNeutral("DE_DEU", false, nullptr), 65);
    EXPECT_EQ(locale.CheckLanguageAndNeutral(53, true, nullptr), 0);
    EXPECT_EQ(locale.CheckLanguageAndNeutral(39, true, nullptr), 0);
}

TEST(LanguageTable, SetLanguageAndLookUp) {
    Pinned pinned(0x0407, nullptr);
    COsLocale locale;
    EXPECT_EQ(locale.GetLanguageId(nullptr), 39);
    EXPECT_EQ(locale.GetLanguageId("EN_USA"), 39);
    EXPECT_EQ(locale.SetLanguage("en_GBR"), EOSSTS_SUCCESS);
    EXPECT_EQ(locale.GetLanguageId(nullptr), 53);
    EXPECT_EQ(locale.SetLanguage(53), EOSSTS_SUCCESS);  // already
    // Rows 0 and 1 take the user's language.
    EXPECT_EQ(locale.SetLanguage(1), EOSSTS_SUCCESS);
    EXPECT_EQ(locale.GetLanguageId(nullptr), 65);
    LogCapture log(0);
    EXPECT_EQ(locale.SetLanguage(-3), EOSSTS_INVALIDARG);
    EXPECT_EQ(locale.SetLanguage(131), EOSSTS_INVALIDARG);
    EXPECT_EQ(locale.SetLanguage(static_cast<const char*>(nullptr)), EOSSTS_INVALIDARG);
    EXPECT_EQ(locale.SetLanguage("xx_xxx"), EOSSTS_FAILURE);
    EXPECT_EQ(locale.GetLanguageId(nullptr), 65);
}

TEST(LanguageTable, Fallbacks) {
    COsLocale locale;
    ASSERT_EQ(locale.SetLanguage(53), EOSSTS_SUCCESS);
    EXPECT_EQ(locale.GetFallbackLanguage(0, 2), 53);
    EXPECT_EQ(locale.GetFallbackLanguage(1, 0), 39);
    EXPECT_EQ(locale.GetFallbackLanguage(2, 0), 0);
    EXPECT_EQ(locale.GetFallbackLanguage(1, 2), 39);
    EXPECT_EQ(locale.GetFallbackLanguage(2, 2), 40);
    EXPECT_EQ(locale.GetFallbackLanguage(14, 2), 52);
    EXPECT_EQ(locale.GetFallbackLanguage(15, 2), 54) << "row 53 itself is skipped";
    EXPECT_EQ(locale.GetFallbackLanguage(17, 2), 0) << "English's own family adds no English";
    EXPECT_STREQ(locale.GetFallbackLanguageKey(2, 2), "en_aus");
    EXPECT_STREQ(locale.GetFallbackDocumentationName(2, 2), "Australian");
    EXPECT_EQ(locale.GetFallbackLanguageKey(17, 2), nullptr);

    ASSERT_EQ(locale.SetLanguage(65), EOSSTS_SUCCESS);
    for (int32_t n = 1; n <= 4; ++n) EXPECT_EQ(locale.GetFallbackLanguage(n, 1), 65 + n);
    EXPECT_EQ(locale.GetFallbackLanguage(5, 2), 39);
    EXPECT_EQ(locale.GetFallbackLanguage(5, 1), 0);
    EXPECT_EQ(locale.GetFallbackLanguage(1, 0), 0);
    // Members not supported are skipped.
    locale.RegisterLanguage(65, 0, true);
    locale.RegisterLanguage(68, 0, false);
    EXPECT_EQ(locale.GetFallbackLanguage(1, 2), 68);
    EXPECT_EQ(locale.GetFallbackLanguage(2, 2), 39) << "English comes last whatever its state";
    EXPECT_EQ(locale.GetFallbackLanguage(3, 2), 0);
}

// The converters follow the current row; a row without a code page leaves
// them on 1252 instead of failing every conversion.
TEST(LanguageTable, CodePageFollowsTheLanguage) {
    COsLocale locale;
    char16_t wide[4] = {};
    EXPECT_EQ(locale.GetCodePage(), 1252u);
    ASSERT_EQ(locale.SetLanguage("ru_rus"), EOSSTS_SUCCESS);
    EXPECT_EQ(locale.GetCodePage(), 1251u);
    EXPECT_EQ(CopyUnicodeFromString(wide, 4, "\xC0"), 2);
    EXPECT_EQ(wide[0], u'\u0410');
    ASSERT_EQ(locale.SetLanguage("as_ind"), EOSSTS_SUCCESS);
    EXPECT_EQ(locale.GetCodePage(), 1252u);
    EXPECT_EQ(CopyUnicodeFromString(wide, 4, "\xC0"), 2);
    EXPECT_EQ(wide[0], u'\u00C0');
}

TEST(LanguageTable, MeasurementSystem) {
    COsLocale locale;
    struct Case {
        int32_t forced;
        const char* measure;
        int32_t system;
    };
    const Case cases[] = {{1, "1", 1}, {2, "0", 2}, {0, "0", 1}, {0, "1", 2}, {3, "0", 1}, {0, "7", 2}};
    OsLocaleSetForceMeasurementSource(Forced);
    LogCapture log(0);
    for (const Case& c : cases) {
        Pinned pinned(0x0409, nullptr, c.measure);
        s_forced = c.forced;
        EXPECT_EQ(locale.GetMeasurementSystem(), c.system) << c.forced << " " << c.measure;
    }
    OsLocaleSetForceMeasurementSource(nullptr);
    s_forced = 0;
}

TEST(LanguageTable, CopyLocaleString) {
    char buffer[4] = "zz";
    EXPECT_EQ(CopyLocaleString(buffer, 4, "abc"), 4u);
    EXPECT_STREQ(buffer, "abc");
    LogCapture log(0);
    EXPECT_EQ(CopyLocaleString(buffer, 3, "abc"), 0u) << "a failed copy is 0, never 1";
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(CopyLocaleString(buffer, 4, nullptr), 0u);
    EXPECT_EQ(CopyLocaleString(buffer, 4, ""), 1u);
}

// The Linux forms: gettext's order of variables and a culture name made of
// the locale's name; the measurement category never of the global locale.
TEST(LanguageTable, LinuxCultureFromTheEnvironment) {
    if (*osplat::OsFamilyName() == '\0') GTEST_SKIP() << "Windows gives an identifier, not a culture";
    testsupport::EnvGuard guard({"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"});
    struct Case {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        const char* culture;
    };
    const Case cases[] = {
        {"de_AT:fr", "it_IT.UTF-8", nullptr, nullptr, "de-AT"},
        {"", "it_IT.UTF-8", "fr_FR", "es_ES", "it-IT"},
        {nullptr, nullptr, "fr_CA.UTF-8", "es_ES", "fr-CA"},
        {nullptr, nullptr, nullptr, "sr_RS.UTF-8@latin", "sr-Latn-RS"},
        {nullptr, nullptr, nullptr, "sr@latin", "sr-Latn"},
        {nullptr, nullptr, nullptr, "pt", "pt"},
        {nullptr, "C.UTF-8", nullptr, "de_DE", ""},
        {nullptr, nullptr, nullptr, "POSIX", ""},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        testsupport::SetEnvVar("LANGUAGE", c.language ? std::optional<std::string>(c.language) : std::nullopt);
        testsupport::SetEnvVar("LC_ALL", c.all ? std::optional<std::string>(c.all) : std::nullopt);
        testsupport::SetEnvVar("LC_MESSAGES", c.messages ? std::optional<std::string>(c.messages) : std::nullopt);
        testsupport::SetEnvVar("LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt);
        uint32_t id = 1;
        char culture[32] = "x";
        osplat::UserLanguage(id, culture, sizeof(culture));
        EXPECT_EQ(id, 0u);
        EXPECT_STREQ(culture, c.culture) << (c.lang ? c.lang : "");
    }
    // A locale that is not installed measures as "C" does: metric.
    testsupport::SetEnvVar("LC_ALL", std::string("xx_XX.UTF-8"));
    char measure[4] = {};
    ASSERT_TRUE(osplat::UserMeasurement(measure, sizeof(measure)));
    EXPECT_STREQ(measure, "0");
}

TEST(LanguageMessages, EachFailureLogsItsOwnText) {
    COsLocale locale;
    const char* nullSlot = nullptr;
    const std::vector<MessageCase> cases = {
        {"register a negative row", [&] { EXPECT_EQ(locale.RegisterLanguage(-1, 0, false), EOSSTS_INVALIDARG); },
         {"E RegisterLanguage bad arg (-1)..."}},
        {"register past the table", [&] { EXPECT_EQ(locale.RegisterLanguage(131, 0, false), EOSSTS_INVALIDARG); },
         {"E RegisterLanguage bad arg (131)..."}},
        {"register a null key", [&] { EXPECT_EQ(locale.RegisterLanguage(nullptr, 0, false), EOSSTS_INVALIDARG); },
         {"E RegisterLanguage bad arg (-1)..."}},
        {"list after a bad row", [&] { EXPECT_EQ(locale.GetRegisteredLanguage(200), 0); },
         {"E GetRegisteredLanguage bad arg (200)..."}},
        {"check an unknown key", [&] { EXPECT_EQ(locale.CheckLanguageAndNeutral("xx_xxx", true, nullptr), 0); },
         {"E CheckLanguageAndNeutral not found (xx_xxx)..."}},
        {"check a bad row", [&] { EXPECT_EQ(locale.CheckLanguageAndNeutral(-2, true, nullptr), 0); },
         {"E CheckLanguageAndNeutral bad arg (-2)..."}},
        {"check into a slot holding null", [&] { EXPECT_EQ(locale.CheckLanguageAndNeutral(39, true, &nullSlot), 0); },
         {"E CheckLanguageAndNeutral bad arg (39)..."}},
        {"check a null key",
         [&] { EXPECT_EQ(locale.CheckLanguageAndNeutral(static_cast<const char*>(nullptr), true, nullptr), 0); },
         {"E CheckLanguageAndNeutral bad arg (-1)..."}},
        {"set a bad row", [&] { EXPECT_EQ(locale.SetLanguage(131), EOSSTS_INVALIDARG); }, {"E SetLanguage bad arg..."}},
        {"set a null key",
         [&] { EXPECT_EQ(locale.SetLanguage(static_cast<const char*>(nullptr)), EOSSTS_INVALIDARG); },
         {"E SetLanguage bad arg..."}},
        {"set an unknown key", [&] { EXPECT_EQ(locale.SetLanguage("xx_xxx"), EOSSTS_FAILURE); },
         {"E SetLanguage could not find language xx_xxx"}},
        {"look up an unknown key", [&] { EXPECT_EQ(locale.GetLanguageId("xx_xxx"), 0); },
         {"E GetLanguageId: not found (xx_xxx)..."}},
        {"lexicon of a language not shipped",
         [&] {
             locale.SetLanguage(66);
             locale.RegisterLanguage(39, 0, true);
             EXPECT_STREQ(locale.GetLanguageLexicon(), "en_usa");
         },
         {"A GetLanguageLexicon: language not supported 66"}},
        {"measurement the system cannot give",
         [&] {
             Pinned pinned(0x0409, nullptr, nullptr);
             EXPECT_EQ(locale.GetMeasurementSystem(), 2);
         },
         {"E GetLocaleInfo failed...0"}},
        {"measurement the system gives oddly",
         [&] {
             Pinned pinned(0x0409, nullptr, "7");
             EXPECT_EQ(locale.GetMeasurementSystem(), 2);
         },
         {"E GetLocaleInfo failed...55"}},
    };
    LogCapture log;
    ExpectEachLogs(log, cases, true);
}
