// The generated sounds and the font, as the game will load them from the build's assets.
#include <SDL_ttf.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <vorbis/vorbisfile.h>

#include "test_paths.h"

namespace sound_assets_test {

namespace {

namespace fs = std::filesystem;

// The assets and the generator are both taken from the build directory, so they must be built
// before these tests run.
const fs::path kAssets = fs::path(KELVARRO_BINARY_DIR) / "assets";
const fs::path kGenerator =
    fs::path(KELVARRO_BINARY_DIR) / "tools" / "soundgen" / "kelvarro-soundgen";
// The test data lie in the source tree's tests/data, the table beside the generator's sources.
const fs::path kTable = fs::path(KELVARRO_TEST_DATA).parent_path().parent_path() / "tools" /
                        "soundgen" / "sounds.table";

// Decides which limits a file is held to: effects are mono at 44100 Hz and last 3 s at most, while
// music runs from 20 to 60 s and may be stereo or at 22050 Hz.
enum class Kind { Effect, Music };

// The path is relative to the assets directory and is also the key into s_sounds and kLongEffects,
// so the spelling must agree everywhere.
struct CatalogueFile {
    const char* file;
    Kind kind;
};

// The files of the sound catalogue, in its order.
constexpr CatalogueFile kCatalogue[] = {
    {"sounds/light_switch_019.ogg", Kind::Effect},
    {"sounds/Ref_Whistle_01.ogg", Kind::Effect},
    {"sounds/Ref_Whistle_01_long.ogg", Kind::Effect},
    {"sounds/Ref_Whistle_02.ogg", Kind::Effect},
    {"sounds/Ref_Whistle_03.ogg", Kind::Effect},
    {"sounds/chicken1.ogg", Kind::Effect},
    {"sounds/chicken2.ogg", Kind::Effect},
    {"sounds/chicken3.ogg", Kind::Effect},
    {"sounds/Ball_Knee_03.ogg", Kind::Effect},
    {"sounds/Ball_Pass_02.ogg", Kind::Effect},
    {"sounds/Ball_Post_Metal_01.ogg", Kind::Effect},
    {"sounds/Ball_Chest_01.ogg", Kind::Effect},
    {"sounds/Ball_Chest_02.ogg", Kind::Effect},
    {"sounds/Keeper_Punch_02.ogg", Kind::Effect},
    {"sounds/Ball_Header_02.ogg", Kind::Effect},
    {"sounds/Ball_Shoot_03.ogg", Kind::Effect},
    {"sounds/Ball_Shoot_02.ogg", Kind::Effect},
    {"sounds/Ball_Shoot_01.ogg", Kind::Effect},
    {"sounds/crowd_clap_1_one.ogg", Kind::Effect},
    {"sounds/crowd_clap_1_veryfew_A.ogg", Kind::Effect},
    {"sounds/crowd_clap_1_veryfew_B.ogg", Kind::Effect},
    {"sounds/crowd_clap_2_few.ogg", Kind::Effect},
    {"sounds/crowd_clap_3_medium.ogg", Kind::Effect},
    {"sounds/crowd_clap_4_medium.ogg", Kind::Effect},
    {"sounds/crowd_clap_5_alot.ogg", Kind::Effect},
    {"sounds/crowd_cheer_1_veryfew.ogg", Kind::Effect},
    {"sounds/crowd_cheer_2_few.ogg", Kind::Effect},
    {"sounds/crowd_cheer_3_medium.ogg", Kind::Effect},
    {"sounds/crowd_cheer_4_alot.ogg", Kind::Effect},
    {"sounds/Ball_Net_Side_01.ogg", Kind::Effect},
    {"sounds/Ball_Net_Side_03.ogg", Kind::Effect},
    {"sounds/Ball_Net_02.ogg", Kind::Effect},
    {"sounds/medal.ogg", Kind::Effect},
    {"sounds/coinsbox.ogg", Kind::Effect},
    {"sounds/low2.ogg", Kind::Effect},
    {"sounds/high2.ogg", Kind::Effect},
    {"sounds/surprise.ogg", Kind::Effect},
    {"sounds/denied.ogg", Kind::Effect},
    {"sounds/countdown.ogg", Kind::Effect},
    {"sounds/oneup.ogg", Kind::Effect},
    {"sounds/coinsbuy.ogg", Kind::Effect},
    {"sounds/coinsbox_short.ogg", Kind::Effect},
    {"sounds/throw_wind.ogg", Kind::Effect},
    {"sounds/throw_wind3.ogg", Kind::Effect},
    {"sounds/throw_wind2.ogg", Kind::Effect},
    {"sounds/Boot_Grass_07.ogg", Kind::Effect},
    {"sounds/Boot_Grass_06.ogg", Kind::Effect},
    {"sounds/multiball.ogg", Kind::Effect},
    {"sounds/Tearing.ogg", Kind::Effect},
    {"sounds/lighter.ogg", Kind::Effect},
    {"sounds/explosion.ogg", Kind::Effect},
    {"sounds/title.ogg", Kind::Music},
    {"sounds/title3.ogg", Kind::Music},
};

// Effects allowed past 1.5 s: the final whistle and the bigger crowds.
const std::set<std::string> kLongEffects = {
    "sounds/Ref_Whistle_03.ogg",      "sounds/crowd_clap_2_few.ogg",
    "sounds/crowd_clap_3_medium.ogg", "sounds/crowd_clap_4_medium.ogg",
    "sounds/crowd_clap_5_alot.ogg",   "sounds/crowd_cheer_1_veryfew.ogg",
    "sounds/crowd_cheer_2_few.ogg",   "sounds/crowd_cheer_3_medium.ogg",
    "sounds/crowd_cheer_4_alot.ogg",
};

// The largest 16-bit sample. The limits below are fractions of it: 0.01 is about 327 and 0.3 about
// 9830.
constexpr double kFullScale = 32767.0;

// A sound file decoded as the game's mixer would decode it.
struct Sound {
    // Channels and rate stay 0 when the file cannot be opened; frames() and seconds() then give 0
    // instead of dividing by zero.
    int channels = 0;
    int rate = 0;
    std::vector<std::int16_t> samples;  // interleaved
    std::string error;                  // empty when the file is one whole Ogg Vorbis stream

