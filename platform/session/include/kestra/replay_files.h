// Layer-only: the files of recorded games. A save replaces the whole file at once, so a file is
// always a whole recording (the earlier one when a save fails); each game recorded into the
// state folder has a file of its own there, and last.replay is a link to the newest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestra::replay {

// No recording the game makes comes near this: a 20-minute game takes about 150 kB, so 16 MB
// is more than a day and a half of play in one sitting. A larger file is refused before it is
// read, and a recording stops growing there.
constexpr long long kMaxReplayBytes = 16ll << 20;

// Games of the state folder kept: the newest kGamesAlwaysKept always, then older ones while all of
// them together stay within kGamesBytes, at most kGamesAtMost in all.
constexpr size_t kGamesAlwaysKept = 10;
constexpr size_t kGamesAtMost = 50;
constexpr long long kGamesBytes = 16ll << 20;

constexpr char kLastName[] = "last.replay";

// Whether a recording may be saved at path: a regular file or a name that does not exist yet
// (a link is followed); a device, a pipe, a socket or a folder is left as it is (why says so).
bool recordable(const std::string& path, std::string& why);

// The name path stands for once its links are followed, as a write through the link would
// reach it: the file a link names, even one that does not exist yet (then it is made there).
// path itself when it is no link, or a chain of more than 40.
std::string followLinks(const std::string& path);

// Replaces path with bytes whole (replaceWhole, files.h) when it is still recordable. On
// failure path keeps what it held and why says what failed.
bool saveWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why);

// A name of its own for a game started now in folder: game-<UTC date and time>-<process>.replay.
std::string newGamePath(const std::string& folder);

// Makes folder/last.replay a link to the game file (replaced at once, by a rename). A regular
// last.replay (from a game that saved there itself) first becomes a game file of its own.
bool pointLastAt(const std::string& gamePath, std::string& why);

// Removes the games of folder beyond those kept (the oldest first by modification time), never
// the file keep.
void pruneGames(const std::string& folder, const std::string& keep);

}  // namespace kestra::replay
