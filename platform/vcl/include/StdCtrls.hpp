// TLabel: one line of text on a form.
#pragma once

#include <memory>

#include "Controls.hpp"

// A font opened by the drawing back end for a label.
class TFontResource;

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  ~TLabel() override;
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);  // UTF-8
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);
  TFont Font;
  TColor Color = clBtnFace;
  bool Transparent = false;  // false: the label's rectangle is filled with Color first
  void Paint(TCanvas* canvas) override;
  void AdjustSize() override;

 private:
  // The font the caption is drawn with, opened again when Font changed; null when no face can
  // be found.
  TFontResource* fontResource();
  // Whether Font names another face, height or weight than the font opened (or none is open).
  bool fontStale() const;
  std::string caption_;
  bool autoSize_ = true;
  std::unique_ptr<TFontResource> font_;
  TFont fontOpened_;
};
