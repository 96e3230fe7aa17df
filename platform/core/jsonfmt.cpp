/*
 * Rewrites JSON text into one canonical layout and checks files against that layout by comparing
 * bytes. formatJson bounds the nesting, parses the text and hands the tree to the recursive
 * writer. jsonFileFormatted sends a file's text through the same path and reports the first line
 * that differs, so the check and the formatter cannot disagree. The tree is an ordered one, so
 * object fields keep the order the author gave them.
 */
#include "platform/core/jsonfmt.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/scenefile.h"

namespace bw {
namespace {
using ojson = nlohmann::ordered_json;

// The caller has already written whatever precedes the value on its line; indent is the column of
// the value's closing bracket, and children sit two columns further in.
void write(const ojson& j, int indent, std::string& out) {
  const std::string pad(static_cast<size_t>(indent + 2), ' ');
  if (j.is_object()) {
    if (j.empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    size_t k = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++k) {
      out += pad + ojson(it.key()).dump() + ": ";
      write(it.value(), indent + 2, out);
      out += k + 1 < j.size() ? ",\n" : "\n";
    }
    out += std::string(static_cast<size_t>(indent), ' ') + "}";
  } else if (j.is_array()) {
    if (j.empty()) {
      out += "[]";
      return;
    }
    bool flat = true;
    // A string or a null makes the array non-flat: [1, 2] stays on one line, [1, null] takes one
    // line per element.
    for (const auto& e : j) flat = flat && (e.is_number() || e.is_boolean());
    if (flat) {
      out += "[";
      for (size_t k = 0; k < j.size(); ++k) out += (k ? ", " : "") + j[k].dump();
      out += "]";
      return;
    }
    out += "[\n";
    for (size_t k = 0; k < j.size(); ++k) {
      out += pad;
      write(j[k], indent + 2, out);
      out += k + 1 < j.size() ? ",\n" : "\n";
    }
    out += std::string(static_cast<size_t>(indent), ' ') + "]";
  } else {
    out += j.dump();
  }
}
}  // namespace

std::string formatJson(const std::string& text, std::string& error) {
  // The writer recurses: a bounded depth keeps it off the end of the stack.
  if (jsonDepth(text) > kMaxJsonDepth) {
    error = "nests deeper than " + std::to_string(kMaxJsonDepth) + " levels of arrays and objects";
    return {};
  }
  ojson j;
  try {
    j = ojson::parse(text);
  } catch (const std::exception& e) {
    error = e.what();
    return {};
  }
  std::string out;
  out.reserve(text.size());
  write(j, 0, out);
  out += "\n";
  return out;
}

bool jsonFileFormatted(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be read";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::string formatted = formatJson(text, error);
  // A successful result ends in a newline, so an empty one can only mean that formatJson failed
  // and has set the error.
  if (formatted.empty()) return false;
  if (formatted == text) return true;
  size_t line = 1;
  // Counts the newlines in the common prefix: texts that first differ in their third line have
  // passed two, which gives 3.
  for (size_t i = 0; i < text.size() && i < formatted.size() && text[i] == formatted[i]; ++i) line += text[i] == '\n';
  error = "not in the content layout from line " + std::to_string(line) + " (busway fmt rewrites it)";
  return false;
}

}  // namespace bw

namespace bw {
std::vector<std::string> contentJsonFiles(const std::string& contentDir) {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error code a missing directory gives an empty list instead of an exception.
  for (auto it = std::filesystem::recursive_directory_iterator(contentDir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".json") out.push_back(it->path().string());
  // Directory iteration has no specified order; sorting makes the list repeatable.
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace bw
