// The file services every room uses for the player's and the program's own files (recordings,
// what is kept between runs, the data files): a regular file of bounded size opened for reading
// without ever waiting on it, and a file replaced whole.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace kestra {

// The folder of a path ("." for a bare name, "/" at the root) and its last part.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

// A file name as the programs write it ('\' between folders) as a path here: when the exact
// name does not exist, each part is matched without regard to letter case, as on Windows. A
// name that matches nothing comes back with its separators converted.
std::string resolvePath(const char* windowsPath);

// A descriptor of the regular file at path (a link is followed), opened for reading, or -1: a
// folder, a pipe, a device or a file over maxBytes is refused. The open never waits (a pipe put
// in the file's place would otherwise block until a writer comes), and what was opened is
// checked again.
int openRegularDescriptor(const std::string& path, long long maxBytes);
// The same as a stream in binary mode, or null.
FILE* openRegularFile(const std::string& path, long long maxBytes);

// Makes folder and the folders above it; false, with why, when one cannot be made.
bool makeFolders(const std::string& folder, std::string& why);

// Replaces the file at path with size bytes, whole: a temporary file of this process beside
// it is written, flushed to disk and renamed over path, then the folder is flushed, so a
// reader, a crash or a power cut finds the earlier file or the new one, never a part of one,
// and a write that fails (a full disk) leaves the earlier file as it was. The folders are made.
// Whatever holds the name is replaced, a link too: the caller decides what may be. False, with
// why, when the file could not be replaced.
bool replaceWhole(const std::string& path, const void* bytes, size_t size, std::string& why);

}  // namespace kestra
