// The variant cache: its file refused whole when it is cut, damaged, of another version or
// hostile, written atomically; and a device that finds the variants of an earlier run makes
// them before its first draw, so that the first frames compile nothing.
#include <d3d9.h>
#include <gtest/gtest.h>
#include <kestra/d3d9_layer.h>
#include <kestra/cache_files.h>
#include <kestra/warm_up.h>
#include <kestra/win32_layer.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "program_cache.h"
#include "support/scene_setup.h"
#include "support/temp_folder.h"
#include "support/test_device.h"

namespace {

namespace fs = std::filesystem;
using kestra::CachedVariant;
using kestra::ProgramCache;

// Fills each entry from its index, so the first six differ: i = 1 gives 1 texture unit, vertex
// form 1 and blend 1, i = 4 gives 1, 0 and 0. The pattern repeats after six, so a larger count
// would hold duplicates, which ProgramCache::add refuses.
std::vector<CachedVariant> someEntries(size_t count) {
  std::vector<CachedVariant> entries(count);
  for (size_t i = 0; i < count; ++i) {
    // Padding bytes are zeroed along with the fields, because the tests compare whole entries with
    // memcmp and compare files byte for byte.
    std::memset(static_cast<void*>(&entries[i]), 0, sizeof entries[i]);
    entries[i].program.fragment.textureUnits = DWORD(i % 3);
    entries[i].program.vertexForm = DWORD(i & 1);
    entries[i].pipeline.blend = uint32_t(i % 2);
  }
  return entries;
}

// The bytes of a cache file of entries, and the entries of a file's bytes.
std::vector<uint8_t> fileOf(const std::vector<CachedVariant>& entries) {
  return kestra::serialiseRecordFile(ProgramCache::kKind, entries.data(), entries.size());
}

bool parse(const std::vector<uint8_t>& bytes, std::vector<CachedVariant>& out) {
  std::vector<uint8_t> records;
  const bool read = kestra::parseRecordFile(ProgramCache::kKind, bytes, records);
  // fromRecords stands on the left of && so that it runs after a failed read too. With the
  // operands swapped, out would keep what an earlier call left in it, and the checks that a
  // refused file yields no entries would fail.
  return ProgramCache::fromRecords(records, out) && read;
}

// What a file at path holds; false when it is missing or refused.
bool load(const fs::path& path, std::vector<CachedVariant>& out) {
  std::vector<uint8_t> records;
  const bool read = kestra::readRecordFile(ProgramCache::kKind, path.string(), records);
  // Same order as in parse: out is set from the records even when the read failed.
  return ProgramCache::fromRecords(records, out) && read;
}

bool save(const fs::path& path, const std::vector<CachedVariant>& entries) {
  return kestra::writeRecordFile(ProgramCache::kKind, path.string(), entries.data(), entries.size());
}

// Writes v with its lowest byte first, whatever the host's byte order: 40000 (0x9C40) becomes 40
// 9C 00 00 in hex. The four bytes must already exist, as nothing here grows the vector or checks
// its size.
void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int b = 0; b < 4; ++b) bytes[at + size_t(b)] = uint8_t(v >> (8 * b));
}

uint32_t getU32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  // The cast comes before the shift: a byte of 0x80 or more would otherwise be shifted as an int
  // into its sign bit.
  for (int b = 0; b < 4; ++b) v |= uint32_t(bytes[at + size_t(b)]) << (8 * b);
  return v;
}

