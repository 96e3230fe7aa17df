/*
 * Tests KeyValueStore against real SQLite files, each test in its own temporary folder. The usual
 * pattern is to put a file in some state, open a store on it, write, save, then close and open
 * again to see what reached the disk. The fixture's trace sink gathers the error lines, so tests
 * can check what the store reported as well as what it kept. Trouble comes from three sides: files
 * made with raw SQL or junk bytes, a VFS that refuses writes or new files on request, and forked
 * processes that hold a lock or are killed while saving.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sstream>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/sim.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/services/store.h"

namespace {
namespace fs = std::filesystem;
using bw::KeyValueStore;

// The machine failing under the store, honestly: a VFS over the default one
// whose writes fail as a full disk's do, or which can create no file (a folder
// we cannot write). Registered as the default while a test needs it.
struct Faults {
  // The flags are read at the time of each call they affect, so a test can switch a fault on or
  // off while the store is open.
  std::atomic<bool> diskFull{false};
  std::atomic<bool> noNewFiles{false};
};
Faults faults;

// What SQLite takes for its file handle. base has to come first, since SQLite reads it through a
// sqlite3_file pointer; the default VFS's own handle sits directly behind this struct in the same
// allocation.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;
};
sqlite3_vfs* realVfs = nullptr;
sqlite3_io_methods faultMethods;

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }

// A failed open can leave the inner file without methods, and then there is nothing to close.
int fClose(sqlite3_file* f) {
  int rc = realOf(f)->pMethods ? realOf(f)->pMethods->xClose(realOf(f)) : SQLITE_OK;
  return rc;
}
int fRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xRead(realOf(f), b, n, o); }
int fWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  if (faults.diskFull) return SQLITE_FULL;
  return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
}
// Truncating needs no space, so a full disk still allows it.
int fTruncate(sqlite3_file* f, sqlite3_int64 size) { return realOf(f)->pMethods->xTruncate(realOf(f), size); }
int fSync(sqlite3_file* f, int flags) {
  if (faults.diskFull) return SQLITE_IOERR_FSYNC;
  return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int fFileSize(sqlite3_file* f, sqlite3_int64* s) { return realOf(f)->pMethods->xFileSize(realOf(f), s); }
int fLock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int fUnlock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int fCheckReserved(sqlite3_file* f, int* r) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), r); }
int fFileControl(sqlite3_file* f, int op, void* a) { return realOf(f)->pMethods->xFileControl(realOf(f), op, a); }
int fSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int fDevice(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
// The shared-memory index is a file of its own, created and grown beside the store.
int fShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
  // Without new files any mapping fails; a full disk refuses only when the index may have to grow,
  // and regions that already exist can still be mapped.
  if (faults.noNewFiles) return SQLITE_CANTOPEN;
  if (faults.diskFull && extend) return SQLITE_FULL;
  return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, p);
}
int fShmLock(sqlite3_file* f, int o, int n, int flags) { return realOf(f)->pMethods->xShmLock(realOf(f), o, n, flags); }
void fShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int fShmUnmap(sqlite3_file* f, int del) { return realOf(f)->pMethods->xShmUnmap(realOf(f), del); }
int fFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return realOf(f)->pMethods->xFetch(realOf(f), o, n, p); }
int fUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), o, p); }

// Opens the inner file in the space behind the wrapper. SQLite calls xClose only when pMethods is
// set, so it starts null, stays null on the early refusal, and is set just when the inner open
// left methods of its own to close.
int fOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* ff = reinterpret_cast<FaultFile*>(f);
  ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
  ff->base.pMethods = nullptr;
  // An existing file can be opened even with the create flag, as in a read-only folder. A null
  // name is a temporary file and passes.
  if (faults.noNewFiles && name && (flags & SQLITE_OPEN_CREATE) && !fs::exists(name)) return SQLITE_CANTOPEN;
  int rc = realVfs->xOpen(realVfs, name, ff->real, flags, outFlags);
  if (ff->real->pMethods) ff->base.pMethods = &faultMethods;
  return rc;
}

sqlite3_vfs faultVfs;

// Stores that use the VFS must be declared after this object, so that they close before it is
// unregistered.
class FaultyMachine {
 public:
  FaultyMachine() {
    // Looked up before registering; afterwards the default would be the wrapper itself and its
    // calls would loop.
    realVfs = sqlite3_vfs_find(nullptr);
    // The copy keeps the default's delete, access and time calls; only the name, handle size and
    // open change.
    faultVfs = *realVfs;
    faultVfs.zName = "busway-faults";
    // SQLite allocates this many bytes per file, which must hold the wrapper and the inner handle
    // after it.
    faultVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + realVfs->szOsFile;
    faultVfs.xOpen = fOpen;
    // Version 3 tells SQLite that the shared-memory and fetch methods are present. The initializer
    // is positional, so the order must follow sqlite3_io_methods.
    faultMethods = {3,        fClose,     fRead,   fWrite,          fTruncate,     fSync,      fFileSize,
                    fLock,    fUnlock,    fCheckReserved, fFileControl, fSectorSize, fDevice, fShmMap,
                    fShmLock, fShmBarrier, fShmUnmap, fFetch, fUnfetch};
    sqlite3_vfs_register(&faultVfs, 1);
  }
  ~FaultyMachine() {
    faults.diskFull = false;
    faults.noNewFiles = false;
    sqlite3_vfs_unregister(&faultVfs);
  }
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("busway-store-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = (dir / "save.db").string();
    // The sink holds this, so TearDown has to detach it before the fixture goes. The views are
    // copied into strings, as they need not outlive the call.
    bw::setTraceSink([this](std::string_view kind, std::string_view details) {
      if (kind == "error") errors.emplace_back(details);
    });
  }
  void TearDown() override {
    bw::setTraceSink(nullptr);
    fs::remove_all(dir);
  }
  std::vector<std::string> movedAside() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().find("save.db.broken-") == 0) names.push_back(e.path().filename().string());
    return names;
  }
  // Goes through plain SQLite rather than the store, to build tables of shapes the store does not
  // write. It closes its connection before returning, so none is left open when the store starts.
  void sql(const std::string& text) {
    sqlite3* db;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << "\n" << text;
    sqlite3_free(err);
    sqlite3_close(db);
  }
  // A store as the game leaves it: a name, a level and some coins.
  void goodSave() {
    KeyValueStore s;
    ASSERT_TRUE(s.open(file));
    s.setString("PlayerName", "Ada");
    s.setInt("Level", 3);
    s.setInt("TotalCash", 4000);
    ASSERT_TRUE(s.save());
  }
  std::string allErrors() const {
    std::string all;
    for (auto& e : errors) all += e + "\n";
    return all;
  }
  fs::path dir;
  std::string file;
  std::vector<std::string> errors;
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
  // Quotes and SQL in a value must come back as plain text, with the table intact.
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

// Files the game never writes: each is either moved aside with the reason in
// its one line, or loads without the rows it cannot read. Either way the game
// starts and its next save lands.
TEST_F(StoreTest, HostileFilesAreMovedAsideSayingWhyOrLoadWithoutTheRowsWeCannotRead) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* line;  // in the one error line; null: no line at all
    bool movedAside;
    int level;  // what "Level" reads after the open
  };
  auto bytes = [this](const std::string& b) { std::ofstream(file, std::ios::binary) << b; };
  // An empty file is a valid new database to SQLite, so it raises no error. A kv without a unique
  // key could hold two rows for one key; a TEXT value column would turn the integer 2 into '2',
  // which getInt does not read as a number.
  const Case cases[] = {
      {"junk bytes", [&] { bytes("this is not a database, just bytes where the save should be"); }, "is not a database", true, 0},
      {"an empty file", [&] { bytes(""); }, nullptr, false, 0},
      {"a damaged page",
       [&] {
         goodSave();
         // Enough rows to spread kv over several pages, so its root is a page that points to
         // others.
         sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
             "INSERT INTO kv SELECT 'k' || i, i FROM n;");
         std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(4096);  // page 2, the root of kv
         f << std::string(4096, '\x5a');
       },
       "fails its integrity check", true, 0},
      {"kv is a view",
       [&] { sql("CREATE TABLE t(key TEXT, value ANY) STRICT; INSERT INTO t VALUES('Level', 2); CREATE VIEW kv AS SELECT * FROM t;"); },
       "has a schema this game cannot use (kv is a view)", true, 0},
      {"kv with no unique key",
       [&] { sql("CREATE TABLE kv(key TEXT, value ANY) STRICT; INSERT INTO kv VALUES('Level', 2);"); },
       "has a schema this game cannot use", true, 0},
      {"kv that turns integers into texts",
       [&] { sql("CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT); INSERT INTO kv VALUES('Level', 2);"); },
       "has a schema this game cannot use", true, 0},
      {"kv with no value column",
       [&] { sql("CREATE TABLE kv(key TEXT PRIMARY KEY, v ANY) STRICT; INSERT INTO kv VALUES('Level', 2);"); },
       "has a schema this game cannot use", true, 0},
      {"rows of kinds we never write",
       [&] {
         // Untyped columns keep each value as given, and SQLite lets an ordinary primary key be
         // NULL. Of the eight rows, Level and PlayerName load; the six skipped are a NULL key, an
         // integer key, a real, a blob, a NULL value, and 3000000000, which is over the 2147483647
         // a 32-bit int holds.
         sql("CREATE TABLE kv(key PRIMARY KEY, value);"
             "INSERT INTO kv VALUES('Level', 2), (NULL, 5), (7, 'seven'), ('Real', 1.5), ('Blob', x'00ff'),"
             "('Big', 3000000000), ('Nothing', NULL), ('PlayerName', 'Bo');");
       },
       "skipped 6 rows it cannot read", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears broken copies and side files of the case before, which movedAside would count again.
    for (auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    c.make();
    errors.clear();
    KeyValueStore s;
    EXPECT_TRUE(s.open(file)) << allErrors();
    if (c.line) {
      ASSERT_EQ(errors.size(), 1u) << allErrors();
      EXPECT_NE(errors[0].find(c.line), std::string::npos) << errors[0];
      EXPECT_EQ(errors[0].find("moved aside") != std::string::npos, c.movedAside) << errors[0];
    } else {
      EXPECT_TRUE(errors.empty()) << allErrors();
    }
    EXPECT_EQ(movedAside().size(), c.movedAside ? 1u : 0u);
    EXPECT_EQ(s.getInt("Level"), c.level);
    if (c.level) {
      EXPECT_EQ(s.getString("PlayerName"), "Bo");
    }
    EXPECT_FALSE(s.hasKey("Real"));
    // A save must work after both outcomes, and must leave Level as the open read it.
    s.setInt("TotalCash", 1000);
    EXPECT_TRUE(s.save()) << allErrors();
    s.close();
    ASSERT_TRUE(s.open(file)) << allErrors();
    EXPECT_EQ(s.getInt("TotalCash"), 1000);
    EXPECT_EQ(s.getInt("Level"), c.level);
  }
}

// When the machine fails rather than the file, the save is never moved: the
// game runs on what it read, says what failed, and the writes wait for a save
// that can land.
TEST_F(StoreTest, AMachineFaultNeverCostsTheSaveAndTheWritesLandOnceItClears) {
  struct Case {
    const char* what;
    std::atomic<bool>* fault;
    bool beforeLaunch;
    const char* line;
  };
  const Case cases[] = {
      {"a full disk at launch", &faults.diskFull, true, "cannot be written"},
      {"a folder we cannot write", &faults.noNewFiles, true, "cannot be written"},
      {"a disk that fills while playing", &faults.diskFull, false, "saving failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    goodSave();
    // With the side files gone, a launch has to create them, which noNewFiles refuses.
    for (const char* side : {"-wal", "-shm"}) fs::remove(file + side);
    errors.clear();
    FaultyMachine machine;
    KeyValueStore s;
    if (c.beforeLaunch) *c.fault = true;
    // False means the store cannot be written, not that it is empty: the reads below still give
    // Ada and 3.
    EXPECT_EQ(s.open(file), !c.beforeLaunch);
    *c.fault = true;
    EXPECT_EQ(s.getString("PlayerName"), "Ada") << "the progress that can be read is read";
    EXPECT_EQ(s.getInt("Level"), 3);
    s.setInt("Level", 4);
    EXPECT_FALSE(s.save());
    EXPECT_EQ(s.pendingWrites(), 1u);
    EXPECT_TRUE(movedAside().empty());
    EXPECT_EQ(allErrors().find("moved aside"), std::string::npos) << allErrors();
    EXPECT_NE(allErrors().find(c.line), std::string::npos) << allErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("1 write kept for the next save"), std::string::npos) << errors.back();

    *c.fault = false;
    // The same open store retries its kept write; the caller neither reopens it nor sets Level
    // again.
    EXPECT_TRUE(s.save()) << allErrors();
    EXPECT_EQ(s.pendingWrites(), 0u);
    s.close();
    ASSERT_TRUE(s.open(file));
    EXPECT_EQ(s.getInt("Level"), 4);
    EXPECT_EQ(s.getInt("TotalCash"), 4000);
  }
}

// Another process (a second copy of the game, a tool) holding the write lock:
// the save waits a moment, then keeps its writes for the next save.
TEST_F(StoreTest, AWriteLockHeldByAnotherProcessDelaysTheSaveAndLosesNothing) {
  goodSave();
  KeyValueStore s;
  ASSERT_TRUE(s.open(file));
  s.setInt("Level", 5);
  // Two pipes order the steps: the child writes to held once it has the lock, then waits on
  // release until the parent has tried its save.
  int held[2], release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child uses its own connection, since an SQLite connection must not cross a fork, and
  // leaves by _exit so that the inherited store and test objects are not destroyed there too.
  if (pid == 0) {
    sqlite3* db;
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write.
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK)
      ::_exit(3);
    char c = 1;
    if (::write(held[1], &c, 1) != 1 || ::read(release[0], &c, 1) != 1) ::_exit(4);
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(held[0], &c, 1), 1) << "the other process holds the lock";
  errors.clear();
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(s.save());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << "the wait is bounded";
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("database is locked"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("1 write kept for the next save"), std::string::npos) << errors[0];
  EXPECT_EQ(s.pendingWrites(), 1u);
  ASSERT_EQ(::write(release[1], &c, 1), 1);
  int status;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {held[0], held[1], release[0], release[1]}) ::close(fd);
  EXPECT_TRUE(s.save());
  s.close();
  ASSERT_TRUE(s.open(file));
  EXPECT_EQ(s.getInt("Level"), 5);
}

// Two copies of the game on one store: each keeps the view it launched with,
// and each save writes only the keys that copy changed.
TEST_F(StoreTest, TwoCopiesOnOneStoreEachSaveTheirOwnKeys) {
  goodSave();
  KeyValueStore a, b;
  ASSERT_TRUE(a.open(file));
  ASSERT_TRUE(b.open(file));
  a.setInt("Level", 4);
  ASSERT_TRUE(a.save());
  // Writing b's whole view here would put Level back to 3 over a's 4.
  b.setInt("TotalCash", 5000);
  ASSERT_TRUE(b.save());
  EXPECT_EQ(b.getInt("Level"), 3) << "a copy does not see the other's saves until it launches again";
  a.setString("PlayerName", "Ada Lovelace");
  ASSERT_TRUE(a.save());
  KeyValueStore next;
  ASSERT_TRUE(next.open(file));
  EXPECT_EQ(next.getInt("Level"), 4);
  EXPECT_EQ(next.getInt("TotalCash"), 5000) << "a's later save did not write back its old coins";
  EXPECT_EQ(next.getString("PlayerName"), "Ada Lovelace");
}

// The runner's trace carries what the store said at launch.
TEST_F(StoreTest, StoreErrorsAtLaunchReachTheTrace) {
  std::ofstream(file, std::ios::binary) << "not a database at all, but long enough to look like one might be";
  sim::Options o;
  o.contentDir = BUSWAY_TEST_DATA "/content";
  o.dataDir = dir.string();
  std::string error;
  ASSERT_TRUE(sim::setUpEngine(o, error)) << error;
  std::ostringstream out;
  // The error is looked for twice: by the script's expect line, and in the raw output, where it
  // must carry f=0.
  std::istringstream script("expect log is not a database: moved aside\n");
  int code;
  {
    sim::Runner r(o, out);
    code = r.run(script);
  }
  // bw::engine() outlives this test, so its store is closed before TearDown deletes the folder.
  bw::engine().store.close();
  bw::engine().resetProcessState();
  EXPECT_EQ(code, 0) << out.str();
  EXPECT_NE(out.str().find("f=0 error save store " + file + " is not a database"), std::string::npos) << out.str();
}

// A child saves in a loop and reports each save that returned; it is killed at
// a random moment. Afterwards the file passes the integrity check and holds at
// least the last value whose save returned.
TEST_F(StoreTest, SurvivesBeingKilledWhileSaving) {
  // A fixed seed repeats the delays, though where in a save the kill lands still depends on
  // scheduling.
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
      // Continues from the saved counter, so the rounds build on one file that has been through
      // earlier kills.
      for (int i = s.getInt("counter") + 1;; ++i) {
        s.setInt("counter", i);
        s.setString("blob", std::string(static_cast<size_t>(100 + i % 900), 'x'));
        if (s.save()) {
          // Sent only after save returned. A pipe write this small is atomic, so the parent does
          // not read half a number.
          if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
        }
      }
    }
    ::close(fds[1]);
    ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(5000, 60000)(rng)));
    ::kill(pid, SIGKILL);
    // Numbers already in the pipe outlive the child. The loop ends at end of file, which needs the
    // parent's write end closed above; last stays 0 if no save was reported.
    int last = 0, v;
    while (::read(fds[0], &v, sizeof v) == sizeof v) last = v;
    ::close(fds[0]);
    int status;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    sqlite3* db;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st;
    // Checked with plain SQLite first, because the store would move a broken file aside and start
    // fresh, hiding the damage. A sound file gives the single row ok.
    sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);

    KeyValueStore s;
    ASSERT_TRUE(s.open(file));
    // The counter may be ahead of last: killed after save 41 returned but before the write, the
    // child leaves last at 40 and the file at 41.
    EXPECT_GE(s.getInt("counter"), last) << "round " << round;
  }
}

}  // namespace
