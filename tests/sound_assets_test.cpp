// The generated sounds and the font, as the game will load them from the build's assets.
#include <SDL_ttf.h>
#include <algorithm>
#include <cctype>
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

namespace {

namespace fs = std::filesystem;

// These are the build's own copies, so the assets must have been generated before the tests run; a
// file that isn't there shows up as the error "missing".
const fs::path kAssets = fs::path(KELVARRO_BINARY_DIR) / "assets";
const fs::path kGenerator =
    fs::path(KELVARRO_BINARY_DIR) / "tools" / "soundgen" / "kelvarro-soundgen";
// The test data lie in the source tree's tests/data, the table beside the generator's sources.
const fs::path kTable = fs::path(KELVARRO_TEST_DATA).parent_path().parent_path() / "tools" /
                        "soundgen" / "sounds.table";

// Chooses the rules a file is held to: an effect must be mono at 44100 Hz and short, while music
// may be mono or stereo at 44100 or 22050 Hz and must last 20 to 60 s.
enum class Kind { Effect, Music };

struct CatalogueFile {
    const char* file;
    Kind kind;
};

// The files of the sound catalogue, in its order.
constexpr CatalogueFile kCatalogue[] = {
    {"sounds/light_switch_019.wav", Kind::Effect},
    {"sounds/Ref_Whistle_01.wav", Kind::Effect},
    {"sounds/Ref_Whistle_01_long.wav", Kind::Effect},
    {"sounds/Ref_Whistle_02.wav", Kind::Effect},
    {"sounds/Ref_Whistle_03.wav", Kind::Effect},
    {"sounds/chicken1.wav", Kind::Effect},
    {"sounds/chicken2.wav", Kind::Effect},
    {"sounds/chicken3.wav", Kind::Effect},
    {"sounds/Ball_Knee_03.wav", Kind::Effect},
    {"sounds/Ball_Pass_02.wav", Kind::Effect},
    {"sounds/Ball_Post_Metal_01.wav", Kind::Effect},
    {"sounds/Ball_Chest_01.wav", Kind::Effect},
    {"sounds/Ball_Chest_02.wav", Kind::Effect},
    {"sounds/Keeper_Punch_02.wav", Kind::Effect},
    {"sounds/Ball_Header_02.wav", Kind::Effect},
    {"sounds/Ball_Shoot_03.wav", Kind::Effect},
    {"sounds/Ball_Shoot_02.wav", Kind::Effect},
    {"sounds/Ball_Shoot_01.wav", Kind::Effect},
    {"sounds/crowd_clap_1_one.wav", Kind::Effect},
    {"sounds/crowd_clap_1_veryfew_A.wav", Kind::Effect},
    {"sounds/crowd_clap_1_veryfew_B.wav", Kind::Effect},
    {"sounds/crowd_clap_2_few.wav", Kind::Effect},
    {"sounds/crowd_clap_3_medium.wav", Kind::Effect},
    {"sounds/crowd_clap_4_medium.wav", Kind::Effect},
    {"sounds/crowd_clap_5_alot.wav", Kind::Effect},
    {"sounds/crowd_cheer_1_veryfew.wav", Kind::Effect},
    {"sounds/crowd_cheer_2_few.wav", Kind::Effect},
    {"sounds/crowd_cheer_3_medium.wav", Kind::Effect},
    {"sounds/crowd_cheer_4_alot.wav", Kind::Effect},
    {"sounds/Ball_Net_Side_01.wav", Kind::Effect},
    {"sounds/Ball_Net_Side_03.wav", Kind::Effect},
    {"sounds/Ball_Net_02.wav", Kind::Effect},
    {"sounds/medal.wav", Kind::Effect},
    {"sounds/coinsbox.wav", Kind::Effect},
    {"sounds/low2.wav", Kind::Effect},
    {"sounds/high2.wav", Kind::Effect},
    {"sounds/surprise.wav", Kind::Effect},
    {"sounds/denied.wav", Kind::Effect},
    {"sounds/countdown.wav", Kind::Effect},
    {"sounds/oneup.wav", Kind::Effect},
    {"sounds/coinsbuy.wav", Kind::Effect},
    {"sounds/coinsbox_short.wav", Kind::Effect},
    {"sounds/throw_wind.wav", Kind::Effect},
    {"sounds/throw_wind3.wav", Kind::Effect},
    {"sounds/throw_wind2.wav", Kind::Effect},
    {"sounds/Boot_Grass_07.wav", Kind::Effect},
    {"sounds/Boot_Grass_06.wav", Kind::Effect},
    {"sounds/multiball.wav", Kind::Effect},
    {"sounds/Tearing.wav", Kind::Effect},
    {"sounds/lighter.wav", Kind::Effect},
    {"sounds/explosion.wav", Kind::Effect},
    {"sounds/title.wav", Kind::Music},
    {"sounds/title3.wav", Kind::Music},
};

// Effects allowed past 1.5 s: the final whistle and the bigger crowds.
const std::set<std::string> kLongEffects = {
    "sounds/Ref_Whistle_03.wav",      "sounds/crowd_clap_2_few.wav",
    "sounds/crowd_clap_3_medium.wav", "sounds/crowd_clap_4_medium.wav",
    "sounds/crowd_clap_5_alot.wav",   "sounds/crowd_cheer_1_veryfew.wav",
    "sounds/crowd_cheer_2_few.wav",   "sounds/crowd_cheer_3_medium.wav",
    "sounds/crowd_cheer_4_alot.wav",
};

// The largest positive 16-bit sample. The limits below are fractions of it: 0.01 is about 327,
// 0.25 about 8191 and 0.3 about 9830.
constexpr double kFullScale = 32767.0;

// One file as readWav left it. When error is set, samples is empty, but channels, rate and bits
// may already hold what the header said, so check error before trusting the rest.
struct Wav {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<std::int16_t> samples;  // interleaved
    std::string error;                  // empty when the file is a valid 16-bit PCM WAV

