// The new-mail notification and the processing summary: when each of the three ways acts,
// finding the e-mail program's window, and starting the program.
#include "core/NewMailNotifier.h"
#include "support/fixtures/StoreTestSupport.h"
#include "support/fakes/RecordingCheckView.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace mailmoat {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Stands in for the window system: Snapshot hands back whatever Windows holds at that moment, and
// each front or raise request is appended to Calls as "front N" or "raise N", so tests can check
// which window was acted on and in what order.
class TFakeWindows : public TWindowSystem {
public:
  std::vector<TWindowInfo> Windows;
  // Returned by every BringWindowToFront; set to false to check that a refused front request is
  // followed by a raise.
  bool FrontSucceeds = true;
  std::vector<std::string> Calls;

  std::vector<TWindowInfo> Snapshot() override { return Windows; }
  bool BringWindowToFront(TWindowId id) override {
    Calls.push_back("front " + std::to_string(id));
    return FrontSucceeds;
  }
  void RaiseWindow(TWindowId id) override { Calls.push_back("raise " + std::to_string(id)); }
};

// The start-failure box text is this line followed by the error text; the expected texts below are
// built by appending to it.
const char StartBoxText[] = "The following error occurred trying to run your email client software :\r\n";

class NewMailNotifierTest : public test::StoreTest {
protected:
  // Boxes raised while the configuration is created are cleared so each test counts only its own.
  // The client file is written empty so it exists; tests that need a missing file point ClientFile
  // elsewhere. Both lambdas capture this, so Processes and StartResult are read at each call and
  // may be changed after construction.
  void SetUp() override {
    Config = NewConfig();
    Config->ConfigDataCreate();
    Ui.Boxes.clear();
    Config->LoggingLevel = LogLevel::Normal;
    ClientFile = (Dir / "Mailreader").string();
    test::WriteTextFile(ClientFile, "");
    Notifier = std::make_unique<TNewMailNotifier>(
        *Config, View, Windows, [this] { return Processes; },
        [this](const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
          // The recorded start reads, for example, "/x in /home/me: [-compose] [to=a b]", which
          // keeps the argument split visible.
          std::string call = program + " in " + dir + ":";
          for (const std::string& a : args) call += " [" + a + "]";
          Starts.push_back(call);
          return StartResult;
        });
  }
  // A run that leaves `good` messages of `processed` and turns `ways` on ("popup", "sound",
  // "client"), nothing else.
  void Run(int processed, int good, std::initializer_list<std::string> ways) {
    // Reset before each run so counts from an earlier run cannot add to this one's waiting count.
    Config->Counters = TRunCounters{};
    Config->Counters.Processed = processed;
    // The rejections are put in FailedHeaderRules so the waiting count equals `good`: Run(5, 3,
    // ...) gives 5 processed, 2 rejected, 3 waiting.
    Config->Counters.FailedHeaderRules = processed - good;
    Config->CleanCount = good;
    // Every way starts off and only the listed ones are turned on; other strings are ignored.
    Config->Popup = Config->PlayWav = Config->StartClient = false;
    for (const std::string& w : ways) {
      if (w == "popup") Config->Popup = true;
      if (w == "sound") Config->PlayWav = true;
      if (w == "client") Config->StartClient = true;
    }
    // With an empty list this is false, which tests the switched-off path.
    Config->NotifyEnabled = Config->Popup || Config->PlayWav || Config->StartClient;
    Config->WAVFile = "/sounds/new.wav";
    // Copied at each run, so clearing or changing the fixture's ClientFile before Run tests an
    // unset or missing program.
    Config->ClientFile = ClientFile;
    Notifier->NotifyNewMail();
  }
  // A shell plus the given program, and the given windows replacing any earlier ones.
  void ClientRuns(const std::string& path, std::vector<TWindowInfo> windows) {
    Processes = {{"/usr/bin/bash", 10}, {path, 42}};
    Windows.Windows = std::move(windows);
  }
  int Popups() const { return View.CountPrefix("mail waiting: "); }
  int Sounds() const { return View.CountPrefix("sound: "); }

