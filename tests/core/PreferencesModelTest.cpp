/*
 * Exercises the preferences model: LoadPreferences copies a TConfigData into a TPreferences,
 * ValidatePreferences checks the two SpamCop addresses, and SavePreferences validates first and
 * then writes back through the config's own save methods. DiscardPreferences restores what the
 * page editors changed directly on the config. Each test builds its home with SetUpHome, which
 * saves settings through the config and then starts the program again, so the config reads them
 * back from disk. THomeSnapshot compares the directory before and after a call to show which files
 * a save or discard touched. Ui records the message boxes a user would have seen.
 */
#include "core/PreferencesModel.h"

#include "core/dataConfig.h"
#include "support/fixtures/ConfigFixture.h"
#include "support/fixtures/HomeSnapshot.h"

namespace mailmoat {
namespace {

using test::THomeSnapshot;

// The expression is the description itself, so the description alone tells records apart when
// lists are compared.
TRuleRec Rule(const std::string& description, std::uint8_t type) {
  TRuleRec r;
  r.Description = description;
  r.HeaderField = "Subject";
  r.Expression = description;
  r.RuleType = type;
  return r;
}

// Only name and server vary, so two profiles compare unequal on those fields.
ProfileRecord Profile(const std::string& name, const std::string& server) {
  ProfileRecord p;
  p.Name = name;
  p.Server = server;
  p.Login = "joe";
  p.Password = "pw";
  return p;
}

// Starts every home from a hand-written settings file, so the tests can check that a save keeps
// text the program does not own.
class PreferencesModelTest : public test::ConfigFixture {
protected:
  // A home the program has saved itself, with a comment and a key of its own in the settings.
  TConfigData& SetUpHome() {
    // The comment, the Colour key and the [Extra] section are not program settings; the round-trip
    // test checks that a save leaves them in the file.
    test::WriteTextFile(Dir / "Mailmoat.ini",
                        "; written by hand\n[Config]\nProcessBodies=1\nColour=teal\n[Extra]\nKeep=1\n");
    // StartUp creates Config, and ConfigDataCreate then reads the home, including the file just
    // written.
    StartUp();
    Config->ConfigDataCreate();
    TConfigData& c = *Config;
    c.Profiles = {Profile("Home", "pop.example.org"), Profile("Work", "pop.work.example")};
    c.ValidAddresses = {"joe@example.org", "jo@work.example"};
    c.ApprovedSenders = {{"ann@example.org", "Ann"}};
    c.SysHeaderRules = {Rule("casino", RuleType::Header)};
    c.UserRules = {Rule("lottery", RuleType::Header)};
    c.AcceptRules = {Rule("invoice", RuleType::AlwaysAccept)};
    c.Blacklists = {{"Example list", "bl.example.net", true}};
    // This report address is outside the SpamCop service's domain, so it would fail the check once
    // edited; one test relies on the stored value not being checked again.
    c.SpamCop = {"submit.abc123@spam.example.net", "joe@example.org"};
    c.AutoMins = 10;
    // This loads back as TAutoCheckMode::CheckAndEat, which the first test checks.
    c.AutoType = true;
    c.Unknown = true;
    c.Requeue.SMTPServer = "smtp.example.org";
    c.Requeue.SMTPPort = 587;
    c.Requeue.SMTPSecurity = 1;
    // The window state is stored as a number: 3 loads as TClientWindow::Maximized, and saving
    // TClientWindow::Normal stores 1.
    c.ClientWin = 3;
    // Each list is written through its own save method, so the restarted config finds the home as
    // the program itself would have left it.
    c.SaveProfiles();
    c.SaveValidAddresses();
    c.SaveApprovedSenders();
    EXPECT_TRUE(c.SaveRules());
    c.SaveBlacklists();
    c.SaveSpamCopAddresses();
    EXPECT_TRUE(c.SaveSettings());
    // Started again, as the program would be.
    StartUp();
    Config->ConfigDataCreate();
    // Boxes raised during setup are dropped, so each test sees only the boxes its own calls raise.
    Ui.Boxes.clear();
    return *Config;
  }
  // SavePreferences writes mailmoat.desktop into this directory when Startup is set.
  TPath Autostart() const { return Dir / "autostart"; }
};

TEST_F(PreferencesModelTest, SavingWithNothingChangedTouchesNoFile) {
  TConfigData& config = SetUpHome();
  TPreferences prefs = LoadPreferences(config);
  EXPECT_EQ(prefs.AutoMins, 10);
  EXPECT_EQ(prefs.CheckMode, TAutoCheckMode::CheckAndEat);
  EXPECT_EQ(prefs.Port, 110);
  EXPECT_EQ(prefs.ShownProfile, 0);
  EXPECT_EQ(prefs.AddressCheck, TAddressCheckChoice::Anywhere);
  EXPECT_EQ(prefs.ClientWindow, TClientWindow::Maximized);
  EXPECT_EQ(prefs.SMTPPort, 587);
  EXPECT_EQ(prefs.SpamCopReport, "submit.abc123@spam.example.net");
  EXPECT_EQ(prefs.UserRules.size(), 1u);
  // Nothing is edited, so the save below must leave every file as the snapshot found it.
  EXPECT_FALSE(prefs.Changed);

  const THomeSnapshot before = THomeSnapshot::Take(Dir.Path());
  EXPECT_TRUE(SavePreferences(config, prefs, "/usr/bin/mailmoat", Autostart()));
  // An empty string from ChangedIn is the result the test treats as no file changed.
  EXPECT_EQ(before.ChangedIn(THomeSnapshot::Now(Dir.Path())), "");
  EXPECT_TRUE(Ui.Boxes.empty());
}

TEST_F(PreferencesModelTest, AFaultySpamCopAddressWritesNothingAndNamesItsPage) {
  TConfigData& config = SetUpHome();
  TPreferences prefs = LoadPreferences(config);
  // Edits on other pages, made at once (the profile) and in the dialog.
  config.Profiles[0].Server = "pop.changed.example";
  prefs.AutoMins = 5;
  prefs.ApprovedSenders.push_back({"bob@example.org", "Bob"});
  prefs.UserRules.clear();
  // The surrounding spaces and the address's lack of a top-level domain are both part of the case.
  prefs.SpamCopFrom = "  joe@example  ";
  // Slices the config to its TSettings base, so that after the refused save the comparison shows
  // no setting moved, even though AutoMins and others were edited in the dialog.
  const TSettings settings = config;
  const THomeSnapshot before = THomeSnapshot::Take(Dir.Path());

  std::optional<TPrefsFault> fault;
  // Validation runs before anything is written. The fault comes back through the optional out
  // parameter and also as a message box.
  EXPECT_FALSE(SavePreferences(config, prefs, "/usr/bin/mailmoat", Autostart(), &fault));
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->Page, TPrefsPage::SpamCop);
  EXPECT_EQ(fault->Field, TPrefsField::SpamCopFrom);
  const std::string fromText =
      "The email address you entered for the SpamCop FROM\r\n"
      "address does not appear to be a valid internet email address.\r\n\r\n"
      "Please check this entry and make sure you have entered the\r\n"
      "address you used when you signed up to the SpamCop service.";
  EXPECT_EQ(fault->Message, fromText);
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Text, fromText);
  EXPECT_EQ(Ui.Boxes[0].Buttons, mbOK | mbHelp);
  // The box offers OK and Help, and Help opens context 240.
  EXPECT_EQ(Ui.Boxes[0].HelpContext, 240);
  EXPECT_EQ(prefs.SpamCopFrom, "joe@example");  // the trimmed text goes back into the box
  EXPECT_EQ(before.ChangedIn(THomeSnapshot::Now(Dir.Path())), "");
  // The failure is flagged on the preferences, while the config keeps its one user rule even
  // though the dialog's copy was cleared.
  EXPECT_TRUE(prefs.SaveFailed);
  EXPECT_TRUE(static_cast<const TSettings&>(config) == settings);
  EXPECT_EQ(config.UserRules.size(), 1u);

