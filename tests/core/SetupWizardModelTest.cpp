/*
 * Drives TSetupWizardModel over a configuration started from a temporary home whose fake dialer
 * offers two dial-up entries, Home and Work. The tests show the model taking its starting choices
 * from the configuration, checking each page as it is left and naming the field to focus, editing
 * profiles and valid addresses, and on Finish writing the choices, the dial entry and the stores,
 * while Cancel puts the configuration back and leaves the home's files as they were. Started
 * clears the start-up boxes, so each test counts only the boxes it causes.
 */
#include "core/SetupWizardModel.h"

#include "core/dataConfig.h"
#include "support/fixtures/ConfigFixture.h"
#include "support/fixtures/HomeSnapshot.h"

namespace mailmoat {
namespace {

using test::THomeSnapshot;

class SetupWizardModelTest : public test::ConfigFixture {
protected:
  SetupWizardModelTest() : ConfigFixture(true) { Dialer.Entries = {"Home", "Work"}; }

  // Writes the INI text, runs start-up and then loads every store; the boxes these raise are
  // cleared so later counts begin at zero.
  TConfigData& Started(const std::string& ini) {
    test::WriteTextFile(Dir / "Mailmoat.ini", ini);
    StartUp();
    Config->ConfigDataCreate();
    Ui.Boxes.clear();
    return *Config;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const test::TRecordedBox& box : Ui.Boxes) texts.push_back(box.Text);
    return texts;
  }
  // Sets the name and a server derived from it ("box" gives "pop.box") and returns true, so it can
  // end an && chain inside a profile callback.
  static bool Named(ProfileRecord& p, const std::string& name) {
    p.Name = name;
    p.Server = "pop." + name;
    return true;
  }
};

TEST_F(SetupWizardModelTest, FillsTheChoicesAndFallsBackToTheNetworkWithoutDialUp) {
  TConfigData& config =
      Started("[Config]\nUseRas=1\nStrict=1\nUnknown=1\nDisableSpamScan=1\nClientFile=/usr/bin/mutt\n");
  // Nothing is set up yet: the wizard is offered, and not again once there is a profile.
  ASSERT_TRUE(config.NotSetUp);
  Ui.SetNextAnswer(mbYes);
  // With NotSetUp the first-setup question is shown, and a Yes answer returns true.
  EXPECT_TRUE(AskForFirstSetup(config));
  EXPECT_EQ(Ui.Boxes.back().Text, "Would you like to set up your first e-mail account with the Setup Wizard now?");
  config.NotSetUp = false;
  EXPECT_FALSE(AskForFirstSetup(config));
  EXPECT_EQ(Ui.Boxes.size(), 1u);

  config.ValidAddresses = {"joe@example.org"};
  // No connection was chosen at start-up, so the network was the computer's own; the
  // preferences choose one.
  EXPECT_FALSE(config.UseRas);
  config.DialSettings = {"Work", "joe", "secret", false, "555"};
  config.UseRas = true;
  TSetupWizardModel dialling(config);
  // Strict=1 together with a valid address gives Strict; below, Strict off gives Anywhere and no
  // address at all gives Disabled, while DisableSpamScan=1 turns into ScanForSpam false.
  EXPECT_EQ(dialling.AddressCheck, TAddressCheckChoice::Strict);
  EXPECT_FALSE(dialling.ScanForSpam);
  EXPECT_EQ(dialling.Connection(), TConnectionType::DialUp);
  EXPECT_EQ(dialling.DialEntries(), (std::vector<std::string>{"Home", "Work"}));
  EXPECT_EQ(dialling.DialEntry, "Work");
  EXPECT_EQ(dialling.DialPhone, "555");
  // DisconnectWhenDone is false as in DialSettings, and ClientConfigured is true because the file
  // set ClientFile.
  EXPECT_FALSE(dialling.DisconnectWhenDone);
  EXPECT_TRUE(dialling.ClientConfigured);

  config.Strict = false;
  EXPECT_EQ(TSetupWizardModel(config).AddressCheck, TAddressCheckChoice::Anywhere);
  config.ValidAddresses.clear();
  EXPECT_EQ(TSetupWizardModel(config).AddressCheck, TAddressCheckChoice::Disabled);

  // An entry this computer no longer has is not offered as chosen.
  config.DialSettings.EntryName = "Gone";
  EXPECT_EQ(TSetupWizardModel(config).DialEntry, "");

  // Without dial-up the model falls back to the local network, lists no entries and refuses a
  // switch to DialUp by returning Lan.
  config.RasAvailable = false;
  TSetupWizardModel lan(config);
  EXPECT_EQ(lan.Connection(), TConnectionType::Lan);
  EXPECT_TRUE(lan.DialEntries().empty());
  EXPECT_EQ(lan.ChooseConnection(TConnectionType::DialUp), TConnectionType::Lan);
}

// A first start on a computer whose NetworkManager offers mobile broadband connections:
// dial-up can be chosen, but the wizard starts on the computer's own network.
TEST_F(SetupWizardModelTest, AFreshHomeStartsOnTheNetworkEvenWhereDialUpCanBeChosen) {
  TConfigData& config = Started("");
  // RasAvailable is true because the dialer has entries, yet UseRas starts false, so the model
  // opens on Lan and still accepts DialUp when chosen.
  EXPECT_TRUE(config.RasAvailable);
  EXPECT_FALSE(config.UseRas);
  TSetupWizardModel wizard(config);
  EXPECT_EQ(wizard.Connection(), TConnectionType::Lan);
  EXPECT_EQ(wizard.DialEntries(), (std::vector<std::string>{"Home", "Work"}));
  EXPECT_EQ(wizard.ChooseConnection(TConnectionType::DialUp), TConnectionType::DialUp);
}

TEST_F(SetupWizardModelTest, LeavingAPageTellsWhatIsMissingAndWhereToGo) {
  TConfigData& config = Started("[Config]\nUseRas=0\n");
  TSetupWizardModel model(config);
  // LeavePage returns the field to focus, None when the page may be left; the boolean is the
  // direction, false being Back. Without a profile the Profiles page blocks both ways and shows
  // its box each time, hence two boxes.
  EXPECT_EQ(model.LeavePage(TSetupPage::Welcome, true), TSetupFocus::None);
  EXPECT_EQ(model.LeavePage(TSetupPage::Profiles, false), TSetupFocus::AddProfile);
  EXPECT_EQ(model.LeavePage(TSetupPage::Profiles, true), TSetupFocus::AddProfile);
  ASSERT_EQ(Ui.Boxes.size(), 2u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Information);
  EXPECT_EQ(Ui.Boxes[0].Text,
            "You need to enter the information for at least one of your\r\nemail accounts to continue. Please click "
            "the Add button\r\nand enter the information for your email account(s).");
  Ui.Boxes.clear();

  // No address is needed while the check is off; Back leads to where it is switched off.
  EXPECT_EQ(model.LeavePage(TSetupPage::ValidAddresses, true), TSetupFocus::None);
  model.AddressCheck = TAddressCheckChoice::Anywhere;
  EXPECT_EQ(model.LeavePage(TSetupPage::ValidAddresses, false), TSetupFocus::None);
  EXPECT_EQ(model.LeavePage(TSetupPage::ValidAddresses, true), TSetupFocus::AddAddress);

  EXPECT_EQ(model.LeavePage(TSetupPage::ConnectionType, true), TSetupFocus::None);
  // After DialUp is chosen the page asks for entry, user and password in that order, each filled
  // field moving the focus to the next one, with a box for each missing one.
  model.ChooseConnection(TConnectionType::DialUp);
  EXPECT_EQ(model.LeavePage(TSetupPage::ConnectionType, false), TSetupFocus::DialEntry);
  model.DialEntry = "Home";
  EXPECT_EQ(model.LeavePage(TSetupPage::ConnectionType, true), TSetupFocus::DialUser);
  model.DialUser = "joe";
  EXPECT_EQ(model.LeavePage(TSetupPage::ConnectionType, true), TSetupFocus::DialPassword);
  model.DialPassword = "pw";
  EXPECT_EQ(model.LeavePage(TSetupPage::ConnectionType, true), TSetupFocus::None);

  model.StartClient = true;
  model.PlayWav = true;
  EXPECT_EQ(model.LeavePage(TSetupPage::Notifications, true), TSetupFocus::WavFile);
  // The quoted path names a file not yet written, so even going Back stops on WavFile; once the
  // file exists the quoted path passes.
  model.WavFile = "\"" + (Dir / "none.wav").string() + "\"";
  EXPECT_EQ(model.LeavePage(TSetupPage::Notifications, false), TSetupFocus::WavFile);
  test::WriteTextFile(Dir / "none.wav", "RIFF");
  model.ClientConfigured = true;
  EXPECT_EQ(model.LeavePage(TSetupPage::Notifications, true), TSetupFocus::None);
  const std::vector<std::string> texts = BoxTexts();
  // Eight boxes since the clear: one for the address page, three for the dial fields and four from
  // the two Notifications stops that did not pass.
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_EQ(Ui.Boxes[1].Kind, TMsgKind::Warning);
  EXPECT_EQ(texts[1],
            "Please select the Dial-Up Networking connection you want\r\nMailmoat Pro to use to connect to the "
            "internet.");
  EXPECT_EQ(texts[3], "Please enter your login password for the selected\r\nDial-Up Networking connection.");
  // The client message and a WAV message come up together.
  EXPECT_EQ(texts[4].substr(0, 58), "You have chosen to have Mailmoat Pro run your email client");
  EXPECT_EQ(texts[5],
            "Please select or enter the name of the WAV file that you want\r\nMailmoat Pro to play when you have "
            "new mail waiting.");
  EXPECT_EQ(texts[7].substr(0, 64), "Unable to locate the WAV file you have entered or selected to be");
}

TEST_F(SetupWizardModelTest, ProfilesAndAddressesAreEditedInTheirLists) {
  TConfigData& config = Started("[Config]\nUseRas=0\n");
  TSetupWizardModel model(config);
  // A callback returning false adds nothing, as the second call shows; the edit callback receives
  // the stored profile, so its name check must pass for EditProfile to succeed.
  EXPECT_TRUE(model.AddProfile([](ProfileRecord& p) { return p.Enabled && Named(p, "one"); }));
  EXPECT_FALSE(model.AddProfile([](ProfileRecord&) { return false; }));
  EXPECT_TRUE(model.AddProfile([](ProfileRecord& p) { return Named(p, "two"); }));
  EXPECT_TRUE(model.EditProfile(0, [](ProfileRecord& p) { return p.Name == "one" && Named(p, "first"); }));
  EXPECT_EQ(model.ProfileNames(), (std::vector<std::string>{"first", "two"}));
  // NumProfiles of the configuration follows each add and delete straight away.
  EXPECT_EQ(config.NumProfiles, 2);
  Ui.SetNextAnswer(mbNo);
  // DeleteProfile asks first; a No answer keeps the profile and returns false.
  EXPECT_FALSE(model.DeleteProfile(0));
  Ui.SetNextAnswer(mbYes);
  EXPECT_TRUE(model.DeleteProfile(0));
  EXPECT_EQ(model.ProfileNames(), std::vector<std::string>{"two"});
  EXPECT_EQ(config.NumProfiles, 1);
  EXPECT_EQ(Ui.Boxes.back().Text, "Delete the POP3 profile first?");

  Ui.SetNextInput("  Joe@Example.ORG ");
  EXPECT_TRUE(model.AddAddress());
  Ui.SetNextInput("JOE@example.org");
  EXPECT_FALSE(model.AddAddress());
  EXPECT_EQ(Ui.Boxes.back().Text, "The address joe@example.org\r\nalready exists");
  Ui.SetNextInput("@Example.NET");
  EXPECT_TRUE(model.AddAddress());
  Ui.SetNextInput("@example.org");
  // Editing entry 0 to @example.org succeeds; editing it to @EXAMPLE.net then fails because,
  // lowercased, it matches entry 1, and a blank input adds nothing.
  EXPECT_TRUE(model.EditAddress(0));
  Ui.SetNextInput("@EXAMPLE.net");
  EXPECT_FALSE(model.EditAddress(0));
  Ui.SetNextInput("   ");
  EXPECT_FALSE(model.AddAddress());
  EXPECT_EQ(model.Addresses(), (std::vector<std::string>{"@example.org", "@example.net"}));
  // Prompt 4 is the second edit, which shows entry 0 as changed by the first edit.
  EXPECT_EQ(Ui.InputPrompts[4], "Valid Address: Edit address: [@example.org]");
  Ui.SetNextAnswer(mbYes);
  EXPECT_TRUE(model.DeleteAddress(1));
  EXPECT_EQ(Ui.Boxes.back().Text, "Delete entry for @example.net?");
  EXPECT_EQ(Ui.Boxes.back().Caption, "Confirm");
  EXPECT_EQ(Ui.Boxes.back().Kind, TMsgKind::Error);
  // The valid addresses of the configuration change only on Finish.
  EXPECT_TRUE(config.ValidAddresses.empty());
}

TEST_F(SetupWizardModelTest, FinishWritesTheChoicesAndSavesEveryStore) {
  TConfigData& config = Started("[Config]\nUseRas=0\n");
  TSetupWizardModel model(config);
  model.AddProfile([](ProfileRecord& p) { return Named(p, "box"); });
  Ui.SetNextInput("joe@example.org");
  model.AddAddress();
  model.AddressCheck = TAddressCheckChoice::Strict;
  model.ScanForSpam = false;
  model.ChooseConnection(TConnectionType::DialUp);
  model.DialEntry = "Work";
  model.DialUser = "joe";
  model.DialPassword = "pw";
  model.DialPhone = std::string(25, '5');
  model.PlayWav = true;
  model.WavFile = "\"/usr/share/sounds/new.wav\"";
  ASSERT_TRUE(model.Finish());
  // Finish hands the dial entry, the user and the full 25-digit phone number to the dialer.
  EXPECT_EQ(Dialer.EntryName + "|" + Dialer.UserName + "|" + Dialer.PhoneNumber, "Work|joe|" + std::string(25, '5'));
  EXPECT_TRUE(config.NotifyEnabled);

  Config = NewConfig();
  const auto& reread = Config;
  reread->ConfigDataCreate();
  // The Strict choice sets both Unknown and Strict, ScanForSpam false sets DisableSpamScan, and
  // DialUp sets UseRas.
  EXPECT_TRUE(reread->Unknown && reread->Strict && reread->DisableSpamScan && reread->UseRas && reread->PlayWav);
  EXPECT_FALSE(reread->Popup || reread->StartClient);
  // The quotes around the WAV path are removed before saving.
  EXPECT_EQ(reread->WAVFile, "/usr/share/sounds/new.wav");
  EXPECT_EQ(reread->ValidAddresses, std::vector<std::string>{"joe@example.org"});
  ASSERT_EQ(reread->Profiles.size(), 1u);
  EXPECT_EQ(reread->Profiles[0].Server, "pop.box");
  // The stored phone number keeps only its first 20 digits.
  EXPECT_EQ(reread->DialSettings, (DialSettingsRecord{"Work", "joe", "pw", true, std::string(20, '5')}));

  // The local network switches dialling off; without an address nothing is checked.
  TSetupWizardModel again(*reread);
  again.ChooseConnection(TConnectionType::Lan);
  Ui.SetNextAnswer(mbYes);
  again.DeleteAddress(0);
  ASSERT_TRUE(again.Finish());
  // After this Finish validaddr.dat is gone rather than left empty.
  EXPECT_FALSE(reread->UseRas || reread->Unknown || reread->Strict);
  EXPECT_FALSE(std::filesystem::exists(Dir / "validaddr.dat"));
}

TEST_F(SetupWizardModelTest, CancelPutsEverythingBackAndWritesNoFile) {
  // Start-up switches dialling off on a computer without it; the file still says otherwise.
  Dialer.Unavailable = true;
  TConfigData& config = Started("[Config]\nUseRas=1\nPopup=1\nNumProfiles=1\n");
  ProfileRecord box;
  Named(box, "box");
  config.Profiles = {box};
  config.SaveProfiles();
  config.ValidAddresses = {"joe@example.org"};
  config.SaveValidAddresses();
  // A copy of the TSettings part taken before the wizard opens, for comparison after Cancel.
  const TSettings settings = config;
  const THomeSnapshot before = THomeSnapshot::Take(Dir.Path());

  TSetupWizardModel model(config);
  // The edits are varied on purpose: a profile added and another deleted, an address added and
  // several choices changed, all of which Cancel must undo.
  model.AddProfile([](ProfileRecord& p) { return Named(p, "new"); });
  Ui.SetNextAnswer(mbYes);
  model.DeleteProfile(0);
  Ui.SetNextInput("ann@example.org");
  model.AddAddress();
  model.AddressCheck = TAddressCheckChoice::Strict;
  model.ScanForSpam = false;
  model.Popup = false;
  model.StartClient = true;
  // The client settings dialog writes into the settings at once.
  config.ClientFile = "/usr/bin/thunderbird";
  config.Left = 321;
  model.Cancel();

  EXPECT_EQ(before.ChangedIn(THomeSnapshot::Now(Dir.Path())), "");
  // UseRas stays as start-up left it, false, rather than going back to the file's 1.
  EXPECT_FALSE(config.UseRas);
  EXPECT_EQ(config.Profiles, std::vector<ProfileRecord>{box});
  EXPECT_EQ(config.ValidAddresses, std::vector<std::string>{"joe@example.org"});
  // The window's place is the one thing kept: the main window moved meanwhile.
  TSettings expected = settings;
  expected.Left = 321;
  // ClientFile, written straight into the configuration, is put back like the rest.
  EXPECT_TRUE(static_cast<const TSettings&>(config) == expected);
  // Only the question before the profile was deleted.
  EXPECT_EQ(Ui.Boxes.size(), 1u);
}

}  // namespace
}  // namespace mailmoat
