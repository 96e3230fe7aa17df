// Persistent integers and texts by key, on SQLite.
//
// Writes are pending in memory (readers see them at once) until save(), which
// commits every pending write in one transaction. The frame loop also saves
// when the game quits and when it goes to the background.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;

namespace bw {

// Why a store file could not be used: the file itself (moved aside), or the
// machine around it (the file is left alone).
struct StoreCheck {
  enum class Fault { None, Io, Broken };
  Fault fault = Fault::None;
  std::string why;
  bool ok() const { return fault == Fault::None; }
};

class KeyValueStore {
 public:
  KeyValueStore() = default;
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  using Value = std::variant<int32_t, std::string>;

  // Opens (or creates) the store file; true when saves can reach it. A file
  // that is not a database, fails its integrity check or has a schema we
  // cannot use is moved aside and a fresh store started; rows we cannot read
  // are skipped. When the machine fails instead (full disk, a folder we cannot
  // write, a lock held too long) nothing is moved: the game runs on what could
  // be read and every save tries again. Each of these says so in one line.
  bool open(const std::string& path);
  // A store that lives in memory only (tests, benchmarks).
  void openInMemory();
  void close();
  bool isOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }

  int getInt(std::string_view key) const;          // missing: 0
  std::string getString(std::string_view key) const;  // missing: empty
  bool hasKey(std::string_view key) const;
  void setInt(std::string_view key, int value);
  void setString(std::string_view key, std::string_view value);
  // Brings every pending write to permanent storage; true when it did. When
  // it cannot, the writes stay pending for the next save, with one line.
  bool save();
  size_t pendingWrites() const { return pending_.size(); }

 private:
  StoreCheck openWritable(bool load);
  bool readWhatItCan();
  std::string commitPending();
  std::map<std::string, Value, std::less<>> values_;   // what readers see
  std::map<std::string, Value, std::less<>> pending_;  // not yet saved
  sqlite3* db_ = nullptr;
  std::string path_;
};

// The default store file: $XDG_DATA_HOME/busway/save.db, else ~/.local/share/busway/save.db.
std::string defaultDataDir();

}  // namespace bw