// A file that cannot be opened gives an empty vector rather than an error, so callers must assert
// that the result holds something before they draw conclusions from it.
std::vector<uint8_t> cacheFixture(const char* name) {
  const char* fixtures = std::getenv("KESTRA_FIXTURES");
  std::ifstream in(fs::path(fixtures ? fixtures : "") / "cache" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(VariantCacheFile, WhatWasWrittenReadsBackAndEveryDamagedFileIsRefusedWhole) {
  const std::vector<CachedVariant> entries = someEntries(5);
  const std::vector<uint8_t> good = fileOf(entries);
  std::vector<CachedVariant> read;
  ASSERT_TRUE(parse(good, read));
  ASSERT_EQ(read.size(), entries.size());
  EXPECT_EQ(std::memcmp(read.data(), entries.data(), entries.size() * sizeof(CachedVariant)), 0);

  // The header: 16 bytes of magic, then version, record size and count.
  std::vector<uint8_t> otherVersion = good, otherLayout = good, otherRecord = good, hugeCount = good, overCap = good,
                       flipped = good, longer = good;
  putU32(otherVersion, 16, getU32(good, 16) + 1);   // the variant records' version (the low half)
  // The XOR flips bits 16 and 17 alone, so the low half still holds the right version and the
  // refusal has to come from the high half.
  putU32(otherLayout, 16, getU32(good, 16) ^ 0x30000);  // the layout all record files share
  putU32(otherRecord, 20, uint32_t(sizeof(CachedVariant) + 4));
  // Multiplied by the record size in 32 bits, this count would wrap round, so it also tries the
  // arithmetic of the size check.
  putU32(hugeCount, 24, 0xFFFFFFFFu);
  putU32(overCap, 24, uint32_t(ProgramCache::kMaxEntries + 1));
  // The header ends at 16 + 3 x 4 = 28, which puts byte 40 at offset 12 of the first record.
  flipped[40] ^= 0x01;  // inside the first record: the checksum no longer matches
  longer.push_back(0);
  std::vector<uint8_t> wrongMagic = good;
  wrongMagic[0] = 'k';
  std::vector<uint8_t> huge(8u << 20, 0xAB);
  // Only the 28 header bytes are taken over, so magic, version and record size are right and the
  // filler begins where the records would.
  std::copy(good.begin(), good.begin() + 28, huge.begin());
  // 40000 records fit into 8388608 bytes as long as a record takes no more than 209.
  putU32(huge, 24, 40000);  // a count that the bytes would cover
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"garbage", std::vector<uint8_t>(300, 0x5A)},
      {"wrong magic", wrongMagic},
      {"other version", otherVersion},
      {"other layout", otherLayout},
      {"other record size", otherRecord},
      {"huge count", hugeCount},
      {"more records than allowed", overCap},
      {"a record changed", flipped},
      {"a byte too many", longer},
      {"eight megabytes", huge},
  };
  // read still holds the five good entries when the first case runs, so that case also shows that
  // a refusal clears old contents.
  for (const Case& c : cases) {
    EXPECT_FALSE(parse(c.bytes, read)) << c.what;
    EXPECT_TRUE(read.empty()) << c.what;
  }
  // Steps of 7 cut at 0, 7, 14, 21 and 28, thus inside the magic, inside the header's numbers and
  // right behind the header, then on through the records at every alignment to four bytes. The
  // whole file is never among the cuts.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    EXPECT_FALSE(parse(std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(cut)), read))
        << "cut at " << cut;
  }
}

TEST(VariantCacheFile, SavedAtomicallyIntoFoldersMadeForItAndNeverHeldTwice) {
  test::TempFolder folder("variant-cache-file");
  const fs::path path = folder.root() / "deep" / "er" / "variants";
  std::vector<CachedVariant> read;
  EXPECT_FALSE(load(path, read)) << "nothing there yet";
  ProgramCache cache;
  for (const CachedVariant& e : someEntries(3)) EXPECT_TRUE(cache.add(e));
  EXPECT_FALSE(cache.add(someEntries(3)[1])) << "already held";
  ASSERT_TRUE(save(path, cache.entries()));
  // The folder's one entry must be the cache file itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
      << "no temporary file is left";
  ASSERT_TRUE(load(path, read));
  EXPECT_EQ(read.size(), 3u);
  cache.drop(someEntries(3)[0]);
  EXPECT_EQ(cache.entries().size(), 2u);

  // A folder in place of the file, and a folder that cannot be made: refused, no crash.
  EXPECT_FALSE(load(folder.root(), read));
  // "plain" is a regular file, so no folder of that name can be made for the cache file to go
  // into.
  test::writeFile(folder.root() / "plain", "x");
  EXPECT_FALSE(save(folder.root() / "plain" / "variants", someEntries(1)));
}

