// COM and DirectMusic: object creation and interface lookup, the WAV loader against files of
// other programs and broken ones, and what the performance plays (through SDL's disk driver).
#include <dmusici.h>
#include <gtest/gtest.h>
#include <kestra/dmusic_layer.h>

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "dmusic_objects.h"
#include "support/audio_capture.h"
#include "support/sdl_allocation.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::string fixtures() { return std::string(std::getenv("KESTRA_FIXTURES")) + "/wav"; }

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

HRESULT decode(const std::string& bytes, std::vector<int16_t>& samples) {
  return kestra::readWave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), samples);
}

class ComTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override { CoUninitialize(); }

  template <typename T>
  T* create(REFCLSID classId, REFIID iid) {
    T* object = nullptr;
    EXPECT_EQ(CoCreateInstance(classId, nullptr, CLSCTX_INPROC, iid, reinterpret_cast<void**>(&object)), S_OK);
    return object;
  }
};

// ---- COM

TEST(Com, CreationNeedsCoInitializeOnTheCallingThread) {
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  std::thread other([] {
    void* o = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8, &o),
              CO_E_NOTINITIALIZED);
  });
  other.join();
  CoUninitialize();
  CoUninitialize();
}

TEST_F(ComTest, UnknownClassesAndInterfacesGiveTheirCodesAndNull) {
  const IID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  struct Case {
    const CLSID& classId;
    const IID& iid;
    LPUNKNOWN outer;
    DWORD context;
    HRESULT expected;
  } cases[] = {
      {unknown, IID_IDirectMusicLoader8, nullptr, CLSCTX_INPROC, REGDB_E_CLASSNOTREG},
      {CLSID_DirectMusicLoader, unknown, nullptr, CLSCTX_INPROC, E_NOINTERFACE},
      {CLSID_DirectMusicLoader, IID_IDirectMusicPerformance8, nullptr, CLSCTX_INPROC, E_NOINTERFACE},
      {CLSID_DirectMusicPerformance, IID_IDirectMusicSegment8, nullptr, CLSCTX_INPROC, E_NOINTERFACE},
      {CLSID_DirectMusicSegment, IID_IDirectMusicLoader8, nullptr, CLSCTX_INPROC, E_NOINTERFACE},
      {CLSID_DirectMusicLoader, IID_IDirectMusicLoader8, reinterpret_cast<LPUNKNOWN>(8), CLSCTX_INPROC,
       CLASS_E_NOAGGREGATION},
      {CLSID_DirectMusicLoader, IID_IDirectMusicLoader8, nullptr, 0x4 /* local server only */, REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(c.classId, c.outer, c.context, c.iid, &object), c.expected);
    EXPECT_EQ(object, nullptr);
  }
}

TEST_F(ComTest, EveryClassAnswersItsInterfaceAndIUnknownWithTheSameObject) {
  struct Case {
    const CLSID& classId;
    const IID& iid;
  } cases[] = {{CLSID_DirectMusicLoader, IID_IDirectMusicLoader8},
               {CLSID_DirectMusicPerformance, IID_IDirectMusicPerformance8},
               {CLSID_DirectMusicSegment, IID_IDirectMusicSegment8}};
  for (const Case& c : cases) {
    IUnknown* object = create<IUnknown>(c.classId, c.iid);
    ASSERT_NE(object, nullptr);
    for (const IID* iid : {&IID_IUnknown, &c.iid}) {
      void* answer = nullptr;
      ASSERT_EQ(object->QueryInterface(*iid, &answer), S_OK);
      EXPECT_EQ(answer, object);
    }
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // One reference from the creation, two from the answers.
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
  }
}

TEST_F(ComTest, ReferenceCountingHoldsAcrossThreads) {
  IDirectMusicSegment8* segment = create<IDirectMusicSegment8>(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8);
  ASSERT_NE(segment, nullptr);
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};  // all threads start together, so that they overlap
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([segment, &go] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 1000000; ++i) {
        segment->AddRef();
        segment->Release();
      }
    });
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(segment->AddRef(), 2u);
  segment->Release();
  EXPECT_EQ(segment->Release(), 0u);
}

