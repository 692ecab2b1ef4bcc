// Image files as the texture loader takes them: the format SDL_image's own detection finds
// (only BMP, PNG, JPEG and TGA are taken), and the pixel size the format's header declares,
// read before the file is decoded so that a file claiming a huge picture is refused without
// allocating for it.
#pragma once

#include <SDL.h>
#include <kestra/texture_image.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestra {

enum class ImageFormat { Bmp, Png, Jpeg, Tga };

// The format of the image in source (named name) as SDL_image's loader decides it: a format
// with a signature by its signature, whatever the name; TGA, which has none, by the name's
// extension. nullopt for the formats the layer does not take. The read position is kept.
std::optional<ImageFormat> imageFormat(SDL_RWops* source, const std::string& name);

// Width and height from the header of an image of that format at source's start; nullopt when
// the header cannot be read. The read position is put back to the start.
std::optional<std::pair<long, long>> declaredImageSize(SDL_RWops* source, ImageFormat format);

// The decoder of that format itself, so that what is decoded is what the header check read:
// the surface (the caller frees it), or null when the picture does not decode.
SDL_Surface* decodeAs(SDL_RWops* source, ImageFormat format);

// Decodes the image in source (named name, for its extension) into a full mip chain: each
// level the rounded mean of the 2 x 2 texels it covers. nullopt for a format the layer does not
// take, a declared size over 8192 on a side, or a picture that does not decode.
std::optional<std::vector<TexelLevel>> decodeImage(SDL_RWops* source, const std::string& name);

}  // namespace kestra
