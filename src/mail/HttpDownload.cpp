/*
 * Downloads one URL into memory with libcurl and maps libcurl's results onto the program's own
 * errors. THttpDownload::Get runs each hop on a fresh easy handle inside a multi handle, polling
 * every 20 ms so the caller's ProcessMessages and Cancelled callbacks keep running. WriteBody and
 * Progress reach the download's limits and callbacks through a TTransfer that lives for one hop.
 * Get follows redirects itself, hop by hop, so it can count them and refuse a switch from HTTPS to
 * HTTP. Failures go through ThrowFailure, which turns a CURLcode into EmsError, EWinsockError,
 * ETlsError or EmsTimedOutError.
 */
#include "mail/HttpDownload.h"

#include "mail/SocketErrors.h"
#include "platform/AsciiText.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace mailmoat {

namespace {

struct TEasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct TMultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Compares only the first eight characters, so the scheme test ignores case.
bool IsSecure(const std::string& url) {
  return LowerCaseAscii(url.substr(0, 8)) == "https://";
}

// An address as typed: a scheme of http or https (none means http), a host, no blanks or
// control bytes.
std::string CheckedURL(const std::string& url) {
  // Blanks, control bytes and DEL anywhere make the address invalid. This is only raised after the
  // scheme check below, so both faults give the same message.
  const bool unsafe = std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 127; });
  const std::string lower = LowerCaseAscii(url);
  std::string full = url;
  if (lower.find("://") == std::string::npos) full = "http://" + url;
  const std::string head = LowerCaseAscii(full.substr(0, 8));
  if (!head.starts_with("http://") && !head.starts_with("https://")) throw EmsError("Invalid URL");
  const std::size_t hostStart = full.find("://") + 3;
  const std::string host = full.substr(hostStart, full.find_first_of("/?#", hostStart) - hostStart);
  if (unsafe || host.empty() || host.front() == ':') throw EmsError("Invalid URL");
  return full;
}

struct TTransfer {
  explicit TTransfer(THttpDownload& owner) : Owner(owner) {}
  THttpDownload& Owner;
  std::string Body;
  bool TooLarge = false;
  bool Connected = false;
  // Starts at -2, which no percent can equal, so the first progress call is always reported, even
  // an unknown size (-1).
  int Shown = -2;
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const std::size_t bytes = size * count;
  // A server that sends no length is held to the limit here.
  if (static_cast<std::int64_t>(t.Body.size() + bytes) > t.Owner.MaxBodySize) {
    t.TooLarge = true;
    return 0;
  }
  t.Body.append(data, bytes);
  return bytes;
}

int Progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto& t = *static_cast<TTransfer*>(user);
  // Example: 512 of 2048 bytes gives 25. Without a known total the value is -1, and it is capped
  // at 100. The callback only runs when the percent changes.
  const int percent = total > 0 ? static_cast<int>(std::min<curl_off_t>(now * 100 / total, 100)) : -1;
  if (percent != t.Shown && t.Owner.OnTransferProgress) t.Owner.OnTransferProgress(percent, now, total);
  t.Shown = percent;
  return 0;
}

[[noreturn]] void ThrowFailure(CURLcode code, CURL* easy, const std::string& url, const char* detail) {
  // The error buffer's text is more specific than curl_easy_strerror, so it is used whenever
  // libcurl filled it.
  const std::string text = *detail ? std::string(detail) : std::string(curl_easy_strerror(code));
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: throw EmsError("Invalid URL");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: throw EWinsockError(WSAHOST_NOT_FOUND);
    case CURLE_COULDNT_CONNECT: {
      long err = 0;
      // The OS error of the failed connect, turned into its Winsock code, tells refused,
      // unreachable and similar apart. Without one it counts as refused.
      curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &err);
      throw EWinsockError(err != 0 ? WinsockCodeOfErrno(static_cast<int>(err)) : WSAECONNREFUSED);
    }
    case CURLE_OPERATION_TIMEDOUT: throw EmsTimedOutError();
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: throw EWinsockError(WSAECONNRESET);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR: throw ETlsError(url + ": " + text);
    default: throw EmsError(text);
  }
}

std::once_flag CurlStarted;

}  // namespace

