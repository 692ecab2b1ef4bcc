// The folder a program works in: its working folder when that is a data folder, else the data
// folder installed beside it.
#include <gtest/gtest.h>
#include <unistd.h>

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
