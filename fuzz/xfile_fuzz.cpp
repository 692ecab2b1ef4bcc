// Any bytes as a .x file: the reader and the mesh builder must fail cleanly with a failure code
// or build a mesh within the 16-bit vertex limit whose indices all name vertices that exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../platform/d3dx9/src/xfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  HRESULT error = S_OK;
  auto objects = kestra::xfile::parse(bytes, &error);
  if (!objects) {
    if (error >= 0) std::abort();
    return 0;
  }
  auto mesh = kestra::xfile::buildMesh(*objects, 0xFFFF, &error);
  if (!mesh) {
    if (error >= 0) std::abort();
    return 0;
  }
  if (mesh->vertices.size() > 0xFFFF) std::abort();
  // The per-vertex extras cover every vertex, so the mesh's vertex bytes can be laid out.
  if (mesh->speculars.size() != (mesh->hasSpecular ? mesh->vertices.size() : 0)) std::abort();
  const size_t moreUvs = mesh->texSets > 1 ? 2 * (mesh->texSets - 1) : 0;
  if (mesh->texSets > 8 || mesh->moreUvs.size() != mesh->vertices.size() * moreUvs) std::abort();
  for (uint32_t index : mesh->indices)
    if (index >= mesh->vertices.size()) std::abort();
  for (uint32_t attribute : mesh->attributes)
    if (attribute >= mesh->materials.size()) std::abort();
  return 0;
}
