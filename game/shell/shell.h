// The game program's window, its main loop and the frame it runs.
#pragma once

#include <windows.h>

class EnemyFleet;
class EnemyShotList;
class GameRules;
class PlayerShip;
class PlayerShotList;
class StarField;

LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window class "Name" and the full-screen popup window (stored in gameWindow), shown
// and updated. Returns the window, or null when it cannot be made.
HWND createGameWindow(HINSTANCE instance);

// What one pass of the main loop did.
enum class LoopPass { Quit, Message, Idle, Frame };

// The game objects that the entry creates, owns and deletes.
struct GameObjects {
  PlayerShip* ship = nullptr;
  PlayerShotList* playerShots = nullptr;
  EnemyFleet* fleet = nullptr;
  EnemyShotList* enemyShots = nullptr;
  GameRules* rules = nullptr;
  StarField* stars = nullptr;
};

// Deletes the objects (and leaves the pointers null).
void deleteGameObjects(GameObjects& objects);

struct MainLoop {
  GameObjects objects;
  MSG message{};
  DWORD previousFrameTick = 0;  // start tick of the last frame, for the 4 ms pacing
  int exitCode = 0;
};

// One pass: a message, or a paced frame while the game window is in the foreground.
LoopPass mainLoopPass(MainLoop& loop);

// Passes until the loop ends; returns the exit code.
int runMainLoop(MainLoop& loop);
