#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/store.h"

namespace {
namespace fs = std::filesystem;
using bw::KeyValueStore;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("busway-store-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = (dir / "save.db").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::string file;
};

TEST_F(StoreTest, MissingKeysReadTheirDefaultsAndTypesStayApart) {
  KeyValueStore s;
  ASSERT_TRUE(s.open(file));
  EXPECT_EQ(s.getInt("TotalCash"), 0);
  EXPECT_EQ(s.getString("PlayerName"), "");
  EXPECT_FALSE(s.hasKey("PlayerControl"));
  s.setInt("PlayerControl", 2);
  s.setString("PlayerName", "42");
  EXPECT_TRUE(s.hasKey("PlayerControl"));
  EXPECT_EQ(s.getString("PlayerControl"), "") << "an integer is not read as a text";
  EXPECT_EQ(s.getInt("PlayerName"), 0) << "a text is not read as an integer";
  ASSERT_TRUE(s.save());
  s.close();
  ASSERT_TRUE(s.open(file));
  EXPECT_EQ(s.getInt("PlayerControl"), 2);
  EXPECT_EQ(s.getString("PlayerName"), "42");
}

TEST_F(StoreTest, WritesArePendingUntilSaveWhichCommitsThemAll) {
  {
    KeyValueStore s;
    ASSERT_TRUE(s.open(file));
    s.setInt("Level", 3);
    EXPECT_EQ(s.getInt("Level"), 3) << "readers see a pending write at once";
    EXPECT_EQ(s.pendingWrites(), 1u);
    // closed without a save: the write is lost, as the frame loop decides when to save
  }
  KeyValueStore s;
  ASSERT_TRUE(s.open(file));
  EXPECT_EQ(s.getInt("Level"), 0);
  s.setInt("Level", 4);
  s.setInt("TotalCash", -5);
  s.setString("PlayerName", "Zoë 🚌 O'Brien\"; DROP TABLE kv; --");
  ASSERT_TRUE(s.save());
  EXPECT_EQ(s.pendingWrites(), 0u);
  s.close();
  ASSERT_TRUE(s.open(file));
  EXPECT_EQ(s.getInt("Level"), 4);
  EXPECT_EQ(s.getInt("TotalCash"), -5);
  EXPECT_EQ(s.getString("PlayerName"), "Zoë 🚌 O'Brien\"; DROP TABLE kv; --");
}

TEST_F(StoreTest, AFileThatIsNotAStoreIsMovedAsideAndTheGameStartsFresh) {
  {
    std::ofstream junk(file, std::ios::binary);
    junk << "this is not a database, just some bytes that happen to sit where the save should be";
  }
  KeyValueStore s;
  ASSERT_TRUE(s.open(file));
  EXPECT_EQ(s.getInt("Level"), 0);
  s.setInt("Level", 1);
  EXPECT_TRUE(s.save());
  int aside = 0;
  for (auto& e : fs::directory_iterator(dir)) aside += e.path().filename().string().find("save.db.broken-") == 0;
  EXPECT_EQ(aside, 1);
}

// A child saves in a loop and reports each save that returned; it is killed at
// a random moment. Afterwards the file passes the integrity check and holds at
// least the last value whose save returned.
TEST_F(StoreTest, SurvivesBeingKilledWhileSaving) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 6; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      KeyValueStore s;
      if (!s.open(file)) ::_exit(3);
      for (int i = s.getInt("counter") + 1;; ++i) {
        s.setInt("counter", i);
        s.setString("blob", std::string(static_cast<size_t>(100 + i % 900), 'x'));
        if (s.save()) {
          if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
        }
      }
    }
    ::close(fds[1]);
    ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(5000, 60000)(rng)));
    ::kill(pid, SIGKILL);
    int last = 0, v;
    while (::read(fds[0], &v, sizeof v) == sizeof v) last = v;
    ::close(fds[0]);
    int status;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    sqlite3* db;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);

    KeyValueStore s;
    ASSERT_TRUE(s.open(file));
    EXPECT_GE(s.getInt("counter"), last) << "round " << round;
  }
}

}  // namespace