TEST(VariantCacheFile, WhatIsNoRegularFileIsNeitherWaitedOnNorReplaced) {
  test::TempFolder folder("variant-cache-odd");
  const fs::path pipe = folder.root() / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    // For links this is the type of the link itself, not of what it points to.
    fs::file_type left;  // what the name holds after a save
  } cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, fs::file_type::fifo},
      {"a link to a FIFO", [&](const fs::path& p) { fs::create_symlink(pipe, p); }, fs::file_type::symlink},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, fs::file_type::symlink},
      {"a file larger than any cache",
       [](const fs::path& p) {
         test::writeFile(p, "");
         // Growing an empty file this way writes no data, so on file systems with sparse files the
         // gigabyte takes up next to no disk space.
         fs::resize_file(p, 1u << 30);
       },
       fs::file_type::regular},
  };
  int i = 0;
  for (const Case& c : cases) {
    // These names contain no dot, and neither does "pipe". The search for leftovers at the end
    // depends on it, since it takes a dot in a name for the sign of a temporary file.
    const fs::path path = folder.root() / ("variants-" + std::to_string(i++));
    c.make(path);
    std::vector<CachedVariant> read;
    // Opening a FIFO for reading normally blocks until a writer opens it. On a thread of its own,
    // such a read shows up as a timeout instead of hanging the whole test program.
    auto loading = std::async(std::launch::async, [&] { return load(path, read); });
    if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << c.what << ": the read waits for a writer";
      // Without O_NONBLOCK this open could itself block if no reader were there. Closing it at
      // once gives the stuck read its end of file, so that the get() below returns.
      close(open(path.c_str(), O_WRONLY | O_NONBLOCK));  // a writer comes and goes: the read ends
    }
    EXPECT_FALSE(loading.get()) << c.what;
    EXPECT_TRUE(read.empty()) << c.what;
    // The oversized file is the one case where load and save differ: it is refused for reading,
    // yet as a regular file it may be replaced.
    EXPECT_EQ(save(path, someEntries(1)), c.left == fs::file_type::regular) << c.what;
    // symlink_status does not follow links, so a link swapped for a regular file would be noticed.
    EXPECT_EQ(fs::symlink_status(path).type(), c.left) << c.what;
  }
  for (const auto& entry : fs::directory_iterator(folder.root()))
    EXPECT_EQ(entry.path().filename().string().find('.'), std::string::npos) << "left behind: " << entry.path();
  // Two cases concern this FIFO only through a link, and a save must not have written a file over
  // the link's target.
  EXPECT_TRUE(fs::is_fifo(pipe));
}

// Files the game wrote: the current one is read whole; one of the layout before (a 64-bit FNV-1a
// after the records where a CRC-32 is now, the same records) is refused, and a save replaces it.
TEST(VariantCacheFile, AFileTheGameWroteIsReadAndOneOfTheEarlierLayoutIsReplaced) {
  const std::vector<uint8_t> current = cacheFixture("variants-kestra"), earlier = cacheFixture("variants-kestra-fnv");
  ASSERT_FALSE(current.empty());
  ASSERT_FALSE(earlier.empty());
  std::vector<CachedVariant> entries;
  ASSERT_TRUE(parse(current, entries));
  EXPECT_EQ(entries.size(), 5u);
  for (const CachedVariant& e : entries) EXPECT_TRUE(ProgramCache::usable(e));
  EXPECT_TRUE(fileOf(entries) == current) << "written again, the same bytes";
  std::vector<CachedVariant> refused;
  EXPECT_FALSE(parse(earlier, refused));
  EXPECT_TRUE(refused.empty());

  test::TempFolder folder("variant-cache-earlier");
  const fs::path path = folder.root() / "variants";
  test::writeFile(path, std::string(earlier.begin(), earlier.end()));
  std::vector<CachedVariant> read;
  EXPECT_FALSE(load(path, read));
  EXPECT_TRUE(read.empty());
  ProgramCache cache;
  // Every add must succeed, so the fixture holds no duplicates. The comparison of bytes below also
  // needs the cache to hand its entries back in the order they were added.
  for (const CachedVariant& e : entries) EXPECT_TRUE(cache.add(e));
  ASSERT_TRUE(save(path, cache.entries()));
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == current);
}

TEST(VariantCacheFile, EntriesStopAtTheLimit) {
  ProgramCache cache;
  std::vector<CachedVariant> many(ProgramCache::kMaxEntries + 10);
  for (size_t i = 0; i < many.size(); ++i) {
    std::memset(static_cast<void*>(&many[i]), 0, sizeof many[i]);
    // A different value in each entry keeps the refusal of duplicates out of play, so only the
    // limit can hold the count down.
    many[i].pipeline.blendSrc = uint32_t(i);
  }
  for (const CachedVariant& e : many) cache.add(e);
  EXPECT_EQ(cache.entries().size(), ProgramCache::kMaxEntries);
}

// ---- the device ----

struct Vertex {
  // Members follow the order that D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 prescribes: position,
  // normal, one pair of texture coordinates. Reordering them would make the draw read the wrong
  // values.
  float x, y, z, nx, ny, nz, u, v;
};
struct ScreenVertex {
  // Laid out for D3DFVF_XYZRHW | D3DFVF_DIFFUSE: positions are already in pixels, and the colour
  // follows rhw directly.
  float x, y, z, rhw;
  D3DCOLOR colour;
};

