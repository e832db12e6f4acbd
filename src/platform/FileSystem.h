#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mailmoat {

using TPath = std::filesystem::path;

// True when the path names something that is not a directory (a file, a device, a link to one).
bool FileExists(const TPath& path);
bool DirectoryExists(const TPath& path);

// The size in bytes, or nothing when the file does not exist or cannot be examined.
std::optional<std::uint64_t> FileSize(const TPath& path);

// The whole content of a file. Throws EInOutError naming the file and the reason.
std::string ReadWholeFile(const TPath& path);

// Who may read a file the program writes: only its owner (the stores, archived mail, anything
// holding mail or passwords: a file of another mode is tightened when it is written again), or
// whoever could read the file it replaces, new files following the umask (documents the user
// saves for others to read).
enum class TFileAccess { Keep, OwnerOnly };

// Replaces the file with `data`: writes a work file beside it, flushes it to disk and renames it
// over the old file, so a failed write leaves the old file as it was. Throws EInOutError.
void WriteFileAtomic(const TPath& path, std::string_view data, TFileAccess access = TFileAccess::OwnerOnly);

// Opens a file that holds mail for writing, creating it when missing: O_WRONLY | O_CREAT and
// `flags` (O_APPEND, O_TRUNC, O_EXCL, O_NOFOLLOW). The file is left readable and writable by
// its owner only, whatever the umask and whatever mode a file of ours had before. Returns the
// descriptor, or -1 with errno set.
int OpenPrivateFile(const TPath& path, int flags);
// The same for a file another part writes through its own stream: creates it empty when
// missing and tightens it. Failures are left for the writer's own open to report.
void PreparePrivateFile(const TPath& path);

// Renames without ever replacing an existing target. Returns false (with the reason in *error
// when given) when the target exists or the rename fails; the source is then left in place.
bool RenameNoReplace(const TPath& from, const TPath& to, std::string* error = nullptr);

// Deletes a file; a missing file is not an error. Throws EInOutError when deletion fails.
void DeleteFileIfExists(const TPath& path);

// Creates the directory and its missing parents, each one made for its owner only (0700)
// whatever the umask; folders that exist are left as they are. Throws EInOutError.
void ForceDirectories(const TPath& path);

// ForceDirectories for a folder that holds mail (the program folder, an archive folder), then
// takes group and other access away from that folder itself when it is ours, so a folder made
// open by an earlier version is closed at the next write. Its parents are never changed, nor
// are the user's home folder and folders marked as shared (set-group-ID or sticky): there the
// files themselves stay private. Throws EInOutError when the folder cannot be made.
void EnsurePrivateDirectory(const TPath& path);

}  // namespace mailmoat