  test::TRecordingCheckView View;
  TFakeWindows Windows;
  std::vector<TProcessEntry> Processes;
  std::vector<std::string> Starts;
  // Returned by every recorded start; a default TStartError unless a test sets one.
  TStartError StartResult;
  std::string ClientFile;
  std::unique_ptr<TConfigData> Config;
  std::unique_ptr<TNewMailNotifier> Notifier;
};

// Three cases that must each do nothing: no way on, four messages all rejected, and nothing
// processed.
TEST_F(NewMailNotifierTest, NothingHappensWithEveryWayOffOrNoGoodMail) {
  Run(3, 3, {});
  Run(4, 0, {"popup", "sound", "client"});  // every message rejected
  Run(0, 0, {"popup", "sound", "client"});
  EXPECT_THAT(View.Calls, IsEmpty());
  EXPECT_THAT(Starts, IsEmpty());
  EXPECT_THAT(Ui.Boxes, IsEmpty());
}

// The expected 5 is the 10 processed minus the five rejection counters; Eaten lies inside those
// rejections and the approved and always-accept counts inside the processed ones, so subtracting
// or adding either again would change the result.
TEST_F(NewMailNotifierTest, WaitingCountsApprovedAndEatenMessagesOnce) {
  TRunCounters c;
  c.Processed = 10;
  c.Eaten = 3;  // among the rejections below
  c.ApprovedSenders = 2;
  c.AlwaysAccept = 1;
  c.FailedHeaderRules = 1;
  c.FailedBodyRules = 1;
  c.NoValidAddresses = 1;
  c.Oversized = 1;
  c.BlacklistRejections = 1;
  EXPECT_EQ(TNewMailNotifier::WaitingCount(c), 5);
}

// The first run shows the popup for 3 and stores 3; the second also has 3 waiting, so no popup,
// but the sound plays again; the third has 4 waiting, which differs from the stored 3, so the
// popup shows again.
TEST_F(NewMailNotifierTest, ThePopupShowsOnceForTheSameCountWhileTheSoundPlaysEveryRun) {
  Run(5, 3, {"popup", "sound"});
  Run(4, 3, {"popup", "sound"});
  EXPECT_EQ(Popups(), 1);
  EXPECT_TRUE(View.Has("mail waiting: Hey! You have 3 messages waiting in your mailbox!"));
  EXPECT_EQ(Sounds(), 2);
  EXPECT_TRUE(View.Has("sound: /sounds/new.wav"));
  EXPECT_EQ(Config->LastPopupCount, 3);
  Run(4, 4, {"popup"});
  EXPECT_EQ(Popups(), 2);
}

// No process or window is set up, so the program is started each run; the popup count is stored
// even though the popup is held back.
TEST_F(NewMailNotifierTest, WithTheEmailProgramThePopupNeedsAlwaysPopup) {
  Run(3, 3, {"popup", "client"});
  EXPECT_EQ(Popups(), 0);
  EXPECT_EQ(Config->LastPopupCount, 3);  // decided all the same
  EXPECT_EQ(Starts.size(), 1u);

  Config->AlwaysPopup = true;
  Run(2, 2, {"popup", "client"});
  EXPECT_EQ(Popups(), 1);
  EXPECT_EQ(Starts.size(), 2u);
}

// The sound error goes to the log with a "!" prefix and raises no box; popup and start still
// happen.
TEST_F(NewMailNotifierTest, ASoundFileThatCannotBeOpenedIsLoggedAndTheRestGoesOn) {
  View.SoundError = "No such file or directory";
  Config->AlwaysPopup = true;
  Run(2, 2, {"popup", "sound", "client"});
  EXPECT_THAT(Log(), HasSubstr("! Unable to play sound file /sounds/new.wav: No such file or directory"));
  EXPECT_EQ(Popups(), 1);
  EXPECT_EQ(Starts.size(), 1u);
  EXPECT_THAT(Ui.Boxes, IsEmpty());
}

