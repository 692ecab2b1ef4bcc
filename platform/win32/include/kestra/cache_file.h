// What the layer keeps between runs in the user's cache folder, so that a program's next start
// does in its first pause what this one did in its first frames: files of fixed-size records,
// read with every limit checked and written atomically, and the list of warm-up work that the
// graphics device runs in the program's first pause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestra {

// A kind of record file: 16 bytes of magic, the version word (the kind's version in its low 16
// bits, the layout all kinds share in its high 16), the record size, the count, the records, and
// the CRC-32 of the records (numbers are 4 bytes, least significant first). A file of another
// magic, version or record size, a cut one, one whose checksum differs or one of more than
// maxRecords records is refused.
struct RecordFileFormat {
  char magic[16];
  uint16_t version;
  size_t recordBytes;
  size_t maxRecords;
};

// $XDG_CACHE_HOME/kestra/KIND-PROGRAM (~/.cache/kestra/...), one file per program (a test
// program's odd requests are not the game's to warm up); empty without a home folder, or when
// KESTRA_VARIANT_CACHE is 0 (no cache of earlier runs at all).
std::string cacheFilePath(const char* kind);

// The checksum a file holds after its records: zlib's CRC-32.
uint32_t recordChecksum(const uint8_t* records, size_t size);

// The records of a file's bytes; false (and no records) when the file is refused.
bool parseRecordFile(const RecordFileFormat& format, const std::vector<uint8_t>& file, std::vector<uint8_t>& records);
// The file's bytes for count records (at most maxRecords of them are kept).
std::vector<uint8_t> serialiseRecordFile(const RecordFileFormat& format, const void* records, size_t count);

// Reads the records at path; false (and no records) when it is missing or refused. Only a
// regular file no larger than a whole file's worth is read; a pipe, a device or a folder at the
// path is refused without waiting on it.
bool readRecordFile(const RecordFileFormat& format, const std::string& path, std::vector<uint8_t>& records);
// Writes the records to path (a new temporary file, then a rename: a reader sees the old file or
// the new one, never half of one), making its folders; false when it cannot, or when something
// else than a regular file (a pipe, a device, a folder, a link) holds the name: that is left.
bool writeRecordFile(const RecordFileFormat& format, const std::string& path, const void* records, size_t count);

// Work from the other layer areas (the text meshes' glyphs) for the program's first pause.
// Work is added once, when its area starts (a static initialiser); the graphics device runs
// the list in its warm-up.
void addWarmUp(void (*work)());
void runWarmUps();

}  // namespace kestra