  // An empty from address passes the check, as the clean result further down shows, so this fault
  // can only come from the space in the report address.
  prefs.SpamCopFrom = "";
  prefs.SpamCopReport = "submit.ab c@spam.spamcop.net";
  fault = ValidatePreferences(prefs);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->Page, TPrefsPage::SpamCop);
  EXPECT_EQ(fault->Field, TPrefsField::SpamCopReport);
  EXPECT_EQ(fault->Message,
            "The address you have entered for the SpamCop email\r\n"
            "forwarding address does not appear to be correct. This\r\n"
            "address should be in the format:\r\n\r\n"
            "submit.xxxxxxxxxxxxxxxx@spam.spamcop.net\r\n\r\n"
            "The part between submit. and @spam.spamcop.net will vary\r\n"
            "for each SpamCop member. Please check your address and\r\nenter it again.");
  // Letter case is ignored both in the submit. prefix and in the domain.
  prefs.SpamCopReport = "Submit.X9@SPAM.SpamCop.NET";
  EXPECT_FALSE(ValidatePreferences(prefs));

  // Top-level domains of 2 to 63 letters.
  EXPECT_TRUE(IsSpamCopFromAddress("j.o-e_1@mail.example.museum"));
  // A top-level domain of exactly 63 letters is accepted and 64 is refused. One letter, digits, an
  // empty label or a second @ are also refused.
  EXPECT_TRUE(IsSpamCopFromAddress("joe@example." + std::string(63, 'x')));
  EXPECT_FALSE(IsSpamCopFromAddress("joe@example." + std::string(64, 'x')));
  EXPECT_FALSE(IsSpamCopFromAddress("joe@example.c"));
  EXPECT_FALSE(IsSpamCopFromAddress("joe@example..org"));
  EXPECT_FALSE(IsSpamCopFromAddress("joe@.org"));
  EXPECT_FALSE(IsSpamCopFromAddress("jo@e@example.org"));
  EXPECT_FALSE(IsSpamCopFromAddress("joe@example.o2g"));
  // The part between submit. and @ must not be empty.
  EXPECT_FALSE(IsSpamCopReportAddress("submit.@spam.spamcop.net"));
  // The service's submission domain and the hosts under it, in any case; nothing that only
  // ends like it.
  for (const char* good : {"submit.X9@spam.spamcop.net", "SUBMIT.abc123@Spam.SpamCop.NET",
                           "submit.abc@eu.spam.spamcop.net", "submit.abc@a-1.b.spam.spamcop.net"})
    EXPECT_TRUE(IsSpamCopReportAddress(good)) << good;
  // Refused: the bare parent domain, a label that only ends like spam, a suffix added after the
  // domain, empty or hyphen-led labels, an underscore in the id, a second @, a wrong prefix and
  // any other domain.
  for (const char* bad :
       {"submit.abc@spamcop.net", "submit.abc@notspam.spamcop.net", "submit.abc@spam.spamcop.net.evil.org",
        "submit.abc@.spam.spamcop.net", "submit.abc@a..spam.spamcop.net", "submit.abc@-a.spam.spamcop.net",
        "submit.a_c@spam.spamcop.net", "submit.abc@spam.spamcop.net@spam.spamcop.net", "report.abc@spam.spamcop.net",
        "submit.abc@spam.example.net"})
    EXPECT_FALSE(IsSpamCopReportAddress(bad)) << bad;
}