// ---- the Windows folder and wide text

TEST(WindowsFolder, IsWindirWithoutTrailingSeparatorElseTheWorkingFolder) {
  test::TempFolder folder("dmusic-windir");
  char buffer[MAX_PATH];
  setenv("WINDIR", "/some/where/", 1);
  EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), 11u);
  EXPECT_STREQ(buffer, "/some/where");
  EXPECT_EQ(GetWindowsDirectoryA(buffer, 11), 12u);  // too small: the size needed
  unsetenv("WINDIR");
  std::string cwd = fs::current_path().string();
  EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), cwd.size());
  EXPECT_EQ(std::string(buffer), cwd);
  setenv("WINDIR", "", 1);  // empty: as if unset
  EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), cwd.size());
  unsetenv("WINDIR");
}

TEST(WideText, AnsiIsCodePage936) {
  WCHAR out[8];
  // "中文" in code page 936, then the terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xD6\xD0\xCE\xC4", -1, out, 8), 3);
  EXPECT_EQ(out[0], 0x4E2D);
  EXPECT_EQ(out[1], 0x6587);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "C:\\wav", -1, nullptr, 0), 7);  // the size needed
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "C:\\wav", 3, out, 8), 3);       // no terminator asked for
  EXPECT_EQ(out[2], L'\\');
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "C:\\windows", -1, out, 8), 0);  // too small
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, out, 8), 0);            // not the ANSI code page
}

// ---- the WAV reader

TEST(WaveReader, FilesOfOtherProgramsDecodeAsTheyDo) {
  // Written and decoded to 16-bit stereo by sox: 8-bit unsigned (odd data length), 24-bit in
  // WAVE_FORMAT_EXTENSIBLE, A-law, IMA ADPCM. SDL converts through 32-bit floats, which may
  // land one step away from sox's integer conversion.
  for (const char* name : {"u8_mono", "s24_stereo", "alaw_mono", "ima_mono"}) {
    SCOPED_TRACE(name);
    std::vector<int16_t> samples;
    ASSERT_EQ(decode(readBytes(fixtures() + "/" + name + ".wav"), samples), S_OK);
    std::vector<int16_t> expected = test::readSamples(fixtures() + "/" + name + ".expected.pcm");
    ASSERT_EQ(samples.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i < samples.size(); ++i) worst = std::max(worst, std::abs(samples[i] - expected[i]));
    EXPECT_LE(worst, 1);
  }
}

// Zero crossings of one channel, per second.
double crossingsPerSecond(const std::vector<int16_t>& s, int channel) {
  int n = 0;
  for (size_t i = 2 + channel; i < s.size(); i += 2) n += (s[i - 2] < 0) != (s[i] < 0);
  return n / (double(s.size() / 2) / kestra::kMixRate);
}

TEST(WaveReader, OtherRatesAndChannelCountsAreConvertedOnce) {
  // 0.1 s of a 1 kHz tone at 44.1 kHz in 32-bit float, and four 16-bit channels at 22.05 kHz.
  std::vector<int16_t> samples;
  ASSERT_EQ(decode(readBytes(fixtures() + "/f32_stereo_44k.wav"), samples), S_OK);
  EXPECT_NEAR(double(samples.size() / 2), 2205, 8);
  EXPECT_NEAR(crossingsPerSecond(samples, 0), 2000, 40);
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
  EXPECT_NEAR(peak, 16384, 1200);  // the tone's half scale is kept
  ASSERT_EQ(decode(readBytes(fixtures() + "/s16_quad.wav"), samples), S_OK);
  EXPECT_EQ(samples.size() / 2, 1103u);
  EXPECT_GT(crossingsPerSecond(samples, 0), 500);
}

