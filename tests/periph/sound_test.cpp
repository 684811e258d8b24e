// Playing WAVE files through ALSA's file device (Linux) and winmm (Windows),
// and the reader that takes a WAVE file apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/device/device.h"
#include "os/file/file.h"
#include "os/platform/error.h"
#include "os/platform/sound.h"
#include "os/platform/wave.h"
#include "periph_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

using osplat::WaveStatus;
using testsupport::EnvGuard;
using testsupport::LogCapture;
using testsupport::ReadFile;
using testsupport::SetEnvVar;
using testsupport::TempDir;

namespace {

// Low byte first, as WAVE files store numbers: 0x1234 becomes 34 12. Bits above the lowest 16 are
// dropped.
void Le16(std::string& a_out, uint32_t a_u32) {
    a_out += static_cast<char>(a_u32 & 0xFF);
    a_out += static_cast<char>((a_u32 >> 8) & 0xFF);
}
void Le32(std::string& a_out, uint32_t a_u32) {
    Le16(a_out, a_u32 & 0xFFFF);
    Le16(a_out, a_u32 >> 16);
}

// The size is passed apart from the body so that a case can declare a false one. No padding is
// added after an odd body; the caller does that.
std::string Chunk(const std::string& a_id, const std::string& a_body, uint32_t a_u32Size) {
    std::string out = a_id;
    Le32(out, a_u32Size);
    return out + a_body;
}

// The frame size is taken as given, not worked out from channels and bits, so that a case can make
// it wrong. For 8000 Hz and 2-byte frames the byte rate is 16,000. The body is 16 bytes long.
std::string Format(uint16_t a_u16Encoding, uint16_t a_u16Channels, uint32_t a_u32Rate, uint16_t a_u16Bits,
                   uint16_t a_u16Align) {
    std::string body;
    Le16(body, a_u16Encoding);
    Le16(body, a_u16Channels);
    Le32(body, a_u32Rate);
    Le32(body, a_u32Rate * a_u16Align);
    Le16(body, a_u16Align);
    Le16(body, a_u16Bits);
    return Chunk("fmt ", body, static_cast<uint32_t>(body.size()));
}

// The 4 counts the "WAVE" tag, which lies inside the RIFF chunk's size.
std::string Riff(const std::string& a_chunks) { return Chunk("RIFF", "WAVE" + a_chunks, 4 + a_chunks.size()); }

// 800 frames of 16-bit mono at 8 kHz: 1,600 bytes of samples.
std::string Samples() {
    // The highest value is 799 * 37 = 29,563, which still fits a signed 16-bit sample.
    std::string samples;
    for (int i = 0; i < 800; ++i) Le16(samples, static_cast<uint32_t>(i * 37));
    return samples;
}

std::string MonoWave(const std::string& a_samples) {
    // The LIST chunk has an odd size of 3, so a zero byte follows it: RIFF chunks start at even
    // offsets. A reader that forgets this looks for "data" one byte too early.
    return Riff(Format(1, 1, 8000, 16, 2) + Chunk("LIST", "abc", 3) + std::string(1, '\0') +
                Chunk("data", a_samples, static_cast<uint32_t>(a_samples.size())));
}

void Put(const std::string& a_path, const std::string& a_bytes) {
    std::ofstream(std::filesystem::u8path(a_path), std::ios::binary) << a_bytes;
}

WaveStatus Parse(const std::string& a_bytes, osplat::WaveSound* a_pwave) {
    return osplat::WaveParse(reinterpret_cast<const uint8_t*>(a_bytes.data()), a_bytes.size(), a_pwave);
}

}  // namespace

