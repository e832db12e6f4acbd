#include "platform/FileSystem.h"

#include "platform/Errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mailmoat {

std::string ErrnoText(int err) {
  return std::strerror(err);
}

namespace {

[[noreturn]] void ThrowFileError(const char* what, const TPath& path, int err) {
  throw EInOutError(std::string(what) + " " + path.string() + ": " + ErrnoText(err));
}

// Writes all of `data`, retrying short writes and interrupted calls.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void SyncDirectory(const TPath& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Leaves a file of ours readable and writable by its owner only.
void MakeOwnerOnly(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) return;
  const mode_t wanted = (st.st_mode & S_IRWXU) | S_IRUSR | S_IWUSR;
  if ((st.st_mode & 07777) != wanted) ::fchmod(fd, wanted);
}

bool SameFile(const struct stat& st, const char* path) {
  struct stat other {};
  return path != nullptr && *path != '\0' && ::stat(path, &other) == 0 && other.st_dev == st.st_dev &&
         other.st_ino == st.st_ino;
}

// The user's home folder may be shared on purpose (a web folder in it, a group that reads it).
bool IsHomeFolder(const struct stat& st) {
  if (SameFile(st, std::getenv("HOME"))) return true;
  const passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr && SameFile(st, pw->pw_dir);
}

}  // namespace

bool FileExists(const TPath& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const TPath& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::uint64_t> FileSize(const TPath& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::string ReadWholeFile(const TPath& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowFileError("Cannot open", path, errno);
  std::string data;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ThrowFileError("Cannot read", path, err);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

void WriteFileAtomic(const TPath& target, std::string_view data, TFileAccess access) {
  // A settings file kept elsewhere and linked here stays linked: replace the file the link
  // points to, not the link.
  std::error_code ec;
  TPath path = target;
  if (std::filesystem::is_symlink(target, ec)) {
    const TPath resolved = std::filesystem::weakly_canonical(target, ec);
    if (!ec) path = resolved;
  }
  std::string work = path.string() + ".XXXXXX";
  const int fd = ::mkostemp(work.data(), O_CLOEXEC);
  if (fd < 0) ThrowFileError("Cannot create", TPath(work), errno);
  // mkostemp creates the file 0600; otherwise keep the permissions of the file being replaced.
  struct stat st {};
  if (access == TFileAccess::OwnerOnly) {
    ::fchmod(fd, 0600);
  } else if (::stat(path.c_str(), &st) == 0) {
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  if (!WriteAll(fd, data) || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(work.c_str());
    ThrowFileError("Cannot write", TPath(work), err);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(work.c_str());
    ThrowFileError("Cannot write", TPath(work), err);
  }
  if (::rename(work.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(work.c_str());
    ThrowFileError("Cannot replace", path, err);
  }
  SyncDirectory(path.parent_path());
}

bool RenameNoReplace(const TPath& from, const TPath& to, std::string* error) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing target too.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
    err = errno;
  }
  if (error) *error = ErrnoText(err);
  return false;
}

void DeleteFileIfExists(const TPath& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowFileError("Cannot delete", path, errno);
}

int OpenPrivateFile(const TPath& path, int flags) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, S_IRUSR | S_IWUSR);
  if (fd >= 0) MakeOwnerOnly(fd);
  return fd;
}

void PreparePrivateFile(const TPath& path) {
  const int fd = OpenPrivateFile(path, O_APPEND);
  if (fd >= 0) ::close(fd);
}

void ForceDirectories(const TPath& target) {
  TPath path = target.lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();  // "a/b/" is "a/b"
  std::vector<TPath> missing;
  for (TPath p = path; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) ThrowFileError("Cannot create directory", target, ENOTDIR);
      break;
    }
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
    if (::mkdir(level->c_str(), S_IRWXU) != 0) {
      const int err = errno;
      if (err == EEXIST && DirectoryExists(*level)) continue;
      ThrowFileError("Cannot create directory", target, err);
    }
    // The umask may have taken even the owner's own rights.
    ::chmod(level->c_str(), S_IRWXU);
  }
}

void EnsurePrivateDirectory(const TPath& path) {
  ForceDirectories(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
      (st.st_mode & (S_ISGID | S_ISVTX)) == 0 && !IsHomeFolder(st)) {
    ::fchmod(fd, st.st_mode & S_IRWXU);
  }
  ::close(fd);
}

}  // namespace mailmoat
