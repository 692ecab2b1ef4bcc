#include "shell/game_globals.h"

GameGlobals globals;
