// The NetworkManager dialer against a stand-in nmcli that records every argument list and
// answers from files beside it.
#include "platform/Errors.h"
#include "platform/NmcliDialer.h"
#include "support/fixtures/TempDir.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace mailmoat {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Each call is one line of "[arg]" items. The answers: "active" (the active connections),
// "names" (NAME:TYPE lines), "bttype" (the bluetooth.type of every Bluetooth connection),
// "type" (the connection type; none: no such connection), "up.rc" and "up.err".
// A password file given to "up" is copied to "secrets".
const char FakeNmcli[] = R"sh(#!/bin/sh
d=$(dirname "$0")
line=""
for a in "$@"; do line="$line[$a]"; done
echo "$line" >> "$d/calls"
case "$line" in
  "[-t][-f][NAME,STATE][connection][show][--active]") cat "$d/active" 2>/dev/null; exit 0 ;;
  "[-t][-f][NAME,TYPE][connection][show]")
    [ -f "$d/names" ] || { echo "Error: NetworkManager is not running." >&2; exit 8; }
    cat "$d/names"; exit 0 ;;
  "[-t][-f][bluetooth.type][connection][show][id]"*) echo "bluetooth.type:$(cat "$d/bttype")"; exit 0 ;;
  "[-t][-f][connection.type][connection][show][id]"*)
    if [ -f "$d/type" ]; then echo "connection.type:$(cat "$d/type")"; exit 0; fi
    echo "Error: $7 - no such connection profile." >&2; exit 10 ;;
  "[connection][up]"*)
    if [ "$5" = passwd-file ]; then cp "$6" "$d/secrets"; fi
    if [ -f "$d/up.sleep" ]; then sleep 10; fi
    if [ -f "$d/up.err" ]; then cat "$d/up.err" >&2; fi
    exit "$(cat "$d/up.rc" 2>/dev/null || echo 0)" ;;
  "[connection][down]"*|"[connection][modify]"*) exit 0 ;;
esac
exit 2
)sh";

// Each test gets its own temporary directory holding the FakeNmcli script as an executable nmcli,
// plus any answer files the test writes with Answer; the script appends every invocation to a
// calls file there.
class NmcliDialerTest : public testing::Test {
protected:
  NmcliDialerTest() {
    // The script must be executable, or the dialer could not start it from its search path.
    test::WriteTextFile(Dir / "nmcli", FakeNmcli);
    ::chmod((Dir / "nmcli").c_str(), 0755);
  }
  std::unique_ptr<TNmcliDialer> NewDialer(int dialTimeoutMs = 10000) {
    TNmcliDialer::TOptions options;
    // Limiting the search path to the temporary directory makes the dialer run this script and no
    // other nmcli.
    options.SearchPath = Dir.Path().string();
    options.DialTimeoutMs = dialTimeoutMs;
    auto dialer = std::make_unique<TNmcliDialer>(options);
    // Counts OnDisconnect events so that tests can tell hang-ups that fire the event from ones
    // that do not.
    dialer->OnDisconnect = [this] { ++Disconnects; };
    return dialer;
  }
  void Answer(const std::string& file, const std::string& text) { test::WriteTextFile(Dir / file, text); }
  std::vector<std::string> Calls() const {
    std::vector<std::string> lines;
    // No calls file means nmcli was never run.
    if (!std::filesystem::exists(Dir / "calls")) return lines;
    std::string text = test::ReadTextFile(Dir / "calls");
    // Each recorded call ends with a newline, so splitting on newlines yields one entry per call;
    // the file is then removed so the next Calls sees only later calls.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    std::filesystem::remove(Dir / "calls");
    return lines;
  }

  test::TTempDir Dir;
  int Disconnects = 0;
};

// The argument list of the active-connection query, expected before dialling and before hanging
// up.
const std::string Active = "[-t][-f][NAME,STATE][connection][show][--active]";

