// The folder a program works in: its working folder when that is a data folder, else the data
// folder installed beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <climits>

#include "kestra/data_folder.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct Case {
  const char* name;
  std::vector<std::string> working;    // files in the working folder
  std::vector<std::string> installed;  // files in <prefix>/share/kestra ("-": no such folder)
  const char* program;                 // the program's path under the root
  bool movesToInstalled;
};

TEST(DataFolderTest, TheWorkingFolderWhenItHoldsTheWaveFileElseTheInstalledOne) {
  const Case cases[] = {
      {"empty working folder", {}, {"a.txt", "myship_2.x"}, "prefix/bin/kestra", true},
      {"data folder missing models", {"a.txt"}, {"a.txt", "myship_2.x"}, "prefix/bin/kestra", false},
      {"wave file in another case", {"A.TXT", "myship_2.x"}, {"a.txt"}, "prefix/bin/kestra", false},
      {"models but no wave file", {"myship_2.x"}, {"a.txt"}, "prefix/bin/kestra", true},
      {"the launcher", {"notes.txt"}, {"a.txt"}, "prefix/bin/kestra-launcher", true},
      {"installed folder without wave file", {}, {"myship_2.x"}, "prefix/bin/kestra", false},
      {"nothing installed", {}, {"-"}, "prefix/bin/kestra", false},
      {"wave file that is a folder", {}, {"a.txt/"}, "prefix/bin/kestra", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder("data-folder");
    fs::path installed = folder.root() / "prefix" / "share" / "kestra";
    fs::create_directories(folder.root() / "prefix" / "bin");
    for (const std::string& file : c.working) test::writeFile(folder.work() / file, "1000\n");
    if (c.installed != std::vector<std::string>{"-"}) fs::create_directories(installed);
    for (const std::string& file : c.installed) {
      if (file.back() == '/')
        fs::create_directories(installed / file.substr(0, file.size() - 1));
      else
        test::writeFile(installed / file, "1000\n");
    }
    std::string chosen = kestra::dataFolderFor(folder.work().string(), (folder.root() / c.program).string());
    if (c.movesToInstalled) {
      EXPECT_TRUE(fs::equivalent(chosen, installed)) << chosen;
    } else {
      EXPECT_EQ(chosen, folder.work().string());
    }
  }
}

TEST(DataFolderTest, AProgramWithoutAFolderInItsPathStays) {
  EXPECT_EQ(kestra::dataFolderFor("/nowhere", "kestra"), "/nowhere");
}

// This test program lies in the build tree's bin/, beside which share/kestra is the data folder.
TEST(DataFolderTest, TheProcessMovesFromAnEmptyFolderToTheDataFolderBesideItsProgram) {
  char program[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", program, sizeof program - 1), 0);
  fs::path beside = fs::path(program).parent_path() / ".." / "share" / "kestra";
  ASSERT_TRUE(fs::exists(beside / "a.txt")) << beside;

  test::TempFolder empty("data-folder-empty");
  kestra::enterDataFolder();
  EXPECT_TRUE(fs::equivalent(fs::current_path(), beside)) << fs::current_path();

  test::TempFolder own("data-folder-own");
  test::writeFile(own.work() / "a.txt", "1000\n");
  kestra::enterDataFolder();
  EXPECT_EQ(fs::current_path(), own.work());
}

}  // namespace

namespace {

// Reads the whole of a file through the Win32 calls: its size, then what one read gives.
struct Read {
  bool opened = false;
  DWORD size = 0, high = 0, got = 0;
  std::string bytes;
};

Read readThroughWin32(const char* name, DWORD ask) {
  Read r;
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return r;
  r.opened = true;
  r.size = GetFileSize(file, &r.high);
  r.bytes.resize(ask);
  EXPECT_TRUE(ReadFile(file, r.bytes.data(), ask, &r.got, nullptr));
  r.bytes.resize(r.got);
  EXPECT_TRUE(CloseHandle(file));
  return r;
}

}  // namespace

// The data files open by the names the programs write ('\', any letter case); only a regular
// file opens, and a read stops at the file's end.
TEST(DataFileTest, CreateFileReadsTheRegularFileTheNameStandsFor) {
  test::TempFolder folder("data-file");
  fs::create_directories("Models");
  test::writeFile("Models/Ship.X", "xof 0303txt 0032\n");
  fs::create_directories("a folder");
  ASSERT_EQ(mkfifo("a pipe", 0600), 0);
  struct {
    const char* name;
    DWORD ask;
    bool opened;
    const char* bytes;
  } cases[] = {
      {"Models\\Ship.X", 100, true, "xof 0303txt 0032\n"},
      {"models\\ship.x", 3, true, "xof"},
      {"MODELS/SHIP.X", 17, true, "xof 0303txt 0032\n"},
      {"a folder", 10, false, ""},
      {"a pipe", 10, false, ""},  // never waits for a writer
      {"/dev/zero", 10, false, ""},
      {"missing.x", 10, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = readThroughWin32(c.name, c.ask);
    EXPECT_EQ(r.opened, c.opened);
    if (!r.opened) continue;
    EXPECT_EQ(r.size, 17u);
    EXPECT_EQ(r.high, 0u);
    EXPECT_EQ(r.bytes, c.bytes);
  }
  // Only handles from CreateFileA are files; writing is not offered.
  int value = 0;
  DWORD got = 7;
  EXPECT_FALSE(CloseHandle(&value));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(ReadFile(&value, &value, 1, &got, nullptr));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(GetFileSize(&value, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(CreateFileA("Models\\Ship.X", 0x40000000u, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  // A handle once closed is stale: closing or reading it again is refused, never reaches the
  // file that was.
  HANDLE file = CreateFileA("Models\\Ship.X", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_FALSE(ReadFile(file, &value, 1, &got, nullptr));
  EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE);
}