TEST_F(NewMailNotifierTest, TheNoticeNamesTheFirstGoodMailAndIsWithdrawnWhenEveryMailboxIsEmpty) {
  Config->GoodMail.Start();
  Config->GoodMail.Add(0, 0, "Ann", "Lunch");
  Config->GoodMail.Add(0, 2, "bob@example.org", "Invoice");
  Config->GoodMail.Add(1, 0, "Carol", "Minutes");
  Config->GoodMail.Add(1, 1, "Dan", "Tickets");
  // The duplicate is not listed twice and keeps its earlier place, so First[1] is still bob and
  // First[2] is Carol's message.
  Config->GoodMail.Add(0, 2, "bob@example.org", "Invoice");  // noted again: still once, in its place
  Config->ClientWin = 2;
  ClientRuns("/opt/reader/MailReader", {{9, "Inbox - Mailreader"}});
  Run(4, 4, {"popup"});
  ASSERT_EQ(View.Notices.size(), 1u);
  const TMailWaitingNotice& notice = View.Notices[0];
  EXPECT_EQ(notice.Waiting, 4);
  ASSERT_EQ(notice.First.size(), TNewMailNotifier::ListedMessages);
  EXPECT_EQ(notice.First[1].From, "bob@example.org");
  EXPECT_EQ(notice.First[2].Subject, "Minutes");
  // Asked for from the notice, the program comes to the front whatever its window style.
  ASSERT_TRUE(notice.OpenClient);
  // ClientWin is 2 here, yet the window is fronted, because this path does not depend on the
  // window style.
  notice.OpenClient();
  EXPECT_THAT(Windows.Calls, ElementsAre("front 9"));

  // A mailbox that could not be checked says nothing about the mail in it: the notice stays.
  Config->GoodMail.Start();
  // With the run marked incomplete, a run with nothing waiting must not withdraw the notice.
  Config->GoodMail.MarkIncomplete();
  Run(0, 0, {"popup"});
  EXPECT_FALSE(View.Has("mail waiting withdrawn"));
  // Every mailbox checked and empty: withdrawn, and the next mail is news at any count.
  Config->GoodMail.Start();
  // A fresh, complete, empty run withdraws the notice and resets the stored count, so the next run
  // with 4 waiting pops up even though 4 was the last count shown.
  Run(0, 0, {"popup"});
  EXPECT_EQ(View.CountPrefix("mail waiting withdrawn"), 1);
  Run(4, 4, {"popup"});
  EXPECT_EQ(Popups(), 2);
  EXPECT_TRUE(View.Notices[1].First.empty());

  // Without a program set, the notice offers none.
  ClientFile.clear();
  Run(2, 2, {"popup"});
  EXPECT_FALSE(View.Notices.back().OpenClient);
}

TEST_F(NewMailNotifierTest, AMissingClientFileIsShownAfterTheSoundAndPopup) {
  ClientFile.clear();
  Run(1, 1, {"popup", "sound", "client"});
  ClientFile = (Dir / "gone").string();
  // Sound and popup counting below cover both runs: the sound plays before each box, and the popup
  // stays off because StartClient is on without AlwaysPopup.
  Config->LastPopupCount = 0;
  Run(1, 1, {"popup", "sound", "client"});
  ASSERT_EQ(Ui.Boxes.size(), 2u);
  EXPECT_EQ(Ui.Boxes[0].Text, "You need to select the email software filename for notifications to succeed");
  EXPECT_EQ(Ui.Boxes[1].Text, "Specified email client file not found:\r\n" + (Dir / "gone").string());
  for (const test::TRecordedBox& box : Ui.Boxes) {
    EXPECT_EQ(box.Kind, TMsgKind::Error);
    EXPECT_EQ(box.Buttons, mbOK | mbHelp);
    EXPECT_EQ(box.HelpContext, 100);
  }
  EXPECT_EQ(Sounds(), 2);
  EXPECT_EQ(Popups(), 0);  // StartClient is on and AlwaysPopup off
  EXPECT_THAT(Starts, IsEmpty());
}

TEST_F(NewMailNotifierTest, ARunningClientIsBroughtToFrontOnlyForNormalAndMaximisedWindows) {
  ClientRuns("/opt/reader/MailReader", {{7, "Calculator"}, {9, "Inbox - Mailreader"}});
  // Of these five styles only two lead to a front request; window 7 is never chosen because its
  // caption lacks the program's caption.
  for (const int show : {1, 2, 3, 0, 6}) {
    Config->ClientWin = show;
    Run(1, 1, {"client"});
  }
  EXPECT_THAT(Windows.Calls, ElementsAre("front 9", "front 9"));
  EXPECT_THAT(Starts, IsEmpty());

  // A refused front request is followed by a raise of the same window.
  Windows.FrontSucceeds = false;  // the window manager refused: at least put it on top
  Config->ClientWin = 1;
  Run(1, 1, {"client"});
  EXPECT_THAT(Windows.Calls, ElementsAre("front 9", "front 9", "front 9", "raise 9"));
}

