// Pictures of the preferences: one of each page (prefs-accounts.png, prefs-addresses.png,
// prefs-senders.png, prefs-rules.png, prefs-blacklists.png, prefs-notifications.png,
// prefs-requeue.png, prefs-spamcop.png, prefs-network.png, prefs-misc.png), over a
// configuration filled as a user's would be, and of the list pages' dialogs (sender-edit.png,
// blacklist-edit.png, address-import.png, import-selection.png).

#include "MailmoatVersion.h"
#include "core/Blacklists.h"
#include "core/Records.h"
#include "core/dataConfig.h"
#include "ui/preferences/dlgBlacklist.h"
#include "ui/preferences/dlgSelectImport.h"
#include "ui/preferences/dlgAddrImport.h"
#include "ui/preferences/frmWizard.h"
#include "ui/preferences/frmSenderEdit.h"

#include "ScreenshotSupport.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>

#include <utility>

namespace mailmoat {

namespace {

// Builds a rule record from only the four fields the pictures show. Every other field of TRuleRec
// keeps the value its default construction gives.
TRuleRec UserRule(const char* description, const char* field, const char* expression, std::uint8_t type) {
  TRuleRec rule;
  rule.Description = description;
  rule.HeaderField = field;
  rule.Expression = expression;
  rule.RuleType = type;
  return rule;
}

// Takes one picture each of the sender editor, the blacklist editor, the address import dialog and
// the import selection list. Each dialog lives in its own block, so it is destroyed before the
// next one is built. ok turns false if any save fails, but the later pictures are still taken.
bool ShootListDialogs(const QString& outDir, TUiHost& ui, QWidget* parent) {
  bool ok = true;
  {
    TfrmSenderEdit sender(ui, parent);
    sender.Show({"@example.org", "Everyone at work"});
    sender.show();
    ok &= SavePicture(sender, outDir + "/sender-edit.png");
  }
  {
    TdlgBlacklist blacklist(ui, "", parent);
    blacklist.Show("SpamCop Blacklist", "bl.spamcop.net");
    blacklist.show();
    ok &= SavePicture(blacklist, outDir + "/blacklist-edit.png");
  }
  // Declared outside the block so that it outlives the import dialog it is handed to.
  std::vector<ApprovedSenderRecord> senders;
  {
    TdlgAddrImport import(senders, ui, "/nonexistent", parent);
    import.findChild<QLineEdit*>("feWabFile")->setText("/home/joe/Documents/contacts.vcf");
    import.show();
    ok &= SavePicture(import, outDir + "/address-import.png");
  }
  {
    // These four entries are the rows of the selection list in import-selection.png.
    std::vector<TAddrRecord> found = {{"Ann Smith", "ann.smith@example.com", true},
                                      {"Bob Jones", "bob@example.org", true},
                                      {"Carl", "carl@mail.example.net", true},
                                      {"Dora Miller", "dora.miller@example.com", true}};
    TdlgSelectImport pick(found, ui, parent);
    pick.show();
    ok &= SavePicture(pick, outDir + "/import-selection.png");
  }
  return ok;
}

}  // namespace

// Swaps a sample configuration into config, photographs each preferences page, and then writes
// back every swapped part before shooting the list dialogs. Each saved copy is taken before its
// field is changed, and the restore happens only after the wizard has been destroyed.
bool ShootPreferences(const QString& outDir, TConfigData& config, TUiHost& ui, QWidget* parent) {
  QDir().mkpath(outDir);
  ProfileRecord home;
  home.Name = "Home";
  home.Server = "pop.example.net";
  home.Login = "joe";
  home.Password = "secret";
  ProfileRecord work = home;
  work.Name = "Work";
  work.Server = "mail.example.com";
  work.Login = "joe.bloggs";
  work.Enabled = false;
  // std::exchange keeps the user's profiles in profiles and installs the two sample profiles in
  // one step. Each list field below follows the same pattern.
  const std::vector<ProfileRecord> profiles = std::exchange(config.Profiles, {home, work});
  // Copies the TSettings part after the profiles are swapped but before the scalar fields below
  // change. The restore writes this part back first and each saved list after it, so a list that
  // belongs to this part still ends with the user's value, not the sample one.
  const TSettings settings = config;
  const std::vector<std::string> addresses = std::exchange(config.ValidAddresses, {"joe@example.net", "@example.com"});
  config.AutoMins = 10;
  config.AutoType = true;
  config.Unknown = true;
  config.Popup = true;
  config.PlayWav = true;
  config.WAVFile = "/usr/share/sounds/mail.wav";
  config.StartClient = true;
  config.ClientFile = "/usr/bin/thunderbird";
  config.Requeue.SMTPServer = "smtp.example.net";
  config.Requeue.SMTPPort = 587;
  config.Requeue.SMTPSecurity = 1;
  config.Requeue.SMTPAuth = true;
  config.Requeue.SMTPLogin = "joe";
  config.Requeue.SMTPPassword = "secret";
  config.Requeue.SendTo = "joe@example.net";
  config.CheckOnStart = true;
  config.StartupCheckDelay = 30;
  config.SummarizeStats = true;
  // The address is joined from a literal and MAILMOAT_SPAMCOP_DOMAIN by adjacent-literal
  // concatenation, so the macro must expand to a string literal.
  const TSpamCopSettings spamCop =
      std::exchange(config.SpamCop, {"submit.x7Kd2@" MAILMOAT_SPAMCOP_DOMAIN, "joe@example.net"});
  const std::vector<ApprovedSenderRecord> senders =
      std::exchange(config.ApprovedSenders, {{"@example.com", "Work"},
                                             {"newsletter@shop.example.org", "The shop's news"},
                                             {"ann.smith@example.net", "Ann Smith"},
                                             {"bob@example.org", " "}});
  // Two filter rules are installed, one on a header field and one on the body, plus one
  // always-accept rule below.
  const std::vector<TRuleRec> userRules = std::exchange(
      config.UserRules, {UserRule("Casino offers", "Subject", "(?i)casino", RuleType::Header),
                         UserRule("Unsubscribe footer", "ALL", "click\\shere\\sto\\sunsubscribe", RuleType::Body)});
  const std::vector<TRuleRec> acceptRules = std::exchange(
      config.AcceptRules, {UserRule("Order confirmations", "Subject", "your order", RuleType::AlwaysAccept)});
  // The default blacklists plus one extra entry, so the page lists more than the defaults.
  std::vector<TBlacklistRec> blacklists = DefaultBlacklists();
  blacklists.push_back({});
  blacklists.back().Name = "Spamhaus ZEN";
  blacklists.back().LookupSuffix = "zen.spamhaus.org";
  // The exchange installs the sample list and leaves the user's list in blacklists, so the same
  // variable now holds the value to restore.
  blacklists = std::exchange(config.Blacklists, blacklists);

  bool ok = true;
  {
    TfrmWizard prefs(config, ui, parent);
    prefs.show();
    const std::pair<TPrefsPage, const char*> shots[] = {{TPrefsPage::Accounts, "accounts"},
                                                        {TPrefsPage::ValidAddresses, "addresses"},
                                                        {TPrefsPage::ApprovedSenders, "senders"},
                                                        {TPrefsPage::FilterRules, "rules"},
                                                        {TPrefsPage::BlacklistLookups, "blacklists"},
                                                        {TPrefsPage::Notifications, "notifications"},
                                                        {TPrefsPage::Requeue, "requeue"},
                                                        {TPrefsPage::SpamCop, "spamcop"},
                                                        {TPrefsPage::Network, "network"},
                                                        {TPrefsPage::Misc, "misc"}};
    // Each page is selected and then saved. For example, {TPrefsPage::Misc, "misc"} is written to
    // outDir + "/prefs-misc.png".
    for (const auto& [page, name] : shots) {
      prefs.ShowPage(page);
      ok &= SavePicture(prefs, outDir + "/prefs-" + name + ".png");
    }
    prefs.done(0);
  }
  // Assigning through a TSettings reference replaces only that base part of config; the fields
  // outside it are set one by one below.
  static_cast<TSettings&>(config) = settings;
  config.Profiles = profiles;
  config.ValidAddresses = addresses;
  config.SpamCop = spamCop;
  config.ApprovedSenders = senders;
  config.UserRules = userRules;
  config.AcceptRules = acceptRules;
  config.Blacklists = blacklists;
  // && short-circuits, so the list dialogs are shot only when every page picture saved.
  return ok && ShootListDialogs(outDir, ui, parent);
}

}  // namespace mailmoat