TEST_F(PreferencesModelTest, AStoredSpamCopAddressTheCheckNoLongerTakesDoesNotBlockTheSave) {
  TConfigData& config = SetUpHome();
  // Neither stored address would pass the check now: the from address has no top-level domain, and
  // the report address is outside the service's domain.
  config.SpamCop = {"submit.abc123@spam.example.net", "joe@example"};
  TPreferences prefs = LoadPreferences(config);
  prefs.AutoMins = 5;
  // Unedited stored addresses are not checked again, so this save goes through and no box appears.
  EXPECT_TRUE(SavePreferences(config, prefs, "/usr/bin/mailmoat", Autostart()));
  EXPECT_EQ(config.AutoMins, 5);
  EXPECT_TRUE(Ui.Boxes.empty());
  // Once edited, the address is checked: the real service's domain passes, others are refused.
  prefs.SpamCopReport = "submit.abc124@spam.example.net";
  const std::optional<TPrefsFault> fault = ValidatePreferences(prefs);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->Field, TPrefsField::SpamCopReport);
  prefs.SpamCopReport = "submit.abc124@spam.spamcop.net";
  prefs.SpamCopFrom = "joe@example.org";
  EXPECT_TRUE(SavePreferences(config, prefs, "/usr/bin/mailmoat", Autostart()));
  EXPECT_EQ(config.SpamCop.ReportAddress, "submit.abc124@spam.spamcop.net");
}

