// Components, controls, images and labels: what does not depend on how they are drawn.
#include <algorithm>

#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "StdCtrls.hpp"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->owned_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) {
    auto& list = owner_->owned_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void TComponent::DestroyComponents() {
  while (!owned_.empty()) delete owned_.back();  // each removes itself from the list
}

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  if (parent_) parent_->removeControl(this);
}

void TControl::SetParent(TForm* parent) {
  if (parent_ == parent) return;
  if (parent_) parent_->removeControl(this);
  parent_ = parent;
  if (parent_) parent_->insertControl(this);
}

void TControl::placeAt(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  placeAt(left, top, width, height);
  if (parent_) {
    parent_->Realign();
    parent_->Invalidate();
  }
}

void TControl::SetAlign(TAlign align) {
  align_ = align;
  if (parent_) parent_->Realign();
}

void TControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (parent_) {
    if (align_ != alNone) parent_->Realign();
    parent_->Invalidate();
  }
}

void TControl::Invalidate() {
  if (parent_) parent_->Invalidate();
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

TImage::TImage(TComponent* owner) : TControl(owner) { placeAt(0, 0, 105, 105); }

TImage::~TImage() = default;

bool TLabel::fontStale() const {
  return !font_ || Font.Name != fontOpened_.Name || Font.Height != fontOpened_.Height ||
         (Font.Style & fsBold) != (fontOpened_.Style & fsBold);
}

void TLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  AdjustSize();
  Invalidate();
}

void TLabel::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  AdjustSize();
}