TEST_F(NewMailNotifierTest, TheCaptionOfAnUnknownProgramIsItsNameWithOnlyTheFirstLetterAsItIs) {
  // The caption is the base name without its extension, first letter as written and the rest
  // lower-cased, so "SYLPH.EXE" gives "Sylph"; a few known program files map to fixed captions
  // instead.
  EXPECT_EQ(TNewMailNotifier::CaptionText("/usr/bin/mailreader"), "mailreader");
  EXPECT_EQ(TNewMailNotifier::CaptionText("/opt/MailReader"), "Mailreader");
  EXPECT_EQ(TNewMailNotifier::CaptionText("/opt/SYLPH.EXE"), "Sylph");
  EXPECT_EQ(TNewMailNotifier::CaptionText("/opt/mutt"), "mutt");  // no extension: nothing is cut
  EXPECT_EQ(TNewMailNotifier::CaptionText("/mnt/c/Program Files/Outlook.exe"), "Outlook");
  EXPECT_EQ(TNewMailNotifier::CaptionText("msimn.exe"), "Outlook Express");
  EXPECT_EQ(TNewMailNotifier::CaptionText("EUDORA.EXE"), "Eudora");
  EXPECT_EQ(TNewMailNotifier::CaptionText("pegasus.exe"), "Pegasus");

  // The search is case-sensitive: "MAILREADER" and "mailreader" do not count.
  ClientFile = (Dir / "MAILREADER.BIN").string();
  test::WriteTextFile(ClientFile, "");
  ClientRuns("/usr/lib/mailreader.bin", {{3, "MAILREADER"}, {4, "mailreader - news"}, {5, "Drafts - Mailreader"}});
  Run(1, 1, {"client"});
  EXPECT_THAT(Windows.Calls, ElementsAre("front 5"));
}

TEST_F(NewMailNotifierTest, AClientWithoutItsWindowIsStartedAndAWindowOpenedSinceStartUpIsFound) {
  ClientRuns("/usr/bin/mailreader", {{5, "Terminal"}});
  // The parameters are split on spaces, double quotes group and are removed, and the double space
  // adds no empty argument: three arguments result.
  Config->ClientParams = "-compose \"to=a b\"  x";
  Config->ClientFolder = "/home/me";
  Run(1, 1, {"client"});
  EXPECT_THAT(Starts, ElementsAre(ClientFile + " in /home/me: [-compose] [to=a b] [x]"));

  // The program started by the first notification has its window now: it is not started again.
  Windows.Windows.push_back({8, "Inbox - Mailreader"});
  Run(1, 1, {"client"});
  EXPECT_EQ(Starts.size(), 1u);
  EXPECT_THAT(Windows.Calls, ElementsAre("front 8"));
}

TEST_F(NewMailNotifierTest, StartFailuresAreLoggedAndShownWithTheirText) {
  struct TCase {
    TStartError Error;
    std::string Text;
  };
  const TCase cases[] = {
      {{ENOENT, false}, "Specified file was not found"},
      {{ENOENT, true}, "Specified path was not found"},
      {{ENOTDIR, false}, "Specified path was not found"},
      {{EACCES, false}, "Access denied to specified file"},
      {{ENOMEM, false}, "Not enough memory available to execute mail client software"},
      {{ENOEXEC, false}, "The program file is invalid: not a program this system can run."},
      {{ETXTBSY, false}, "Sharing violation"},
      {{EAGAIN, false}, "Out of memory or system resources"},
      {{EIO, false}, "Input/output error"},
  };
  for (const TCase& c : cases) {
    // Cleared per case so the size check covers only this error's box.
    Ui.Boxes.clear();
    StartResult = c.Error;
    Run(1, 1, {"client"});
    ASSERT_EQ(Ui.Boxes.size(), 1u) << c.Text;
    EXPECT_EQ(Ui.Boxes[0].Text, StartBoxText + c.Text);
    EXPECT_EQ(Ui.Boxes[0].Caption, "Error Executing Email Client Software");
    EXPECT_EQ(Ui.Boxes[0].Buttons, mbOK | mbHelp);
    EXPECT_THAT(Log(), HasSubstr("! Error starting mail client: " + c.Text + "\r\n"));
  }
  // Codes without their own text fall through to "Unknown error code: N".
  EXPECT_EQ(TNewMailNotifier::StartErrorText(27), "Filename association incomplete or invalid");
  EXPECT_EQ(TNewMailNotifier::StartErrorText(31), "No file association exists for specified file");
  EXPECT_EQ(TNewMailNotifier::StartErrorText(32), "A shared library the program needs was not found");
  EXPECT_EQ(TNewMailNotifier::StartErrorText(19), "Unknown error code: 19");
}

