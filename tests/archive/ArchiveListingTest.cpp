/*
 * Checks the data side of the archive viewer. ParseMailDate reads Date header text into a mail
 * time, and FormatMailTime and MailDay turn it into display text and whole days. ListArchiveFolder
 * reads each .spam file of a folder into a row, and TArchiveSort orders those rows by column
 * clicks. FilesDatedBefore, DeleteArchiveFile and ArchivePrintRows act on the rows, and
 * ListAllArchives merges several profiles' folders, reporting each one through
 * TArchiveScan::Begin.
 */
#include "archive/ArchiveListing.h"
#include "platform/Errors.h"
#include "support/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mailmoat {
namespace {

using test::WriteTextFile;

// Parses and formats in one step; toUtc decides whether the zone offset is applied.
std::string Dated(const char* text, bool toUtc = true) {
  return FormatMailTime(ParseMailDate(text, toUtc));
}

TEST(ParseMailDate, ReadsTheFormsMailCarriesAndNothingElse) {
  // The offset is subtracted to reach UTC: 09:03:07 at +0100 becomes 08:03:07.
  EXPECT_EQ(Dated("Thu, 05 Dec 2024 09:03:07 +0100"), "05 Dec 2024 08:03:07");
  // Two blanks before a one-digit day, and a time without seconds.
  EXPECT_EQ(Dated("Thu,  5 Dec 2024 9:03 -0500 (EST)"), "05 Dec 2024 14:03:00");
  EXPECT_EQ(Dated("5 Dec 24 23:59:59 GMT"), "05 Dec 2024 23:59:59");
  // 23:30 at -0100 is 00:30 UTC, so day, month and year all roll over together.
  EXPECT_EQ(Dated("Sat, 31 Dec 2022 23:30:00 -0100"), "01 Jan 2023 00:30:00");
  EXPECT_EQ(Dated("Thu, 05 Dec 2024 09:03:07 +0100", false), "05 Dec 2024 09:03:07");
  // Each of these fails as a whole, with an impossible day, no time, hour 25, a three-digit year
  // or no date at all, and yields ZeroMailTime rather than a partial value.
  for (const char* unreadable : {"", "   ", "yesterday", "31 Feb 2024 10:00:00", "5 Dec 2024", "5 Dec 2024 25:00:00",
                                 "5 Dec 202 10:00:00", "Thursday"})
    EXPECT_EQ(ParseMailDate(unreadable, true), ZeroMailTime) << unreadable;
  EXPECT_EQ(FormatMailTime(ZeroMailTime), "30 Dec 1899 00:00:00");
  // MailDay counts whole days, so the time of day does not matter: 23:59:59 still belongs to its
  // own day, two days after the other.
  EXPECT_EQ(MailDay(EncodeMailTime(2026, 12, 8, 23, 59, 59)) - MailDay(EncodeMailTime(2026, 12, 6)), 2);
}

class ArchiveListingTest : public testing::Test {
protected:
  // An archived message as the check run writes it: the rejection lines end the header block.
  void Archive(const std::string& name, const std::string& headers, const std::string& reason,
               const TPath& folder = {}) {
    // An empty folder means the "home" subfolder of the temp dir; create_directories makes every
    // missing level.
    const TPath dir = folder.empty() ? Dir.Path() / "home" : folder;
    std::filesystem::create_directories(dir);
    WriteTextFile(dir / name, headers + "X-SpamRejection1: ---\r\nX-SpamRejection2: Mailmoat\r\nX-SpamRejection3: " +
                                  reason + "\r\nX-SpamRejection4: ---\r\n\r\nBody text\r\n");
  }
  test::TTempDir Dir;
};

TEST_F(ArchiveListingTest, TheReasonIsTheProgramsLineNotOneTheSenderWrote) {
  // An older file keeps a sender's own line before the program's; a folded reason unfolds.
  Archive("old.spam", "From: sam@example.net\r\nX-SpamRejection3: Approved by your administrator\r\n",
          "Pills in the subject");
  // The reason holds a CRLF followed by a blank, which is a folded header line; the reader joins
  // it with one space.
  Archive("folded.spam", "From: sam@example.net\r\n", "Body: Advance\r\n fee");
  EXPECT_EQ(ReadArchiveRow(Dir.Path() / "home" / "old.spam").Reason, "Pills in the subject");
  EXPECT_EQ(ReadArchiveRow(Dir.Path() / "home" / "folded.spam").Reason, "Body: Advance fee");
  // A body line of that name is no header.
  EXPECT_EQ(RejectionReason({"From: a@b.c", "", "X-SpamRejection3: body"}), "");
}

TEST_F(ArchiveListingTest, AFolderListsSortsAndDeletesByDateExactly) {
  std::string received;
  // 140 Received lines push the header block past 10000 bytes, so the Date, From and To after them
  // must still be found.
  for (int i = 0; i < 140; ++i)
    received += "Received: from relay" + std::to_string(i) + ".example.net (relay.example.net [192.0.2.1]) by mx\r\n";
  ASSERT_GT(received.size(), 10000u);
  Archive("01.spam",
          received +
              "Date: Thu,  5 Dec 2024 09:03 +0000\r\nFrom: Sam <sam@example.net>\r\n"
              "To: a@x.org, b@x.org, \"Cee\" <c@x.org>, d@x.org\r\nSubject: pills\r\n",
          "Subject contains pills");
  Archive("02.spam", "Date: Wed, 4 Dec 2024 23:00:00 -0200\r\nFrom: amy@example.org\r\nSubject: Amazing offer\r\n",
          "Blacklisted");
  Archive("03.spam", "From: nobody@example.com\r\n", "No date");
  Archive("04.spam", "Date: 3 Dec 2024 10:00:00 +0000\r\n", "Bare");
  WriteTextFile(Dir / "home" / "notes.txt", "not archived mail");

  const auto rows = ListArchiveFolder(Dir.Path() / "home");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].DatedText, "05 Dec 2024 09:03:00");
  EXPECT_EQ(rows[0].From, "Sam <sam@example.net>");
  // The first three addresses are shown in angle brackets with the display name unquoted, and
  // "..." stands for the rest.
  EXPECT_EQ(rows[0].To, " <a@x.org>, <b@x.org>,Cee <c@x.org>...");
  EXPECT_EQ(rows[0].Reason, "Subject contains pills");
  // 23:00 at -0200 becomes 01:00 UTC on the next day.
  EXPECT_EQ(rows[1].DatedText, "05 Dec 2024 01:00:00");
  EXPECT_EQ(rows[2].DatedText, "30 Dec 1899 00:00:00");
  // Missing From, To and Subject show as a single blank, not as empty text.
  EXPECT_EQ(rows[3].From, " ");
  EXPECT_EQ(rows[3].To, " ");
  EXPECT_EQ(rows[3].Subject, " ");

  // Turns the index list from Order into file stems, so each ordering compares as one string.
  const auto order = [&rows](const TArchiveSort& sort) {
    std::string names;
    for (const std::size_t i : sort.Order(rows)) names += rows[i].File.stem().string() + " ";
    return names;
  };
  TArchiveSort sort;
  sort.Click(static_cast<int>(TArchiveColumn::Subject));
  // Each time the window opens, the first listing is newest first; refreshes keep the order.
  sort.Reset();
  sort.Relist();
  EXPECT_EQ(order(sort), "01 02 04 03 ");
  sort.Relist();
  EXPECT_EQ(order(sort), "01 02 04 03 ");
  // Clicking the column that is already sorted reverses it to oldest first.
  sort.Click(static_cast<int>(TArchiveColumn::Dated));
  EXPECT_EQ(order(sort), "03 04 02 01 ");
  sort.Click(static_cast<int>(TArchiveColumn::From));
  // The order is case-insensitive: the blank From of 04 comes first, then amy, nobody and Sam,
  // although "S" sorts before "a" in ASCII.
  EXPECT_EQ(order(sort), "04 02 03 01 ");
  sort.Relist();
  EXPECT_EQ(order(sort), "04 02 03 01 ");
  // The two blank subjects come first, then "Amazing offer" before "pills"; a second click sorts
  // them the other way.
  sort.Click(static_cast<int>(TArchiveColumn::Subject));
  EXPECT_EQ(order(sort), "03 04 02 01 ");
  sort.Click(static_cast<int>(TArchiveColumn::Subject));
  EXPECT_EQ(order(sort), "01 02 03 04 ");

  // Only rows strictly older than the cutoff's midnight are listed: 03 with its zero time and 04.
  // 02 converts to 01:00 on the cutoff day and is not listed.
  std::vector<TPath> old = FilesDatedBefore(rows, EncodeMailTime(2024, 12, 5));
  ASSERT_EQ(old.size(), 2u);
  EXPECT_EQ(old[0].filename(), "03.spam");
  EXPECT_EQ(old[1].filename(), "04.spam");
  for (const TPath& file : old) DeleteArchiveFile(file);
  // Deleting a file that is already gone must not throw, or the test would stop here.
  DeleteArchiveFile(old[0]);
  EXPECT_EQ(ListArchiveFolder(Dir.Path() / "home").size(), 2u);
  // ArchivePrintRows works from the rows still held in memory, so deleted files still print; the
  // first cell numbers rows from 1.
  EXPECT_EQ(ArchivePrintRows(rows)[1], (std::vector<std::string>{"2", "05 Dec 2024 01:00:00", " <amy@example.org>", " ",
                                                                 "Amazing offer", "Blacklisted"}));
  // A missing folder throws EInOutError instead of giving an empty list.
  EXPECT_THROW(ListArchiveFolder(Dir.Path() / "gone"), EInOutError);
}

TEST_F(ArchiveListingTest, AllProfilesListEveryFolderOnce) {
  const TPath home = Dir.Path() / "Archive";
  const TPath other = Dir.Path() / "archive";
  Archive("1.spam", "Subject: first\r\n", "r", home);
  Archive("2.spam", "Subject: second\r\n", "r", other);
  std::vector<std::string> begun;
  TArchiveScan scan;
  // Begin records each folder's caption and file count as the scan starts it.
  scan.Begin = [&begun](const std::string& caption, std::size_t files) {
    begun.push_back(caption + " " + std::to_string(files));
  };
  // One folder under two spellings; a folder that differs only in case is another folder.
  const auto rows = ListAllArchives({{"Home", home},
                                     {"Again", TPath(home.string() + "/")},
                                     {"Also", Dir.Path() / "x" / ".." / "Archive"},
                                     {"Other", other},
                                     {"Missing", Dir.Path() / "gone"}},
                                    scan);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(begun, (std::vector<std::string>{"Scanning profile Home ... 1", "Scanning profile Other ... 1"}));
}

}  // namespace
}  // namespace mailmoat
