#include "platform/services/store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/core/log.h"

namespace bw {
namespace fs = std::filesystem;

namespace {
// Long enough for another copy of the game to finish a commit, short enough
// that a lock held for good never stalls a frame for long.
constexpr int kBusyMs = 250;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, value ANY) STRICT;";
// kSchema as SQLite keeps it in sqlite_schema, with the key's index.
constexpr std::string_view kOwnSchema =
    "table kv CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value ANY) STRICT|index sqlite_autoindex_kv_1 ";
constexpr const char* kUpsert =
    "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value;";

using Outcome = StoreCheck;
using Fault = StoreCheck::Fault;

Outcome unusableSchema(const std::string& what) { return {Fault::Broken, "has a schema this game cannot use (" + what + ")"}; }

Outcome failure(sqlite3* db, int rc) {
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  switch (rc & 0xff) {
    case SQLITE_NOTADB: return {Fault::Broken, "is not a database"};
    case SQLITE_CORRUPT: return {Fault::Broken, "fails its integrity check (" + msg + ")"};
    default: return {Fault::Io, msg};
  }
}

Outcome exec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? Outcome{} : failure(db, rc);
}

std::string columnText(sqlite3_stmt* st, int i) {
  const unsigned char* t = sqlite3_column_text(st, i);
  return std::string(t ? reinterpret_cast<const char*>(t) : "", static_cast<size_t>(sqlite3_column_bytes(st, i)));
}

// One row of a query, or why there is none.
Outcome firstRow(sqlite3* db, const char* sql, std::vector<std::string>& row) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc != SQLITE_OK) return failure(db, rc);
  rc = sqlite3_step(st);
  row.clear();
  if (rc == SQLITE_ROW)
    for (int i = 0; i < sqlite3_column_count(st); ++i) row.push_back(columnText(st, i));
  sqlite3_finalize(st);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? Outcome{} : failure(db, rc);
}

// The file opens, passes a quick check and holds a kv table that keeps
// integers and texts apart and takes one value per key (or no kv yet, which
// a writer creates).
Outcome checkStore(sqlite3* db, bool writer) {
  if (writer) {
    if (Outcome o = exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA journal_size_limit=0;");
        !o.ok())
      return o;
  }
  std::vector<std::string> row;
  if (Outcome o = firstRow(db, "PRAGMA quick_check;", row); !o.ok()) return o;
  if (row.empty() || row[0] != "ok")
    return {Fault::Broken, "fails its integrity check (" + (row.empty() ? std::string("no answer") : row[0]) + ")"};
  // A file holding exactly the schema this game writes passes every check below.
  const char* everything = "SELECT group_concat(type || ' ' || name || ' ' || ifnull(sql, ''), '|') FROM sqlite_schema;";
  if (Outcome o = firstRow(db, everything, row); !o.ok()) return o;
  if (!row.empty() && row[0] == kOwnSchema) return {};
  if (Outcome o = firstRow(db, "SELECT type FROM sqlite_schema WHERE name = 'kv' COLLATE NOCASE;", row); !o.ok()) return o;
  if (row.empty()) return writer ? exec(db, kSchema) : Outcome{};
  if (row[0] != "table") return unusableSchema("kv is a " + row[0]);
  if (Outcome o = firstRow(db, "SELECT strict FROM pragma_table_list WHERE name = 'kv' COLLATE NOCASE;", row); !o.ok()) return o;
  const bool strict = !row.empty() && row[0] == "1";
  if (Outcome o = firstRow(db, "SELECT upper(type) FROM pragma_table_xinfo('kv') WHERE name = 'value' COLLATE NOCASE;", row);
      !o.ok())
    return o;
  if (row.empty()) return unusableSchema("kv has no value column");
  // Only a column with no affinity keeps the text "12" a text and 12 an integer.
  const bool apart = strict ? row[0] == "ANY" : row[0].empty() || row[0] == "BLOB";
  if (!apart) return unusableSchema("kv's value column of type " + row[0] + " turns integers and texts into each other");
  for (const char* sql : {"SELECT key, value FROM kv;", kUpsert}) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) {
      Outcome o = failure(db, rc);
      return o.fault == Fault::Io && (rc & 0xff) == SQLITE_ERROR ? unusableSchema(sqlite3_errmsg(db)) : o;
    }
  }
  return {};
}

