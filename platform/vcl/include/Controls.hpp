// Components and controls: ownership, bounds, alignment, visibility and the mouse events.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Graphics.hpp"

class TForm;

class TObject {
 public:
  virtual ~TObject() = default;
};

// Owns the components created with it as their owner and frees them with itself.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  TComponent* Owner() const { return owner_; }
  std::string Name;

 protected:
  // Frees the owned components now (a form does so before its window goes).
  void DestroyComponents();

 private:
  TComponent* owner_;
  std::vector<TComponent*> owned_;
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
typedef unsigned TShiftState;  // a set of TShiftStateFlag
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
typedef int TCursor;
constexpr TCursor crDefault = 0;
constexpr TCursor crHandPoint = -21;

typedef std::function<void(TObject* sender)> TNotifyEvent;
typedef std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)> TMouseEvent;
typedef std::function<void(TObject* sender, TShiftState shift, int x, int y)> TMouseMoveEvent;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  // Puts the control on the form, on top of the controls already there.
  void SetParent(TForm* parent);
  TForm* Parent() const { return parent_; }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  TCursor Cursor = crDefault;
  TNotifyEvent OnClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  // Asks the form to draw the control again.
  void Invalidate();

  // Called by the form, positions relative to the control.
  virtual void Click();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  // Draws the control at its place on the form's canvas, clipped to its bounds.
  virtual void Paint(TCanvas* canvas) = 0;
  // A control whose size follows its content takes it here; the form calls it before layout.
  virtual void AdjustSize() {}

 protected:
  // Sets the bounds without asking the form to lay out again (alignment itself uses it).
  friend class TForm;
  void placeAt(int left, int top, int width, int height);

 private:
  TForm* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = alNone;
  bool visible_ = true;
};
