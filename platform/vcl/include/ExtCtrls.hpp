// TImage: a picture on a form.
#pragma once

#include "Controls.hpp"

class TImage : public TControl {
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;
  TPicture* Picture() { return &picture_; }
  // Stretch: the picture scaled to the control's size; otherwise drawn at its own size at the
  // top-left corner. Transparent: pixels of the picture's bottom-left colour are not drawn.
  bool Stretch = false;
  bool Transparent = false;
  void Paint(TCanvas* canvas) override;

 private:
  TPicture picture_;
};
