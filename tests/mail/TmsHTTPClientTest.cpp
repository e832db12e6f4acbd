#include "mail/ScriptedServer.h"
#include "mail/SocketErrors.h"
#include "mail/TestCertificates.h"
#include "mail/TmsHTTPClient.h"

#include <gtest/gtest.h>

namespace mailmoat {
namespace {

using test::TScriptedServer;

TEST(HTTPClientUrlTest, HostPortAndPath) {
  TmsHTTPClient http;
  http.SetURL("www.example.org");
  EXPECT_EQ(http.Host(), "www.example.org");
  EXPECT_EQ(http.Port, 80);
  EXPECT_EQ(http.RequestPath(), "/");
  http.SetURL("HTTP://files.example.org:8080/rules/mmt.dat");
  EXPECT_EQ(http.Host(), "files.example.org");
  EXPECT_EQ(http.Port, 8080);
  EXPECT_EQ(http.RequestPath(), "/rules/mmt.dat");
  EXPECT_EQ(http.URL(), "HTTP://files.example.org:8080/rules/mmt.dat");
  http.SetURL("https://secure.example.org/a?b=c");
  EXPECT_EQ(http.Port, 443);
  EXPECT_EQ(http.RequestPath(), "/a?b=c");
  for (const char* bad : {"", "http://", "http:///rules.dat", "https://:443/x", "http://h/a b", "http://h/a\r\nX: y"}) {
    try {
      http.SetURL(bad);
      ADD_FAILURE() << bad;
    } catch (const EmsError& e) {
      EXPECT_EQ(e.what(), std::string("Invalid URL"));
    }
  }
  EXPECT_EQ(http.URL(), "https://secure.example.org/a?b=c");
}

TEST(HTTPClientUrlTest, ProxyKeepsThePortInTheHost) {
  TmsHTTPClient http;
  http.ProxyUserName = "proxyuser";  // no credentials while ProxyAuthorization is off
  http.SetProxy("proxy.example:3128");
  EXPECT_EQ(http.Proxy(), "proxy.example");
  EXPECT_EQ(http.ProxyPort, 3128);
  http.SetURL("http://files.example.org:8080");
  EXPECT_EQ(http.Host(), "files.example.org:8080");
  EXPECT_EQ(http.BuildRequest(),
            "GET http://files.example.org:8080/ HTTP/1.1\r\nHost: files.example.org:8080\r\nAccept: */*\r\n"
            "Connection: close\r\n\r\n");
  http.SetProxy("");
  EXPECT_EQ(http.Host(), "files.example.org");
  EXPECT_EQ(http.Port, 8080);
  http.SetProxy("proxy.example:none");
  EXPECT_EQ(http.ProxyPort, 0);
}

class HTTPClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    Http.Blocking = true;
    Http.TimeOut = 5;
    Http.OnSendingRequest = [this] { Events.push_back("sending"); };
    Http.OnRequestSent = [this] { Events.push_back("sent"); };
    Http.OnDisconnected = [this] { Events.push_back("disconnected"); };
  }
  // The server answers a plain GET of /rules.dat with `response`, then closes.
  int Fetch(const std::string& response) {
    Server.Expect("GET /rules.dat HTTP/1.1").Expect("Host: 127.0.0.1:" + std::to_string(Server.Port()));
    Server.Expect("Accept: */*").Expect("Connection: close").Expect("").Send(response).Close();
    Server.Start();
    Http.SetURL("http://127.0.0.1:" + std::to_string(Server.Port()) + "/rules.dat");
    return Http.Get();
  }
  void ExpectScriptPlayed() {
    const std::vector<std::string> mismatches = Server.Finish();
    EXPECT_TRUE(mismatches.empty()) << mismatches.front();
  }

  TScriptedServer Server;
  TmsHTTPClient Http;
  std::vector<std::string> Events;
};

TEST_F(HTTPClientTest, ContentLengthBody) {
  std::vector<int> percents;
  Http.OnTransferProgress = [&](int perc, std::int64_t, std::int64_t) { percents.push_back(perc); };
  EXPECT_EQ(Fetch("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"), 200);
  EXPECT_EQ(Http.ResponseBody, "0123456789");
  EXPECT_EQ(Http.Headers, (TmsHeaders{"HTTP/1.1 200 OK", "Content-Length: 10", ""}));
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(Events, (std::vector<std::string>{"sending", "sent", "disconnected"}));
  EXPECT_FALSE(Http.Connected());
  ExpectScriptPlayed();
}

TEST_F(HTTPClientTest, ChunkedBodyHoldsOnlyTheData) {
  EXPECT_EQ(Fetch("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n"
                  "5\r\nhello\r\n1a;ext=1\r\n, world, in two chunks....\r\n0\r\n\r\n"),
            200);
  EXPECT_EQ(Http.ResponseBody, "hello, world, in two chunks....");
  ExpectScriptPlayed();
}

TEST_F(HTTPClientTest, NoLengthReadsToTheClose) {
  EXPECT_EQ(Fetch("HTTP/1.0 200 OK\r\n\r\nall of it\r\nuntil the end"), 200);
  EXPECT_EQ(Http.ResponseBody, "all of it\r\nuntil the end");
  ExpectScriptPlayed();
}

TEST_F(HTTPClientTest, NotFoundStillReadsTheBody) {
  EXPECT_EQ(Fetch("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here."), 404);
  EXPECT_EQ(Http.ResponseBody, "not here.");
  ExpectScriptPlayed();
}

