// Help | New Version Check against a local web server: each answer the user can get, and
// the version file's format.
#include "support/fakes/EndlessHttpServer.h"
#include "support/servers/UpdateServer.h"
#include "support/fixtures/ConfigFixture.h"
#include "support/fixtures/WebAddresses.h"
#include "update/VersionCheck.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace mailmoat {
namespace {

// ParseVersionInfo accepts CRLF, "#" comment lines, blank lines and spaces around "=", and splits
// the version into numbers.
TEST(VersionInfo, FormatAndComparison) {
  const auto info = ParseVersionInfo("# Mailmoat Pro\r\n\r\nversion = 1.2.0.7\r\nurl=https://example.org/dl/\r\n");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Version, (std::vector<int>{1, 2, 0, 7}));
  EXPECT_EQ(info->DownloadPage, "https://example.org/dl/");
  // Only a web page is ever opened.
  EXPECT_NE(ParseVersionInfo("version=2\nurl=file:///etc/passwd\n")->DownloadPage, "file:///etc/passwd");
  // Rejected inputs are: nothing, a web page, an empty, non-numeric or negative component, and a
  // url with no version.
  for (const char* bad : {"", "<html>sign in</html>", "version=1..2", "version=1.x", "version=-1", "url=http://a/"})
    EXPECT_FALSE(ParseVersionInfo(bad)) << bad;

  // Versions compare number by number, with missing parts acting as zeros. 10 beats 9 numerically,
  // {1,0} equals {1,0,0,0} and so is not newer, and the first part alone decides {0,9,99} against
  // {1}.
  EXPECT_TRUE(IsNewerVersion({1, 0, 0, 1}, {1, 0, 0, 0}));
  EXPECT_TRUE(IsNewerVersion({1, 10}, {1, 9, 9}));
  EXPECT_FALSE(IsNewerVersion({1, 0}, {1, 0, 0, 0}));
  EXPECT_FALSE(IsNewerVersion({0, 9, 99}, {1}));
}

// Starts the local update server, skipping the test when its interpreter is missing, and aims
// VersionURL at its /version.txt.
class VersionCheckTest : public test::ConfigFixture {
protected:
  void SetUp() override {
    if (!test::TUpdateServer::Available()) GTEST_SKIP() << "no " << test::TUpdateServer::Python;
    ASSERT_TRUE(Server.Start()) << Server.LogText();
    StartUp(LogLevel::Normal);
    Config->VersionURL = Server.URL("/version.txt");
  }
  test::TUpdateServer Server;
};

TEST_F(VersionCheckTest, WithoutAnAddressTheCheckSaysWhereToSetOne) {
  Config->VersionURL.clear();
  EXPECT_EQ(RunVersionCheck(*Config, Ui), TVersionCheckResult::NoAddress);
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Error);
  EXPECT_EQ(Ui.Boxes[0].Text, "No address is set for the version check: enter one under Preferences, Misc, Advanced");
  EXPECT_TRUE(Logged("! Version check: no address is set"));
  // With no address set, no request may reach the server.
  EXPECT_EQ(Server.LogText().find("GET"), std::string::npos) << Server.LogText();

  // A newer version without a download page, in a build without a site: the news alone.
  Config->VersionURL = Server.URL("/version.txt");
  Server.ServeFile("version.txt", "version=9.0.0.1\n");
  EXPECT_EQ(RunVersionCheck(*Config, Ui), TVersionCheckResult::Newer);
  ASSERT_EQ(Ui.Boxes.size(), 2u);
  EXPECT_EQ(Ui.Boxes[1].Text, "A new version of Mailmoat Pro is available: 9.0.0.1 (you have 1.0.0.0).");
  EXPECT_EQ(Ui.Boxes[1].Buttons, mbOK);
  EXPECT_TRUE(Ui.OpenedUrls.empty());
  // With a site, its page is offered.
  const test::TBuiltWebAddresses site(test::SiteAddresses());
  Ui.SetNextAnswer(mbYes);
  EXPECT_EQ(RunVersionCheck(*Config, Ui), TVersionCheckResult::Newer);
  EXPECT_EQ(Ui.OpenedUrls, std::vector<std::string>{"https://mailmoat.test/"});
}