// A long file is converted piece by piece: the result must be what converting it whole gives,
// frame for frame, at rates whose pieces make a whole number of mixing-rate frames and at one
// whose pieces do not. SDL's stream may shift the sound once by under a frame where its first
// piece ends (a 110 Hz tone of amplitude 12000 moves up to 376 in a frame); a drifting phase
// would soon put the tone out of step by half a period (24000).
TEST(WaveReader, LongSoundsConvertAsTheyWouldWhole) {
  for (int rate : {48000, 44100, 11025, 44101}) {
    SCOPED_TRACE(rate);
    std::vector<int16_t> tone(size_t(rate) * 2 * 12);  // 12 s of 440 Hz, stereo, 16-bit
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(12000 * std::sin(2 * M_PI * 110 * double(i / 2) / rate));
    std::vector<int16_t> samples;
    ASSERT_EQ(decode(test::waveBytes(rate, 2, tone), samples), S_OK);
    SDL_AudioCVT cvt;
    ASSERT_GE(SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 2, rate, AUDIO_S16SYS, 2, kestra::kMixRate), 0);
    std::vector<uint8_t> whole(tone.size() * 2 * size_t(std::max(cvt.len_mult, 1)));
    std::memcpy(whole.data(), tone.data(), tone.size() * 2);
    cvt.buf = whole.data();
    cvt.len = int(tone.size() * 2);
    ASSERT_EQ(SDL_ConvertAudio(&cvt), 0);
    const auto* expected = reinterpret_cast<const int16_t*>(whole.data());
    const size_t count = size_t(cvt.len_cvt) / 2;
    EXPECT_NEAR(double(samples.size()), double(count), 4);
    int worst = 0;
    for (size_t i = 0; i < std::min(count, samples.size()); ++i) worst = std::max(worst, std::abs(samples[i] - expected[i]));
    EXPECT_LE(worst, 400);
  }
}

// The bytes of a valid little file, changed by edit.
std::string edited(const std::function<void(std::string&)>& edit) {
  std::string bytes = test::waveBytes(22050, 2, test::rampLoop(100));
  edit(bytes);
  return bytes;
}

void put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}
void put16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v);
  b[at + 1] = char(v >> 8);
}

// A compressed mono file at 1 kHz: its fmt chunk (format tag, block align, bits, then the
// extension bytes) and blocks whole blocks of made-up data.
std::string compressedWave(uint16_t tag, uint16_t blockAlign, uint16_t bits, const std::string& extension,
                           size_t blocks) {
  std::string fmt(16, '\0');
  put16(fmt, 0, tag);
  put16(fmt, 2, 1);
  put32(fmt, 4, 1000);
  put32(fmt, 8, 1000 * blockAlign);
  put16(fmt, 12, blockAlign);
  put16(fmt, 14, bits);
  fmt += extension;
  std::string data(blocks * blockAlign, '\x01');  // MS ADPCM's blocks name coefficient pair 1
  std::string b = "RIFF0000WAVEfmt 0000" + fmt + "data0000" + data;
  put32(b, 4, uint32_t(b.size() - 8));
  put32(b, 16, uint32_t(fmt.size()));
  put32(b, 24 + fmt.size(), uint32_t(data.size()));
  return b;
}

std::string le16s(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
  return out;
}

// IMA ADPCM: 2041 frames in a 2048-byte block. MS ADPCM: 4084 frames in a 2048-byte block and
// the seven standard coefficient pairs. A-law: a frame a byte.
std::string imaAdpcm(size_t blocks) { return compressedWave(0x11, 2048, 4, le16s({2, 2041}), blocks); }
std::string msAdpcm(size_t blocks) {
  return compressedWave(2, 2048, 4,
                        le16s({32, 4084, 7, 256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}), blocks);
}
std::string aLaw(size_t bytes) { return compressedWave(6, 1, 8, le16s({0}), bytes); }