TEST_F(NmcliDialerTest, WithoutNmcliThereIsNoDialUp) {
  TNmcliDialer::TOptions options;
  // A directory that does not exist holds no nmcli, so the dialer cannot start it.
  options.SearchPath = (Dir / "empty").string();
  TNmcliDialer dialer(options);
  EXPECT_TRUE(dialer.RasUnavailable());
  Answer("names", "Modem:gsm\n");
  // A dialer that does find nmcli, with a gsm connection listed, is available.
  EXPECT_FALSE(NewDialer()->RasUnavailable());
  dialer.EntryName = "Modem";
  // Dialling without nmcli returns the not-started code rather than throwing.
  EXPECT_EQ(dialer.Dial(), TNmcliDialer::NotStartedCode);
  EXPECT_EQ(dialer.ErrorText(TNmcliDialer::NotStartedCode),
            "The nmcli program could not be started: nmcli was not found");
  EXPECT_THAT(dialer.EntryNames(), IsEmpty());
}

// A desktop's NetworkManager has its wired, Wi-Fi and VPN connections: none of them is
// dial-up, so the dialer is not offered at all. A mobile broadband, PPPoE or Bluetooth
// dial-up connection makes it available, and only those are offered as entries.
TEST_F(NmcliDialerTest, OnlyConnectionsThatDialCountAsDialUp) {
  Answer("names",
         "Wired connection 1:802-3-ethernet\nHome Wi-Fi:802-11-wireless\nWork:vpn\n"
         "Phone:bluetooth\n");
  // A Bluetooth connection of type panu is a network link, not dial-up, so no connection in this
  // list counts.
  Answer("bttype", "panu");
  auto desktop = NewDialer();
  EXPECT_TRUE(desktop->RasUnavailable());
  EXPECT_THAT(desktop->EntryNames(), IsEmpty());
  // Discards the calls made so far, so the next phase is checked on its own.
  Calls();

  Answer("names",
         "Wired connection 1:802-3-ethernet\nMobile:gsm\nOld modem:cdma\nDSL:pppoe\n"
         "Phone:bluetooth\nWork:vpn\n");
  // With type dun the Bluetooth connection dials, so it is offered too.
  Answer("bttype", "dun");
  auto dialUp = NewDialer();
  EXPECT_FALSE(dialUp->RasUnavailable());
  EXPECT_FALSE(dialUp->RasUnavailable());  // asked once
  // The type query runs only for the one Bluetooth connection, and the second availability check
  // made no call at all.
  EXPECT_THAT(Calls(), ElementsAre("[-t][-f][NAME,TYPE][connection][show]",
                                   "[-t][-f][bluetooth.type][connection][show][id][Phone]"));
  // Entries keep the order of the nmcli output; the Ethernet and VPN connections are left out.
  EXPECT_THAT(dialUp->EntryNames(), ElementsAre("Mobile", "Old modem", "DSL", "Phone"));

  // NetworkManager not running: nmcli fails, and there is nothing to dial with.
  std::filesystem::remove(Dir / "names");
  // Without the names file the script exits 8, so the listing fails and dial-up is unavailable.
  EXPECT_TRUE(NewDialer()->RasUnavailable());
}

TEST_F(NmcliDialerTest, EntryNamesAndStatesAreReadFromTerseOutput) {
  auto dialer = NewDialer();
  // Terse output escapes a colon in a name as backslash colon and a backslash as two backslashes;
  // the names come back unescaped.
  Answer("names", "Wired connection 1:802-3-ethernet\nMy\\: Modem:gsm\nback\\\\slash:pppoe\n");
  EXPECT_THAT(dialer->EntryNames(), ElementsAre("My: Modem", "back\\slash"));
  EXPECT_THAT(Calls(), ElementsAre("[-t][-f][NAME,TYPE][connection][show]"));

  // A connection that is still activating does not count as connected; only activated does.
  Answer("active", "Wired connection 1:activated\nMy\\: Modem:activating\n");
  dialer->EntryName = "My: Modem";
  EXPECT_FALSE(dialer->IsConnected());
  Answer("active", "Wired connection 1:activated\nMy\\: Modem:activated\n");
  EXPECT_TRUE(dialer->IsConnected());
  // The entry must match a name whole: Modem does not match My: Modem.
  dialer->EntryName = "Modem";
  EXPECT_FALSE(dialer->IsConnected());
  dialer->EntryName.clear();  // the first active connection
  EXPECT_TRUE(dialer->IsConnected());
  // Every IsConnected asks nmcli afresh; nothing is cached between calls.
  EXPECT_THAT(Calls(), ElementsAre(Active, Active, Active, Active));
}

