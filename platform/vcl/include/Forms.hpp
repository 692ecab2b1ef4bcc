// The form (a top-level window) and the application object.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Controls.hpp"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable };
enum TPosition { poDesigned, poScreenCenter };

class TForm : public TComponent {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  std::string Caption;  // UTF-8; the window's title
  TFormBorderStyle BorderStyle = bsSizeable;
  TPosition Position = poDesigned;
  TColor Color = clBtnFace;
  TFont Font;
  int PixelsPerInch = 96;
  int Left = 0, Top = 0;
  void SetClientSize(int width, int height);
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }

  // The window, made on first use; null when no display can be opened.
  HWND Handle();
  void Show();
  void Hide();
  bool Visible() const { return visible_; }
  // Closing the main form ends the application; another form is hidden.
  void Close();
  void Invalidate();

  // The topmost visible control at a client position, or null.
  TControl* ControlAtPos(int x, int y) const;
  // Places the aligned controls: alTop, alBottom, alLeft, alRight, then alClient, each kind in
  // creation order, every one taking its band from what the earlier ones left.
  void Realign();

  // Draws the form now and shows it.
  void PaintNow();
  // Layer-only, for tests: draws the form and reads its client area back as 0xRRGGBB, top row
  // first; empty when the form has no window.
  std::vector<uint32_t> PaintToPixels();

 private:
  friend class TControl;
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void mouseDown(TMouseButton button, TShiftState shift, int x, int y);
  void mouseUp(TMouseButton button, TShiftState shift, int x, int y);
  void mouseMove(TShiftState shift, int x, int y);
  // Routes a mouse message to the controls; false for another message.
  bool routeMouse(UINT message, WPARAM wParam, LPARAM lParam);
  void updateCursor(int x, int y);
  void insertControl(TControl* control);
  void removeControl(TControl* control);

  std::vector<TControl*> controls_;  // creation order: later ones lie on top
  HWND handle_ = nullptr;
  std::unique_ptr<TCanvas> canvas_;  // the back end's drawing surface of the window
  int clientWidth_ = 300, clientHeight_ = 200;
  bool visible_ = false;
  TControl* pressed_[3] = {};   // where each mouse button went down, until it comes up
  TControl* clicked_ = nullptr;  // where the left button went down, for the click
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;
  void Initialize();
  // Creates a form owned by the application; the first one created is the main form.
  template <class T>
  void CreateForm(T*& reference) {
    reference = new T(this);
    if (!mainForm_) mainForm_ = reference;
  }
  // Shows the main form and handles messages until Terminate.
  void Run();
  // Handles every message waiting, then returns.
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return terminated_; }
  TForm* MainForm() const { return mainForm_; }
  // The program's own full file name.
  std::string ExeName() const;
  // The application's own (hidden) window.
  HWND Handle();
  std::string Title;

 private:
  bool handleMessage();
  TForm* mainForm_ = nullptr;
  HWND handle_ = nullptr;
  bool terminated_ = false;
};

extern TApplication* Application;