TEST(WaveReader, TakesPcmAndRefusesTheRest) {
    const std::string samples = Samples();
    const std::string good = MonoWave(samples);
    std::string extensible;
    {
        // The 40-byte extensible form: 2 channels of 24 bits make 6-byte frames, then come 22
        // bytes of extension with the valid bits, the speaker mask and the sub-format. Only the
        // sub-format's first two bytes say PCM; the other 14 are filler, and the reader is
        // expected to accept them. The 12 data bytes are two frames.
        std::string body;
        Le16(body, 0xFFFE);
        Le16(body, 2);
        Le32(body, 44100);
        Le32(body, 44100 * 6);
        Le16(body, 6);
        Le16(body, 24);
        Le16(body, 22);
        Le16(body, 24);
        Le32(body, 3);
        Le16(body, 1);  // PCM
        body += std::string(14, 'g');
        extensible = Riff(Chunk("fmt ", body, 40) + Chunk("data", std::string(12, 'x'), 12));
    }
    struct Case {
        const char* what;
        std::string bytes;
        WaveStatus status;
        size_t dataBytes;
    };
    // Some numbers behind the cases: cutting 3 bytes off 1,600 leaves 1,597, and whole 2-byte
    // frames make that 1,596. The first 30 bytes of a good file are the 12-byte RIFF header, the
    // 8-byte chunk header and only 10 of the 16 format bytes. A size of 0xFFFFFFF0 added to the
    // body's offset 20 would wrap to 4 in 32 bits, so the reader must not take it for a small
    // chunk.
    const Case cases[] = {
        {"16-bit mono after another chunk", good, WaveStatus::Ok, 1600},
        {"24-bit stereo, extensible", extensible, WaveStatus::Ok, 12},
        {"samples cut short: whole frames that are there", good.substr(0, good.size() - 3), WaveStatus::Ok, 1596},
        {"empty", "", WaveStatus::NotWave, 0},
        {"not RIFF", "RIFX" + good.substr(4), WaveStatus::NotWave, 0},
        {"cut inside the format", good.substr(0, 30), WaveStatus::NoFormat, 0},
        {"data before format", Riff(Chunk("data", "abcd", 4) + Format(1, 1, 8000, 16, 2)), WaveStatus::NoFormat, 0},
        {"format chunk claims more than is there", Riff(Chunk("fmt ", std::string(16, 'a'), 0xFFFFFFF0u)),
         WaveStatus::NoFormat, 0},
        {"format chunk too short", Riff(Chunk("fmt ", std::string(8, '\0'), 8)), WaveStatus::NoFormat, 0},
        {"compressed", Riff(Format(2, 1, 8000, 4, 2) + Chunk("data", "ab", 2)), WaveStatus::NotPcm, 0},
        {"floating point", Riff(Format(3, 1, 8000, 32, 4) + Chunk("data", "abcd", 4)), WaveStatus::NotPcm, 0},
        {"no channels", Riff(Format(1, 0, 8000, 16, 0) + Chunk("data", "ab", 2)), WaveStatus::BadFormat, 0},
        {"frame size that lies", Riff(Format(1, 2, 8000, 16, 1) + Chunk("data", "ab", 2)), WaveStatus::BadFormat, 0},
        {"12-bit samples", Riff(Format(1, 1, 8000, 12, 2) + Chunk("data", "ab", 2)), WaveStatus::BadFormat, 0},
        {"rate 0", Riff(Format(1, 1, 0, 16, 2) + Chunk("data", "ab", 2)), WaveStatus::BadFormat, 0},
        {"no data chunk", Riff(Format(1, 1, 8000, 16, 2)), WaveStatus::NoSamples, 0},
        {"less than one frame", Riff(Format(1, 2, 8000, 16, 4) + Chunk("data", "abc", 3)), WaveStatus::NoSamples, 0},
        {"chunk size running past the end", Riff(Format(1, 1, 8000, 16, 2) + Chunk("junk", "ab", 0xFFFFFFFFu)),
         WaveStatus::NoSamples, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, so that a byte count left by an earlier success cannot satisfy a
        // later check.
        osplat::WaveSound wave;
        EXPECT_EQ(Parse(c.bytes, &wave), c.status);
        EXPECT_EQ(wave.sizetDataBytes, c.dataBytes);
        if (c.status == WaveStatus::Ok) {
            // Whatever size the chunk claims, the range handed back must lie inside the bytes that
            // were given.
            EXPECT_LE(wave.sizetDataOffset + wave.sizetDataBytes, c.bytes.size());
        }
    }
    osplat::WaveSound wave;
    ASSERT_EQ(Parse(good, &wave), WaveStatus::Ok);
    // The offset must point past the LIST chunk and its padding, to the first sample.
    EXPECT_EQ(good.substr(wave.sizetDataOffset, wave.sizetDataBytes), samples);
    EXPECT_EQ(wave.u32SampleRate, 8000u);
    EXPECT_EQ(wave.u16Channels, 1u);
}

class Sound : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, and before m_file and m_dir are destroyed, so the sound
    // is released while the folder it may write to still exists.
    void TearDown() override { SoundRelease(); }

    // ALSA reads its whole configuration from this file while it is named.
    void UseAlsaConfig(const std::string& a_text) {
        Put(m_dir.str("asound.conf"), a_text);
        SetEnvVar("ALSA_CONFIG_PATH", m_dir.str("asound.conf"));
    }

    TempDir m_dir;
    // Covers the variable that UseAlsaConfig sets, so one test's configuration does not reach the
    // next.
    EnvGuard m_env{{"ALSA_CONFIG_PATH"}};
    COsFile m_file;
};

