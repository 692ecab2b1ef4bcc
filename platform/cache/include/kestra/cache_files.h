// What the layer keeps between runs in the user's cache folder, so that a program's next start
// does in its first pause what this one did in its first frames: files of fixed-size records
// (hooks::CacheKind), read with every limit checked and written atomically, one for each kind
// of record and program. useCacheFiles() makes them the rooms' cache (hooks.h).
#pragma once

#include <kestra/hooks.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestra {

using hooks::CacheKind;

// Makes these files the cache of the records of the other rooms. Nothing is kept while the
// settings turn keeping off (KESTRA_CACHES=0) or there is no cache folder.
void useCacheFiles();

// <cache folder>/KIND-PROGRAM (~/.cache/kestra/variants-kestra), one file per program (a test
// program's odd requests are not the game's to warm up); empty without a cache folder.
std::string cacheFilePath(const CacheKind& kind);

// The checksum a file holds after its records: zlib's CRC-32.
uint32_t recordChecksum(const uint8_t* records, size_t size);

// A file of another magic, version or record size, a cut one, one whose checksum differs or one
// of more than maxRecords records is refused.
// The records of a file's bytes; false (and no records) when the file is refused.
bool parseRecordFile(const CacheKind& kind, const std::vector<uint8_t>& file, std::vector<uint8_t>& records);
// The file's bytes for count records (at most maxRecords of them are kept).
std::vector<uint8_t> serialiseRecordFile(const CacheKind& kind, const void* records, size_t count);

// Reads the records at path; false (and no records) when it is missing or refused. Only a
// regular file no larger than a whole file's worth is read; a pipe, a device or a folder at the
// path is refused without waiting on it.
bool readRecordFile(const CacheKind& kind, const std::string& path, std::vector<uint8_t>& records);
// Writes the records to path, replacing the file whole (replaceWhole, files.h), making its
// folders; false when it cannot, or when something
// else than a regular file (a pipe, a device, a folder, a link) holds the name: that is left.
bool writeRecordFile(const CacheKind& kind, const std::string& path, const void* records, size_t count);

}  // namespace kestra