// Profiles, senders and rules are edited in place on the config by their pages, so Discard must
// copy back what was there when the preferences were loaded.
TEST_F(PreferencesModelTest, DiscardPutsBackProfilesSendersAndRulesAsTheyWere) {
  TConfigData& config = SetUpHome();
  const std::vector<ProfileRecord> profiles = config.Profiles;
  const std::vector<ApprovedSenderRecord> senders = config.ApprovedSenders;
  const std::vector<TRuleRec> userRules = config.UserRules;
  const std::vector<TRuleRec> systemRules = config.SysHeaderRules;
  TPreferences prefs = LoadPreferences(config);
  const THomeSnapshot before = THomeSnapshot::Take(Dir.Path());

  // What the pages' editors change at once.
  config.Profiles.erase(config.Profiles.begin());
  config.Profiles[0].Server = "pop.other.example";
  // NumProfiles is kept alongside the vector and must be restored with it, to 2.
  config.NumProfiles = 1;
  config.ApprovedSenders.push_back({"bob@example.org", "Bob"});
  config.UserRules.push_back(Rule("pills", RuleType::Body));
  config.SysHeaderRules[0].Enabled = false;
  prefs.UserRules.clear();

  // Discard restores the config in memory only; the snapshot check below shows no file written.
  DiscardPreferences(config, prefs);
  EXPECT_EQ(config.Profiles, profiles);
  EXPECT_EQ(config.NumProfiles, 2);
  EXPECT_EQ(config.ApprovedSenders, senders);
  EXPECT_EQ(config.UserRules, userRules);
  EXPECT_EQ(config.SysHeaderRules, systemRules);
  EXPECT_EQ(before.ChangedIn(THomeSnapshot::Now(Dir.Path())), "");
}

TEST_F(PreferencesModelTest, SavedChangesAreReadBackAndTheSettingsFileKeepsWhatItsUserWrote) {
  TConfigData& config = SetUpHome();
  // DisableSpamScan is set on the config and has no field in the dialog; the reload shows the save
  // keeps it.
  config.DisableSpamScan = true;
  config.MsgLines = 20;
  TPreferences prefs = LoadPreferences(config);
  prefs.AutoMins = 15;
  prefs.CheckMode = TAutoCheckMode::CheckAndView;
  config.Profiles[1].Server = "pop.new.example";  // the profile editor acts at once
  prefs.SMTPPort = 465;
  prefs.SMTPSecurity = 2;
  prefs.SMTPAuth = true;
  prefs.SMTPLogin = "joe";
  // Auth is requested with an empty password; after reloading, SMTPAuth reads false.
  prefs.SMTPPassword = "";
  prefs.DnsServer = "127.0.0.1:5353";
  prefs.TlsCaFile = "/etc/ssl/own.pem";
  // The quotes around the client path are stripped, so it reloads as the bare path.
  prefs.ClientFile = "\"/usr/bin/mutt\"";
  prefs.ClientWindow = TClientWindow::Normal;
  prefs.Popup = true;
  // A negative size reloads as 1.
  prefs.MaxBodyRuleSize = -4;
  prefs.Startup = true;
  prefs.Addresses.push_back("joe@home.example");
  prefs.Blacklists.clear();  // every blacklist deleted: none may come back

  // A successful save clears a SaveFailed left by an earlier failure.
  prefs.SaveFailed = true;
  EXPECT_TRUE(SavePreferences(config, prefs, "/usr/bin/mailmoat", Autostart()));
  EXPECT_FALSE(prefs.SaveFailed);
  // Popup being set turns on NotifyEnabled.
  EXPECT_TRUE(config.NotifyEnabled);
  EXPECT_TRUE(test::ReadTextFile(Autostart() / "mailmoat.desktop").find("/usr/bin/mailmoat") != std::string::npos);

  const std::string ini = test::ReadTextFile(Dir / "Mailmoat.ini");
  EXPECT_NE(ini.find("; written by hand\n"), std::string::npos);
  EXPECT_NE(ini.find("Colour=teal"), std::string::npos);
  EXPECT_NE(ini.find("[Extra]"), std::string::npos);

  // A later Discard goes back to what was saved, not to what the dialog first found.
  const std::vector<ProfileRecord> saved = config.Profiles;
  const std::vector<TRuleRec> userRules = config.UserRules;
  config.Profiles.clear();
  DiscardPreferences(config, prefs);
  EXPECT_EQ(config.Profiles, saved);

  Config.reset();  // it holds the home
  // A fresh config reads everything from disk, so each check below shows what the save actually
  // stored.
  std::unique_ptr<TConfigData> again = NewConfig();
  again->ConfigDataCreate();
  ASSERT_FALSE(again->TerminateRequested);
  EXPECT_EQ(again->AutoMins, 15);
  EXPECT_TRUE(again->AutoView);
  EXPECT_FALSE(again->AutoType);
  ASSERT_EQ(again->Profiles.size(), 2u);
  EXPECT_EQ(again->Profiles[1].Server, "pop.new.example");
  EXPECT_EQ(again->Requeue.SMTPPort, 465);
  EXPECT_EQ(again->Requeue.SMTPSecurity, 2);
  EXPECT_FALSE(again->Requeue.SMTPAuth);  // no password
  EXPECT_EQ(again->Requeue.SMTPLogin, "joe");
  EXPECT_EQ(again->DnsServer, "127.0.0.1:5353");
  EXPECT_EQ(again->TlsCaFile, "/etc/ssl/own.pem");
  EXPECT_EQ(again->ClientFile, "/usr/bin/mutt");
  EXPECT_EQ(again->ClientWin, 1);
  EXPECT_EQ(again->MaxBodyRuleSize, 1);
  EXPECT_TRUE(again->Blacklists.empty());
  EXPECT_TRUE(again->DisableSpamScan);  // no page shows it: the save keeps it
  // ProcessBodies came only from the hand-written file and survives the rewrite.
  EXPECT_TRUE(again->ProcessBodies);
  EXPECT_EQ(again->MsgLines, 0);
  EXPECT_TRUE(again->Startup);
  // The two addresses from setup plus the one appended in the dialog make three.
  EXPECT_EQ(again->ValidAddresses.size(), 3u);
  EXPECT_EQ(again->UserRules, userRules);
  EXPECT_EQ(again->SpamCop.FromAddress, "joe@example.org");
}