TEST_F(NewMailNotifierTest, TheSummaryShowsOnlyAfterARunThatProcessedMail) {
  // Nothing processed, so no summary; then 4 processed with one oversized gives 3 waiting.
  Notifier->ShowProcessingSummary();
  EXPECT_THAT(View.Calls, IsEmpty());
  Config->Counters.Processed = 4;
  Config->Counters.Oversized = 1;
  Notifier->ShowProcessingSummary();
  EXPECT_THAT(View.Calls, ElementsAre("summary: 4 processed, 3 waiting"));
}

// The real start, without a shell: the arguments arrive as split, in the chosen folder.
TEST(NewMailNotifierStart, TheProgramStartsInItsFolderAndFailuresCarryTheirTexts) {
  test::TTempDir dir;
  test::TRecordingUiHost ui;
  test::TFakeDialer dialer;
  dialer.Unavailable = false;
  TConfigData config(TAppPaths::ForHome(dir.Path()), ui, dialer);
  config.ConfigDataCreate();
  ui.Boxes.clear();
  test::TRecordingCheckView view;
  TFakeWindows windows;
  // No starter is passed, so the real start is used; the empty process list means a window is
  // never found and each notification starts the script.
  TNewMailNotifier notifier(config, view, windows, [] { return std::vector<TProcessEntry>{}; });

  std::filesystem::create_directories(dir / "work");
  const std::filesystem::path client = dir / "client.sh";
  // The script writes to a temporary file and renames it, so once out exists it is complete and
  // the polling loop below cannot read half of it.
  test::WriteTextFile(client,
                      "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > out.tmp\nmv out.tmp out\n");
  ::chmod(client.c_str(), 0755);
  config.Counters.Processed = 1;
  config.NotifyEnabled = config.StartClient = true;
  config.ClientFile = client.string();
  // Without a shell, $HOME and the semicolon stay literal; single quotes do not group, so 'y'
  // arrives with its quotes.
  config.ClientParams = "\"$HOME; rm -rf x\" 'y'";
  config.ClientFolder = (dir / "work").string();
  notifier.NotifyNewMail();
  const std::filesystem::path out = dir / "work" / "out";
  // Waits up to 500 times 10 ms for the started script to finish.
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test::ReadTextFile(out), (dir / "work").string() + "\n[$HOME; rm -rf x]\n['y']\n");
  EXPECT_THAT(ui.Boxes, IsEmpty());

  config.ClientFolder = (dir / "missing").string();
  notifier.NotifyNewMail();
  config.ClientFolder.clear();
  ::chmod(client.c_str(), 0644);
  // The script has just lost its execute permission, which gives the access-denied text.
  notifier.NotifyNewMail();
  // Without an interpreter line the executable file is not a program the system can run.
  test::WriteTextFile(client, "echo no interpreter line\n");
  ::chmod(client.c_str(), 0755);
  notifier.NotifyNewMail();
  // One box each for the missing folder, the missing execute permission and the missing
  // interpreter line, in that order.
  ASSERT_EQ(ui.Boxes.size(), 3u);
  EXPECT_EQ(ui.Boxes[0].Text, StartBoxText + std::string("Specified path was not found"));
  EXPECT_EQ(ui.Boxes[1].Text, StartBoxText + std::string("Access denied to specified file"));
  EXPECT_EQ(ui.Boxes[2].Text,
            StartBoxText + std::string("The program file is invalid: not a program this system can run."));
}

}  // namespace
}  // namespace mailmoat
