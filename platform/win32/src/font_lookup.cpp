// Font lookup through fontconfig.
#include <kestra/font_lookup.h>
#include <kestra/warm_up.h>

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

namespace kestra {
namespace {

constexpr const char* kWineFontFolder = "/usr/share/wine/fonts";

FcConfig* config() {
  static FcConfig* cfg = FcInitLoadConfigAndFonts();
  return cfg;
}

// fonts-wine installs its faces outside the folders fontconfig scans, and some of them (MS Sans
// Serif) are bitmap faces that the system's configuration rejects; GDI offers them all the same,
// so the folder's fonts are kept in a set of our own. They come from fontconfig's cache of that
// folder, read in place from the mapped cache file: opening each of the folder's files with
// FreeType took longer than the rest of the lookup. Without a valid cache (the first start, or
// the folder changed since) fontconfig scans the folder and writes the cache for the next start,
// as it does for the folders it lists; when the cache cannot be written the scan is used as is.
FcFontSet* wineFonts(FcConfig* cfg) {
  static FcFontSet* set = [cfg] {
    FcCache* cache = FcDirCacheRead(reinterpret_cast<const FcChar8*>(kWineFontFolder), FcFalse, cfg);
    FcFontSet* fonts = cache ? FcCacheCopySet(cache) : nullptr;
    // The cache stays loaded: the set's patterns live in it.
    return fonts ? fonts : FcFontSetCreate();
  }();
  return set;
}

int fcWeight(int gdiWeight) {
  if (gdiWeight <= 0) gdiWeight = 400;
  return FcWeightFromOpenType(gdiWeight > 1000 ? 1000 : gdiWeight);
}

std::optional<FontFile> fileOf(FcPattern* font, int wanted) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
  FontFile out;
  out.path = reinterpret_cast<const char*>(file);
  FcPatternGetInteger(font, FC_INDEX, 0, &out.index);
  FcChar8* family = nullptr;
  if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family)
    out.family = reinterpret_cast<const char*>(family);
  int weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
  out.syntheticBold = wanted >= FC_WEIGHT_BOLD && weight < FC_WEIGHT_DEMIBOLD;
  FcBool scalable = FcTrue;
  FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
  out.scalable = scalable == FcTrue;
  return out;
}

// The installed face of that family whose weight is nearest the one asked for (ties to the
// heavier one; upright before italic, outline or sfnt files before the older bitmap formats), from the system's fonts and fonts-wine's.
std::optional<FontFile> namedFace(FcConfig* cfg, const std::string& face, int wanted, const std::string& language) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  if (!language.empty()) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
  FcObjectSet* fields = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_SCALABLE, FC_FONTFORMAT, nullptr);
  FcFontSet* sets[] = {FcConfigGetFonts(cfg, FcSetSystem), wineFonts(cfg)};
  FcFontSet* fonts = FcFontSetList(cfg, sets, 2, pattern, fields);
  std::optional<FontFile> best;
  int bestDistance = 1 << 30;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(fonts->fonts[i], FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(fonts->fonts[i], FC_SLANT, 0, &slant);
    FcChar8* format = nullptr;
    FcPatternGetString(fonts->fonts[i], FC_FONTFORMAT, 0, &format);
    bool trueType = format && std::string(reinterpret_cast<const char*>(format)) != "PCF" &&
                    std::string(reinterpret_cast<const char*>(format)) != "Windows FNT";
    int distance = std::abs(weight - wanted) * 4 - (weight > wanted ? 2 : 0) + (trueType ? 0 : 1) +
                   (slant != FC_SLANT_ROMAN ? 100000 : 0);
    if (distance < bestDistance) {
      if (auto file = fileOf(fonts->fonts[i], wanted)) {
        best = file;
        bestDistance = distance;
      }
    }
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(fields);
  FcPatternDestroy(pattern);
  return best;
}