int THttpDownload::Get() {
  // libcurl's global setup runs once per process, before the first handle is made.
  std::call_once(CurlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  ResponseBody.clear();
  Status = 0;
  FRequestSent = false;
  std::string url = CheckedURL(URL);
  bool secure = IsSecure(url);
  // Each pass is one request. A redirect sets `url` and starts a new pass with new handles, so no
  // option or state carries over from the hop before.
  for (int redirects = 0;; ++redirects) {
    std::unique_ptr<CURL, TEasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, TMultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) throw EmsError("The download could not be started");
    TTransfer transfer(*this);
    char detail[CURL_ERROR_SIZE] = "";
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed below, one at a time, to keep a secure download secure.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    // Lets libcurl refuse a body whose announced length is too large before any of it arrives.
    // WriteBody covers answers that announce no length.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBodySize));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(ConnectSeconds));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(LowSpeedBytes));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(LowSpeedSeconds));
    curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(TotalSeconds));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!TlsCaFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, TlsCaFile.c_str());
    if (!UserAgent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, UserAgent.c_str());
    // Without a proxy of the program's own libcurl takes the environment's.
    if (!Proxy.empty()) {
      curl_easy_setopt(e, CURLOPT_PROXY, Proxy.c_str());
      if (!ProxyUserName.empty()) {
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, ProxyUserName.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, ProxyPassword.c_str());
      }
    }
    curl_multi_add_handle(multi.get(), e);

    bool cancelled = false;
    int running = 1;
    while (running) {
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
      curl_off_t pretransfer = 0;
      curl_easy_getinfo(e, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
      // A pretransfer time above zero means the connection, and TLS if any, is done and the
      // request is going out. OnConnected fires once per hop.
      if (pretransfer > 0 && !transfer.Connected) {
        transfer.Connected = FRequestSent = true;
        if (OnConnected) OnConnected();
      }
      if (!running) break;
      curl_multi_poll(multi.get(), nullptr, 0, 20, nullptr);
      if (ProcessMessages) ProcessMessages();
      // Asked after each poll and ProcessMessages call. Breaking out leaves the transfer
      // unfinished; the handles are freed when the pass ends.
      if (Cancelled && Cancelled()) {
        cancelled = true;
        break;
      }
    }
    CURLcode code = CURLE_OK;
    int left = 0;
    // The finished transfer's result comes from the multi handle's message queue. Without a
    // CURLMSG_DONE the code stays CURLE_OK.
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
      if (msg->msg == CURLMSG_DONE) code = msg->data.result;
    curl_multi_remove_handle(multi.get(), e);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    Status = static_cast<int>(status);
    long requestBytes = 0;
    curl_easy_getinfo(e, CURLINFO_REQUEST_SIZE, &requestBytes);
    // A request that was written out counts as sent even when the pretransfer time was not seen.
    if (requestBytes > 0) FRequestSent = true;
    // Runs before any of the throws below, so every hop that started reports its end.
    if (OnDisconnected) OnDisconnected();
    if (cancelled) throw EmsCancelledError("The download was cancelled");
    if (transfer.TooLarge || code == CURLE_FILESIZE_EXCEEDED) throw EmsTooMuchDataError(LargerThanText(MaxBodySize));
    // A server that closed without any answer is not an error here: Get returns -1.
    if (code == CURLE_GOT_NOTHING) return -1;
    if (code != CURLE_OK) ThrowFailure(code, e, url, detail);

    char* location = nullptr;
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
    // libcurl fills the redirect address even with following switched off. A 3xx answer without a
    // Location is returned like any other answer.
    if (status >= 300 && status < 400 && location && *location) {
      const std::string next = location;
      // redirects counts the hops already followed. With MaxRedirects 5, hops 0 to 4 may redirect,
      // and a sixth redirect is refused.
      if (redirects >= MaxRedirects)
        throw EmsError("The server redirected the download more than " + std::to_string(MaxRedirects) + " times");
      if (secure && !IsSecure(next))
        throw EmsError("The server redirected the secure download to an insecure address: " + next);
      // Only http and https targets are followed. A relative Location has already been resolved to
      // a full address by libcurl.
      if (LowerCaseAscii(next.substr(0, 7)) != "http://" && !IsSecure(next)) throw EmsError("Invalid URL");
      url = next;
      secure = IsSecure(url);
      continue;
    }
    // The body and EffectiveURL are set only for the final answer. Earlier hops' bodies are
    // dropped with their TTransfer.
    ResponseBody = std::move(transfer.Body);
    EffectiveURL = url;
    return Status;
  }
}

std::string THttpDownload::LargerThanText(std::int64_t limit) {
  return "The download is larger than the " + std::to_string(limit) + " bytes allowed for it";
}

}  // namespace mailmoat