    // A frame holds one sample for each channel, so 88200 stereo samples are 44100 frames, one
    // second at 44100 Hz.
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
    double seconds() const { return rate ? static_cast<double>(frames()) / rate : 0.0; }
    // Undoes the interleaving by stepping a whole frame at a time: in stereo, channel 1 is made of
    // samples 1, 3, 5 and so on. The index c must be below channels.
    std::vector<int> channel(int c) const {
        std::vector<int> out;
        for (std::size_t i = c; i < samples.size(); i += channels) out.push_back(samples[i]);
        return out;
    }
};

// Decodes every sample, and insists that the count agrees with the length the stream declares.
Sound readOgg(const fs::path& path) {
    // Failures are handed back in the error field rather than asserted here, so each test can
    // report them with the file's name.
    Sound w;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        w.error = "not Ogg Vorbis";
        return w;
    }
    // The info belongs to vf, so its values are copied out before ov_clear releases it.
    const vorbis_info* info = ov_info(&vf, -1);
    w.channels = info->channels;
    w.rate = static_cast<int>(info->rate);
    // This length counts frames, not single samples, which is why it is set against frames() at
    // the end. The -1 asks for the whole file.
    const ogg_int64_t declared = ov_pcm_total(&vf, -1);
    // Chained streams could differ in rate and channels, which a single pair of fields cannot
    // describe. Setting the error here also keeps the decoding loop from starting.
    if (ov_streams(&vf) != 1) w.error = "more than one stream";
    char buffer[8192];
    int section = 0;
    while (w.error.empty()) {
        // A read may return fewer bytes than the buffer holds, so the loop goes on until it gets
        // 0. The result counts bytes: 4096 of them add 2048 samples.
        const long got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);  // 16-bit LE
        if (got == 0) break;
        if (got < 0) {
            w.error = "damaged at sample " + std::to_string(w.samples.size());
            break;
        }
        const auto* pcm = reinterpret_cast<const std::int16_t*>(buffer);
        w.samples.insert(w.samples.end(), pcm, pcm + got / 2);
    }
    ov_clear(&vf);
    // Catches a stream that ends early without a decoding error. It is skipped after an earlier
    // failure, so the first message is the one that stays.
    if (w.error.empty() && static_cast<ogg_int64_t>(w.frames()) != declared)
        w.error = "decodes to " + std::to_string(w.frames()) + " frames, declares " +
                  std::to_string(declared);
    return w;
}

