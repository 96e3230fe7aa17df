// The persistent keys and scene names of the game, exactly as stored and loaded.
#pragma once
#include <string>

namespace keys {
inline constexpr const char* PlayerName = "PlayerName";      // text
inline constexpr const char* PlayerImage = "PlayerImage";    // avatar index
inline constexpr const char* CountryImage = "CountryImage";  // confirmed flag index
inline constexpr const char* CountryName = "CountryName";    // flag index last clicked
inline constexpr const char* TotalCash = "TotalCash";        // coins
inline constexpr const char* Level = "Level";                // highest unlocked level button
inline constexpr const char* PlayerControl = "PlayerControl";  // 0 wheel, 1 buttons, 2 gyro
inline constexpr const char* Music = "Music";                // 0: typewriter clicks on
// "Vehicle" followed by the bus index in decimal: 1 when owned.
inline std::string Vehicle(int bus) { return "Vehicle" + std::to_string(bus); }
}  // namespace keys

namespace scenes {
inline constexpr const char* splash = "splash";
inline constexpr const char* mainmenu = "mainmenu";
inline constexpr const char* MainMenu = "MainMenu";  // the garage's spelling of the same scene
inline constexpr const char* levelsplay = "levelsplay";
inline constexpr const char* gameplay = "gameplay";
inline constexpr int launchIndex = 0;
}  // namespace scenes
