// Font lookup in the browser: there is no fontconfig and no system font folder, so the faces the
// programs ask for come with their data, in /fonts (platform/browser/browser.cmake copies the
// same files from Debian's font packages), and this table stands in for GDI's font mapper:
// the named face at its nearest weight, else the sans face (bold only: no text of the programs
// needs its regular weight, which would be 0.4 MB more to download). No face for Chinese text is
// bundled: the texts that need one (the message boxes) are drawn by the page.
#include <kestra/font_lookup.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kestra {
namespace {

struct Bundled {
  const char* face;  // "" is the sans face
  int weight;        // GDI's
  const char* file;
  const char* family;
  bool scalable;
};

constexpr Bundled kBundled[] = {
    {"Tahoma", 400, "/fonts/tahoma.ttf", "Tahoma", true},
    {"Tahoma", 700, "/fonts/tahomabd.ttf", "Tahoma", true},
    {"MS Sans Serif", 400, "/fonts/ms_sans_serif.ttf", "MS Sans Serif", false},
    {"", 700, "/fonts/DejaVuSans-Bold.ttf", "DejaVu Sans", true},
};

bool present(const char* file) {
  struct stat st;
  return ::stat(file, &st) == 0 && S_ISREG(st.st_mode);
}

// The bundled face of that name nearest the weight (ties to the heavier one), as fontconfig's
// lookup picks among a family's files.
std::optional<FontFile> nearest(const std::string& face, int wanted) {
  const Bundled* best = nullptr;
  int bestDistance = 1 << 30;
  for (const Bundled& b : kBundled) {
    if (strcasecmp(b.face, face.c_str()) != 0 || !present(b.file)) continue;
    const int distance = std::abs(b.weight - wanted) * 2 - (b.weight > wanted ? 1 : 0);
    if (distance < bestDistance) {
      best = &b;
      bestDistance = distance;
    }
  }
  if (!best) return std::nullopt;
  FontFile out;
  out.path = best->file;
  out.family = best->family;
  out.syntheticBold = wanted >= 700 && best->weight < 600;
  out.scalable = best->scalable;
  return out;
}

}  // namespace

std::optional<FontFile> findFont(const std::string& face, int weight, const std::string&) {
  const int wanted = weight <= 0 ? 400 : weight > 1000 ? 1000 : weight;
  if (!face.empty()) {
    if (auto named = nearest(face, wanted)) return named;
  }
  if (auto sans = nearest("", wanted)) return sans;
  static std::once_flag once;
  std::call_once(once, [] {
    std::fprintf(stderr, "kestra: the page's data holds no fonts, so text is not drawn\n");
  });
  return std::nullopt;
}

void primeFontLookup() {}  // the table needs no loading

}  // namespace kestra