std::optional<FontFile> sansFace(FcConfig* cfg, int wanted, const std::string& language) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddInteger(pattern, FC_WEIGHT, wanted);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  if (!language.empty()) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
  FcConfigSubstitute(cfg, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(cfg, pattern, &result);
  std::optional<FontFile> out;
  if (match) {
    out = fileOf(match, wanted);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return out;
}

// Any scalable face at all, of the system's fonts or fonts-wine's, when the sans face is missing
// or only a bitmap one: the one nearest the weight (then the first family by name, so that every
// start takes the same one), one that has the language's glyphs if there is one.
std::optional<FontFile> anyScalableFace(FcConfig* cfg, int wanted, const std::string& language) {
  std::optional<FontFile> best;
  for (bool withLanguage : {true, false}) {
    if (withLanguage && language.empty()) continue;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (withLanguage) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
    FcObjectSet* fields = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_SCALABLE, nullptr);
    FcFontSet* sets[] = {FcConfigGetFonts(cfg, FcSetSystem), wineFonts(cfg)};
    FcFontSet* fonts = FcFontSetList(cfg, sets, 2, pattern, fields);
    int bestDistance = 1 << 30;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(fonts->fonts[i], FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(fonts->fonts[i], FC_SLANT, 0, &slant);
      int distance = std::abs(weight - wanted) * 2 + (slant != FC_SLANT_ROMAN ? 100000 : 0);
      auto file = fileOf(fonts->fonts[i], wanted);
      if (!file) continue;
      if (distance < bestDistance || (distance == bestDistance && best && file->family < best->family)) {
        best = file;
        bestDistance = distance;
      }
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(fields);
    FcPatternDestroy(pattern);
    if (best) return best;
  }
  return best;
}

// Without any scalable face no text can be drawn: the program says so once and goes on.
void reportNoScalableFace() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::fprintf(stderr, "kestra: no scalable font is installed, so text is not drawn (install fonts-dejavu-core)\n");
    std::fflush(stderr);
  });
}

std::mutex& lookupGuard() {
  static std::mutex guard;
  return guard;
}

std::optional<FontFile> lookUp(const std::string& face, int weight, const std::string& language) {
  FcConfig* cfg = config();
  if (!cfg) return std::nullopt;
  int wanted = fcWeight(weight);
  if (!face.empty()) {
    if (auto named = namedFace(cfg, face, wanted, language)) return named;
  }
  // A named face may fall back to a bitmap face (its strikes serve the launcher); the sans face
  // asked for by its empty name must be scalable.
  std::optional<FontFile> sans = sansFace(cfg, wanted, language);
  if (sans && (sans->scalable || !face.empty())) return sans;
  if (auto any = anyScalableFace(cfg, wanted, language)) return any;
  reportNoScalableFace();
  return face.empty() ? std::nullopt : sans;
}

}  // namespace

std::optional<FontFile> findFont(const std::string& face, int weight, const std::string& language) {
  // fontconfig's configuration is not safe to build from two threads at once.
  std::lock_guard<std::mutex> lock(lookupGuard());
  // The fonts installed do not change while the program runs: each question is answered once
  // (a program asks few; the table is emptied if one asks many).
  static std::map<std::tuple<std::string, int, std::string>, std::optional<FontFile>> answers;
  auto key = std::make_tuple(face, weight, language);
  if (auto it = answers.find(key); it != answers.end()) return it->second;
  if (answers.size() >= 64) answers.clear();
  return answers[key] = lookUp(face, weight, language);
}

void primeFontLookup() {
  std::lock_guard<std::mutex> lock(lookupGuard());
  if (FcConfig* cfg = config()) wineFonts(cfg);
}

namespace {

// Reading the font configuration costs the first text a few frames: it is read in the warm-up.
[[maybe_unused]] const bool primed = (warmup::add(nullptr, [](warmup::Clock::time_point) { primeFontLookup(); }), true);

}  // namespace

}  // namespace kestra