TEST_F(HTTPClientTest, AShortBodyIsAReset) {
  try {
    Fetch("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
    ADD_FAILURE() << "no error";
  } catch (const EWinsockError& e) {
    EXPECT_EQ(e.what(), std::string("[10054] Connection reset by peer"));
  }
  EXPECT_FALSE(Http.Connected());
  EXPECT_EQ(Events.back(), "disconnected");
  ExpectScriptPlayed();
}

TEST_F(HTTPClientTest, ABrokenChunkSize) {
  try {
    Fetch("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n");
    ADD_FAILURE() << "no error";
  } catch (const EmsError& e) {
    EXPECT_EQ(e.what(), std::string("Error receiving the stream"));
  }
  ExpectScriptPlayed();
}

// Found by fuzzing: a signed or oversized number is no status code either.
TEST_F(HTTPClientTest, OnlyThreeDigitsMakeAStatusCode) {
  for (const std::string status : {" -707", "HTTP/1.1 2000000 OK", "HTTP/1.1 099 Low"}) {
    TScriptedServer server;
    server.Expect("GET / HTTP/1.1").Line(status).Line("").Close();
    server.Start();
    Http.SetURL("127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(Http.Get(), -1) << status;
    server.Finish();
  }
}

TEST_F(HTTPClientTest, NoStatusNumber) {
  EXPECT_EQ(Fetch("HTTP/1.1 OK\r\n\r\n"), -1);
  ExpectScriptPlayed();
  TScriptedServer silent;
  silent.Expect("GET / HTTP/1.1").Close();
  silent.Start();
  Http.SetURL("127.0.0.1:" + std::to_string(silent.Port()));
  EXPECT_EQ(Http.Get(), -1);
  EXPECT_EQ(Http.Headers, TmsHeaders{""});
  silent.Finish();
}

TEST_F(HTTPClientTest, AnOverlongHeaderLine) {
  EXPECT_THROW(Fetch("HTTP/1.1 200 OK\r\nX-Long: " + std::string(5000, 'l') + "\r\n\r\n"), EmsTooMuchDataError);
  EXPECT_FALSE(Http.Connected());
  Server.Finish();
}

TEST_F(HTTPClientTest, ProxyGetsTheWholeUrlAndItsCredentials) {
  Server.Expect("GET http://update.example.invalid/ HTTP/1.1").Expect("Host: update.example.invalid");
  Server.Expect("Accept: */*").Expect("Authorization: Basic dXNlcjpwdw==");
  Server.Expect("Proxy-Authorization: Basic cHJveHl1c2VyOnNlY3JldA==").Expect("User-Agent: Mailmoat/1");
  Server.Expect("Connection: close").Expect("");
  Server.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok").Close();
  Server.Start();
  // The host does not exist: the connection must go to the proxy.
  Http.SetURL("http://update.example.invalid");
  Http.SetProxy("127.0.0.1:" + std::to_string(Server.Port()));
  Http.Authorization = true;
  Http.UserName = "user";
  Http.Password = "pw";
  Http.ProxyAuthorization = true;
  Http.ProxyUserName = "proxyuser";
  Http.ProxyPassword = "secret";
  Http.UserAgent = "Mailmoat/1";
  EXPECT_EQ(Http.Get(), 200);
  EXPECT_EQ(Http.ResponseBody, "ok");
  ExpectScriptPlayed();
}

TEST_F(HTTPClientTest, HttpsWithTheTestAuthority) {
  const auto& certs = test::TTestCertificates::Get();
  Server.StartTls(certs.ServerCert(), certs.ServerKey());
  Server.Expect("GET /rules.dat HTTP/1.1").Expect("Host: localhost:" + std::to_string(Server.Port()));
  Server.Expect("Accept: */*").Expect("Connection: close").Expect("");
  Server.Send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret").Close();
  Server.Start();
  Http.TlsCaFile = certs.CaFile();
  Http.SetURL("https://localhost:" + std::to_string(Server.Port()) + "/rules.dat");
  EXPECT_EQ(Http.Get(), 200);
  EXPECT_EQ(Http.ResponseBody, "secret");
  ExpectScriptPlayed();
}

TEST_F(HTTPClientTest, HttpsThroughAProxyTunnel) {
  const auto& certs = test::TTestCertificates::Get();
  Server.Expect("CONNECT localhost:8443 HTTP/1.1").Expect("Host: localhost:8443");
  Server.Expect("Proxy-Authorization: Basic cHJveHl1c2VyOnNlY3JldA==").Expect("");
  Server.Line("HTTP/1.1 200 Connection established").Line("").StartTls(certs.ServerCert(), certs.ServerKey());
  Server.Expect("GET /rules.dat HTTP/1.1").Expect("Host: localhost:8443").Expect("Accept: */*");
  Server.Expect("Connection: close").Expect("").Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok").Close();
  Server.Start();
  Http.TlsCaFile = certs.CaFile();
  Http.SetProxy("127.0.0.1:" + std::to_string(Server.Port()));
  Http.SetURL("https://localhost:8443/rules.dat");
  Http.ProxyAuthorization = true;
  Http.ProxyUserName = "proxyuser";
  Http.ProxyPassword = "secret";
  EXPECT_EQ(Http.Get(), 200);
  EXPECT_EQ(Http.ResponseBody, "ok");
  ExpectScriptPlayed();
}

TEST_F(HTTPClientTest, ATunnelWithoutProxyAuthorizationSendsNoCredentials) {
  Server.Expect("CONNECT localhost:8443 HTTP/1.1").Expect("Host: localhost:8443").Expect("");
  Server.Line("HTTP/1.1 407 Proxy Authentication Required").Line("").Close();
  Server.Start();
  Http.SetProxy("127.0.0.1:" + std::to_string(Server.Port()));
  Http.SetURL("https://localhost:8443/rules.dat");
  Http.ProxyUserName = "proxyuser";  // kept while the option is off
  EXPECT_THROW(Http.Get(), EmsServerError);
  ExpectScriptPlayed();
}

}  // namespace
}  // namespace mailmoat
