#include "resources.h"

#include <algorithm>

#include "gl_device.h"

namespace kestra {

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = desc_;
  return D3D_OK;
}

VertexBuffer::VertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : bytes_(length, 0), desc_{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf} {}

// Draws read the bytes as they are made, so no lock, read-only (D3DLOCK_READONLY) or not, has
// anything to mark changed.
HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD) {
  if (!data) return D3DERR_INVALIDCALL;
  *data = nullptr;
  // Offset and size 0 lock the whole buffer.
  if (offset > bytes_.size() || (size != 0 && size > bytes_.size() - offset)) return D3DERR_INVALIDCALL;
  *data = bytes_.data() + offset;
  locked_ = true;
  return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = desc_;
  return D3D_OK;
}

IndexBuffer::IndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : bytes_(length, 0), desc_{format, D3DRTYPE_INDEXBUFFER, usage, pool, length} {}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD) {
  if (!data) return D3DERR_INVALIDCALL;
  *data = nullptr;
  if (offset > bytes_.size() || (size != 0 && size > bytes_.size() - offset)) return D3DERR_INVALIDCALL;
  *data = bytes_.data() + offset;
  locked_ = true;
  return D3D_OK;
}

HRESULT IndexBuffer::Unlock() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = desc_;
  return D3D_OK;
}

namespace {

// Uploads a mip chain to the bound texture; null texels leave a level undefined. X8R8G8B8 has
// no alpha: its texels read as opaque.
void uploadLevels(const GlProfile& profile, const std::vector<std::pair<UINT, UINT>>& sizes,
                  const std::vector<const uint32_t*>& texels, D3DFORMAT format) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(sizes.size() - 1));
  for (size_t i = 0; i < sizes.size(); ++i)
    profile.texImage(GLint(i), GLsizei(sizes[i].first), GLsizei(sizes[i].second), texels[i],
                     format == D3DFMT_X8R8G8B8);
}

}  // namespace

TextureImage::~TextureImage() {
  if (name) glDeleteTextures(1, &name);  // a live device's context is current (~GlTexture)
}

void TextureImage::bind() {
  if (uploaded) {
    glBindTexture(GL_TEXTURE_2D, name);
    return;
  }
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  std::vector<std::pair<UINT, UINT>> sizes;
  std::vector<const uint32_t*> texels;
  for (const TexelLevel& l : levels) {
    sizes.emplace_back(l.width, l.height);
    texels.push_back(l.texels.data());
  }
  uploadLevels(device->profile(), sizes, texels, D3DFMT_A8R8G8B8);
  for (TexelLevel& l : levels) std::vector<uint32_t>().swap(l.texels);
  uploaded = true;
}

std::vector<uint32_t> TextureImage::readLevel(size_t level) {
  const TexelLevel& l = levels[level];
  if (!uploaded) return l.texels;
  std::vector<uint32_t> texels(size_t(l.width) * l.height, 0);
  if (!device || !name) return texels;
  device->makeCurrent();
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  device->profile().readTexture(name, GLint(level), GLsizei(l.width), GLsizei(l.height), texels.data());
  device->textureChanged();  // the binding of unit 0 is no longer the device's
  return texels;
}

void TextureImage::detach() {
  if (name) glDeleteTextures(1, &name);
  name = 0;
  device = nullptr;
}

std::shared_ptr<TextureImage> makeTextureImage(IDirect3DDevice9* device, std::vector<TexelLevel> levels) {
  if (!device || levels.empty()) return nullptr;
  for (size_t i = 0; i < levels.size(); ++i) {
    const TexelLevel& l = levels[i];
    const TexelLevel& first = levels[0];
    UINT w = first.width, h = first.height;
    for (size_t k = 0; k < i; ++k) w = std::max(1u, w / 2), h = std::max(1u, h / 2);
    if (l.width != w || l.height != h || l.texels.size() != size_t(w) * h) return nullptr;
  }
  auto image = std::make_shared<TextureImage>();
  image->device = static_cast<GlDevice*>(device);
  image->levels = std::move(levels);
  return image;
}

bool textureImageUsable(const std::shared_ptr<TextureImage>& image, IDirect3DDevice9* device) {
  return image && device && image->device == static_cast<GlDevice*>(device);
}

