#include "image_size.h"

#include <SDL_image.h>
#include <strings.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace kestra {
namespace {

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
int32_t le32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool readBytes(SDL_RWops* source, void* out, size_t size) { return SDL_RWread(source, out, 1, size) == size; }

// libjpeg's input from a stream, read as SDL_image's decoder reads it: in 4 KB pieces, and an
// end of image marker in place of the bytes past the stream's end.
struct StreamSource {
  jpeg_source_mgr manager;
  SDL_RWops* stream;
  JOCTET buffer[4096];
};

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info) {
  auto* source = reinterpret_cast<StreamSource*>(info->src);
  size_t count = SDL_RWread(source->stream, source->buffer, 1, sizeof source->buffer);
  if (count == 0) {
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    count = 2;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = count;
  return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
  auto* source = reinterpret_cast<StreamSource*>(info->src);
  while (count > long(source->manager.bytes_in_buffer)) {
    count -= long(source->manager.bytes_in_buffer);
    fillInput(info);
  }
  source->manager.next_input_byte += count;
  source->manager.bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

struct Failure {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
};

void fail(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->escape, 1); }
void quiet(j_common_ptr) {}

// A JPEG's size as libjpeg's own marker reader finds it, the reader SDL_image decodes with: fill
// bytes before markers, the frame types it takes, a second frame header or a missing image are
// read or refused exactly as the decoder does. No pixel is decoded.
bool jpegHeader(SDL_RWops* stream, jpeg_decompress_struct& info, Failure& failure, StreamSource& source) {
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = fail;
  failure.manager.output_message = quiet;
  if (setjmp(failure.escape)) return false;
  jpeg_create_decompress(&info);
  source.manager = {};
  source.manager.init_source = initSource;
  source.manager.fill_input_buffer = fillInput;
  source.manager.skip_input_data = skipInput;
  source.manager.resync_to_restart = jpeg_resync_to_restart;
  source.manager.term_source = termSource;
  source.stream = stream;
  info.src = &source.manager;
  return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

std::optional<std::pair<long, long>> jpegSize(SDL_RWops* stream) {
  jpeg_decompress_struct info{};
  Failure failure;
  auto source = std::make_unique<StreamSource>();
  bool read = jpegHeader(stream, info, failure, *source);
  std::optional<std::pair<long, long>> size;
  if (read) size = std::make_pair(long(info.image_width), long(info.image_height));
  jpeg_destroy_decompress(&info);
  return size;
}

// The fixed headers, read as SDL_image's decoders read them: the PNG decoder takes IHDR only as
// the first chunk, the BMP decoder the 12-byte OS/2 header or a Windows header of 16-bit or
// 32-bit sides (top-down when the height is negative), the TGA decoder the 18-byte header of a
// colour-mapped, true-colour or grey image, plain or run-length coded.
std::optional<std::pair<long, long>> headerSize(SDL_RWops* source, ImageFormat format) {
  uint8_t h[26] = {};
  switch (format) {
    case ImageFormat::Jpeg:
      return jpegSize(source);
    case ImageFormat::Png:
      if (!readBytes(source, h, 24) || h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return std::nullopt;
      return std::make_pair(long(be32(h + 16)), long(be32(h + 20)));
    case ImageFormat::Bmp:
      if (!readBytes(source, h, 22)) return std::nullopt;
      if (le32(h + 14) == 12) return std::make_pair(long(le16(h + 18)), long(le16(h + 20)));
      if (!readBytes(source, h + 22, 4)) return std::nullopt;
      return std::make_pair(long(le32(h + 18)), std::labs(long(le32(h + 22))));
    case ImageFormat::Tga:
      if (!readBytes(source, h, 18) || !((h[2] >= 1 && h[2] <= 3) || (h[2] >= 9 && h[2] <= 11))) return std::nullopt;
      return std::make_pair(long(le16(h + 12)), long(le16(h + 14)));
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageFormat> imageFormat(SDL_RWops* source, const std::string& name) {
  // IMG_Load tries TGA first when the name says so; otherwise every format with a signature
  // is found by it alone (a PNM or PCX file named .png is decoded as PNM or PCX).
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && strcasecmp(name.c_str() + dot + 1, "tga") == 0) return ImageFormat::Tga;
  if (IMG_isBMP(source)) return ImageFormat::Bmp;
  if (IMG_isPNG(source)) return ImageFormat::Png;
  if (IMG_isJPG(source)) return ImageFormat::Jpeg;
  return std::nullopt;
}

std::optional<std::pair<long, long>> declaredImageSize(SDL_RWops* source, ImageFormat format) {
  const Sint64 start = SDL_RWtell(source);
  auto size = headerSize(source, format);
  SDL_RWseek(source, start, RW_SEEK_SET);
  return size;
}

SDL_Surface* decodeAs(SDL_RWops* source, ImageFormat format) {
  switch (format) {
    case ImageFormat::Bmp: return IMG_LoadBMP_RW(source);
    case ImageFormat::Png: return IMG_LoadPNG_RW(source);
    case ImageFormat::Jpeg: return IMG_LoadJPG_RW(source);
    case ImageFormat::Tga: return IMG_LoadTGA_RW(source);
  }
  return nullptr;
}

}  // namespace kestra