TEST(WaveReader, BrokenFilesFailCleanly) {
  // Offsets in the 44-byte header: 4 RIFF size, 20 format, 22 channels, 24 rate, 32 block
  // align, 34 bits, 40 data size.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header only, cut", edited([](std::string& b) { b.resize(20); })},
      {"data cut short", edited([](std::string& b) { b.resize(b.size() - 100); })},
      {"huge data length", edited([](std::string& b) { put32(b, 40, 0xFFFFFFF0u); })},
      {"no data chunk", edited([](std::string& b) { b.resize(36); })},
      {"no fmt chunk", edited([](std::string& b) { std::memcpy(&b[12], "junk", 4); })},
      {"not RIFF", edited([](std::string& b) { std::memcpy(&b[0], "RIFX", 4); })},
      {"rate 0", edited([](std::string& b) { put32(b, 24, 0); })},
      {"rate 1 Hz", edited([](std::string& b) { put32(b, 24, 1); })},
      {"rate 4 GHz", edited([](std::string& b) { put32(b, 24, 0xFFFFFFFFu); })},
      {"no channels", edited([](std::string& b) { put16(b, 22, 0); })},
      {"200 channels", edited([](std::string& b) { put16(b, 22, 200); put16(b, 32, 400); })},
      {"7 bits", edited([](std::string& b) { put16(b, 34, 7); })},
      {"no block align", edited([](std::string& b) { put16(b, 32, 0); })},
      {"compressed format", edited([](std::string& b) { put16(b, 20, 0x55); })},
      {"no frame", edited([](std::string& b) { b.resize(44); put32(b, 40, 0); put32(b, 4, 36); })},
      {"one frame at 384 kHz, none at the mixing rate", edited([](std::string& b) {
         put16(b, 22, 1);
         put32(b, 24, 384000);
         put32(b, 28, 384000);
         put16(b, 32, 1);
         put16(b, 34, 8);
         put32(b, 40, 1);
         b.resize(45);
         put32(b, 4, 37);
       })},
      // Compressed sound longer than ten minutes, each of 53 MB once converted: refused from the
      // header, before SDL decodes any of it.
      {"IMA ADPCM, 602 s at 1 kHz in 600 KB", imaAdpcm(295)},
      {"MS ADPCM, 604 s at 1 kHz in 300 KB", msAdpcm(148)},
      {"A-law, 601 s at 1 kHz in 600 KB", aLaw(601000)},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> samples{1, 2};
    test::LargestSdlAllocation guard(1u << 20);
    EXPECT_EQ(decode(c.bytes, samples), DMUS_E_LOADER_FAILEDCREATE) << c.what;
    EXPECT_TRUE(samples.empty()) << c.what;
    EXPECT_LT(guard.largest(), 256u << 10) << c.what;
  }
  std::vector<int16_t> samples;
  EXPECT_EQ(decode(edited([](std::string&) {}), samples), S_OK);  // the base file itself is fine
  EXPECT_EQ(samples, test::rampLoop(100));
}

TEST(WaveReader, SoundLongerThanTenMinutesIsRefusedBeforeItIsConverted) {
  // 601 s at 1 kHz, 8-bit mono: 600 KB of file, 53 MB once converted.
  std::string bytes = test::waveBytes(1000, 1, {});
  std::string data(601000, '\x80');
  put16(bytes, 32, 1);
  put16(bytes, 34, 8);
  put32(bytes, 28, 1000);
  put32(bytes, 40, uint32_t(data.size()));
  put32(bytes, 4, uint32_t(36 + data.size()));
  std::vector<int16_t> samples;
  EXPECT_EQ(decode(bytes + data, samples), DMUS_E_LOADER_FAILEDCREATE);
  // Just under ten minutes at the mixing rate: taken.
  bytes = test::waveBytes(22050, 1, {});
  data.assign(599 * 22050, '\x80');
  put16(bytes, 32, 1);
  put16(bytes, 34, 8);
  put32(bytes, 28, 22050);
  put32(bytes, 40, uint32_t(data.size()));
  put32(bytes, 4, uint32_t(36 + data.size()));
  EXPECT_EQ(decode(bytes + data, samples), S_OK);
  EXPECT_EQ(samples.size(), data.size() * 2);
  // Compressed sound just under ten minutes at 1 kHz: its frames counted from the header as SDL
  // decodes them (whole blocks of their samples per block), and every one converted.
  struct {
    const char* what;
    std::string bytes;
    size_t frames;
  } compressed[] = {{"IMA ADPCM", imaAdpcm(290), 290 * 2041}, {"MS ADPCM", msAdpcm(146), 146 * 4084}};
  for (const auto& c : compressed) {
    ASSERT_EQ(decode(c.bytes, samples), S_OK) << c.what;
    EXPECT_EQ(samples.size(), c.frames * 22050 / 1000 * 2) << c.what;
  }
}

