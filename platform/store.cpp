/*
 * Keeps a small set of integers and strings in memory and mirrors them to an SQLite table. Opening
 * loads every row into values_, and the getters read that map without touching the database. The
 * setters write to values_ and also to pending_, which save() later writes out in one transaction.
 * A value that is set but not saved is therefore visible at once, yet lost when the store is
 * closed or reopened.
 */
#include "platform/store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/log.h"

namespace bw {
namespace fs = std::filesystem;

namespace {
bool exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    sqlite3_free(err);
    return false;
  }
  return true;
}

// STRICT with an ANY column makes SQLite keep the type that was bound, so the string "007" comes
// back as text and not as the integer 7. loadAll() depends on this to choose between the two kinds
// of value.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, value ANY) STRICT;";

// A valid store opens, passes a quick check and holds our table (or nothing yet).
bool usable(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &st, nullptr) != SQLITE_OK) return false;
  // The text pointer belongs to the statement, so the comparison has to come before the finalize.
  bool ok = sqlite3_step(st) == SQLITE_ROW &&
            std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
  sqlite3_finalize(st);
  return ok && exec(db, kSchema);
}
}  // namespace

std::string defaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/busway";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/busway";
  return ".busway";
}

KeyValueStore::~KeyValueStore() { close(); }

// Unsaved changes are dropped here, not written, so call save() first to keep them. Calling it
// twice is harmless, as db_ is null the second time.
void KeyValueStore::close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  values_.clear();
  pending_.clear();
}

// Leaves either an open handle with all rows loaded, or a null db_ and no values. SQLite usually
// hands back a handle even when opening fails, so that path closes it too. A file that is not a
// database tends to show only at the first statement, not at the open.
bool KeyValueStore::openFile(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  if (!exec(db_, "PRAGMA journal_mode=WAL;") || !exec(db_, "PRAGMA synchronous=FULL;") || !usable(db_) ||
      !loadAll()) {
    sqlite3_close(db_);
    db_ = nullptr;
    // loadAll() may have stopped halfway, and its partial rows must not pass for a loaded store.
    values_.clear();
    return false;
  }
  return true;
}

// Returns false only when a second attempt on a fresh file fails as well. The getters and setters
// still work then, but save() returns false as soon as something is pending.
bool KeyValueStore::open(const std::string& path) {
  close();
  path_ = path;
  std::error_code ec;
  if (auto dir = fs::path(path).parent_path(); !dir.empty()) fs::create_directories(dir, ec);
  if (openFile(path)) return true;
  // Not a store we can read: keep it for inspection and start afresh.
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
  std::string aside = path + ".broken-" + std::to_string(stamp);
  fs::rename(path, aside, ec);
  // The write-ahead files are found by name, so old ones left here would be met by the new
  // database at the same path.
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(path + suffix, ec);
  logError("save store " + path + " is not a valid database; moved aside to " + aside + ", starting fresh");
  if (openFile(path)) return true;
  logError("save store " + path + " cannot be created; progress stays in memory this run");
  return false;
}

void KeyValueStore::openInMemory() {
  close();
  path_ = ":memory:";
  sqlite3_open(":memory:", &db_);
  exec(db_, kSchema);
}

bool KeyValueStore::loadAll() {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, value FROM kv;", -1, &st, nullptr) != SQLITE_OK) return false;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    if (sqlite3_column_type(st, 1) == SQLITE_INTEGER) {
      values_[key] = static_cast<int32_t>(sqlite3_column_int64(st, 1));
    } else {
      // The text is fetched before its byte count, so that the count is that of the UTF-8 form. A
      // null value gives an empty string.
      const unsigned char* t = sqlite3_column_text(st, 1);
      values_[key] = std::string(t ? reinterpret_cast<const char*>(t) : "",
                                 static_cast<size_t>(sqlite3_column_bytes(st, 1)));
    }
  }
  sqlite3_finalize(st);
  return rc == SQLITE_DONE;
}

// Gives 0 both for an absent key and for one that holds a string; hasKey() tells an absent key
// from a stored 0.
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
  // Setting one key several times between saves leaves a single pending row with the last value.
  pending_.insert_or_assign(std::string(key), Value{int32_t(value)});
}

void KeyValueStore::setString(std::string_view key, std::string_view value) {
  values_.insert_or_assign(std::string(key), Value{std::string(value)});
  pending_.insert_or_assign(std::string(key), Value{std::string(value)});
}

// All pending values reach the table or none do. On failure pending_ is kept, so a later call
// tries the same values again.
bool KeyValueStore::save() {
  if (pending_.empty()) return true;
  if (!db_) return false;
  // IMMEDIATE takes the write lock at the start, so another writer is waited for here, within the
  // busy timeout, and not halfway through the rows.
  if (!exec(db_, "BEGIN IMMEDIATE;")) return false;
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db_, "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                                    "ON CONFLICT(key) DO UPDATE SET value = excluded.value;",
                               -1, &st, nullptr) == SQLITE_OK;
  for (auto it = pending_.begin(); ok && it != pending_.end(); ++it) {
    sqlite3_bind_text(st, 1, it->first.data(), static_cast<int>(it->first.size()), SQLITE_TRANSIENT);
    if (auto* i = std::get_if<int32_t>(&it->second)) {
      sqlite3_bind_int64(st, 2, *i);
    } else {
      auto& s = std::get<std::string>(it->second);
      sqlite3_bind_text(st, 2, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    ok = sqlite3_step(st) == SQLITE_DONE;
    // A statement that has been stepped must be reset before the next row can be bound to it.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (ok && exec(db_, "COMMIT;")) {
    pending_.clear();
    trace("store", "save");
    return true;
  }
  exec(db_, "ROLLBACK;");
  logError("save store: saving failed: " + std::string(sqlite3_errmsg(db_)));
  return false;
}

}  // namespace bw