TEST_F(VersionCheckTest, ANewerVersionIsOfferedWithItsPageAndNothingElseIsDone) {
  Server.ServeFile("version.txt", "version=9.0.0.1\nurl=https://mailmoat.example.org/download/\n");
  Ui.SetNextAnswer(mbYes);
  EXPECT_EQ(RunVersionCheck(*Config, Ui), TVersionCheckResult::Newer);
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Text,
            "A new version of Mailmoat Pro is available: 9.0.0.1 (you have 1.0.0.0).\r\nDo you want to open its "
            "download page?");
  EXPECT_EQ(Ui.OpenedUrls, std::vector<std::string>{"https://mailmoat.example.org/download/"});
  EXPECT_TRUE(Logged("@ Version check: version 9.0.0.1 is available"));

  // No: nothing opens.
  Ui.SetNextAnswer(mbNo);
  // After mbNo the opened list still holds only the first page.
  RunVersionCheck(*Config, Ui);
  EXPECT_EQ(Ui.OpenedUrls.size(), 1u);
}

TEST_F(VersionCheckTest, TheSameVersionAMissingFileAndNoServerEachSaySo) {
  Server.ServeFile("version.txt", "version=1.0\n");
  EXPECT_EQ(RunVersionCheck(*Config, Ui), TVersionCheckResult::Current);
  EXPECT_EQ(Ui.Boxes.back().Text, "No update is available: you have the latest version of Mailmoat Pro (1.0.0.0).");

  Config->VersionURL = Server.URL("/gone.txt");
  EXPECT_EQ(RunVersionCheck(*Config, Ui), TVersionCheckResult::FileMissing);
  EXPECT_EQ(Ui.Boxes.back().Text,
            "The version information was not found on the update server (HTTP status 404).\r\nPlease try again later.");

  // A sign-in page where the file should be.
  Server.ServeFile("portal.txt", "<html><body>Please sign in</body></html>");
  Config->VersionURL = Server.URL("/portal.txt");
  // A page that loads with success but does not parse also counts as a missing file.
  EXPECT_EQ(RunVersionCheck(*Config, Ui), TVersionCheckResult::FileMissing);

  // FreeLoopbackPort gives a port nothing listens on, so the connection is refused. rfind(..., 0)
  // tests only the start of the message.
  Config->VersionURL = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/version.txt";
  EXPECT_EQ(RunVersionCheck(*Config, Ui), TVersionCheckResult::Unreachable);
  EXPECT_EQ(Ui.Boxes.back().Text.rfind("The update server could not be reached:\r\n[10061]", 0), 0u)
      << Ui.Boxes.back().Text;
  EXPECT_TRUE(Ui.OpenedUrls.empty());
}

TEST_F(VersionCheckTest, AnAnswerCutShortIsALostConnection) {
  // A server that takes the request, starts an answer and hangs up.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // Binding to port 0 lets the system choose a port; getsockname then reads the chosen port back
  // for the URL.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // The thread reads the request, sends headers promising 400 bytes but only 8 body bytes, then
  // closes. accept blocks until the check connects, so join must come after RunVersionCheck.
  std::thread server([listener] {
    const int client = ::accept(listener, nullptr, nullptr);
    char request[2048];
    (void)::recv(client, request, sizeof request, 0);
    const std::string part = "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\nversion=";
    (void)::send(client, part.data(), part.size(), MSG_NOSIGNAL);
    ::close(client);
  });
  Config->VersionURL = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/version.txt";
  EXPECT_EQ(RunVersionCheck(*Config, Ui), TVersionCheckResult::ConnectionLost);
  server.join();
  ::close(listener);
  EXPECT_EQ(Ui.Boxes.back().Text.rfind("The connection to the update server was lost:\r\n", 0), 0u)
      << Ui.Boxes.back().Text;
}

TEST_F(VersionCheckTest, AnEndlessAnswerIsNotReadToItsEnd) {
  test::TEndlessHttpServer endless;
  endless.GuardBytes = 32 * 1024 * 1024;
  Config->VersionURL = endless.URL("/version.txt");
  // The client stops reading at 65536 bytes and reports the file as missing, naming that limit.
  EXPECT_EQ(RunVersionCheck(*Config, Ui), TVersionCheckResult::FileMissing);
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Text,
            "The version information was not found on the update server (it is larger than 65536 bytes).\r\n"
            "Please try again later.");
  // Socket buffers hold a few megabytes more than the client read.
  EXPECT_LT(endless.BodyBytesSent(), 16u * 1024 * 1024);
}

}  // namespace
}  // namespace mailmoat