TEST_F(NmcliDialerTest, DialActivatesTheConnectionByNameWithTheNameAsOneArgument) {
  auto dialer = NewDialer();
  // A name with leading dashes and shell syntax must reach nmcli as one argument after id, neither
  // read as an option nor run by a shell.
  dialer->EntryName = "--ask; rm -rf ~";
  EXPECT_EQ(dialer->Dial(), 0);
  EXPECT_THAT(Calls(), ElementsAre(Active, "[connection][up][id][--ask; rm -rf ~]"));
  EXPECT_EQ(Disconnects, 0);  // nothing was up to hang up first
}

TEST_F(NmcliDialerTest, AnActiveConnectionIsHungUpBeforeTheDialAndAfterAFailedOne) {
  auto dialer = NewDialer();
  dialer->EntryName = "Modem";
  // For hanging up, an activating connection already counts as up, so the dial first takes it
  // down.
  Answer("active", "Modem:activating\n");
  Answer("up.rc", "4");
  Answer("up.err", "Error: Connection activation failed: No modem found.\nHint: use 'journalctl'\n");
  EXPECT_EQ(dialer->Dial(), 4);
  // After the failed up the dialer checks the active list again and hangs up once more, which
  // fires the event a second time.
  EXPECT_THAT(Calls(), ElementsAre(Active, "[connection][down][id][Modem]", "[connection][up][id][Modem]", Active,
                                   "[connection][down][id][Modem]"));
  EXPECT_EQ(Disconnects, 2);
  // Only the first line of the error output is used, with its Error prefix kept; the Hint line is
  // dropped.
  EXPECT_EQ(dialer->ErrorText(4), "Connection activation failed: Error: Connection activation failed: No modem found.");
  EXPECT_EQ(dialer->ErrorText(8), "NetworkManager is not running");
  // A code without its own text gets a generic message that carries the number.
  EXPECT_EQ(dialer->ErrorText(77), "nmcli error 77");
}

TEST_F(NmcliDialerTest, WithoutAnEntryNothingIsDialledOrHungUp) {
  auto dialer = NewDialer();
  Answer("active", "Wired connection 1:activated\n");
  // With no entry, nmcli is never called, and HangUp does nothing either, even though a connection
  // is active.
  EXPECT_EQ(dialer->Dial(), TNmcliDialer::NoEntryCode);
  EXPECT_EQ(dialer->ErrorText(TNmcliDialer::NoEntryCode), "No network connection is chosen for dial-up networking");
  dialer->HangUp();
  EXPECT_THAT(Calls(), IsEmpty());
  EXPECT_EQ(Disconnects, 0);
}

TEST_F(NmcliDialerTest, HangUpTakesDownOnlyAnActiveConnection) {
  auto dialer = NewDialer();
  dialer->EntryName = "Modem";
  Answer("active", "Other:activated\n");
  dialer->HangUp();
  // When its entry is not among the active connections, HangUp only runs the query.
  EXPECT_THAT(Calls(), ElementsAre(Active));
  EXPECT_EQ(Disconnects, 0);
  Answer("active", "Other:activated\nModem:activated\n");
  dialer->HangUp();
  EXPECT_THAT(Calls(), ElementsAre(Active, "[connection][down][id][Modem]"));
  EXPECT_EQ(Disconnects, 1);

  // Ending the program hangs up when asked to, without the event.
  dialer->HangUpOnDestroy = true;
  dialer.reset();
  // Destroying the dialer with HangUpOnDestroy set repeats the query and the down, but fires no
  // OnDisconnect.
  EXPECT_THAT(Calls(), ElementsAre(Active, "[connection][down][id][Modem]"));
  EXPECT_EQ(Disconnects, 1);
}