class VariantCacheDevice : public test::DeviceTest {
 protected:
  // One cache folder for the process: the GL driver keeps its own shader cache in it from the
  // first context on. Each test starts without the layer's file.
  static const fs::path& cacheHome() {
    static const fs::path* home = [] {
      auto* folder = new fs::path(fs::temp_directory_path() / ("kestra-variant-cache-" + std::to_string(getpid())));
      fs::create_directories(*folder);
      std::atexit([] {
        std::error_code ignored;
        fs::remove_all(cacheHome(), ignored);
      });
      return folder;
    }();
    return *home;
  }
  void SetUp() override {
    setenv("XDG_CACHE_HOME", cacheHome().c_str(), 1);
    unsetenv("KESTRA_VARIANT_CACHE");
    unsetenv("KESTRA_CACHES");
    fs::remove_all(cacheHome() / "kestra");
    DeviceTest::SetUp();
  }
  fs::path cacheFile() const { return kestra::cacheFilePath(ProgramCache::kKind); }

  // A new device on the same window, in place of the first.
  void recreate() {
    // Releasing comes first because the old device writes its variants as it goes, and the new one
    // can only find them if the file is there by then.
    device_->Release();
    device_ = nullptr;
    createDevice();
  }

  // A frame of three kinds of draw: a lit textured triangle, a blended screen rectangle (its
  // alpha is the untextured stage's 1) and a point. The middle of the rectangle is green.
  void drawFrame() {
    // The render states set here stay on the device. A second frame on the same device would draw
    // the triangle unlit and blended, needing other variants, so the tests draw one frame per
    // device. A failed ASSERT leaves this method only, not the calling test.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) static_cast<uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = 0xFFFFFFFF;
    texture->UnlockRect(0);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    const D3DLIGHT9 light = test::facingLight(1, 1, 1);
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    D3DMATERIAL9 material{};
    material.Diffuse = {1, 0, 0, 1};
    device_->SetMaterial(&material);
    device_->SetTexture(0, texture);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    Vertex tri[3] = {{-1, -1, 0.5f, 0, 0, -1, 0, 0}, {0, 1, 0.5f, 0, 0, -1, 0, 1}, {1, -1, 0.5f, 0, 0, -1, 1, 0}};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(Vertex));
    device_->SetTexture(0, nullptr);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // If this alpha of 0x80 took part in the blend, the middle would come out about half green,
    // and the tests' 0x00FF00 would not hold.
    const D3DCOLOR green = 0x8000FF00;
    ScreenVertex rect[6] = {{300, 200, 0, 1, green}, {500, 200, 0, 1, green}, {300, 400, 0, 1, green},
                            {500, 200, 0, 1, green}, {500, 400, 0, 1, green}, {300, 400, 0, 1, green}};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, rect, sizeof(ScreenVertex));
    // The point is the rectangle's first vertex, at (300, 200), well away from the pixel the tests
    // look at.
    device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, rect, sizeof(ScreenVertex));
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    // Pixels are read before Present, since the back buffer's contents may be undefined after it.
    readBack();
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    texture->Release();
  }
};

TEST_F(VariantCacheDevice, ASecondDeviceMakesTheFirstOnesVariantsInThePauseBeforeItsFirstDraw) {
  EXPECT_EQ(kestra::variantCounts(device_).warmed, 0u) << "no cache yet";
  drawFrame();
  // Taken before recreate, because the counts are asked of a device and this one is about to be
  // released.
  const size_t made = kestra::variantCounts(device_).made;
  ASSERT_GE(made, 2u);
  recreate();
  ASSERT_TRUE(fs::exists(cacheFile())) << "the first device wrote what it used";
  EXPECT_EQ(kestra::variantCounts(device_).warmed, 0u) << "the warm-up waits for the program's pause";
  // A sleep of zero length is enough to count as the program's pause and sets off the warm-up.
  Sleep(0);
  const kestra::VariantCounts warmed = kestra::variantCounts(device_);
  EXPECT_GE(warmed.warmed, 2u);
  drawFrame();
  // Compared with the count after the warm-up, not with zero, so only variants that the frame
  // itself had to add would make a difference.
  EXPECT_EQ(kestra::variantCounts(device_).made, warmed.made) << "the frame compiled no variant of its own";
  EXPECT_EQ(rgb(400, 300), 0x00FF00u) << "the picture is the frame's";
}

