#include "support/temp_folder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <fstream>
#include <sstream>

namespace test {

TempFolder::TempFolder(const std::string& name) {
  root_ = std::filesystem::temp_directory_path() / ("kestra-" + name);
  std::filesystem::remove_all(root_);
  std::filesystem::create_directories(work());
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(work());
}

TempFolder::~TempFolder() {
  std::filesystem::current_path(previous_);
  std::filesystem::remove_all(root_);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string xWithMaterials(int count, const std::vector<std::string>& textures) {
  std::ostringstream s;
  s << "xof 0303txt 0032\nMesh {\n" << count * 3 << ";\n";
  for (int i = 0; i < count; ++i)
    s << i << ".0;0.0;0.0;, " << i << ".0;0.0;1.0;, " << i + 1 << ".0;0.0;0.0;" << (i + 1 < count ? ",\n" : ";\n");
  s << count << ";\n";
  for (int i = 0; i < count; ++i) s << "3;" << i * 3 << "," << i * 3 + 1 << "," << i * 3 + 2 << ";" << (i + 1 < count ? ",\n" : ";\n");
  s << "MeshMaterialList {\n" << count << ";\n" << count << ";\n";
  for (int i = 0; i < count; ++i) s << i << (i + 1 < count ? ",\n" : ";\n");
  for (int i = 0; i < count; ++i) {
    s << "Material {\n0.5;0.25;0.75;1.0;;\n1.0;\n0.0;0.0;0.0;;\n0.0;0.0;0.0;;\n";
    if (size_t(i) < textures.size() && textures[i] != "-") s << "TextureFilename { \"" << textures[i] << "\"; }\n";
    s << "}\n";
  }
  s << "}\n}\n";
  return s.str();
}

void writePng(const std::filesystem::path& path, uint32_t argb) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int i = 0; i < 4; ++i) static_cast<uint32_t*>(s->pixels)[i] = argb;
  IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
}

}  // namespace test