// ---- the loader

TEST_F(ComTest, LoaderFindsFilesWithBackslashesAndAnyLetterCase) {
  test::TempFolder folder("dmusic-loader");
  fs::create_directories(folder.work() / "Music" / "wav");
  test::writeFile(folder.work() / "Music" / "wav" / "Loop.WAV", test::waveBytes(22050, 2, test::rampLoop(10)));
  IDirectMusicLoader8* loader = create<IDirectMusicLoader8>(CLSID_DirectMusicLoader, IID_IDirectMusicLoader8);
  std::wstring dir = wide(folder.work().string() + "\\MUSIC\\Wav");
  ASSERT_EQ(loader->SetSearchDirectory(GUID_DirectMusicAllTypes, dir.data(), FALSE), S_OK);
  std::wstring name = L"loop.wav";
  IDirectMusicSegment8* segment = nullptr;
  ASSERT_EQ(loader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, name.data(),
                                       reinterpret_cast<void**>(&segment)),
            S_OK);
  ASSERT_NE(segment, nullptr);
  DWORD repeats = 7;
  EXPECT_EQ(segment->GetRepeats(&repeats), S_OK);
  EXPECT_EQ(repeats, 0u);  // a fresh segment plays once
  segment->Release();

  std::wstring missing = L"kestra_1.wav";
  segment = reinterpret_cast<IDirectMusicSegment8*>(1);
  EXPECT_EQ(loader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, missing.data(),
                                       reinterpret_cast<void**>(&segment)),
            DMUS_E_LOADER_FAILEDOPEN);
  EXPECT_EQ(segment, nullptr);
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(loader->LoadObjectFromFile(CLSID_DirectMusicLoader, IID_IDirectMusicLoader8, name.data(), &other),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(other, nullptr);
  loader->Release();
}

TEST_F(ComTest, LoaderDecodesFromTheFileAndRefusesBrokenOnes) {
  // The loader reads the sound from the file itself, so a lying chunk length must be caught
  // on the file as it is on bytes in memory.
  test::TempFolder folder("dmusic-loader-files");
  struct Case {
    const char* what;
    std::string bytes;
    HRESULT expected;
  } cases[] = {
      {"mixing format", edited([](std::string&) {}), S_OK},
      {"converted", readBytes(fixtures() + "/f32_stereo_44k.wav"), S_OK},
      {"odd data length", readBytes(fixtures() + "/u8_mono.wav"), S_OK},
      {"empty", "", DMUS_E_LOADER_FAILEDCREATE},
      {"header only, cut", edited([](std::string& b) { b.resize(20); }), DMUS_E_LOADER_FAILEDCREATE},
      {"data cut short", edited([](std::string& b) { b.resize(b.size() - 100); }), DMUS_E_LOADER_FAILEDCREATE},
      {"huge data length", edited([](std::string& b) { put32(b, 40, 0xFFFFFFF0u); }), DMUS_E_LOADER_FAILEDCREATE},
      {"huge chunk before the data",
       edited([](std::string& b) { b.insert(36, std::string("LIST\xF0\xFF\xFF\x7F", 8)); }),
       DMUS_E_LOADER_FAILEDCREATE},
      {"no data chunk", edited([](std::string& b) { b.resize(36); }), DMUS_E_LOADER_FAILEDCREATE},
      {"a million empty chunks before the data",
       edited([](std::string& b) {
         std::string empty("junk\0\0\0\0", 8);
         std::string many;
         for (int i = 0; i < 1000000; ++i) many += empty;
         b.insert(36, many);
         put32(b, 4, uint32_t(b.size() - 8));
       }),
       DMUS_E_LOADER_FAILEDCREATE},
  };
  IDirectMusicLoader8* loader = create<IDirectMusicLoader8>(CLSID_DirectMusicLoader, IID_IDirectMusicLoader8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeFile(folder.work() / "m.wav", c.bytes);
    std::wstring name = wide((folder.work() / "m.wav").string());
    IDirectMusicSegment8* segment = reinterpret_cast<IDirectMusicSegment8*>(1);
    EXPECT_EQ(loader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, name.data(),
                                         reinterpret_cast<void**>(&segment)),
              c.expected);
    EXPECT_EQ(segment != nullptr, c.expected == S_OK);
    if (segment) segment->Release();
  }
  loader->Release();
}

