#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace mailmoat {

// Downloads one file with GET over HTTP or HTTPS through libcurl. Redirects are followed, at
// most MaxRedirects of them and never from HTTPS down to plain HTTP. Without a proxy of its
// own the environment's https_proxy, http_proxy and no_proxy apply. Certificates are always
// verified, against the system's authorities and the extra CA file if one is set, and the
// host name is checked.
class THttpDownload {
public:
  std::string URL;
  std::string UserAgent;
  // "host:port"; empty: the environment's proxy settings, if any.
  std::string Proxy;
  // Sent to the proxy only when a user name is set.
  std::string ProxyUserName;
  std::string ProxyPassword;
  // A file of CA certificates (PEM) trusted besides the system's; empty: the system's only.
  std::string TlsCaFile;

  // The largest body taken: a larger one fails with EmsTooMuchDataError before more than
  // this is kept.
  std::int64_t MaxBodySize = 16 * 1024 * 1024;
  int MaxRedirects = 5;
  int ConnectSeconds = 30;
  // A transfer slower than LowSpeedBytes a second for LowSpeedSeconds is given up, as is any
  // that takes longer than TotalSeconds.
  int LowSpeedBytes = 64;
  int LowSpeedSeconds = 60;
  int TotalSeconds = 600;

  // Called every few milliseconds while the download runs (window messages); Cancelled is
  // asked afterwards and true stops the download with EmsCancelledError.
  std::function<void()> ProcessMessages;
  std::function<bool()> Cancelled;
  std::function<void()> OnConnected;     // the request is about to go out
  std::function<void()> OnDisconnected;  // the transfer ended, whatever the outcome
  // Percent done (-1 while the size is not known), bytes received, bytes expected (0: unknown).
  std::function<void(int, std::int64_t, std::int64_t)> OnTransferProgress;

  // Downloads URL; returns the status code of the last answer, -1 when the server closed
  // without one. Throws EmsError("Invalid URL"), EWinsockError for connection failures
  // ("[10061] ..." refused, "[10054] ..." an answer cut short), ETlsError, EmsTimedOutError,
  // EmsTooMuchDataError, EmsCancelledError, EmsError for a refused redirect.
  int Get();

  // The status code of the last answer (0 before one came) and its body.
  int Status = 0;
  std::string ResponseBody;
  // The address the body came from, after redirects.
  std::string EffectiveURL;
  // Whether the request reached a server: a failure after this is a lost connection.
  bool RequestSent() const { return FRequestSent; }

  // "The download is larger than the N bytes allowed for it".
  static std::string LargerThanText(std::int64_t limit);

private:
  bool FRequestSent = false;
};

}  // namespace mailmoat