TEST_F(Sound, PlaysTheSamplesOfAWaveFile) {
    const std::string wave = m_dir.str("tone.wav"), out = m_dir.str("played.raw");
    Put(wave, MonoWave(Samples()));
    // The default device becomes ALSA's file plugin: it writes the raw samples to played.raw and
    // hands them on to a null device, so no sound hardware is needed. This has to be in place
    // before the first sound is played.
    UseAlsaConfig("pcm.!default { type file slave.pcm \"null\" file \"" + out +
                  "\" format \"raw\" }\npcm.null { type null }\n");
    EOSSTS eossts = m_file.PlaySoundFile(wave.c_str());
    if (!periphtest::OnLinux()) {
        // Under Wine there may be no device at all; then it says so, and
        // where the system counts one the sound starts.
        const int devices = periphtest::WaveOutDevices();
        // -1 means the library could not be loaded or asked, and then there is nothing to compare
        // the result with.
        ASSERT_GE(devices, 0) << "the system's sound library cannot be asked";
        if (devices == 0) {
            // The reason is the system's own (Wine: 14007).
            EXPECT_EQ(eossts, EOSSTS_FAILURE);
            EXPECT_NE(osplat::GetLastError(), 0u);
        } else {
            EXPECT_EQ(eossts, EOSSTS_SUCCESS);
            EXPECT_EQ(osplat::GetLastError(), 0u);
        }
        return;
    }
    ASSERT_EQ(eossts, EOSSTS_SUCCESS);
    // PlaySoundFile can return while the sound is still playing; the output file is complete only
    // after this wait.
    osplat::SoundWait();
    EXPECT_EQ(ReadFile(out), Samples());
    // Started again and released at once: the player stops before the library goes.
    ASSERT_EQ(m_file.PlaySoundFile(wave.c_str()), EOSSTS_SUCCESS);
    SoundRelease();
    ASSERT_EQ(m_file.PlaySoundFile(wave.c_str()), EOSSTS_SUCCESS);
    osplat::SoundWait();
    // Equal to a single copy of the samples, although this is the third start: each play has to
    // begin the file anew, not add to it.
    EXPECT_EQ(ReadFile(out), Samples());
}

TEST_F(Sound, RefusesWhatItCannotPlay) {
    LogCapture log;
    const std::string wave = m_dir.str("tone.wav"), text = m_dir.str("text.wav"), missing = m_dir.str("none.wav");
    Put(wave, MonoWave(Samples()));
    Put(text, "not a sound");
    // No device at all: ALSA knows none by this configuration.
    UseAlsaConfig("\n");
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> lines;
        uint32_t error;
    };
    std::vector<Case> cases = {
        {"missing file", missing, {"E Can't play the sound file...<" + missing + ">"}, 0},
    };
    // Elsewhere only the missing file is checked. On Linux, a file that is no WAVE gives the same
    // line as a missing one and leaves error 0, while a good file without a device names the
    // device and sets ERR_NOT_SUPPORTED.
    if (periphtest::OnLinux()) {
        cases.push_back({"not a WAVE file", text, {"E Can't play the sound file...<" + text + ">"}, 0});
        cases.push_back({"no device", wave, {"E no sound device...<default>"}, osplat::ERR_NOT_SUPPORTED});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so that only the lines of this one call are compared.
        size_t mark = log.Mark();
        EXPECT_EQ(m_file.PlaySoundFile(c.file.c_str()), EOSSTS_FAILURE);
        // Read right after the call, before anything else can change the stored error.
        EXPECT_EQ(osplat::GetLastError(), c.error);
        EXPECT_TRUE(testsupport::LinesMatch(log.Since(mark, true), c.lines));
    }
}
