// The languages the family knows. Keys, families and code pages are fixed;
// the documentation names are matched by callers against their own
// documentation, so they stay exactly as written, typos included.
#include "os/locale/locale.h"

// neutral, state, key, identifier, code page, lower-case name, documentation name, culture
OsLanguageRow s_oslanguagelookup[OS_LANGUAGE_ROWS + 1] = {
    {0, 0, "", 0, 9999, "", "", ""},  // 0
    {1, 0, "auto", 0, 9999, "", "", ""},  // 1
    {2, 0, "af_zaf", 54, 1252, "afrikaans", "Afrikaans", "af-ZA"},  // 2
    {3, 0, "sq_alb", 28, 1250, "albanian", "Albanian", "sq-AL"},  // 3
    {4, 0, "ar_arb", 1, 1256, "arabic", "Arabic", "ar-SA"},  // 4
    {4, 0, "ar_dza", 5121, 1256, "arabic-algeria", "Arabic_Algeria", "ar-DZ"},  // 5
    {4, 0, "ar_bhr", 15361, 1256, "arabic-bahrain", "Arabic_Bahrain", "ar-BH"},  // 6
    {4, 0, "ar_egy", 3073, 1256, "arabic-eqypt", "Arabic_Egypt", "ar-EG"},  // 7
    {4, 0, "ar_irq", 2049, 1256, "arabic-irqa", "Arabic_Iraq", "ar-IQ"},  // 8
    {4, 0, "ar_jor", 11265, 1256, "arabic-jordon", "Arabic_Jordan", "ar-JO"},  // 9
    {4, 0, "ar_kwt", 13313, 1256, "arabic-kuwiat", "Arabic_Kuwait", "ar-KW"},  // 10
    {4, 0, "ar_lbn", 12289, 1256, "arabic-lebanon", "Arabic_Lebanon", "ar-LB"},  // 11
    {4, 0, "ar_lby", 4097, 1256, "arabic-libya", "Arabic_Libya", "ar-LY"},  // 12
    {4, 0, "ar_mar", 6145, 1256, "arabic-morocco", "Arabic_Morocco", "ar-MA"},  // 13
    {4, 0, "ar_omn", 8193, 1256, "arabic-omna", "Arabic_Oman", "ar-OM"},  // 14
    {4, 0, "ar_qat", 16385, 1256, "arabic-qatar", "Arabic_Qatar", "ar-QA"},  // 15
    {4, 0, "twain_ar_arb", 0, 1256, "", "", ""},  // 16
    {4, 0, "ar_syr", 10241, 1256, "arabic-syria", "Arabic_Syria", "ar-SY"},  // 17
    {4, 0, "ar_tun", 7169, 1256, "arabic-tunisia", "Arabic_Tunisia", "ar-TN"},  // 18
    {4, 0, "ar_are", 14337, 1256, "arabic-u.a.e.", "Arabic_UAE", "ar-AE"},  // 19
    {4, 0, "ar_yem", 9217, 1256, "arabic-yemen", "Arabic_Yemen", "ar-YE"},  // 20
    {21, 0, "as_ind", 77, 9999, "assamese", "Assamese", "as-IN"},  // 21
    {22, 0, "eu_esp", 45, 1252, "basque", "Basque", "eu-ES"},  // 22
    {23, 0, "be_blr", 35, 1251, "", "Belorussian", "be-BY"},  // 23
    {24, 0, "bg_bgr", 2, 1251, "bulgarian", "Bulgarian", "bg-BG"},  // 24
    {25, 0, "ca_esp", 3, 1252, "catalan", "Catalan", "ca-ES"},  // 25
    {26, 0, "ch_chn", 4, 936, "chinese-simplified", "Chinese_Simplified", "zh-CN"},  // 26
    {26, 0, "twain_ch_prc", 0, 936, "", "", ""},  // 27
    {26, 0, "twain_ch_chn", 0, 936, "", "", ""},  // 28
    {26, 0, "ch_sgp", 4100, 936, "chinese-singapore", "Chinese_Singapore", "zh-SG"},  // 29
    {30, 0, "ch_twn", 1028, 950, "chinese-traditional", "Chinese_Traditional", "zh-TW"},  // 30
    {30, 0, "ch_hkg", 3076, 950, "chinese-hong kong", "Chinese_HongKong", "zh-HK"},  // 31
    {30, 0, "ch_mac", 5124, 950, "chinese-macao", "Chinese_Macao", "zh-MO"},  // 32
    {30, 0, "twain_ch_twn", 0, 950, "", "", ""},  // 33
    {34, 0, "hr_hrv", 26, 1250, "croatian", "Croatian", "hr-HR"},  // 34
    {35, 0, "cs_cze", 5, 1250, "czech", "Czech", "cs-CZ"},  // 35
    {36, 0, "da_dnk", 6, 1252, "danish", "Danish", "da-DK"},  // 36
    {37, 0, "nl_nld", 19, 1252, "dutch", "Dutch", "nl-NL"},  // 37
    {37, 0, "nl_bel", 2067, 1252, "dutch-belgian;", "Dutch_Belgian", "nl-BE"},  // 38
    {39, 0, "en_usa", 9, 1252, "english", "English", "en-US"},  // 39
    {39, 0, "en_aus", 3081, 1252, "english-aus", "Australian", "en-AU"},  // 40
    {39, 0, "en_blz", 10249, 1252, "english-belize", "English_Belize", "en-BZ"},  // 41
    {39, 0, "en_can", 4105, 1252, "english-canada", "English_Canada", "en-CA"},  // 42
    {39, 0, "en_029", 9225, 1252, "english-caribbean", "English_Caribbean", "en-029"},  // 43
    {39, 0, "en_ind", 16393, 1252, "english-india", "English_India", "en-IN"},  // 44
    {39, 0, "en_irl", 6153, 1252, "english-ireland", "English_Ireland", "en-IE"},  // 45
    {39, 0, "en_jam", 8201, 1252, "english-jamaica", "English_Jamaica", "en-JM"},  // 46
    {39, 0, "en_mys", 17417, 1252, "english-malaysia", "English_Malaysia", "en-MY"},  // 47
    {39, 0, "en_nzl", 5129, 1252, "english-new zealand", "English_NewZealand", "en-NZ"},  // 48
    {39, 0, "en_phl", 13321, 1252, "english-philippines", "English_Philippines", "en-PH"},  // 49
    {39, 0, "en_sgp", 18441, 1252, "english-singapore", "English_Singapore", "en-SG"},  // 50
    {39, 0, "en_zaf", 7177, 1252, "english-south africa", "English_SouthAfrica", "en-ZA"},  // 51
    {39, 0, "en_tto", 11273, 1252, "english-trinidad and tobago", "English_TrinidadAndTobago", "en-TT"},  // 52
    {39, 0, "en_gbr", 2057, 1252, "english-uk", "English_UK", "en-GB"},  // 53
    {39, 0, "twain_en_usa", 0, 1252, "", "", ""},  // 54
    {39, 0, "en_zwe", 12297, 1252, "english-zimbabwe", "English_Zimbabwe", "en-ZW"},  // 55
    {56, 0, "et_est", 37, 1257, "estonian", "Estonian", "et-EE"},  // 56
    {57, 0, "fo_fao", 56, 1252, "faroese", "Faroese", "fo-FO"},  // 57
    {58, 0, "fi_fin", 11, 1252, "finnish", "Finish", "fi-FL"},  // 58
    {59, 0, "fr_fra", 12, 1252, "french", "French", "fr-FR"},  // 59
    {59, 0, "fr_bel", 2060, 1252, "french-belgium", "French_Belgium", "fr-BE"},  // 60
    {59, 0, "fr_can", 3084, 1252, "french-canada", "French_Canada", "fr-CA"},  // 61
    {59, 0, "fr_lux", 5132, 1252, "french-luxembourg", "French_Luxembourg", "fr-LU"},  // 62
    {59, 0, "fr_mco", 6156, 1252, "french-monaco", "French_Monaco", "fr-MC"},  // 63
    {59, 0, "fr_che", 4108, 1252, "french-swiss", "French_Swistzerland", "fr-CH"},  // 64
    {65, 0, "de_deu", 7, 1252, "german", "German", "de-DE"},  // 65
    {65, 0, "de_aut", 3079, 1252, "german-austria", "German_Austria", "de-AT"},  // 66
    {65, 0, "de_lie", 5127, 1252, "german-lichtenstein", "German_Liechtenstein", "de-LI"},  // 67
    {65, 0, "de_lux", 4103, 1252, "german-luxembourg", "German_Luxembourg", "de-LU"},  // 68
    {65, 0, "de_che", 2055, 1252, "german-switzerland", "German_Switzerland", "de-CH"},  // 69
    {70, 0, "el_grc", 8, 1253, "greek", "Greek", "el-GR"},  // 70
    {71, 0, "he_isr", 13, 1255, "hebrew", "Hebrew", "he-IL"},  // 71
    {72, 0, "hi_ind", 57, 9999, "hindi", "Hindi", "hi-IN"},  // 72
    {73, 0, "hu_hun", 14, 1250, "hungarian", "Hungarian", "hu-HU"},  // 73
    {74, 0, "is_isl", 15, 1252, "icelandic", "Icekandic", "is-IS"},  // 74
    {75, 0, "id_idn", 33, 1252, "indonesian", "Indonesian", "id-ID"},  // 75
    {76, 0, "it_ita", 16, 1252, "italian", "Italian", "it-IT"},  // 76
    {76, 0, "it_che", 2064, 1252, "italian-switzerland", "Italian_Switzerland", "it-CH"},  // 77
    {78, 0, "jp_jpn", 17, 932, "japanese", "Japanese", "ja-JP"},  // 78
    {79, 0, "ko_kor", 1042, 949, "korean", "Korean", "ko-KR"},  // 79
    {79, 0, "twain_ko_kor", 0, 949, "", "", ""},  // 80
    {81, 0, "lv_lav", 38, 1257, "latvian", "Latvian", "lv-LV"},  // 81
    {82, 0, "lt_lit", 39, 1257, "lithuanian", "Lithuanian", "lt-LT"},  // 82
    {83, 0, "no_nor", 20, 1252, "norwegian", "Norwegian", "no-NO"},  // 83
    {83, 0, "nb_nor", 1044, 1252, "norwegian-bokmal", "Norwegian_Bokmal", "nb-NO"},  // 84
    {83, 0, "nn_nor", 2068, 1252, "norwegian-nynorsk", "Norwegian_Nynorsk", "nn-NO"},  // 85
    {86, 0, "fa_irn", 41, 1256, "persian", "Persian", "fa-IR"},  // 86
    {87, 0, "pl_pol", 21, 1250, "polish", "Polish", "pl-PL"},  // 87
    {88, 0, "pt_bra", 22, 1252, "portuguese", "Portuguese_Brazilian", "pt-BR"},  // 88
    {88, 0, "pt_prt", 2070, 1252, "portuguese-portugal", "Portuguese_Portugal", "pt-PT"},  // 89
    {90, 0, "ro_rom", 24, 1250, "romanian", "Romanian", "ro-RO"},  // 90
    {91, 0, "ru_rus", 25, 1251, "russian", "Russian", "ru_RU"},  // 91
    {92, 0, "sr_cyrl", 26, 1251, "serbian-cyrillic", "Serbian_Cyrillic", "sr-Cyrl"},  // 92
    {92, 0, "sr_cyrl_bih", 7194, 1251, "serbian-cyrillic bosnia and herzegovina", "Serbian_CyrillicBosnia", "sr-Cyrl-BA"},  // 93
    {92, 0, "sr_cyrl_mne", 12314, 1251, "serbian-cyrillic montenegro", "Serbian_CyrillicMontenegro", "sr-Cyrl-ME"},  // 94
    {92, 0, "sr_cyrl_srb", 10266, 1251, "serbian-cyrillic serbia", "Serbian_CyrillicSerbia", "sr-Cyrl-RS"},  // 95
    {96, 0, "sr_latn", 26, 1250, "serbian-latin", "Serbian_Latin", "sr-Latn"},  // 96
    {96, 0, "sr_latn_bih", 6170, 1250, "", "Serbian_LatinBosnia", "sr-Latn-BA "},  // 97
    {96, 0, "sr_latn_mne", 11290, 1250, "serbian-latin montenegro", "Serbian_LatinMontenegro", "sr-Latn-ME"},  // 98
    {96, 0, "sr_latn_srb", 9242, 1250, "serbian-latin serbia", "Serbian_LatinSerbia", "sr-Latn-RS"},  // 99
    {100, 0, "sk_svk", 27, 1250, "slovak", "Slovak", "sk-SK"},  // 100
    {101, 0, "sl_svn", 36, 1250, "slovenian", "Slovenian", "sl-SI"},  // 101
    {102, 0, "es_esp", 10, 1252, "spanish", "Spanish", "es-ES"},  // 102
    {102, 0, "es_arg", 11274, 1252, "spanish-argentina", "Spanish_Argentina", "es-AR"},  // 103
    {102, 0, "es_bol", 16394, 1252, "spanish-bolivia", "Spanish_Bolivia", "es-BO"},  // 104
    {102, 0, "es_chl", 13322, 1252, "spanish-chile", "Spanish_Chile", "es-CL"},  // 105
    {102, 0, "es_col", 9226, 1252, "spanish-colombia", "Spanish_Colombia", "es-CO"},  // 106
    {102, 0, "es_cri", 5130, 1252, "spanish-costa rica", "Spanish_CostaRica", "es-CR"},  // 107
    {102, 0, "es_dom", 7178, 1252, "spanish-dominican republic", "Spanish_DominicanRepublic", "es-DO"},  // 108
    {102, 0, "es_ecu", 12298, 1252, "spanish-ecuadora", "Spanish_Ecuadora", "es-EC"},  // 109
    {102, 0, "es_slv", 17418, 1252, "spanish-el salvador", "Spanish_ElSalvador", "es-SV"},  // 110
    {102, 0, "es_gtm", 4106, 1252, "spanish-guatemala", "Spanish_Guatemala", "es-GT"},  // 111
    {102, 0, "es_hnd", 18442, 1252, "spanish-honduras", "Spanish_Honduras", "es-HN"},  // 112
    {102, 0, "es_mex", 2058, 1252, "spanish-mexico", "Spanish_Mexico", "es-MX"},  // 113
    {102, 0, "twain_es_esp", 0, 1252, "", "", ""},  // 114
    {102, 0, "es_nic", 19466, 1252, "spanish-nicaragua", "Spanish_Nicaragua", "es-NI"},  // 115
    {102, 0, "es_pan", 6154, 1252, "spanish-panama", "Spanish_Panama", "es-PA"},  // 116
    {102, 0, "es_pry", 15370, 1252, "spanish-paraguay", "Spanish_Paraguay", "es-PY"},  // 117
    {102, 0, "es_per", 10250, 1252, "spanish-peru", "Spanish_Peru", "es-PE"},  // 118
    {102, 0, "es_pri", 20490, 1252, "spanish-puerto rico", "Spanish_PuertoRico", "es-PR"},  // 119
    {102, 0, "es_ury", 14346, 1252, "spanish-uruguay", "Spanish_Uruguay", "es-UY"},  // 120
    {102, 0, "es_usa", 21514, 1252, "spanish-united states", "Spanish_UnitedStates", "es-US"},  // 121
    {102, 0, "es_ven", 8202, 1252, "spanish-venezuela", "Spanish_Venezuela", "es-VE"},  // 122
    {123, 0, "sv_swe", 29, 1252, "swedish", "Swedish", "sv-SE"},  // 123
    {123, 0, "sv_fin", 2077, 1252, "swedish-finland", "Swedish_Finland", "sv-FI"},  // 124
    {125, 0, "th_tha", 30, 874, "thai", "Thai", "th-TH"},  // 125
    {126, 0, "tr_tur", 31, 1254, "turkish", "Turkish", "tr-TR"},  // 126
    {127, 0, "uk_ukr", 34, 1251, "", "Ukranian", "uk-UA"},  // 127
    {128, 0, "ur_pak", 32, 1256, "urdu", "Urdu", "ur-PK"},  // 128
    {128, 0, "ur_ind", 2080, 1256, "urdu-india", "Urdu_India", "ur-IN"},  // 129
    {130, 0, "vi_vnm", 42, 1258, "vietnamese", "Vietnamese", "vi-VN"},  // 130
    {131, 0, "", 0, 0, "", "", ""},
};