    // A frame is one sample for each channel: 88200 stereo samples are 44100 frames. The zero
    // checks here and in seconds() cover a file that failed before its format was read.
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
    double seconds() const { return rate ? static_cast<double>(frames()) / rate : 0.0; }
    // Picks one channel out of the interleaved samples, so channel 1 of a stereo file takes
    // indices 1, 3, 5 and so on. c must be below channels.
    std::vector<int> channel(int c) const {
        std::vector<int> out;
        for (std::size_t i = c; i < samples.size(); i += channels) out.push_back(samples[i]);
        return out;
    }
};

// Reads a little-endian number by starting at its last byte: 44 AC 00 00 goes through 0, 0, AC to
// AC44, which is 44100. The cast to unsigned char keeps bytes from 80 up from being sign-extended
// over the higher bits. Nothing is bounds-checked here; the caller must know that the bytes exist.
std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// Walks the RIFF chunks as a strict reader would: sizes must agree with the file.
Wav readWav(const fs::path& path) {
    Wav w;
    // Puts the reason into the result and returns a copy, so each check below can leave in one
    // statement.
    auto failed = [&w](const std::string& why) {
        w.error = why;
        return w;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return failed("missing");
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The length is tested first because the tag at offset 8 and the size at offset 4 can't be
    // read from a shorter file.
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0)
        return failed("not RIFF/WAVE");
    // The RIFF size leaves out the tag and the size field itself, hence the 8. A truncated file or
    // one with bytes appended fails here.
    if (le(s, 4, 4) + 8 != s.size()) return failed("RIFF size disagrees with the file size");
    bool haveFormat = false;
    // at stands on a chunk header, which is a four-byte tag and a four-byte size, with the content
    // starting at at + 8. Chunks other than the two handled below are stepped over.
    for (std::size_t at = 12; at + 8 <= s.size();) {
        const std::string id = s.substr(at, 4);
        const std::uint32_t size = le(s, at + 4, 4);
        // Checked before any content is read, so the reads below stay inside the string.
        if (at + 8 + size > s.size()) return failed("chunk " + id + " runs past the end");
        if (id == "fmt ") {
            // With at least 16 bytes of content, the furthest field read, two bytes at at + 22,
            // still lies within the chunk. Format tag 1 is plain PCM.
            if (size < 16 || le(s, at + 8, 2) != 1) return failed("not PCM");
            w.channels = static_cast<int>(le(s, at + 10, 2));
            w.rate = static_cast<int>(le(s, at + 12, 4));
            w.bits = static_cast<int>(le(s, at + 22, 2));
            // Both values follow from the other fields: mono at 44100 Hz with 16 bits gives 44100
            // * 1 * 16 / 8 = 88200 bytes a second and 2 bytes a frame. A header that contradicts
            // itself is refused.
            if (le(s, at + 16, 4) != static_cast<std::uint32_t>(w.rate * w.channels * w.bits / 8) ||
                le(s, at + 20, 2) != static_cast<std::uint32_t>(w.channels * w.bits / 8)) {
                return failed("inconsistent byte rate or block align");
            }
            haveFormat = true;
        } else if (id == "data") {
            // The samples can't be split into frames until the channel count and the width are
            // known.
            if (!haveFormat) return failed("data before fmt");
            if (w.bits != 16) return failed("not 16-bit");
            if (size % (2 * w.channels) != 0) return failed("data is not whole frames");
            w.samples.resize(size / 2);
            for (std::size_t i = 0; i < w.samples.size(); ++i) {
                // Building each sample from its bytes makes the result independent of the
                // machine's byte order. The cast brings back the sign: FF FF reads as 65535 and
                // becomes -1.
                w.samples[i] = static_cast<std::int16_t>(le(s, at + 8 + 2 * i, 2));
            }
            // The first data chunk ends the walk; chunks behind it are not looked at.
            return w;
        }
        // Chunks start at even offsets, so odd content is followed by a padding byte that its size
        // doesn't count: a size of 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return failed("no data chunk");
}

// Loudest absolute value in [from, to), with the end cut to the vector's length. An empty range
// gives 0.
int peakOf(const std::vector<int>& v, std::size_t from, std::size_t to) {
    int peak = 0;
    for (std::size_t i = from; i < to && i < v.size(); ++i) peak = std::max(peak, std::abs(v[i]));
    return peak;
}

// Biggest jump between neighbours inside [from, to): 0, 100, -50 gives 150. The loop starts at
// from + 1, so the step into the range from outside isn't counted, and five samples give four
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
    // GoogleTest runs this once before the first test of the suite. A file that can't be read is
    // stored too, with its error, so each test that depends on the format asserts on error first.
    static void SetUpTestSuite() {
        for (const CatalogueFile& f : kCatalogue) s_wavs[f.file] = readWav(kAssets / f.file);
    }
    // Throws for a name that isn't in the catalogue instead of adding an empty entry, as
    // operator[] would.
    static const Wav& wav(const char* file) { return s_wavs.at(file); }

    static std::map<std::string, Wav> s_wavs;
};

std::map<std::string, Wav> SoundAssets::s_wavs;

// An unreadable file ends the test at once, since its other fields mean nothing; a wrong rate or
// channel count is reported and the loop goes on.
TEST_F(SoundAssets, EveryCatalogueFileIsA16BitPcmWav) {
    for (const CatalogueFile& f : kCatalogue) {
        SCOPED_TRACE(f.file);
        const Wav& w = wav(f.file);
        ASSERT_EQ(w.error, "");
        EXPECT_EQ(w.bits, 16);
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
        const Wav& w = wav(f.file);
        ASSERT_EQ(w.error, "");
        const double limit = kLongEffects.count(f.file) ? 3.0 : 1.5;
        EXPECT_GT(w.seconds(), 0.03);
        EXPECT_LE(w.seconds(), limit);

        const std::vector<int> s = w.channel(0);
        const std::size_t n = s.size();
        // Whole samples in half a millisecond: 44100 / 2000 gives 22.
        const std::size_t halfMs = static_cast<std::size_t>(w.rate / 2000);
        const int peak = peakOf(s, 0, n);
        EXPECT_GE(peak, 0.3 * kFullScale) << "too quiet";
        // A single sample at 32767 or -32768 is enough to count as clipped.
        EXPECT_LT(peak, kFullScale) << "clipped";
        // A click is a jump out of or into silence: the ends sit at zero and ramp.
        EXPECT_LE(std::abs(s.front()), 0.01 * kFullScale);
        EXPECT_LE(std::abs(s.back()), 0.01 * kFullScale);
        // The first five samples may move by at most 327 from one to the next; the line below asks
        // the same of the last five.
        EXPECT_LE(largestStep(s, 0, 5), 0.01 * kFullScale);
        EXPECT_LE(largestStep(s, n - 5, n), 0.01 * kFullScale);
        // The ramp must take time as well: within the first and last 22 samples the level stays at
        // or below a quarter of full scale.
        EXPECT_LE(peakOf(s, 0, halfMs), 0.25 * kFullScale);
        EXPECT_LE(peakOf(s, n - halfMs, n), 0.25 * kFullScale);
    }
}

TEST_F(SoundAssets, MusicLoopsWithoutASeam) {
    for (const CatalogueFile& f : kCatalogue) {
        if (f.kind != Kind::Music) continue;
        SCOPED_TRACE(f.file);
        const Wav& w = wav(f.file);
        ASSERT_EQ(w.error, "");
        EXPECT_GE(w.seconds(), 20.0);
        EXPECT_LE(w.seconds(), 60.0);
        // Each channel is checked alone, because a seam in one could be hidden by the other.
        for (int c = 0; c < w.channels; ++c) {
            const std::vector<int> s = w.channel(c);
            EXPECT_GE(peakOf(s, 0, s.size()), 0.3 * kFullScale) << "too quiet";
            // Played in a loop, the last sample is followed by the first: that step must be no
            // bigger than the steps the music makes right there.
            const std::size_t fiveMs = static_cast<std::size_t>(w.rate / 200);
            // The yardstick comes from the music itself, the largest step within 5 ms of either
            // end, which is 220 samples at 44100 Hz or 110 at 22050. Loud, bright music may
            // therefore have a bigger step at the seam than quiet music.
            const int nearby =
                std::max(largestStep(s, 0, fiveMs), largestStep(s, s.size() - fiveMs, s.size()));
            EXPECT_LE(std::abs(s.front() - s.back()), nearby);
            // Nor may the loop start in silence while its end still sounds, as a cut tail would.
            const std::size_t tenMs = static_cast<std::size_t>(w.rate / 100);
            // If the last 10 ms peak at 8000, the first 10 ms must reach 2000. An ending in
            // silence asks for nothing.
            EXPECT_GE(peakOf(s, 0, tenMs), peakOf(s, s.size() - tenMs, s.size()) / 4);
        }
    }
}

TEST_F(SoundAssets, NoTwoSoundsAreAlike) {
    // Keyed by the samples themselves, so a second file with equal content isn't inserted and the
    // iterator leads to the earlier one for the message. Files that failed to load have no samples
    // and would count as alike.
    std::map<std::vector<std::int16_t>, std::string> seen;
    for (const CatalogueFile& f : kCatalogue) {
        const auto [it, fresh] = seen.emplace(wav(f.file).samples, f.file);
        EXPECT_TRUE(fresh) << f.file << " is the same as " << it->second;
    }
}

// A file that can't be opened gives an empty string, which the callers' checks turn into a
// failure.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the generator on a table; its exit status.
int generate(const fs::path& table, const fs::path& out, const std::string& files = "") {
    // The paths are quoted so that spaces in them survive; the file names are left bare so that
    // the shell splits them into separate arguments. The generator's own output is thrown away.
    const std::string command = "'" + kGenerator.string() + "' '" + table.string() + "' '" +
                                out.string() + "' " + files + " >/dev/null 2>&1";
    // This is the raw status from std::system, where an exit code of 1 arrives as 256 on Linux, so
    // compare it with 0 and nothing else.
    return std::system(command.c_str());
}

// Gives each test an empty folder of its own, named after the test and the process. SetUp clears
// it first, as a process id can come round again, and TearDown removes it even when an assertion
// ended the test early.
class SoundGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("kelvarro_soundgen_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "_" + std::to_string(::getpid()));  // builds side by side run it at once
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

TEST_F(SoundGenerator, RendersTheSameBytesOnEveryRun) {
    const char* files[] = {"sounds/title3.wav", "sounds/crowd_cheer_4_alot.wav",
                           "sounds/Tearing.wav"};
    std::string names;
    for (const char* f : files) names += std::string(f) + " ";
    // Renders just these three into the empty folder, so what is compared below can't be left over
    // from the build.
    ASSERT_EQ(generate(kTable, m_dir, names), 0);
    for (const char* f : files) {
        SCOPED_TRACE(f);
        const std::string fresh = contentOf(m_dir / f);
        ASSERT_FALSE(fresh.empty());
        // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of both files.
        EXPECT_TRUE(fresh == contentOf(kAssets / f)) << "differs from the build's copy";
    }
}

TEST_F(SoundGenerator, RefusesABadTableAndWritesNothing) {
    struct Case {
        const char* why;
        const char* table;
    };
    const Case cases[] = {
        {"misspelt key", "sounds/a.wav click hz=3000 secnd=0.02\n"},
        {"unknown recipe", "sounds/a.wav clack\n"},
        {"not a number", "sounds/a.wav click hz=loud\n"},
        {"not key=value", "sounds/a.wav click 3000\n"},
        {"repeated file", "sounds/a.wav click\nsounds/a.wav click\n"},
        {"missing score", "sounds/a.wav music score=none.score\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const fs::path table = m_dir / "bad.table";
        // The temporary stream closes at the end of this statement, so the table is complete on
        // disk before the generator starts. Each case overwrites the one before.
        std::ofstream(table) << c.table;
        const fs::path out = m_dir / "out";
        EXPECT_NE(generate(table, out), 0);
        // In the repeated-file case the fault sits on the second line, so this fails if the
        // generator writes a.wav before it has read the whole table. The out folder is shared by
        // the cases and not emptied between them.
        EXPECT_FALSE(fs::exists(out / "sounds" / "a.wav"));
    }
}

TEST(FontAssets, MechaCoversGermanLettersAndCarriesItsLicence) {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    TTF_Font* font = TTF_OpenFont((kAssets / "Mecha.otf").string().c_str(), 24);
    ASSERT_NE(font, nullptr) << TTF_GetError();
    // The glyphs are asked for by code point, and each missing one is reported. Both apostrophes
    // are listed, the plain one and the typographic one.
    for (Uint32 ch : {U'A', U'z', U'0', U'Ä', U'Ö', U'Ü', U'ä', U'ö', U'ü', U'ß', U'\'', U'’'}) {
        EXPECT_TRUE(TTF_GlyphIsProvided32(font, ch)) << "U+" << std::hex << ch;
    }
    // The font has to be closed while the library is still initialised.
    TTF_CloseFont(font);
    TTF_Quit();

    // Lower-cased before the search, so the licence's capitals don't matter. A missing licence
    // file reads as empty and fails the search. The lambda takes unsigned char because tolower is
    // undefined for negative values.
    std::string licence = contentOf(kAssets / "Mecha-LICENSE.txt");
    std::transform(licence.begin(), licence.end(), licence.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(licence.find("open font license"), std::string::npos);
}

}  // namespace
