// Pictures of the message archive: the browser over one profile (archive-one.png) and over
// all profiles (archive-all.png), and the reply window (reply.png), over archived messages
// made here in a folder of the home.

#include "core/Records.h"
#include "core/dataConfig.h"
#include "ui/archive/frmMsgArchive.h"
#include "ui/archive/frmMsgReply.h"

#include "ScreenshotSupport.h"

#include <QComboBox>
#include <QDir>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <utility>

namespace mailmoat {

namespace {

// One archived spam as WriteArchive writes it: the header values and the rejection reason that
// goes in X-SpamRejection3.
struct TShotMail {
  const char* From;
  const char* Subject;
  const char* Date;
  const char* Reason;
};

// Writes each mail as a .spam file of CRLF lines carrying X-SpamRejection1 to 4 and a short fixed
// body, creating the folder first.
void WriteArchive(const std::filesystem::path& folder, const std::vector<TShotMail>& mails) {
  std::filesystem::create_directories(folder);
  int n = 0;
  for (const TShotMail& mail : mails) {
    // The counter starts at 1001 after a fixed prefix, so the files are 12092026141001.spam,
    // 12092026141002.spam and so on, each name unique in its folder.
    std::ofstream(folder / ("1209202614" + std::to_string(1000 + ++n) + ".spam"), std::ios::binary)
        << "From: " << mail.From << "\r\nTo: joe@example.net\r\nDate: " << mail.Date << "\r\nSubject: " << mail.Subject
        << "\r\nX-SpamRejection1: ---\r\nX-SpamRejection2: Mailmoat Pro\r\nX-SpamRejection3: " << mail.Reason
        << "\r\nX-SpamRejection4: ---\r\n\r\nHello friend,\r\n\r\nThis offer ends tonight.\r\n";
  }
}

}  // namespace

bool ShootArchiveWindows(const QString& outDir, TConfigData& config, TUiHost& ui, QWidget* parent) {
  QDir().mkpath(outDir);
  // A folder under the configuration's data, removed with everything in it before returning.
  const std::filesystem::path home = config.DataFile("archive-shots");
  WriteArchive(home / "home", {{"\"Pharmacy Deals\" <deals@pills.example>", "Lowest prices on meds, 80% off",
                                "Wed, 09 Dec 2026 08:12:44 +0000", "Subject matches rule: Pills in the subject"},
                               {"Lottery Office <win@lotto.example>", "You have WON 1,000,000!",
                                "Tue, 08 Dec 2026 22:03:10 +0000", "Sender blacklisted by bl.example.net"},
                               {"\"Amy\" <amy@loans.example>", "Pre-approved loan for joe",
                                "Mon, 07 Dec 2026 17:45:00 +0000", "Not addressed to a valid address"}});
  WriteArchive(home / "work", {{"IT Helpdesk <helpdesk@phish.example>", "Your mailbox is full - verify now",
                                "Wed, 09 Dec 2026 09:30:02 +0000", "Body matches rule: verify your account"},
                               {"Replica Watches <sales@watch.example>", "Swiss watches at 90% off",
                                "Sun, 06 Dec 2026 11:20:31 +0000", "Subject matches rule: watches"},
                               // Mail in other charsets, as encoded words.
                               {"=?KOI8-R?B?+sTSwdfT1NfVytTF?= <ivan@ru.example>",
                                "=?windows-1251?B?z/Do4uXy?= - =?koi8-r?Q?=F3=CB=C9=C4=CB=C9?= 50%",
                                "Sat, 05 Dec 2026 10:00:00 +0000", "Sender blacklisted by bl.example.net"},
                               {"Sklep <sklep@pl.example>", "=?ISO-8859-2?Q?Promocja_=AF=F3=B3=E6?=",
                                "Fri, 04 Dec 2026 10:00:00 +0000", "Not addressed to a valid address"}});
  ProfileRecord homeProfile;
  homeProfile.Name = "Home";
  homeProfile.Archive = true;
  homeProfile.ArchiveDir = (home / "home").string();
  ProfileRecord work = homeProfile;
  work.Name = "Work";
  work.ArchiveDir = (home / "work").string();
  // std::exchange swaps in the two pictured profiles and keeps the former list, which is put back
  // before the folder is removed.
  const std::vector<ProfileRecord> profiles = std::exchange(config.Profiles, {homeProfile, work});
  // A TDialUpLine made of fixed callbacks returning true, 0, nothing and an empty string.
  const TDialUpLine line{[] { return true; }, [] { return 0; }, [] {}, [](int) { return std::string(); }};

  bool ok = true;
  {
    TfrmMsgArchive archive(config, ui, line, {}, parent);
    // List fills the message list before the first picture is taken.
    archive.List();
    archive.show();
    ok &= SavePicture(archive, outDir + "/archive-all.png");
    // Entry 0 of cbProfiles is chosen and the list's first row made current before the second
    // picture.
    archive.findChild<QComboBox*>("cbProfiles")->setCurrentIndex(0);
    auto* list = archive.findChild<QTreeWidget*>("lvMessages");
    list->setCurrentItem(list->topLevelItem(0));
    ok &= SavePicture(archive, outDir + "/archive-one.png");
    archive.done(0);
  }
  {
    TfrmMsgReply reply(config, ui, line, parent);
    // The reply window loads whichever file the directory iterator gives first in the home folder;
    // that order is up to the file system.
    std::filesystem::directory_iterator first(home / "home");
    reply.Load(first->path().string());
    reply.show();
    ok &= SavePicture(reply, outDir + "/reply.png");
    reply.done(0);
  }
  config.Profiles = profiles;
  std::error_code error;
  // Removal errors land in error instead of throwing, so a folder that cannot be removed does not
  // change the result.
  std::filesystem::remove_all(home, error);
  return ok;
}

}  // namespace mailmoat