TEST(WaveReader, AFileInTheMixingFormatIsPlayedFromTheFileAsItWouldDecode) {
  // A file already in the mixing format is not held in memory: its frames are read from the
  // file as they play. For every such file they are the frames the decoder gives; any other
  // file is decoded.
  test::TempFolder folder("dmusic-from-file");
  const std::string assets = std::getenv("KESTRA_ASSETS") ? std::getenv("KESTRA_ASSETS") : "";
  struct Case {
    const char* what;
    std::string bytes;
    bool fromFile;
  } cases[] = {
      {"mixing format", edited([](std::string&) {}), true},
      {"the game's music", readBytes(assets + "/wav/kestra_1.wav"), true},
      {"odd data length",
       edited([](std::string& b) {
         b += std::string("\x11\x22\x33", 3);
         put32(b, 40, 403);
         put32(b, 4, uint32_t(b.size() - 8));
       }),
       true},
      {"a chunk before the data and one after",
       edited([](std::string& b) {
         b.insert(36, std::string("LIST\4\0\0\0abcd", 12));
         b += std::string("junk\2\0\0\0xy", 10);
         put32(b, 4, uint32_t(b.size() - 8));
       }),
       true},
      {"RIFF length 0", edited([](std::string& b) { put32(b, 4, 0); }), true},
      {"an 18-byte fmt chunk",
       edited([](std::string& b) {
         b.insert(36, std::string("\0\0", 2));
         put32(b, 16, 18);
         put32(b, 4, uint32_t(b.size() - 8));
       }),
       false},
      {"a block align of 1 and a cut last frame (decoded, as SDL plays it)",
       edited([](std::string& b) {
         put16(b, 32, 1);
         b += std::string("\x11\x22\x33", 3);
         put32(b, 40, 403);
         put32(b, 4, uint32_t(b.size() - 8));
       }),
       false},
      {"mono", test::waveBytes(22050, 1, test::rampLoop(100)), false},
      {"another rate", test::waveBytes(44100, 2, test::rampLoop(100)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> decoded;
    ASSERT_EQ(decode(c.bytes, decoded), S_OK);
    const fs::path path = folder.work() / "m.wav";
    test::writeFile(path, c.bytes);
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
    int64_t dataAt = 0;
    size_t frames = 0;
    const bool fromFile = kestra::mixingFormatData(stream, dataAt, frames);
    EXPECT_EQ(fromFile, c.fromFile);
    if (fromFile) {
      kestra::SoundData sound(dup(fileno(file)), dataAt, frames);
      ASSERT_EQ(sound.frames() * 2, decoded.size());
      std::vector<int16_t> read(decoded.size());
      ASSERT_TRUE(sound.read(0, sound.frames(), read.data()));
      EXPECT_EQ(read, decoded);
      EXPECT_FALSE(sound.read(sound.frames(), 1, read.data())) << "past the end";
    }
    SDL_RWclose(stream);
  }
}

// ---- the performance

class PerformanceTest : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    performance_ = create<IDirectMusicPerformance8>(CLSID_DirectMusicPerformance, IID_IDirectMusicPerformance8);
    ASSERT_EQ(performance_->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_SHARED_STEREOPLUSREVERB, 64,
                                      DMUS_AUDIOF_ALL, nullptr),
              S_OK);
  }
  void TearDown() override {
    if (performance_) {
      EXPECT_EQ(performance_->CloseDown(), S_OK);
      performance_->Release();
    }
    for (IDirectMusicSegment8* s : segments_) s->Release();
    ComTest::TearDown();
  }
  // A downloaded segment of the samples (stereo, 22050 Hz).
  IDirectMusicSegment8* segment(const std::vector<int16_t>& samples, bool download = true) {
    test::writeFile(folder_.work() / "s.wav", test::waveBytes(22050, 2, samples));
    IDirectMusicLoader8* loader = create<IDirectMusicLoader8>(CLSID_DirectMusicLoader, IID_IDirectMusicLoader8);
    std::wstring name = wide((folder_.work() / "s.wav").string());
    IDirectMusicSegment8* s = nullptr;
    EXPECT_EQ(loader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, name.data(),
                                         reinterpret_cast<void**>(&s)),
              S_OK);
    loader->Release();
    if (download) {
      EXPECT_EQ(s->Download(performance_), S_OK);
    }
    segments_.push_back(s);
    return s;
  }
  // The output from its first sound on, once it holds count samples; the device is closed.
  std::vector<int16_t> played(size_t count) {
    EXPECT_TRUE(disk_.waitForSound(count, 30));
    EXPECT_EQ(performance_->CloseDown(), S_OK);
    std::vector<int16_t> s = disk_.samples();
    return std::vector<int16_t>(s.begin() + long(test::firstSound(s)), s.end());
  }

  test::TempFolder folder_{"dmusic-performance"};
  test::DiskAudio disk_{"dmusic"};
  IDirectMusicPerformance8* performance_ = nullptr;
  std::vector<IDirectMusicSegment8*> segments_;
};

