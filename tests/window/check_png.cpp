// Checks a screenshot: a real picture (many colours, none covering nearly all
// of it) and, at given points, the colour a widget's layout puts there; a
// "count" check wants at least MIN pixels of a colour inside a rectangle
// (rain streaks or snowflakes over the road, wherever each one falls).
//   check_png FILE [X Y R G B TOLERANCE | count X0 Y0 X1 Y1 R G B TOLERANCE MIN]...
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: check_png FILE [X Y R G B TOLERANCE | count X0 Y0 X1 Y1 R G B TOLERANCE MIN]...\n");
    return 2;
  }
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(argv[1], &w, &h, &n, 3);
  if (!px) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  int bad = 0;
  std::map<unsigned, long> counts;
  for (long i = 0; i < static_cast<long>(w) * h; ++i)
    ++counts[static_cast<unsigned>(px[i * 3]) << 16 | static_cast<unsigned>(px[i * 3 + 1]) << 8 | px[i * 3 + 2]];
  long most = 0;
  for (auto& [c, k] : counts) most = k > most ? k : most;
  double share = static_cast<double>(most) / (static_cast<double>(w) * h);
  if (counts.size() < 64 || share > 0.85) {
    std::fprintf(stderr, "%s: not a real picture (%zu colours, the commonest covers %.0f%%)\n", argv[1], counts.size(), share * 100);
    ++bad;
  }
  auto near = [&](const unsigned char* p, const int want[3], int tol) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(p[c] - want[c]) > tol) return false;
    return true;
  };
  for (int a = 2; a < argc;) {
    if (!std::strcmp(argv[a], "count")) {
      if (a + 9 >= argc) {
        std::fprintf(stderr, "count X0 Y0 X1 Y1 R G B TOLERANCE MIN: too few numbers\n");
        return 2;
      }
      int x0 = std::max(0, std::atoi(argv[a + 1])), y0 = std::max(0, std::atoi(argv[a + 2]));
      int x1 = std::min(w, std::atoi(argv[a + 3])), y1 = std::min(h, std::atoi(argv[a + 4]));
      int want[3] = {std::atoi(argv[a + 5]), std::atoi(argv[a + 6]), std::atoi(argv[a + 7])};
      int tol = std::atoi(argv[a + 8]);
      long min = std::atol(argv[a + 9]), found = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) found += near(px + (static_cast<long>(y) * w + x) * 3, want, tol);
      if (found < min) {
        std::fprintf(stderr, "%s: in %d,%d-%d,%d expected at least %ld pixels near %d %d %d, found %ld\n", argv[1], x0, y0, x1,
                     y1, min, want[0], want[1], want[2], found);
        ++bad;
      }
      a += 10;
      continue;
    }
    if (a + 5 >= argc) {
      std::fprintf(stderr, "X Y R G B TOLERANCE: too few numbers\n");
      return 2;
    }
    int x = std::atoi(argv[a]), y = std::atoi(argv[a + 1]);
    int want[3] = {std::atoi(argv[a + 2]), std::atoi(argv[a + 3]), std::atoi(argv[a + 4])};
    int tol = std::atoi(argv[a + 5]);
    a += 6;
    if (x < 0 || y < 0 || x >= w || y >= h) {
      std::fprintf(stderr, "%s: point %d,%d is outside the %dx%d picture\n", argv[1], x, y, w, h);
      ++bad;
      continue;
    }
    const unsigned char* p = px + (static_cast<long>(y) * w + x) * 3;
    for (int c = 0; c < 3; ++c)
      if (std::abs(p[c] - want[c]) > tol) {
        std::fprintf(stderr, "%s: at %d,%d expected %d %d %d, got %d %d %d\n", argv[1], x, y, want[0], want[1], want[2], p[0], p[1], p[2]);
        ++bad;
        break;
      }
  }
  stbi_image_free(px);
  if (!bad) std::printf("%s: ok (%zu colours)\n", argv[1], counts.size());
  return bad ? 1 : 0;
}
