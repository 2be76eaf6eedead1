// Whole-file helpers over the local file system, used for the page cache and
// the settings file.
//
// Files are written to a temporary file beside the target and renamed into
// place: a symbolic link or FIFO at the target is replaced, never written
// through, and a failed write (disk full, read-only folder) leaves the old file
// or nothing, never a partial one. Files are read only when they are regular
// files within a caller's size limit; a FIFO or device is refused at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvoran {

// True when an entry (file or folder) of exactly this path exists.
bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
// Replaces the file's content with exactly these bytes (mode 0644 for a new
// file, the old mode for a replaced regular file). False, leaving the path as
// it was, when any step fails.
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);
// Writes these bytes from the start of an existing regular file or a new one;
// bytes of a longer file beyond them stay as they were. A path that names
// anything but a regular file is refused.
bool WriteFileStart(const std::string& path, const uint8_t* data, size_t size);
// The whole content of a regular file of at most maxSize bytes; nullopt for a
// missing, unreadable, non-regular or larger file.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxSize);
// Deletes a file; false when it could not be deleted (a missing file included).
bool DeleteFile(const std::string& path);

}  // namespace halvoran