// A path in an SQLite URI, where ?, # and % mean something.
std::string uriPath(const std::string& path) {
  std::string out = "file:";
  for (unsigned char c : path) {
    if (c == '?' || c == '#' || c == '%' || c < 0x20) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A save is a few pages: SQLite sets no page cache aside ahead of them (it
// would touch over a hundred kilobytes at every launch), and keeps no memory
// statistics (a lock taken at every allocation). Process-wide, so before
// SQLite's first use; later it is refused and changes nothing.
void configureSqlite() {
  static const int once = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  }();
  (void)once;
}

void closeDb(sqlite3*& db) {
  if (db) sqlite3_close(db);
  db = nullptr;
}
}  // namespace

std::string defaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/busway";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/busway";
  return ".busway";
}

KeyValueStore::~KeyValueStore() { close(); }

void KeyValueStore::close() {
  closeDb(db_);
  values_.clear();
  pending_.clear();
}

// Reads every row it can; a row our schema would never hold is skipped, and
// all of them are named in one line.
static Outcome loadRows(sqlite3* db, std::map<std::string, KeyValueStore::Value, std::less<>>& into,
                        const std::string& path) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM kv;", -1, &st, nullptr);
  if (rc != SQLITE_OK) return failure(db, rc);
  int skipped = 0;
  std::string first;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const int keyType = sqlite3_column_type(st, 0), valueType = sqlite3_column_type(st, 1);
    const char* why = nullptr;
    if (keyType != SQLITE_TEXT) {
      why = "a key that is not a text";
    } else if (valueType == SQLITE_INTEGER) {
      sqlite3_int64 v = sqlite3_column_int64(st, 1);
      if (v < INT32_MIN || v > INT32_MAX) why = "an integer outside 32 bits";
      else into[columnText(st, 0)] = static_cast<int32_t>(v);
    } else if (valueType == SQLITE_TEXT) {
      into[columnText(st, 0)] = columnText(st, 1);
    } else {
      why = valueType == SQLITE_NULL ? "no value" : valueType == SQLITE_FLOAT ? "a real number" : "a blob";
    }
    if (why && skipped++ == 0) first = why;
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return failure(db, rc);
  if (skipped)
    logError("save store " + path + ": skipped " + std::to_string(skipped) + (skipped == 1 ? " row" : " rows") +
             " it cannot read (the first with " + first + "); the other " + std::to_string(into.size()) +
             " keys loaded");
  return {};
}

Outcome KeyValueStore::openWritable(bool load) {
  closeDb(db_);
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Outcome o = rc == SQLITE_OK ? Outcome{} : failure(db_, rc);
  if (o.ok()) {
    sqlite3_busy_timeout(db_, kBusyMs);
    o = checkStore(db_, true);
  }
  if (o.ok() && load) {
    std::map<std::string, Value, std::less<>> read;
    o = loadRows(db_, read, path_);
    if (o.ok()) values_ = std::move(read);
  }
  if (o.ok()) {
    // A good store keeps its log and the log's index between launches (the log
    // emptied when the last copy closes), so that a launch creates and deletes
    // no files. A bad one closes as before, leaving neither to move aside.
    int keep = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
  } else {
    closeDb(db_);
  }
  return o;
}

// When the file cannot be written, what it holds still counts: read it as it
// is, without the shared-memory index a folder we cannot write would need.
bool KeyValueStore::readWhatItCan() {
  for (const char* suffix : {"", "?immutable=1"}) {
    sqlite3* db = nullptr;
    std::string uri = uriPath(path_) + suffix;
    int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    std::map<std::string, Value, std::less<>> read;
    bool ok = rc == SQLITE_OK;
    if (ok) sqlite3_busy_timeout(db, kBusyMs);
    ok = ok && checkStore(db, false).ok() && loadRows(db, read, path_).ok();
    closeDb(db);
    if (ok) {
      values_ = std::move(read);
      return true;
    }
  }
  return false;
}

