#include "platform/TempFiles.h"

#include "platform/Errors.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mailmoat {

std::string TempDirectory() {
  if (const char* dir = std::getenv("TMPDIR"); dir && *dir && DirectoryExists(dir)) return dir;
  return "/tmp";
}

std::string TempFileName(std::string_view prefix) {
  std::string name = (TPath(TempDirectory()) / TPath(std::string(prefix) + "XXXXXX.tmp")).string();
  const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    throw EInOutError("Cannot create a temporary file in " + TempDirectory() + ": " + ErrnoText(err));
  }
  ::close(fd);
  return name;
}

namespace {

bool SameObject(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the files in the folder behind `dirFd`, never following a link.
void EmptyFolder(int dirFd) {
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) ::unlinkat(dirFd, name.c_str(), 0);
}

// The folder and a handle on it opened once: copies are made through the handle, so nothing
// put under the folder's name later (a link, a folder of someone else's) can redirect them.
// Owned for the program's lifetime; its destructor runs at exit.
class TPrivateFolder {
public:
  TPrivateFolder() = default;
  TPrivateFolder(const TPrivateFolder&) = delete;
  TPrivateFolder& operator=(const TPrivateFolder&) = delete;
  ~TPrivateFolder() { Abandon(); }

  // The handle on a folder that is ours, for us alone and still under its name; a new folder
  // when the old one is gone or was changed.
  int Handle() {
    if (!Usable()) Make();
    return Fd;
  }
  const std::string& Path() {
    Handle();
    return FPath;
  }
  // The path of the folder Handle() returned last.
  const std::string& HeldPath() const { return FPath; }

private:
  // A cleaner of old temporary files may have removed the folder, after which anyone can put
  // a link or a folder of their own under its name.
  bool Usable() const {
    if (Fd < 0) return false;
    struct stat held {};
    struct stat named {};
    if (::fstat(Fd, &held) != 0 || held.st_nlink == 0) return false;
    if (held.st_uid != ::geteuid() || (held.st_mode & (S_IRWXG | S_IRWXO)) != 0) return false;
    return ::lstat(FPath.c_str(), &named) == 0 && S_ISDIR(named.st_mode) && SameObject(held, named);
  }

  void Make() {
    Abandon();
    // A new, unguessable name: nobody can have placed anything in it first.
    std::string name = (TPath(TempDirectory()) / "mailmoat-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
      const int err = errno;
      throw EInOutError("Cannot create a temporary folder in " + TempDirectory() + ": " + ErrnoText(err));
    }
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      throw EInOutError("Cannot open the temporary folder " + name + ": " + ErrnoText(err));
    }
    ::fchmod(fd, S_IRWXU);  // mkdtemp's 0700 less the umask
    Fd = fd;
    FPath = name;
    if (!Usable()) {
      Abandon();
      throw EInOutError("The temporary folder " + name + " could not be made private");
    }
  }

  // Removes the copies and the folder when the folder is ours, and lets go of it. A folder
  // that now belongs to someone else is left alone.
  void Abandon() {
    if (Fd < 0) return;
    struct stat held {};
    if (::fstat(Fd, &held) == 0 && held.st_uid == ::geteuid()) {
      EmptyFolder(Fd);
      struct stat named {};
      if (::lstat(FPath.c_str(), &named) == 0 && S_ISDIR(named.st_mode) && SameObject(held, named))
        ::rmdir(FPath.c_str());
    }
    ::close(Fd);
    Fd = -1;
    FPath.clear();
  }

  int Fd = -1;
  std::string FPath;
};

TPrivateFolder& Folder() {
  static TPrivateFolder folder;
  return folder;
}

[[noreturn]] void ThrowCopyError(const std::string& what, const std::string& path, int err) {
  throw EInOutError(what + " " + path + ": " + ErrnoText(err));
}

}  // namespace

std::string PrivateTempFolder() {
  return Folder().Path();
}

std::string WritePrivateTempFile(std::string_view name, std::string_view data) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    throw EInOutError("Not a file name for the temporary folder: " + std::string(name));
  const int dir = Folder().Handle();
  const std::string path = (TPath(Folder().HeldPath()) / TPath(std::string(name))).string();

  // Written under a work name of its own and renamed over `name`: whatever had that name (an
  // earlier copy, a link) is replaced, never followed.
  static unsigned counter = 0;
  std::string work;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    work = ".copy-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    fd = ::openat(dir, work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) ThrowCopyError("Cannot create", path, errno);
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      ::unlinkat(dir, work.c_str(), 0);
      ThrowCopyError("Cannot write", path, err);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 || ::renameat(dir, work.c_str(), dir, std::string(name).c_str()) != 0) {
    const int err = errno;
    ::unlinkat(dir, work.c_str(), 0);
    ThrowCopyError("Cannot write", path, err);
  }
  return path;
}

}  // namespace mailmoat
