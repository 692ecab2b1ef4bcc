// The form: layout and the routing of mouse messages to its controls, the same with every
// drawing back end (the window and the painting are the back end's).
#include <algorithm>

#include "Forms.hpp"

namespace {

TShiftState shiftOf(WPARAM keys) {
  TShiftState shift = 0;
  if (keys & MK_SHIFT) shift |= ssShift;
  if (keys & MK_CONTROL) shift |= ssCtrl;
  if (keys & MK_LBUTTON) shift |= ssLeft;
  if (keys & MK_RBUTTON) shift |= ssRight;
  if (keys & MK_MBUTTON) shift |= ssMiddle;
  return shift;
}

bool contains(const TControl* c, int x, int y) {
  return x >= c->Left() && y >= c->Top() && x < c->Left() + c->Width() && y < c->Top() + c->Height();
}

}  // namespace

void TForm::Close() {
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  else
    Hide();
}

void TForm::insertControl(TControl* control) {
  controls_.push_back(control);
  Realign();
  Invalidate();
}

void TForm::removeControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  for (TControl*& p : pressed_)
    if (p == control) p = nullptr;
  if (clicked_ == control) clicked_ = nullptr;
  Invalidate();
}

void TForm::Realign() {
  for (TControl* c : controls_) c->AdjustSize();
  struct {
    int x, y, w, h;
  } rest{0, 0, clientWidth_, clientHeight_};
  for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* c : controls_) {
      if (c->Align() != kind || !c->Visible()) continue;
      switch (kind) {
        case alTop:
          c->placeAt(rest.x, rest.y, rest.w, c->Height());
          rest.y += c->Height();
          rest.h -= c->Height();
          break;
        case alBottom:
          c->placeAt(rest.x, rest.y + rest.h - c->Height(), rest.w, c->Height());
          rest.h -= c->Height();
          break;
        case alLeft:
          c->placeAt(rest.x, rest.y, c->Width(), rest.h);
          rest.x += c->Width();
          rest.w -= c->Width();
          break;
        case alRight:
          c->placeAt(rest.x + rest.w - c->Width(), rest.y, c->Width(), rest.h);
          rest.w -= c->Width();
          break;
        default:
          c->placeAt(rest.x, rest.y, rest.w, rest.h);
          break;
      }
      rest.w = std::max(rest.w, 0);
      rest.h = std::max(rest.h, 0);
    }
  }
}

TControl* TForm::ControlAtPos(int x, int y) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
    if ((*it)->Visible() && contains(*it, x, y)) return *it;
  return nullptr;
}

// The control that has the mouse: the one a held button went down on.
void TForm::mouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TControl* target = nullptr;
  for (TControl* p : pressed_)
    if (p) target = p;
  if (!target) target = ControlAtPos(x, y);
  pressed_[button] = target;
  if (button == mbLeft) clicked_ = target;
  if (target) target->MouseDown(button, shift, x - target->Left(), y - target->Top());
}

// The release goes where the button went down, hidden or not, wherever the pointer is now; a
// left release over that control's rectangle is a click, delivered first.
void TForm::mouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TControl* target = pressed_[button];
  pressed_[button] = nullptr;
  if (!target) return;
  if (button == mbLeft) {
    bool click = clicked_ == target && contains(target, x, y);
    clicked_ = nullptr;
    if (click) target->Click();
  }
  // Controls are freed only with their form, so the target outlives the click's handler.
  target->MouseUp(button, shift, x - target->Left(), y - target->Top());
}

void TForm::mouseMove(TShiftState shift, int x, int y) {
  TControl* target = nullptr;
  for (TControl* p : pressed_)
    if (p) target = p;
  if (!target) target = ControlAtPos(x, y);
  updateCursor(x, y);
  if (target) target->MouseMove(shift, x - target->Left(), y - target->Top());
}

bool TForm::routeMouse(UINT message, WPARAM wParam, LPARAM lParam) {
  // The client position is signed: with the mouse captured it can lie left of or above the window.
  const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
  const TShiftState shift = shiftOf(wParam);
  switch (message) {
    case WM_MOUSEMOVE: mouseMove(shift, x, y); return true;
    case WM_LBUTTONDOWN: mouseDown(mbLeft, shift, x, y); return true;
    case WM_RBUTTONDOWN: mouseDown(mbRight, shift, x, y); return true;
    case WM_MBUTTONDOWN: mouseDown(mbMiddle, shift, x, y); return true;
    case WM_LBUTTONUP: mouseUp(mbLeft, shift, x, y); return true;
    case WM_RBUTTONUP: mouseUp(mbRight, shift, x, y); return true;
    case WM_MBUTTONUP: mouseUp(mbMiddle, shift, x, y); return true;
    default: return false;
  }
}