// Builds the number from its last byte down: the bytes 34 12 give 0x12 shifted by 8, plus 0x34,
// which is 0x1234. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended.
// The caller must make sure that all the bytes lie inside the string.
std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// The generator's --wav output: its own 44-byte header, mono 16-bit PCM.
std::vector<int> readRawWav(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> out;
    // Starts behind the header and needs two bytes for each sample, so an odd last byte is dropped
    // and a missing or short file gives an empty result. The cast to 16 bits restores the sign:
    // 0xFFFF becomes -1.
    for (std::size_t at = 44; at + 1 < s.size(); at += 2)
        out.push_back(static_cast<std::int16_t>(le(s, at, 2)));
    return out;
}

// Looks at samples from up to but not including to, cut off at the end of v; an empty range gives
// 0. Samples are held as int, so even -32768 has a valid absolute value.
int peakOf(const std::vector<int>& v, std::size_t from, std::size_t to) {
    int peak = 0;
    for (std::size_t i = from; i < to && i < v.size(); ++i) peak = std::max(peak, std::abs(v[i]));
    return peak;
}

// Begins one past from, so both samples of each step lie within the range: five samples give four
// steps.
int largestStep(const std::vector<int>& v, std::size_t from, std::size_t to) {
    int step = 0;
    for (std::size_t i = from + 1; i < to && i < v.size(); ++i)
        step = std::max(step, std::abs(v[i] - v[i - 1]));
    return step;
}

// Every sound is read once for all the checks below.
class SoundAssets : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The tests only read the map, so they may run
    // in any order.
    static void SetUpTestSuite() {
        for (const CatalogueFile& f : kCatalogue) s_sounds[f.file] = readOgg(kAssets / f.file);
    }
    // Looking up with at() throws for a file outside the catalogue, where [] would quietly add an
    // empty sound.
    static const Sound& sound(const char* file) { return s_sounds.at(file); }

    static std::map<std::string, Sound> s_sounds;
};

std::map<std::string, Sound> SoundAssets::s_sounds;

TEST_F(SoundAssets, EveryCatalogueFileIsOneWholeOggVorbisStream) {
    for (const CatalogueFile& f : kCatalogue) {
        SCOPED_TRACE(f.file);
        const Sound& w = sound(f.file);
        // Ends the test at the first file that fails, since the rate and length of a broken decode
        // mean nothing.
        ASSERT_EQ(w.error, "");
        if (f.kind == Kind::Effect) {
            EXPECT_EQ(w.rate, 44100);
            EXPECT_EQ(w.channels, 1);
        } else {
            EXPECT_TRUE(w.rate == 44100 || w.rate == 22050) << w.rate;
            EXPECT_TRUE(w.channels == 1 || w.channels == 2) << w.channels;
        }
        EXPECT_GT(w.frames(), 0u);
    }
}