TEST_F(VariantCacheDevice, WithoutAPauseTheFirstSceneWarmsUpAndABadCacheFileIsWrittenAnew) {
  fs::create_directories(cacheFile().parent_path());
  std::ofstream(cacheFile(), std::ios::binary) << std::string(5000, '\x7F');
  recreate();
  drawFrame();
  EXPECT_EQ(kestra::variantCounts(device_).warmed, 0u) << "nothing warmed from garbage";
  EXPECT_EQ(rgb(400, 300), 0x00FF00u);
  // Releasing the device that drew the frame puts a good file in place of the garbage.
  recreate();
  // No Sleep comes before this, so BeginScene alone has to bring the warm-up about, before
  // anything is drawn.
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  EXPECT_GE(kestra::variantCounts(device_).warmed, 2u) << "the rewritten cache, made at the first scene";
  ASSERT_EQ(device_->EndScene(), D3D_OK);
}

TEST_F(VariantCacheDevice, ARecordNoDrawCouldMakeIsDroppedUnmadeThoughItsChecksumHolds) {
  // Four billion texture units would be a shader text without end.
  std::vector<CachedVariant> hostile = someEntries(1);
  // Set before fileOf computes the checksum, so the file itself is well formed and the record has
  // to be turned down on its contents.
  hostile[0].program.fragment.textureUnits = 0xFFFFFFFFu;
  fs::create_directories(cacheFile().parent_path());
  const std::vector<uint8_t> bytes = fileOf(hostile);
  std::ofstream(cacheFile(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  recreate();
  // The count from before the pause is the baseline: the record must not be compiled even if it is
  // then left out of warmed.
  const size_t made = kestra::variantCounts(device_).made;
  Sleep(0);
  EXPECT_EQ(kestra::variantCounts(device_).warmed, 0u);
  EXPECT_EQ(kestra::variantCounts(device_).made, made);
  recreate();  // the first device writes the cache without the record
  std::vector<CachedVariant> written;
  // A cache file with no records is still valid: load succeeds and yields an empty list.
  EXPECT_TRUE(load(cacheFile(), written));
  EXPECT_TRUE(written.empty());
}

// A file whose checksum holds, full of one record again and again: read once, and written again
// with the variants the program draws with in the places the copies took.
TEST_F(VariantCacheDevice, ARepeatedRecordIsKeptOnceAndTheFileWrittenAgainWithTheVariantsDrawn) {
  drawFrame();
  recreate();
  std::vector<CachedVariant> drawn;
  ASSERT_TRUE(load(cacheFile(), drawn));
  ASSERT_GE(drawn.size(), 2u);
  const std::vector<CachedVariant> copies(ProgramCache::kMaxEntries, someEntries(1)[0]);
  ASSERT_TRUE(save(cacheFile(), copies));
  recreate();
  drawFrame();
  recreate();
  std::vector<CachedVariant> written;
  ASSERT_TRUE(load(cacheFile(), written));
  EXPECT_EQ(written.size(), drawn.size() + 1) << "the record once, and each variant the frame drew with";
  for (size_t i = 0; i < written.size(); ++i)
    for (size_t j = i + 1; j < written.size(); ++j)
      EXPECT_NE(std::memcmp(&written[i], &written[j], sizeof(CachedVariant)), 0) << i << " and " << j;
}

// The warm-up makes variants only while its budget lasts: one that finds the budget spent by the
// work before it makes none, and the frame makes them as it draws, its picture the same.
TEST_F(VariantCacheDevice, AWarmUpPastItsDeadlineMakesNothingAndTheFrameMakesWhatItNeeds) {
  drawFrame();
  recreate();
  ASSERT_TRUE(fs::exists(cacheFile()));
  kestra::warmup::add(nullptr, [](kestra::warmup::Clock::time_point deadline) {
    std::this_thread::sleep_until(deadline + std::chrono::milliseconds(20));
  }, true);
  Sleep(0);
  EXPECT_EQ(kestra::variantCounts(device_).warmed, 0u);
  const size_t before = kestra::variantCounts(device_).made;
  drawFrame();
  EXPECT_GT(kestra::variantCounts(device_).made, before) << "made as drawn";
  EXPECT_EQ(rgb(400, 300), 0x00FF00u);
}

TEST_F(VariantCacheDevice, TurnedOffByEitherNameOfTheSettingNothingIsReadOrWritten) {
  for (const char* setting : {"KESTRA_CACHES", "KESTRA_VARIANT_CACHE"}) {
    fs::remove_all(cacheHome() / "kestra");
    setenv(setting, "0", 1);
    // Each round needs two devices: the first draws and would write the file on its release, the
    // second would warm up from that file in the pause.
    recreate();
    drawFrame();
    recreate();
    Sleep(0);
    EXPECT_EQ(kestra::variantCounts(device_).warmed, 0u) << setting;
    EXPECT_FALSE(fs::exists(cacheFile())) << setting;
    // Cleared before the next round, so that each name is shown to work without the other.
    unsetenv(setting);
  }
}

}  // namespace