TEST_F(PerformanceTest, AnEndlessSegmentLoopsSampleExactly) {
  // 1000 frames: not a multiple of any buffer size, so the loop point falls inside buffers.
  std::vector<int16_t> loop = test::rampLoop(1000);
  IDirectMusicSegment8* s = segment(loop);
  ASSERT_EQ(s->SetRepeats(DMUS_SEG_REPEAT_INFINITE), S_OK);
  ASSERT_EQ(performance_->PlaySegment(s, 0, 0, nullptr), S_OK);
  EXPECT_EQ(performance_->IsPlaying(s, nullptr), S_OK);
  std::vector<int16_t> out = played(loop.size() * 6);
  ASSERT_GE(out.size(), loop.size() * 6);
  for (size_t i = 0; i < loop.size() * 6; ++i) ASSERT_EQ(out[i], loop[i % loop.size()]) << "sample " << i;
}

TEST_F(PerformanceTest, RepeatsPlayTheSegmentThatManyTimesMoreThenSilence) {
  struct Case {
    DWORD repeats;
    size_t copies;
  } cases[] = {{0, 1}, {2, 3}};
  for (const Case& c : cases) {
    std::vector<int16_t> loop = test::rampLoop(700);
    IDirectMusicSegment8* s = segment(loop);
    ASSERT_EQ(s->SetRepeats(c.repeats), S_OK);
    ASSERT_EQ(performance_->PlaySegment(s, 0, 0, nullptr), S_OK);
    size_t length = loop.size() * c.copies;
    std::vector<int16_t> out = played(length + 4096);
    ASSERT_GE(out.size(), length + 4096);
    for (size_t i = 0; i < length; ++i) ASSERT_EQ(out[i], loop[i % loop.size()]) << "sample " << i;
    for (size_t i = length; i < length + 4096; ++i) ASSERT_EQ(out[i], 0) << "sample " << i;
    EXPECT_EQ(performance_->IsPlaying(nullptr, nullptr), S_FALSE);
    // Open the device again for the next case.
    ASSERT_EQ(performance_->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_SHARED_STEREOPLUSREVERB, 64,
                                      DMUS_AUDIOF_ALL, nullptr),
              S_OK);
  }
}