bool KeyValueStore::open(const std::string& path) {
  configureSqlite();
  close();
  path_ = path;
  std::error_code ec;
  if (auto dir = fs::path(path).parent_path(); !dir.empty()) fs::create_directories(dir, ec);
  Outcome o = openWritable(true);
  if (o.ok()) return true;
  if (o.fault == Fault::Broken) {
    // Kept for inspection, with its journal, and the game starts afresh.
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch()).count();
    std::string aside = path + ".broken-" + std::to_string(stamp);
    fs::rename(path, aside, ec);
    if (ec) {
      logError("save store " + path + " " + o.why + " and cannot be moved aside (" + ec.message() +
               "); the game starts fresh and nothing is saved this run");
      return false;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
      std::error_code ignored;
      if (fs::exists(path + suffix, ignored)) fs::rename(path + suffix, aside + suffix, ignored);
    }
    logError("save store " + path + " " + o.why + ": moved aside to " + aside + ", starting fresh");
    o = openWritable(true);
    if (o.ok()) return true;
  }
  // The machine, not the file: never moved, read as far as it goes, writes
  // kept for the next save.
  const bool read = fs::exists(path, ec) && readWhatItCan();
  logError("save store " + path + " cannot be written (" + o.why + "); " +
           (read ? "the game runs on the " + std::to_string(values_.size()) + " saved keys it read"
                 : std::string("the game starts with no saved keys")) +
           ", and each save tries again");
  return false;
}

void KeyValueStore::openInMemory() {
  close();
  path_ = ":memory:";
  sqlite3_open(":memory:", &db_);
  exec(db_, kSchema);
}

int KeyValueStore::getInt(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return 0;
  auto* i = std::get_if<int32_t>(&it->second);
  return i ? *i : 0;
}

std::string KeyValueStore::getString(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return {};
  auto* s = std::get_if<std::string>(&it->second);
  return s ? *s : std::string();
}

bool KeyValueStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void KeyValueStore::setInt(std::string_view key, int value) {
  values_.insert_or_assign(std::string(key), Value{int32_t(value)});
  pending_.insert_or_assign(std::string(key), Value{int32_t(value)});
}

void KeyValueStore::setString(std::string_view key, std::string_view value) {
  values_.insert_or_assign(std::string(key), Value{std::string(value)});
  pending_.insert_or_assign(std::string(key), Value{std::string(value)});
}

bool KeyValueStore::save() {
  if (pending_.empty()) return true;
  std::string why;
  if (!db_) {
    if (Outcome o = openWritable(false); !o.ok()) why = o.why;
  }
  if (why.empty()) why = commitPending();
  if (why.empty()) {
    pending_.clear();
    trace("store", "save");
    return true;
  }
  logError("save store " + path_ + ": saving failed (" + why + "); " + std::to_string(pending_.size()) +
           (pending_.size() == 1 ? " write" : " writes") + " kept for the next save");
  return false;
}

// Every pending write in one transaction; empty on success, else why not.
std::string KeyValueStore::commitPending() {
  if (Outcome o = exec(db_, "BEGIN IMMEDIATE;"); !o.ok()) return o.why;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, kUpsert, -1, &st, nullptr);
  for (auto it = pending_.begin(); rc == SQLITE_OK && it != pending_.end(); ++it) {
    sqlite3_bind_text(st, 1, it->first.data(), static_cast<int>(it->first.size()), SQLITE_TRANSIENT);
    if (auto* i = std::get_if<int32_t>(&it->second)) {
      sqlite3_bind_int64(st, 2, *i);
    } else {
      auto& s = std::get<std::string>(it->second);
      sqlite3_bind_text(st, 2, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return {};
  std::string why = sqlite3_errmsg(db_);
  sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
  return why.empty() ? sqlite3_errstr(rc) : why;
}

}  // namespace bw
