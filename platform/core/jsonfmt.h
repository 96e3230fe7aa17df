// The one layout of the content's JSON files (scenes, prefabs, asset tables):
// two-space indent, one object field per line, arrays of numbers and booleans
// on one line, every other array one element per line. Diffs then show the
// field that changed. tools/jsonfmt.py writes the same bytes.
#pragma once
#include <string>
#include <vector>

namespace bw {

// The text in that layout, or an empty string with `error` set when it is not JSON.
std::string formatJson(const std::string& text, std::string& error);

// True when the file already has the layout; otherwise `error` says why.
bool jsonFileFormatted(const std::string& path, std::string& error);

}  // namespace bw

namespace bw {
// Every .json file under the content directory, sorted.
std::vector<std::string> contentJsonFiles(const std::string& contentDir);
}  // namespace bw
