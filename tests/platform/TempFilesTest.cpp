#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "support/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mailmoat {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(PrivateTempFolder, OneOwnerOnlyFolderPerRunHoldsBareNamesOnly) {
  const std::string folder = PrivateTempFolder();
  EXPECT_EQ(folder, PrivateTempFolder());
  EXPECT_EQ(folder.rfind(TempDirectory() + "/mailmoat-", 0), 0u) << folder;
  EXPECT_EQ(ModeOf(folder), 0700u);

  const std::string file = WritePrivateTempFile("report.pdf", "first");
  EXPECT_EQ(file, folder + "/report.pdf");
  EXPECT_EQ(ReadWholeFile(file), "first");
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ReadWholeFile(WritePrivateTempFile("report.pdf", "second")), "second");

  for (const char* bad : {"", ".", "..", "../x", "a/b"})
    EXPECT_THROW(WritePrivateTempFile(bad, "x"), EInOutError) << bad;
  EXPECT_THROW(WritePrivateTempFile(std::string("a\0b", 3), "x"), EInOutError);

  // Something removed the folder (a cleaner of old temporary files): a new one is made.
  std::filesystem::remove_all(folder);
  const std::string again = PrivateTempFolder();
  EXPECT_NE(again, folder);
  EXPECT_EQ(ModeOf(again), 0700u);
}

// Another user on the machine attacks the folder the archive viewer puts attachment copies
// in. Whatever is put under the folder's name or a copy's name, the copy lands in a folder of
// the user's alone and the file the attacker chose stays as it was.
TEST(PrivateTempFolder, ACopyIsNeverWrittenThroughALinkOrIntoAFolderNotOursAlone) {
  test::TTempDir victims;
  test::WriteTextFile(victims / "victim.txt", "precious");
  test::WriteTextFile(victims / "invoice.pdf", "precious too");
  const auto untouched = [&] {
    EXPECT_EQ(test::ReadTextFile(victims / "victim.txt"), "precious");
    EXPECT_EQ(test::ReadTextFile(victims / "invoice.pdf"), "precious too");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(victims.Path()), {}), 2);
  };
  const auto privateCopy = [](const std::string& copy, const std::string& text) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(copy))) << copy;
    EXPECT_EQ(ReadWholeFile(copy), text);
    EXPECT_EQ(ModeOf(copy), 0600u);
    EXPECT_EQ(ModeOf(TPath(copy).parent_path().string()), 0700u);
  };

  // A link inside the folder under the name of the next copy.
  std::string folder = PrivateTempFolder();
  std::filesystem::create_symlink(victims / "victim.txt", TPath(folder) / "invoice.pdf");
  std::string copy = WritePrivateTempFile("invoice.pdf", "copy 1");
  EXPECT_EQ(copy, folder + "/invoice.pdf");
  privateCopy(copy, "copy 1");
  untouched();

  // The folder removed by a cleaner and a link to another folder put in its place.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory_symlink(victims.Path(), folder);
  copy = WritePrivateTempFile("invoice.pdf", "copy 2");
  EXPECT_NE(TPath(copy).parent_path().string(), folder);
  privateCopy(copy, "copy 2");
  untouched();
  std::filesystem::remove(folder);

  // The folder opened to everyone: whatever is in it may be someone else's now.
  folder = PrivateTempFolder();
  ::chmod(folder.c_str(), 0777);
  copy = WritePrivateTempFile("invoice.pdf", "copy 3");
  EXPECT_NE(TPath(copy).parent_path().string(), folder);
  privateCopy(copy, "copy 3");
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the abandoned folder keeps copies of mail";

  // A folder of someone else's under the name (only root can hand one over).
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() == 0 && nobody != nullptr) {
    folder = PrivateTempFolder();
    ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    copy = WritePrivateTempFile("invoice.pdf", "copy 4");
    EXPECT_NE(TPath(copy).parent_path().string(), folder);
    privateCopy(copy, "copy 4");
    std::filesystem::remove_all(folder);
  }
  untouched();
}

}  // namespace
}  // namespace mailmoat
