// The download the filter update and the version check use, against real web servers:
// redirects, a secure download that must stay secure, proxies with and without credentials,
// chunked answers, the limits and deadlines.
#include "support/fakes/EndlessHttpServer.h"
#include "support/servers/UpdateServer.h"
#include "mail/HttpDownload.h"
#include "mail/SocketErrors.h"
#include "mail/TestCertificates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace mailmoat {
namespace {

// One environment variable set for a scenario, put back afterwards.
class TScopedEnv {
public:
  TScopedEnv(const char* name, const std::string& value) : Name(name) {
    if (const char* old = std::getenv(name)) Old = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TScopedEnv() {
    if (Old)
      ::setenv(Name, Old->c_str(), 1);
    else
      ::unsetenv(Name);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  const char* Name;
  std::optional<std::string> Old;
};

class HttpDownloadTest : public testing::Test {
protected:
  void SetUp() override {
    if (!test::TUpdateServer::Available()) GTEST_SKIP() << "no " << test::TUpdateServer::Python;
    // The test's own proxies only; a proxy of the machine would see loopback requests.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      Cleared.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
    for (const auto& [name, value] : Cleared) ::unsetenv(name.c_str());
  }
  void TearDown() override {
    for (const auto& [name, value] : Cleared)
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
  }
  // The scripted server (which also answers as a proxy) serving `plainRules`, and an HTTPS
  // server with the test authority's certificate serving "secure rules".
  static void StartPlainAndSecure(test::TUpdateServer& plain, test::TUpdateServer& secure,
                                  const std::string& plainRules) {
    const test::TTestCertificates& certs = test::TTestCertificates::Get();
    ASSERT_TRUE(plain.Start(0.001)) << plain.LogText();
    ASSERT_TRUE(secure.Start(0, certs.ServerCert(), certs.ServerKey())) << secure.LogText();
    plain.Serve(plainRules);
    secure.Serve("secure rules");
  }
  static std::string Failure(THttpDownload& http) {
    try {
      http.Get();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no failure";
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> Cleared;
};

TEST_F(HttpDownloadTest, RedirectsAreFollowedABoundedNumberOfTimes) {
  test::TUpdateServer server;
  // The scripted server: it also answers redirects.
  ASSERT_TRUE(server.Start(0.001)) << server.LogText();
  server.Serve("the rules");
  server.ServeFile("a.redirect", server.URL("/b"));
  server.ServeFile("b.redirect", "/apps/MMTFILTERS.UPD");
  THttpDownload http;
  http.URL = server.URL("/a");
  EXPECT_EQ(http.Get(), 200);
  EXPECT_EQ(http.ResponseBody, "the rules");
  EXPECT_EQ(http.EffectiveURL, server.URL());

  // A loop ends at the bound.
  server.ServeFile("loop.redirect", "/loop");
  http.URL = server.URL("/loop");
  EXPECT_EQ(Failure(http), "The server redirected the download more than 5 times");
  EXPECT_TRUE(http.ResponseBody.empty());
}

TEST_F(HttpDownloadTest, ASecureDownloadIsNeverRedirectedToPlainHttp) {
  const test::TTestCertificates& certs = test::TTestCertificates::Get();
  test::TUpdateServer plain;
  test::TUpdateServer secure;
  ASSERT_NO_FATAL_FAILURE(StartPlainAndSecure(plain, secure, "plain rules"));
  secure.ServeFile("down.redirect", plain.URL());
  secure.ServeFile("along.redirect", secure.URL());
  plain.ServeFile("up.redirect", secure.URL());
  THttpDownload http;
  http.TlsCaFile = certs.CaFile();
  http.URL = secure.URL("/down");
  EXPECT_EQ(Failure(http), "The server redirected the secure download to an insecure address: " + plain.URL());
  EXPECT_EQ(plain.LogText().find("GET /apps"), std::string::npos) << plain.LogText();
  // Secure to secure, and plain up to secure, are followed.
  http.URL = secure.URL("/along");
  EXPECT_EQ(http.Get(), 200);
  EXPECT_EQ(http.ResponseBody, "secure rules");
  http.URL = plain.URL("/up");
  EXPECT_EQ(http.Get(), 200);
  EXPECT_EQ(http.ResponseBody, "secure rules");
  // Without the test authority the certificate is refused, whatever the host name.
  http.TlsCaFile.clear();
  EXPECT_NE(Failure(http).find("certificate"), std::string::npos);
}

TEST_F(HttpDownloadTest, TheEnvironmentsProxyIsUsedUnlessTheProgramHasOneOrTheHostIsExempt) {
  test::TUpdateServer origin;
  test::TUpdateServer proxy;
  ASSERT_TRUE(origin.Start()) << origin.LogText();
  // The scripted server answers a whole address from its path: a proxy that shows in its
  // log what it was asked for.
  ASSERT_TRUE(proxy.Start(0.001)) << proxy.LogText();
  proxy.Serve("through the proxy");
  origin.Serve("direct");
  const std::string proxyAddress = proxy.URL("");
  THttpDownload http;
  {
    const TScopedEnv env("http_proxy", proxyAddress);
    http.URL = "http://rules.mailmoat.test/apps/MMTFILTERS.UPD";
    EXPECT_EQ(http.Get(), 200);
    EXPECT_EQ(http.ResponseBody, "through the proxy");
    EXPECT_NE(proxy.LogText().find("GET http://rules.mailmoat.test/apps/MMTFILTERS.UPD"), std::string::npos)
        << proxy.LogText();
    // no_proxy exempts a host.
    const TScopedEnv exempt("no_proxy", "127.0.0.1");
    http.URL = origin.URL();
    EXPECT_EQ(http.Get(), 200);
    EXPECT_EQ(http.ResponseBody, "direct");
  }
  // The program's own proxy comes before the environment's.
  const TScopedEnv env("http_proxy", "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()));
  http.Proxy = proxyAddress.substr(std::string("http://").size());
  http.URL = "http://other.mailmoat.test/apps/MMTFILTERS.UPD";
  EXPECT_EQ(http.Get(), 200);
  EXPECT_EQ(http.ResponseBody, "through the proxy");
}

TEST_F(HttpDownloadTest, AProxyGetsItsCredentialsAndTunnelsASecureDownload) {
  const test::TTestCertificates& certs = test::TTestCertificates::Get();
  test::TUpdateServer proxy;
  test::TUpdateServer secure;
  ASSERT_NO_FATAL_FAILURE(StartPlainAndSecure(proxy, secure, "through the proxy"));
  const auto credentialsSent = [&proxy] {
    const std::string log = proxy.LogText();
    const std::string credentials = "Proxy-Authorization: Basic cHJveHl1c2VyOnNlY3JldA==";  // proxyuser:secret
    int count = 0;
    for (std::size_t at = log.find(credentials); at != std::string::npos; at = log.find(credentials, at + 1)) ++count;
    return count;
  };
  THttpDownload http;
  http.Proxy = proxy.URL("").substr(std::string("http://").size());
  http.ProxyUserName = "proxyuser";
  http.ProxyPassword = "secret";
  http.URL = "http://rules.mailmoat.test/apps/MMTFILTERS.UPD";
  EXPECT_EQ(http.Get(), 200);
  EXPECT_EQ(http.ResponseBody, "through the proxy");
  EXPECT_EQ(credentialsSent(), 1) << proxy.LogText();

  // A secure download asks the proxy for a tunnel, with the credentials, and verifies the
  // server's certificate at the end of it.
  http.TlsCaFile = certs.CaFile();
  http.URL = secure.URL();
  EXPECT_EQ(http.Get(), 200);
  EXPECT_EQ(http.ResponseBody, "secure rules");
  EXPECT_NE(proxy.LogText().find("CONNECT " + secure.URL("").substr(std::string("https://").size())), std::string::npos)
      << proxy.LogText();
  EXPECT_EQ(credentialsSent(), 2) << proxy.LogText();
  EXPECT_NE(secure.LogText().find("GET /apps/MMTFILTERS.UPD"), std::string::npos) << secure.LogText();
  http.TlsCaFile.clear();
  EXPECT_NE(Failure(http).find("certificate"), std::string::npos);

  // Without a user name the password stays with the program.
  const int sent = credentialsSent();
  http.TlsCaFile = certs.CaFile();
  http.ProxyUserName.clear();
  EXPECT_EQ(http.Get(), 200);
  http.URL = "http://rules.mailmoat.test/apps/MMTFILTERS.UPD";
  EXPECT_EQ(http.Get(), 200);
  EXPECT_EQ(credentialsSent(), sent) << proxy.LogText();
}

TEST_F(HttpDownloadTest, AChunkedAnswerIsJoinedAndAMissingFileGivesItsStatus) {
  test::TUpdateServer server;
  ASSERT_TRUE(server.Start(0.001)) << server.LogText();
  std::string rules;
  for (int i = 0; i < 3000; ++i) rules += "rule line " + std::to_string(i) + "\r\n";
  server.Serve(rules);
  THttpDownload http;
  http.URL = server.URL("/apps/MMTFILTERS.UPD?chunked");
  int percent = 0;
  http.OnTransferProgress = [&percent](int done, std::int64_t, std::int64_t) { percent = done; };
  EXPECT_EQ(http.Get(), 200);
  EXPECT_EQ(http.ResponseBody, rules);
  // Without a length the share done is not known.
  EXPECT_EQ(percent, -1);

  http.URL = server.URL("/missing.dat");
  EXPECT_EQ(http.Get(), 404);
  EXPECT_NE(http.ResponseBody.find("404"), std::string::npos) << http.ResponseBody;
}

TEST_F(HttpDownloadTest, ATrickleAndAStreamThatOutlastsTheDeadlineAreGivenUp) {
  // 20 bytes a second, never a pause long enough for a read to time out.
  test::TEndlessHttpServer trickle(1, 50);
  THttpDownload http;
  http.URL = trickle.URL();
  http.LowSpeedBytes = 64;
  http.LowSpeedSeconds = 1;
  EXPECT_EQ(Failure(http), "Operation timed out");
  EXPECT_LT(trickle.BodyBytesSent(), 1000u);

  test::TEndlessHttpServer steady(16384, 5);
  steady.GuardBytes = 64 * 1024 * 1024;
  http.URL = steady.URL();
  http.MaxBodySize = 1024 * 1024 * 1024;
  http.TotalSeconds = 1;
  EXPECT_EQ(Failure(http), "Operation timed out");
  EXPECT_LT(steady.BodyBytesSent(), 32u * 1024 * 1024);
}

TEST_F(HttpDownloadTest, LimitsRefusalsAndCancelEachEndTheDownload) {
  test::TEndlessHttpServer endless;
  endless.GuardBytes = 64 * 1024 * 1024;
  THttpDownload http;
  http.URL = endless.URL();
  http.MaxBodySize = 100000;
  EXPECT_EQ(Failure(http), "The download is larger than the 100000 bytes allowed for it");
  EXPECT_EQ(http.Status, 200);
  EXPECT_LT(endless.BodyBytesSent(), 32u * 1024 * 1024);

  // Cancel is asked while window messages run, and ends the download at once.
  test::TEndlessHttpServer steady(16384, 5);
  steady.GuardBytes = 3 * 1024 * 1024;
  http.URL = steady.URL();
  http.MaxBodySize = 64 * 1024 * 1024;
  int messages = 0;
  http.ProcessMessages = [&] { ++messages; };
  http.Cancelled = [&] { return steady.BodyBytesSent() >= 256 * 1024; };
  try {
    http.Get();
    ADD_FAILURE() << "not cancelled";
  } catch (const EmsCancelledError&) {
  }
  EXPECT_GT(messages, 10);
  EXPECT_LT(steady.BodyBytesSent(), 2u * 1024 * 1024);

  http.Cancelled = {};
  http.URL = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/x";
  EXPECT_EQ(Failure(http).rfind("[10061]", 0), 0u) << Failure(http);
  EXPECT_FALSE(http.RequestSent());
  for (const char* bad : {"", "ftp://127.0.0.1/x", "http:///x", "http://h/a b", "file:///etc/passwd"}) {
    http.URL = bad;
    EXPECT_EQ(Failure(http), "Invalid URL") << bad;
  }
}

}  // namespace
}  // namespace mailmoat
