// The version and the commit this build was made from (a generated file).
#pragma once
namespace app {
extern const char* const kVersion;
extern const char* const kCommit;
}  // namespace app