class PreferencesModelDialTest : public test::ConfigFixture {
protected:
  // Dialer offers two phonebook entries, which LoadPreferences lists as DialEntries.
  PreferencesModelDialTest() : ConfigFixture(true) { Dialer.Entries = {"Home", "Work"}; }
};

TEST_F(PreferencesModelDialTest, DialUpIsOfferedWhereThereIsOneAndStoredOnlyWithAnEntry) {
  test::WriteTextFile(Dir / "Mailmoat.ini", "[Config]\nUseRas=1\n");
  ChooseDialUpConnection("Home");
  StartUp();
  Config->ConfigDataCreate();
  TConfigData& config = *Config;
  // The stored entry Gone is not among the dialer's entries, so it loads as an empty choice while
  // the user name is still taken.
  config.DialSettings = {"Gone", "joe", "secret", false, "555"};
  TPreferences prefs = LoadPreferences(config);
  EXPECT_TRUE(prefs.DialUpAvailable);
  EXPECT_TRUE(prefs.UseRas);
  EXPECT_EQ(prefs.DialEntries, (std::vector<std::string>{"Home", "Work"}));
  EXPECT_EQ(prefs.DialEntry, "");  // an entry this computer no longer has
  EXPECT_EQ(prefs.DialUser, "joe");
  EXPECT_FALSE(prefs.DisconnectWhenDone);

  const TPath dialFile = Dir / "duncfg.dat";
  // With no entry chosen, the save must not create the dial settings file.
  std::filesystem::remove(dialFile);
  EXPECT_TRUE(SavePreferences(config, prefs, "/usr/bin/mailmoat", Dir / "autostart"));
  EXPECT_FALSE(std::filesystem::exists(dialFile));

  prefs.DialEntry = "Work";
  prefs.DialPassword = "pw";
  // The full 25-digit number reaches the dialer, but the stored dial settings keep only the first
  // 20 digits.
  prefs.DialPhone = std::string(25, '1');
  EXPECT_TRUE(SavePreferences(config, prefs, "/usr/bin/mailmoat", Dir / "autostart"));
  EXPECT_EQ(Dialer.EntryName, "Work");
  EXPECT_EQ(Dialer.Password, "pw");
  EXPECT_EQ(Dialer.PhoneNumber, std::string(25, '1'));
  config.DialSettings = {};
  config.LoadDialSettings();
  EXPECT_EQ(config.DialSettings, (DialSettingsRecord{"Work", "joe", "pw", false, std::string(20, '1')}));

  // Without dial-up on this computer the network stays chosen, whatever the box says.
  config.RasAvailable = false;
  prefs = LoadPreferences(config);
  EXPECT_FALSE(prefs.UseRas);
  EXPECT_TRUE(prefs.DialEntries.empty());
  prefs.UseRas = true;
  EXPECT_TRUE(SavePreferences(config, prefs, "/usr/bin/mailmoat", Dir / "autostart"));
  EXPECT_FALSE(config.UseRas);
}

}  // namespace
}  // namespace mailmoat
