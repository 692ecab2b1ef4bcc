// Surfaces, textures and vertex buffers of the device.
#pragma once

#include <d3d9.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <kestra/com_object.h>
#include <kestra/texture_image.h>

namespace kestra {

class GlDevice;

class Surface final : public ComObject<IDirect3DSurface9> {
 public:
  explicit Surface(const D3DSURFACE_DESC& desc) : desc_(desc) {}
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;

 private:
  D3DSURFACE_DESC desc_;
};

// Vertices kept in memory: with software vertex processing the device reads them when it
// processes a draw, and sends the processed vertices of a whole batch to GL at once.
class VertexBuffer final : public ComObject<IDirect3DVertexBuffer9> {
 public:
  VertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  const std::vector<BYTE>& bytes() const { return bytes_; }

 private:
  std::vector<BYTE> bytes_;
  D3DVERTEXBUFFER_DESC desc_;
  bool locked_ = false;
};

// Indices kept in memory: the device reads them when it processes a draw's vertices.
class IndexBuffer final : public ComObject<IDirect3DIndexBuffer9> {
 public:
  IndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  const std::vector<BYTE>& bytes() const { return bytes_; }
  D3DFORMAT format() const { return desc_.Format; }

 private:
  std::vector<BYTE> bytes_;
  D3DINDEXBUFFER_DESC desc_;
  bool locked_ = false;
};

// A decoded image shared by the textures made from it on one device: its texels until they
// go to GL, then its GL texture.
class TextureImage {
 public:
  ~TextureImage();
  // Binds to the current texture unit, uploading the texels (and freeing them) the first time.
  void bind();
  // The texels of a level: the kept ones, or read back from GL once they were freed.
  std::vector<uint32_t> readLevel(size_t level);
  // The device went away first: the GL name is gone with its context.
  void detach();

  GlDevice* device = nullptr;
  std::vector<TexelLevel> levels;  // sizes always; texels until uploaded
  GLuint name = 0;
  bool uploaded = false;
};

// A 2D texture of 32-bit ARGB texels. A texture made from an image shows the image's shared
// texels; one that is locked to write keeps texels of its own in memory, which go to GL when
// the texture is next drawn after a change. A read-only lock (D3DLOCK_READONLY) changes
// nothing: it reads the texture's own texels, or a copy of the image's kept until its unlock.
class GlTexture final : public ComObject<IDirect3DTexture9> {
 public:
  GlTexture(GlDevice* device, UINT width, UINT height, UINT levels, D3DFORMAT format);
  DWORD GetLevelCount() override { return DWORD(sizes_.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  // Shows the image until the texture is first locked.
  void showImage(std::shared_ptr<TextureImage> image) { image_ = std::move(image); }
  // Binds to the current texture unit, uploading changed texels first.
  void bind();
  // What it samples: the image it shows (shared with every texture showing it), else itself.
  // Textures with one source bind one GL texture.
  const void* source() const { return image_ ? static_cast<const void*>(image_.get()) : this; }
  // Called by a device that goes away first: the GL name is gone with its context.
  void detach();

 private:
  ~GlTexture() override;
  // Texels of its own, made at the first lock that may write, from the image or as zeros.
  void takeOwnTexels();

  struct Size {
    UINT width, height;
  };
  enum class Lock : uint8_t { none, write, read };
  GlDevice* device_;
  D3DFORMAT format_;
  std::vector<Size> sizes_;
  std::vector<Lock> locks_;  // each level's lock
  std::shared_ptr<TextureImage> image_;
  std::vector<std::vector<uint32_t>> own_;   // empty until the first lock that may write
  std::vector<std::vector<uint32_t>> reads_;  // per level: what a read-only lock without own texels sees
  GLuint name_ = 0;
  bool changed_ = true;
};

}  // namespace kestra
