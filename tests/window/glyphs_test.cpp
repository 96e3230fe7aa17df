// Every character the game shows has a glyph: the content's texts, the
// window's own labels, and player names in scripts DejaVu lacks, through
// Debian's fallback fonts.
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/widgets/window_ui.h"
#include "tests/testing.h"

namespace {

std::vector<unsigned> codepoints(const std::string& s) {
  std::vector<unsigned> out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    unsigned v = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n && i + static_cast<size_t>(k) < s.size(); ++k) v = v << 6 | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    out.push_back(v);
    i += static_cast<size_t>(n);
  }
  return out;
}

class GlyphTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ImGui::CreateContext();
  }
  void TearDown() override {
    ImGui::DestroyContext();
    EngineTest::TearDown();
  }
  // Characters of `text` that neither face can draw.
  std::string missing(bw::ui::Widgets& w, const std::string& text) {
    std::string out;
    for (unsigned c : codepoints(text)) {
      if (c < 0x20 || c > 0xFFFF) continue;
      for (ImFont* f : {w.regular(), w.bold()})
        if (!f->FindGlyphNoFallback(static_cast<ImWchar>(c))) {
          char buf[16];
          std::snprintf(buf, sizeof buf, " U+%04X", c);
          out += buf;
          break;
        }
    }
    return out;
  }
};

TEST_F(GlyphTest, TheContentsTextsTheWindowsLabelsAndNamesInOtherScriptsAllHaveGlyphs) {
  const std::string names[] = {"李明", "محمد", "राम", "Zoë", "Ψυχή", "Дмитрий"};
  bw::engine().store.setString("PlayerName", names[0] + " " + names[1] + " " + names[2]);
  bw::ui::Widgets w;
  ASSERT_TRUE(w.init());
  ImGui::GetIO().Fonts->Build();
  for (const char* sub : {"/scenes", "/prefabs"})
    for (const auto& f : std::filesystem::directory_iterator(std::string(BUSWAY_CONTENT_DIR) + sub)) {
      std::ifstream in(f.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(missing(w, text), "") << f.path();
    }
  // The window's own labels: arrows, the settings gear, the check mark.
  EXPECT_EQ(missing(w, "\xE2\x97\x80\xE2\x96\xB6\xE2\x9A\x99\xE2\x9C\x93 km/h Horn GAS BRAKE Stop 1.2 km"), "");
  // The stored name's scripts come from the fallback fonts; Latin, Greek and Cyrillic from DejaVu.
  for (const std::string& n : names) EXPECT_EQ(missing(w, n), "") << n;
}

// A right-to-left name is shown joined and in reading order: each letter in
// its contextual form (Arabic Presentation Forms-B), which the fonts can draw.
TEST_F(GlyphTest, ArabicNamesAreShownJoinedInReadingOrderWithGlyphsForEveryForm) {
  struct Case {
    std::string text;
    std::vector<unsigned> shown;
  };
  const Case cases[] = {
      // meem hah meem dal: initial, medial, medial, final; right to left.
      {"محمد", {0xFEAA, 0xFEE4, 0xFEA4, 0xFEE3}},
      // A left-to-right line keeps its order; the Arabic run in it turns.
      {"Zoë محمد", {'Z', 'o', 0xEB, ' ', 0xFEAA, 0xFEE4, 0xFEA4, 0xFEE3}},
      // lam alef: one ligature.
      {"لا", {0xFEFB}},
  };
  for (const Case& c : cases) EXPECT_EQ(codepoints(std::string(bw::ui::displayOrder(c.text))), c.shown) << c.text;
  const std::string latin = "Zoë Ψυχή Дмитрий";
  EXPECT_EQ(bw::ui::displayOrder(latin).data(), latin.data()) << "other scripts pass untouched";

  bw::engine().store.setString("PlayerName", cases[0].text + " " + cases[2].text);
  bw::ui::Widgets w;
  ASSERT_TRUE(w.init());
  ImGui::GetIO().Fonts->Build();
  for (const Case& c : cases) EXPECT_EQ(missing(w, std::string(bw::ui::displayOrder(c.text))), "") << c.text;
}

}  // namespace
