// The pause of the game's session: P, the Pause key or a pad's start button stop the game
// (its window is not in front for it) and show "PAUSED" over its last picture.
#pragma once

namespace kestra {

// Pausing is offered to the program started by the session's main (not while it plays a replay).
void enablePause();
bool pauseEnabled();
bool paused();

}  // namespace kestra