TEST_F(PerformanceTest, ANewPrimarySegmentReplacesThePlayingOneAndStopSilencesIt) {
  IDirectMusicSegment8* first = segment(test::rampLoop(500));
  first->SetRepeats(DMUS_SEG_REPEAT_INFINITE);
  std::vector<int16_t> loud(2000, 9999);
  IDirectMusicSegment8* second = segment(loud);
  second->SetRepeats(DMUS_SEG_REPEAT_INFINITE);
  ASSERT_EQ(performance_->PlaySegment(first, 0, 0, nullptr), S_OK);
  ASSERT_TRUE(disk_.waitForSound(3000, 30));
  ASSERT_EQ(performance_->PlaySegment(second, 0, 0, nullptr), S_OK);
  EXPECT_EQ(performance_->IsPlaying(first, nullptr), S_FALSE);
  EXPECT_EQ(performance_->IsPlaying(second, nullptr), S_OK);
  EXPECT_EQ(performance_->Stop(nullptr, nullptr, 0, 0), S_OK);
  EXPECT_EQ(performance_->IsPlaying(nullptr, nullptr), S_FALSE);
  size_t stoppedAt = disk_.samples().size();
  ASSERT_TRUE(disk_.waitForSound(stoppedAt + 8192, 30));
  std::vector<int16_t> out = played(0);
  // The ramp, then at most what was mixed before the switch of the second, then silence.
  size_t i = 0;
  while (i < out.size() && out[i] != 9999 && (out[i] != 0)) ++i;
  while (i < out.size() && out[i] == 9999) ++i;
  ASSERT_LT(i, out.size());
  for (; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "sample " << i;
}

TEST_F(PerformanceTest, AMusicFileCutWhileItPlaysEndsTheMusic) {
  IDirectMusicSegment8* s = segment(test::rampLoop(22050 * 4));
  ASSERT_EQ(s->SetRepeats(DMUS_SEG_REPEAT_INFINITE), S_OK);
  ASSERT_EQ(performance_->PlaySegment(s, 0, 0, nullptr), S_OK);
  fs::resize_file(folder_.work() / "s.wav", 44);  // the header alone is left
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (performance_->IsPlaying(s, nullptr) == S_OK && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(performance_->IsPlaying(s, nullptr), S_FALSE);
}

TEST_F(PerformanceTest, NothingPlaysUntilTheSegmentIsDownloaded) {
  IDirectMusicSegment8* s = segment(test::rampLoop(100), false);
  EXPECT_EQ(performance_->PlaySegment(s, 0, 0, nullptr), DMUS_E_NOT_DOWNLOADED_TO_PORT);
  EXPECT_EQ(performance_->IsPlaying(nullptr, nullptr), S_FALSE);
  EXPECT_EQ(s->Download(nullptr), E_POINTER);
  EXPECT_EQ(s->Download(s), E_INVALIDARG);  // a segment is no performance
}

TEST_F(ComTest, WithoutAnAudioDeviceThePerformanceStaysSilentAndSaysSo) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  IDirectMusicPerformance8* performance =
      create<IDirectMusicPerformance8>(CLSID_DirectMusicPerformance, IID_IDirectMusicPerformance8);
  EXPECT_EQ(performance->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_SHARED_STEREOPLUSREVERB, 64,
                                   DMUS_AUDIOF_ALL, nullptr),
            E_FAIL);
  IDirectMusicSegment8* segment = create<IDirectMusicSegment8>(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8);
  EXPECT_EQ(segment->Download(performance), E_FAIL);
  EXPECT_EQ(performance->PlaySegment(segment, 0, 0, nullptr), DMUS_E_NOT_DOWNLOADED_TO_PORT);
  EXPECT_EQ(performance->IsPlaying(nullptr, nullptr), S_FALSE);
  EXPECT_EQ(performance->CloseDown(), S_OK);
  segment->Release();
  performance->Release();
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
