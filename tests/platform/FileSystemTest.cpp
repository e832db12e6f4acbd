/*
 * Checks the file helpers against a real temporary directory: atomic replacement of a file,
 * private modes for mail files and folders, a rename that refuses to overwrite, existence and size
 * queries, and unique temporary file names. Several tests count the directory's entries afterwards
 * to show that no work file is left behind, and read modes with stat to compare permission bits
 * exactly. Umask and HOME belong to the whole process, so the private-file test restores both
 * before it asserts.
 */
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "support/fixtures/TempDir.h"

#include "support/fixtures/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mailmoat {
namespace {

using test::ReadTextFile;
using test::TTempDir;
using test::WriteTextFile;

TEST(WriteFileAtomic, ReplacesContentAndKeepsPermissionsWithoutLeavingWorkFiles) {
  TTempDir dir;
  const TPath file = dir / "store.dat";
  WriteTextFile(file, "old");
  ::chmod(file.c_str(), 0600);
  // The content holds an embedded NUL and is built with an explicit length, so it must be written
  // as bytes, not as a C string.
  WriteFileAtomic(file, std::string("new\0bytes", 9));
  EXPECT_EQ(ReadTextFile(file), std::string("new\0bytes", 9));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Without an access argument, the existing file's 0600 mode carries over to the replacement.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the target remains; the work file used for the swap is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(WriteFileAtomic, PasswordFilesAreForTheirOwnerOnly) {
  TTempDir dir;
  const TPath file = dir / "pop3prof.dat";
  WriteTextFile(file, "old");
  ::chmod(file.c_str(), 0644);
  // OwnerOnly narrows an existing 0644 file to 0600, and the next write shows that a new file gets
  // the same mode.
  WriteFileAtomic(file, "new", TFileAccess::OwnerOnly);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  WriteFileAtomic(dir / "fresh.dat", "x", TFileAccess::OwnerOnly);
  ASSERT_EQ(::stat((dir / "fresh.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WriteFileAtomic, FailureNamesTheFileAndLeavesNothingBehind) {
  TTempDir dir;
  try {
    WriteFileAtomic(dir / "missing" / "store.dat", "x");
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    // The message names the path the caller gave, so a log shows which file failed.
    EXPECT_NE(std::string(e.what()).find("missing/store.dat"), std::string::npos) << e.what();
  }
  // The failed write left no temporary file in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 0);
}

TEST(WriteFileAtomic, AWriteThatFailsPartWayLeavesTheOldFileIntact) {
  TTempDir dir;
  const TPath file = dir / "store.dat";
  WriteTextFile(file, "the old content");
  {
    // With writes capped at 100 bytes by the fixture, the 4096-byte write fails part way; the
    // scope ends the cap before the old content is read back.
    test::TFileSizeLimit limit(100);
    EXPECT_THROW(WriteFileAtomic(file, std::string(4096, 'n')), EInOutError);
  }
  EXPECT_EQ(ReadTextFile(file), "the old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(WriteFileAtomic, ALinkedFileStaysLinked) {
  TTempDir dir;
  std::filesystem::create_directory(dir / "dotfiles");
  WriteTextFile(dir / "dotfiles" / "real.ini", "old");
  // Writing through the link must replace the target's content and leave the link itself in place.
  std::filesystem::create_symlink(dir / "dotfiles" / "real.ini", dir / "link.ini");
  WriteFileAtomic(dir / "link.ini", "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
  EXPECT_EQ(ReadTextFile(dir / "dotfiles" / "real.ini"), "new");
}

mode_t ModeOf(const TPath& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Masks with 07777 rather than 0777 so that the set-group-ID bit on team can be compared.
  return st.st_mode & 07777;
}

// What holds mail is its owner's alone whatever the umask, even one that takes the owner's
// own rights; a document saved for others keeps the umask's mode. Only the mail folder itself
// is closed: never its parents, the user's home or a folder shared on purpose (set-group-ID).
TEST(PrivateFiles, MailFoldersAndFilesAreTheOwnersAndNothingElseIsChanged) {
  TTempDir dir;
  // Umask 0277 strips even the owner's write and search bits, so the expected 0700 and 0600 can
  // only come from modes the code sets itself; the old mask is kept so it can be restored.
  const mode_t umask = ::umask(0277);
  // The trailing slash on the last part must not stop b from being created with the private mode.
  ForceDirectories(dir / "a" / "b/");
  PreparePrivateFile(dir / "a" / "b" / "c.log");
  ::umask(022);
  // With umask 022 back, a Keep file gets the ordinary 0644.
  WriteFileAtomic(dir / "report.txt", "x", TFileAccess::Keep);
  std::filesystem::create_directories(dir / "shared" / "archive");
  std::filesystem::create_directories(dir / "team");
  std::filesystem::create_directories(dir / "home");
  ::chmod((dir / "team").c_str(), 02775);
  const char* home = std::getenv("HOME");
  const std::string oldHome = home != nullptr ? home : "";
  ::setenv("HOME", (dir / "home").c_str(), 1);
  for (const char* folder : {"shared/archive", "team", "home"}) EnsurePrivateDirectory(dir / folder);
  ::setenv("HOME", oldHome.c_str(), 1);
  ::umask(umask);

  EXPECT_EQ(ModeOf(dir / "a"), 0700u);
  EXPECT_EQ(ModeOf(dir / "a" / "b"), 0700u);
  EXPECT_EQ(ModeOf(dir / "a" / "b" / "c.log"), 0600u);
  EXPECT_EQ(ModeOf(dir / "report.txt"), 0644u);
  EXPECT_EQ(ModeOf(dir / "shared" / "archive"), 0700u);
  // Only archive was closed; its parent, created along with it, keeps 0755.
  EXPECT_EQ(ModeOf(dir / "shared"), 0755u);
  EXPECT_EQ(ModeOf(dir / "team"), 02775u);
  EXPECT_EQ(ModeOf(dir / "home"), 0755u);
}

TEST(RenameNoReplace, NeverOverwritesAnExistingTarget) {
  TTempDir dir;
  WriteTextFile(dir / "a", "first");
  WriteTextFile(dir / "b", "second");
  std::string error;
  // A refused rename reports why through the optional error text and leaves both files as they
  // were.
  EXPECT_FALSE(RenameNoReplace(dir / "a", dir / "b", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadTextFile(dir / "a"), "first");
  EXPECT_EQ(ReadTextFile(dir / "b"), "second");
  EXPECT_TRUE(RenameNoReplace(dir / "a", dir / "c"));
  EXPECT_FALSE(FileExists(dir / "a"));
  EXPECT_EQ(ReadTextFile(dir / "c"), "first");
}

TEST(FileQueries, TellFilesFromDirectoriesAndMissingPaths) {
  TTempDir dir;
  WriteTextFile(dir / "f", "12345");
  EXPECT_TRUE(FileExists(dir / "f"));
  // FileExists is false for a directory.
  EXPECT_FALSE(FileExists(dir.Path()));
  EXPECT_TRUE(DirectoryExists(dir.Path()));
  EXPECT_EQ(FileSize(dir / "f"), 5u);
  // A missing file has no size, rather than a size of zero.
  EXPECT_FALSE(FileSize(dir / "nothing").has_value());
  // Deleting a missing file is not an error, but reading one is.
  EXPECT_NO_THROW(DeleteFileIfExists(dir / "nothing"));
  EXPECT_THROW(ReadWholeFile(dir / "nothing"), EInOutError);
}

TEST(TempFileName, CreatesDistinctEmptyFilesWithThePrefix) {
  const std::string a = TempFileName("mmt");
  const std::string b = TempFileName("mmt");
  EXPECT_NE(a, b);
  // Each name is backed by a created empty file, so a second call cannot return the same name.
  EXPECT_EQ(FileSize(a), 0u);
  // rfind from position 0 tests only whether the name starts with the prefix.
  EXPECT_EQ(TPath(a).filename().string().rfind("mmt", 0), 0u);
  EXPECT_EQ(TPath(a).extension(), ".tmp");
  std::filesystem::remove(a);
  std::filesystem::remove(b);
}

}  // namespace
}  // namespace mailmoat