HRESULT createTextureFromImage(IDirect3DDevice9* device, const std::shared_ptr<TextureImage>& image,
                               IDirect3DTexture9** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!textureImageUsable(image, device)) return D3DERR_INVALIDCALL;
  IDirect3DTexture9* created = nullptr;
  HRESULT hr = device->CreateTexture(image->levels[0].width, image->levels[0].height, UINT(image->levels.size()), 0,
                                     D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &created, nullptr);
  if (FAILED(hr)) return hr;
  if (created->GetLevelCount() != image->levels.size()) {
    created->Release();
    return D3DERR_INVALIDCALL;
  }
  static_cast<GlTexture*>(created)->showImage(image);
  *texture = created;
  return D3D_OK;
}

GlTexture::GlTexture(GlDevice* device, UINT width, UINT height, UINT levels, D3DFORMAT format)
    : device_(device), format_(format), locks_(levels, Lock::none), reads_(levels) {
  for (UINT i = 0; i < levels; ++i) {
    sizes_.push_back(Size{width, height});
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
  }
}

GlTexture::~GlTexture() {
  if (device_) {
    device_->makeCurrent();
    if (name_) glDeleteTextures(1, &name_);
    image_.reset();  // the last texture of an image deletes its GL texture here
    device_->forgetTexture(this);
  }
}

void GlTexture::detach() {
  if (name_) glDeleteTextures(1, &name_);
  name_ = 0;
  if (image_) image_->detach();
  device_ = nullptr;
}

HRESULT GlTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= sizes_.size()) return D3DERR_INVALIDCALL;
  *desc = D3DSURFACE_DESC{format_, D3DRTYPE_SURFACE, 0, D3DPOOL_MANAGED, D3DMULTISAMPLE_NONE, 0,
                          sizes_[level].width, sizes_[level].height};
  return D3D_OK;
}

void GlTexture::takeOwnTexels() {
  if (!own_.empty()) return;
  for (size_t i = 0; i < sizes_.size(); ++i)
    own_.push_back(image_ ? image_->readLevel(i) : std::vector<uint32_t>(size_t(sizes_[i].width) * sizes_[i].height, 0));
  image_.reset();
  changed_ = true;
}

// Direct3D refuses a second lock of a level that is locked.
HRESULT GlTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (!locked || level >= sizes_.size() || locks_[level] != Lock::none) return D3DERR_INVALIDCALL;
  const Size& l = sizes_[level];
  size_t x = 0, y = 0;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > LONG(l.width) || rect->bottom > LONG(l.height) ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return D3DERR_INVALIDCALL;
    x = size_t(rect->left);
    y = size_t(rect->top);
  }
  uint32_t* texels;
  if (!(flags & D3DLOCK_READONLY)) {
    takeOwnTexels();
    texels = own_[level].data();
    locks_[level] = Lock::write;
  } else {
    // A texture that shows an image goes on showing it, its GL texture still shared: the
    // lock reads a copy.
    if (own_.empty())
      reads_[level] = image_ ? image_->readLevel(level) : std::vector<uint32_t>(size_t(l.width) * l.height, 0);
    texels = own_.empty() ? reads_[level].data() : own_[level].data();
    locks_[level] = Lock::read;
  }
  locked->Pitch = INT(l.width * 4);
  locked->pBits = texels + y * l.width + x;
  return D3D_OK;
}

// Direct3D answers D3D_OK for a level that is not locked too; only a lock that may have
// written sends the texels to GL again.
HRESULT GlTexture::UnlockRect(UINT level) {
  if (level >= sizes_.size()) return D3DERR_INVALIDCALL;
  const Lock lock = locks_[level];
  locks_[level] = Lock::none;
  std::vector<uint32_t>().swap(reads_[level]);
  if (lock != Lock::write) return D3D_OK;
  changed_ = true;
  if (device_) device_->textureChanged();
  return D3D_OK;
}

void GlTexture::bind() {
  if (image_) {
    image_->bind();
    return;
  }
  if (!name_) glGenTextures(1, &name_);
  glBindTexture(GL_TEXTURE_2D, name_);
  if (!changed_) return;
  std::vector<std::pair<UINT, UINT>> sizes;
  std::vector<const uint32_t*> texels;
  for (size_t i = 0; i < sizes_.size(); ++i) {
    sizes.emplace_back(sizes_[i].width, sizes_[i].height);
    texels.push_back(own_.empty() ? nullptr : own_[i].data());
  }
  uploadLevels(device_->profile(), sizes, texels, format_);
  changed_ = false;
}

}  // namespace kestra
