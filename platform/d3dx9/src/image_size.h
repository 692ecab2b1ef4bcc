// The pixel size an image file declares in its header, read before the file is decoded so
// that a file claiming a huge picture is refused without allocating for it.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace kestra {

// Width and height from a BMP, PNG, JPEG or TGA header; nullopt when the header cannot be
// read. Other formats also give nullopt.
std::optional<std::pair<long, long>> declaredImageSize(const std::string& path);

}  // namespace kestra