TEST_F(NmcliDialerTest, ThePasswordGoesInAPrivateFileThatIsRemovedAfterTheDial) {
  auto dialer = NewDialer();
  // The connection type sets the prefix of the password setting written to the file.
  Answer("type", "gsm");
  dialer->EntryName = "Mobile";
  dialer->Password = "s3cret word";
  EXPECT_EQ(dialer->Dial(), 0);
  const std::vector<std::string> calls = Calls();
  // The three calls are the active query, the type query and then the up.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], "[-t][-f][connection.type][connection][show][id][Mobile]");
  EXPECT_EQ(calls[2].rfind("[connection][up][id][Mobile][passwd-file][", 0), 0u) << calls[2];
  // The password itself never appears among the arguments.
  EXPECT_EQ(calls[2].find("s3cret"), std::string::npos);
  // The file holds one line of setting name and value, which the script copied from the path it
  // was given.
  EXPECT_EQ(test::ReadTextFile(Dir / "secrets"), "gsm.password:s3cret word\n");
  // Takes the text between the last opening bracket and the final closing one, which is the
  // password file's path.
  const std::string file = calls[2].substr(calls[2].rfind('[') + 1, calls[2].size() - calls[2].rfind('[') - 2);
  // The dialer removed the file once the dial was over.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(NmcliDialerTest, ParametersAreStoredOnlyForConnectionsThatHaveThem) {
  auto dialer = NewDialer();
  dialer->EntryName = "Mobile";
  dialer->UserName = "me";
  dialer->PhoneNumber = "*99#";
  Answer("type", "gsm");
  // A gsm connection gets both the number and the user name in one modify call.
  EXPECT_TRUE(dialer->SetEntryDialParams());
  EXPECT_THAT(Calls(), ElementsAre("[-t][-f][connection.type][connection][show][id][Mobile]",
                                   "[connection][modify][id][Mobile][gsm.number][*99#][gsm.username][me]"));

  dialer->EntryName = "DSL";
  Answer("type", "pppoe");
  EXPECT_TRUE(dialer->SetEntryDialParams());
  // A pppoe connection has no number, so only the user name is stored.
  EXPECT_THAT(Calls(), ElementsAre("[-t][-f][connection.type][connection][show][id][DSL]",
                                   "[connection][modify][id][DSL][pppoe.username][me]"));

  dialer->EntryName = "Wired";
  Answer("type", "802-3-ethernet");
  EXPECT_FALSE(dialer->SetEntryDialParams());
  // A wired connection takes no parameters: only the type query runs, and the result is false.
  EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(NmcliDialerTest, AMissingEntryCannotBeRead) {
  auto dialer = NewDialer();
  // An empty name reads nothing and calls nothing, without an error.
  EXPECT_NO_THROW(dialer->GetEntryDialParams(""));
  EXPECT_THAT(Calls(), IsEmpty());
  try {
    dialer->GetEntryDialParams("Gone");
    FAIL() << "no error";
  } catch (const EMailmoatError& e) {
    // The error carries the name and nmcli's own message, written by the script before its exit
    // 10.
    EXPECT_STREQ(e.what(), "The network connection \"Gone\" cannot be read: Error: Gone - no such connection profile.");
  }
}

TEST_F(NmcliDialerTest, ADialThatHangsIsEndedAtItsTimeOut) {
  // A 300 ms timeout set against a script that sleeps ten seconds on up.
  auto dialer = NewDialer(300);
  dialer->EntryName = "Modem";
  Answer("up.sleep", "");
  EXPECT_EQ(dialer->Dial(), TNmcliDialer::TimedOutCode);
  EXPECT_EQ(dialer->ErrorText(TNmcliDialer::TimedOutCode), "The nmcli program did not finish in time");
}

TEST(NmcliTerseLine, EscapedSeparatorsStayInTheirField) {
  // The trailing colon gives a last empty field, and the second field ends at the colon that
  // follows an escaped backslash.
  EXPECT_THAT(TNmcliDialer::SplitTerseLine("a\\:b:c\\\\:"), ElementsAre("a:b", "c\\", ""));
  // An empty line is one empty field, not none.
  EXPECT_THAT(TNmcliDialer::SplitTerseLine(""), ElementsAre(""));
}

}  // namespace
}  // namespace mailmoat
