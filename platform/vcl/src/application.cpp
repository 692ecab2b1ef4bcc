// The application object: forms and the message loop, the same with every drawing back end
// (its window and the program's file name are the back end's).
#include "Forms.hpp"

namespace {
TApplication theApplication;
}

TApplication* Application = &theApplication;

TApplication::TApplication() : TComponent(nullptr) {}

void TApplication::Initialize() {}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  PostQuitMessage(0);
}

// Handles one waiting message; false when none waits.
bool TApplication::handleMessage() {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

void TApplication::ProcessMessages() {
  while (handleMessage()) {
  }
}

void TApplication::Run() {
  if (mainForm_) mainForm_->Show();
  if (!mainForm_ || !mainForm_->Handle()) return;
  while (!terminated_) {
    if (!handleMessage()) WaitMessage();
  }
}