TEST_F(SoundAssets, EffectsAreShortAudibleAndFreeOfClicks) {
    for (const CatalogueFile& f : kCatalogue) {
        if (f.kind != Kind::Effect) continue;
        SCOPED_TRACE(f.file);
        const Sound& w = sound(f.file);
        ASSERT_EQ(w.error, "");
        const double limit = kLongEffects.count(f.file) ? 3.0 : 1.5;
        EXPECT_GT(w.seconds(), 0.03);
        EXPECT_LE(w.seconds(), limit);

        const std::vector<int> s = w.channel(0);
        const std::size_t n = s.size();
        // Half a millisecond in samples, rounded down: 44100 / 2000 gives 22.
        const std::size_t halfMs = static_cast<std::size_t>(w.rate / 2000);
        const int peak = peakOf(s, 0, n);
        EXPECT_GE(peak, 0.3 * kFullScale) << "too quiet";
        // A single sample at full scale already counts as clipping.
        EXPECT_LT(peak, kFullScale) << "clipped";
        // A click is a jump out of or into silence: the ends sit at zero and ramp.
        EXPECT_LE(std::abs(s.front()), 0.01 * kFullScale);
        EXPECT_LE(std::abs(s.back()), 0.01 * kFullScale);
        // The four steps among the first five samples may each be 327 at most. Over the first half
        // millisecond the sound may then climb to a quarter of full scale, and the end is held to
        // the same limits.
        EXPECT_LE(largestStep(s, 0, 5), 0.01 * kFullScale);
        EXPECT_LE(largestStep(s, n - 5, n), 0.01 * kFullScale);
        EXPECT_LE(peakOf(s, 0, halfMs), 0.25 * kFullScale);
        EXPECT_LE(peakOf(s, n - halfMs, n), 0.25 * kFullScale);
    }
}

TEST_F(SoundAssets, MusicLoopsWithoutASeam) {
    for (const CatalogueFile& f : kCatalogue) {
        if (f.kind != Kind::Music) continue;
        SCOPED_TRACE(f.file);
        const Sound& w = sound(f.file);
        ASSERT_EQ(w.error, "");
        EXPECT_GE(w.seconds(), 20.0);
        EXPECT_LE(w.seconds(), 60.0);
        // Each channel is checked by itself, since a seam in one of them would be heard even if
        // the other joined smoothly.
        for (int c = 0; c < w.channels; ++c) {
            const std::vector<int> s = w.channel(c);
            EXPECT_GE(peakOf(s, 0, s.size()), 0.3 * kFullScale) << "too quiet";
            // Played in a loop, the last sample is followed by the first: that step must be no
            // bigger than the steps the music makes right there.
            const std::size_t fiveMs = static_cast<std::size_t>(w.rate / 200);
            // Both ends of the music give their largest step within 5 ms, which is 220 samples at
            // 44100 Hz, and the larger one becomes the measure.
            const int nearby =
                std::max(largestStep(s, 0, fiveMs), largestStep(s, s.size() - fiveMs, s.size()));
            // If neighbouring samples there differ by up to 900, an end at 400 followed by a start
            // at -300 is a step of 700 and passes.
            EXPECT_LE(std::abs(s.front() - s.back()), nearby);
            // Nor may the loop start in silence while its end still sounds, as a cut tail would.
            const std::size_t tenMs = static_cast<std::size_t>(w.rate / 100);
            // The start must reach a quarter of the end's peak: an end at 8000 asks for at least
            // 2000, while a silent end allows a silent start.
            EXPECT_GE(peakOf(s, 0, tenMs), peakOf(s, s.size() - tenMs, s.size()) / 4);
        }
    }
}

TEST_F(SoundAssets, NoTwoSoundsAreAlike) {
    // The samples themselves are the key, so emplace refuses a second sound with the same ones and
    // returns the entry already there, whose name goes into the message.
    std::map<std::vector<std::int16_t>, std::string> seen;
    for (const CatalogueFile& f : kCatalogue) {
        const auto [it, fresh] = seen.emplace(sound(f.file).samples, f.file);
        EXPECT_TRUE(fresh) << f.file << " is the same as " << it->second;
    }
}

// Gives an empty string for a file that cannot be opened, so callers have to notice that
// themselves.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the generator on a table; its exit status.
int generate(const fs::path& table, const fs::path& out, const std::string& files = "",
             const std::string& options = "") {
    // The quotes keep paths with spaces whole, while the file list stays bare so that the shell
    // splits it into separate arguments.
    const std::string command = "'" + kGenerator.string() + "' " + options + " '" + table.string() +
                                "' '" + out.string() + "' " + files + " >/dev/null 2>&1";
    // On POSIX this is a wait status, in which exit code 1 arrives as 256. Zero means success
    // either way, so compare the result only with 0.
    return std::system(command.c_str());
}

class SoundGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("kelvarro_soundgen_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "_" + std::to_string(::getpid()));  // builds side by side run it at once
        // Clears what an earlier run may have left under the same name, so a file found later was
        // written by this test.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

TEST_F(SoundGenerator, RendersTheSameBytesOnEveryRun) {
    const char* files[] = {"sounds/title3.ogg", "sounds/crowd_cheer_4_alot.ogg",
                           "sounds/Tearing.ogg"};
    std::string names;
    for (const char* f : files) names += std::string(f) + " ";
    ASSERT_EQ(generate(kTable, m_dir, names), 0);
    for (const char* f : files) {
        SCOPED_TRACE(f);
        const std::string fresh = contentOf(m_dir / f);
        // Two files that cannot be read would compare equal, so an empty one must fail first.
        ASSERT_FALSE(fresh.empty());
        // The build's copy stands for the earlier run. Comparing inside EXPECT_TRUE keeps the raw
        // bytes out of the failure message.
        EXPECT_TRUE(fresh == contentOf(kAssets / f)) << "differs from the build's copy";
    }
}

// Forward transform done in place and left unscaled. The length must be a power of two, because
// both stages work by halving.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Puts the values in bit-reversed order. Here j counts up from the top bit down: with n = 8, i
    // = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Joins neighbouring transforms of half the length into one of length len, until a single one
    // covers everything; wk runs through the powers of w along the way.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// The energy in each octave band (up to 125 Hz, 125-250, ..., 8-16 kHz, above 16 kHz), over
// Hann-windowed frames that cover the whole sound.
std::vector<double> octaveEnergy(const std::vector<int>& s, int rate) {
    // A power of two, as fft needs. At 44100 Hz the bins lie about 10.8 Hz apart, fine enough to
    // fill the lowest band.
    constexpr std::size_t kFrame = 4096;
    const std::vector<double> edges = {125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    std::vector<double> bands(edges.size() + 1, 0.0);
    std::vector<std::complex<double>> a(kFrame);
    // Frames overlap by half, so what the window fades at the end of one frame lies in the middle
    // of the next. Past the end of the sound, zeros fill the frame.
    for (std::size_t at = 0; at < s.size(); at += kFrame / 2) {
        for (std::size_t i = 0; i < kFrame; ++i) {
            const double x = at + i < s.size() ? s[at + i] / kFullScale : 0.0;
            a[i] = x * (0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / kFrame));
        }
        fft(a);
        // Bin 0 is only the constant offset, and for real input the bins above the middle mirror
        // those below it.
        for (std::size_t k = 1; k < kFrame / 2; ++k) {
            const double hz = static_cast<double>(k) * rate / kFrame;
            // The first edge above the frequency gives the band: 300 Hz lies below edge 2, so it
            // counts towards 250-500. Above 16 kHz the index is 8, the extra band at the end.
            const auto band = std::upper_bound(edges.begin(), edges.end(), hz) - edges.begin();
            bands[band] += std::norm(a[k]);
        }
    }
    return bands;
}

// The sum is kept in double because a single square can reach about 1.07 billion, and an int would
// soon overflow.
double rms(const std::vector<int>& s) {
    double sum = 0;
    for (int v : s) sum += static_cast<double>(v) * v;
    return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

// The encoder at its chosen qualities keeps what the synthesiser made: every sample, the peak
// and the loudness, and the balance of the octaves that carry the sound.
TEST_F(SoundGenerator, OggKeepsTheLengthPeakAndSpectrumOfTheRenderedSound) {
    const char* files[] = {
        "sounds/light_switch_019.ogg",    // 22 ms at 3.2 kHz
        "sounds/Ref_Whistle_03.ogg",      // a bright, steady tone
        "sounds/Ball_Post_Metal_01.ogg",  // a ringing metal with modes past 5 kHz
        "sounds/crowd_cheer_4_alot.ogg",  // broad noise
        "sounds/Ball_Shoot_01.ogg",       // a dull kick
        "sounds/title.ogg",               // the music
    };
    std::string names;
    for (const char* f : files) names += std::string(f) + " ";
    ASSERT_EQ(generate(kTable, m_dir, names, "--wav"), 0);
    for (const char* f : files) {
        SCOPED_TRACE(f);
        fs::path rendered = m_dir / f;
        // The call changes the path itself and returns it, so the WAV is read from beside the
        // place where the Ogg file would lie.
        const std::vector<int> before = readRawWav(rendered.replace_extension(".wav"));
        // The decoded side comes from the build's assets and the raw side from a fresh rendering,
        // so the two match only if the generator makes the same sound on every run.
        const Sound after = readOgg(kAssets / f);
        ASSERT_EQ(after.error, "");
        ASSERT_FALSE(before.empty());
        const std::vector<int> s = after.channel(0);
        EXPECT_EQ(s.size(), before.size());

        const double peakRatio =
            static_cast<double>(peakOf(s, 0, s.size())) / peakOf(before, 0, before.size());
        // A single peak may move by 12 percent, but the loudness of the whole sound only by 0.5
        // dB, about 6 percent.
        EXPECT_NEAR(peakRatio, 1.0, 0.12);
        EXPECT_NEAR(20 * std::log10(rms(s) / rms(before)), 0.0, 0.5) << "dB of loudness";

        const std::vector<double> want = octaveEnergy(before, after.rate);
        const std::vector<double> got = octaveEnergy(s, after.rate);
        double total = 0;
        for (double e : want) total += e;
        for (std::size_t b = 0; b < want.size(); ++b) {
            if (want[b] < 0.02 * total) continue;  // too little of the sound to hear a change
            // Bands hold energy, so the factor is 10, where the rms ratio above, an amplitude,
            // takes 20. One dB lets a band lie between about 0.79 and 1.26 times its former
            // energy.
            EXPECT_NEAR(10 * std::log10(got[b] / want[b]), 0.0, 1.0) << "dB in octave band " << b;
        }
    }
}

TEST_F(SoundGenerator, RefusesABadTableAndWritesNothing) {
    struct Case {
        const char* why;
        const char* table;
    };
    // Each entry is a whole table with one kind of mistake in it.
    const Case cases[] = {
        {"misspelt key", "sounds/a.ogg click hz=3000 secnd=0.02\n"},
        {"unknown recipe", "sounds/a.ogg clack\n"},
        {"not a number", "sounds/a.ogg click hz=loud\n"},
        {"not key=value", "sounds/a.ogg click 3000\n"},
        {"repeated file", "sounds/a.ogg click\nsounds/a.ogg click\n"},
        {"missing score", "sounds/a.ogg music score=none.score\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const fs::path table = m_dir / "bad.table";
        // The temporary stream is closed at the end of this statement, so the table is fully on
        // disk before the generator reads it.
        std::ofstream(table) << c.table;
        const fs::path out = m_dir / "out";
        EXPECT_NE(generate(table, out), 0);
        // In the repeated-file case the mistake comes only on the second line, so a table that
        // fails late must not leave the output of an earlier line behind.
        EXPECT_FALSE(fs::exists(out / "sounds" / "a.ogg"));
    }
}

TEST(FontAssets, MechaCoversGermanLettersAndCarriesItsLicence) {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    TTF_Font* font = TTF_OpenFont((kAssets / "Mecha.otf").string().c_str(), 24);
    ASSERT_NE(font, nullptr) << TTF_GetError();
    // The U prefix makes each character one 32-bit code point, which is what the glyph lookup
    // takes.
    for (Uint32 ch : {U'A', U'z', U'0', U'Ä', U'Ö', U'Ü', U'ä', U'ö', U'ü', U'ß', U'\'', U'’'}) {
        EXPECT_TRUE(TTF_GlyphIsProvided32(font, ch)) << "U+" << std::hex << ch;
    }
    // The font has to be closed before TTF_Quit shuts the library down.
    TTF_CloseFont(font);
    TTF_Quit();

    std::string licence = contentOf(kAssets / "Mecha-LICENSE.txt");
    // Lower case makes the search below independent of how the licence is capitalised. The lambda
    // takes unsigned char because tolower is undefined for negative values.
    std::transform(licence.begin(), licence.end(), licence.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // A missing licence file fails here as well, since its content reads as empty.
    EXPECT_NE(licence.find("open font license"), std::string::npos);
}

}  // namespace

}  // namespace sound_assets_test
