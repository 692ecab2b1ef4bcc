// Finding an installed font file for a face name and weight, as GDI's font mapper would: the
// named face when it is installed (its nearest weight), else a sans face of that weight.
// Used by the GDI fonts of the text meshes and by the launcher's toolkit.
#pragma once

#include <optional>
#include <string>

namespace kestra {

struct FontFile {
  std::string path;
  int index = 0;               // face index inside the file (collections)
  std::string family;          // the family fontconfig reports for it
  bool syntheticBold = false;  // bold was asked for and the face found has no bold weight
  bool scalable = true;        // false: a bitmap face, usable only at the sizes of its strikes
};

// An empty face asks for the system's scalable sans face, or any scalable face when there is
// none; with no scalable face installed at all, standard error hears so once.
// weight: GDI's 0..1000 (0 means 400, normal; 700 is bold). language: an RFC 3066 tag such as
// "zh-cn" when the text needs that script, else empty. Fonts of the Windows face names (Tahoma,
// MS Sans Serif) come from fonts-wine's folder, which fontconfig does not list by itself.
std::optional<FontFile> findFont(const std::string& face, int weight, const std::string& language = {});

// Loads fontconfig's configuration and fonts-wine's set now (tens of milliseconds), so that
// the first findFont costs only its match. A program calls it where waiting is free.
void primeFontLookup();

}  // namespace kestra
