// The device's side of the variant cache: the variants of earlier runs made at creation, and
// the ones this run draws with noted for the next.
#include <chrono>
#include <algorithm>
#include <vector>

#include <kestra/d3d9_layer.h>
#include <kestra/hooks.h>

#include "gl_device.h"

namespace kestra {

void GlDevice::warmUpVariants(warmup::Clock::time_point deadline) {
  if (variantCache_.load()) variantsUnsaved_ = true;  // none when nothing is kept
  program_.onUse = [this](const ProgramKey& key, bool made) { noteVariant(key, made); };
  cachingVariants_ = hooks::caching();
  if (variantCache_.entries().empty()) return;
  // Stand-in textures of the kinds the variants sampled: the rasteriser's code depends on the
  // alpha swizzle and on whether there are mipmaps, not on the texels.
  GLuint textures[2][2] = {};
  const uint32_t texels[4] = {};
  auto standIn = [&](uint32_t swizzle, bool mipmapped) {
    GLuint& name = textures[swizzle == GL_ONE][mipmapped];
    if (!name) {
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      profile_.texImage(0, 2, 2, texels, swizzle == GL_ONE);
      if (mipmapped) profile_.texImage(1, 1, 1, texels, swizzle == GL_ONE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipmapped ? 1 : 0);
    }
    return name;
  };
  cachingVariants_ = false;
  // Three vertices at one point: a triangle of no area and a point, drawn with an empty
  // scissor, so nothing reaches the picture.
  std::vector<uint8_t> zeros(3 * sizeof(BatchVertex), 0);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  streamInto(GL_ARRAY_BUFFER, vertexBufferBytes_, zeros.data(), zeros.size());
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 0, 0);
  const std::vector<CachedVariant> entries = variantCache_.entries();
  // Past the deadline the rest are made when they are drawn with, as without a cache.
  for (const CachedVariant& entry : entries) {
    if (warmup::Clock::now() > deadline) break;
    applyPipelineState(entry.pipeline, sampler_, profile_);
    for (int u = 0; u < kTextureUnits; ++u) {
      glActiveTexture(GLenum(GL_TEXTURE0 + u));
      glBindTexture(GL_TEXTURE_2D, entry.pipeline.alphaSwizzle[u]
                                       ? standIn(entry.pipeline.alphaSwizzle[u], entry.pipeline.mipmapped[u] != 0)
                                       : 0);
    }
    if (!program_.use(entry.program)) {
      variantCache_.drop(entry);  // the driver refuses it now: it is not tried again
      variantsUnsaved_ = true;
      continue;
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDrawArrays(GL_POINTS, 0, 1);
    ++variantsWarmed_;
  }
  for (int u = kTextureUnits - 1; u >= 0; --u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glDeleteTextures(4, &textures[0][0]);
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  // Every piece of GL state goes back to the device's at the first draw.
  state_.dirty = kDirtyAll;
  cachingVariants_ = true;
}

void GlDevice::warmUpPicture() {
  // The first clear of the whole buffer (the memory's first touch), the first clears of a part
  // (the driver draws those with shaders of its own) and the first swap (the window system's
  // image) are each worth a few frames: they happen here, on a black picture.
  const GLsizei w = GLsizei(params_.BackBufferWidth), h = GLsizei(params_.BackBufferHeight);
  const GLbitfield depth = hasDepth_ ? GL_DEPTH_BUFFER_BIT : 0;
  glEnable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 1);
  profile_.clearDepth(1.0f);
  glScissor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glClear(GL_COLOR_BUFFER_BIT | depth);
  glScissor(0, 0, w, h);
  glClear(GL_COLOR_BUFFER_BIT | depth);
  if (hooks::pictures().copiesPictures()) copyPicture();  // the kept picture's buffer, made now
  if (!onscreen_) presentOffscreen();
  SDL_GL_SwapWindow(window_);
  if (onscreen_) glClear(GL_COLOR_BUFFER_BIT | depth);  // the window's buffer after a swap is undefined
  state_.dirty = kDirtyAll;
}

void GlDevice::noteVariant(const ProgramKey& key, bool made) {
  if (!cachingVariants_) return;
  // Reading GL's state back costs a few dozen calls: a batch drawn with the variant and the
  // state of the last one noted is not looked at again.
  if (made && key == notedKey_ && pipelineChanges_ == notedChanges_) return;
  // Where each query is a round trip (WebGL) a key is noted with the state of its first use
  // only: the next start warms it with that state, and another state is made when it is used.
  if (made && !profile_.cheapStateQueries) {
    if (std::find(notedOnce_.begin(), notedOnce_.end(), key) != notedOnce_.end()) return;
    notedOnce_.push_back(key);
  }
  notedKey_ = key;
  notedChanges_ = pipelineChanges_;
  CachedVariant entry{key, currentPipelineState(int(key.fragment.textureUnits), profile_)};
  if (!made) {
    variantCache_.drop(entry);
    variantsUnsaved_ = true;
  } else if (variantCache_.add(entry)) {
    variantsUnsaved_ = true;
  }
}

void GlDevice::saveVariants() {
  if (!variantsUnsaved_ || !hooks::caching()) return;
  variantsUnsaved_ = false;
  variantsSavedAt_ = presents_;
  variantCache_.save();  // variants that cannot be kept cost the next start its warm-up only
}

VariantCounts variantCounts(IDirect3DDevice9* device) {
  if (!device) return {};
  GlDevice* gl = asGlDevice(device);
  return {gl->variantsMade(), gl->variantsWarmed()};
}

}  // namespace kestra
