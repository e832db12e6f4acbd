/*
 * Fetches a short key=value version file through the same proxy and certificate setup as the
 * filter update. It compares the version in that file with the version the program was built as
 * and tells the user the outcome in a box. ParseVersion, ParseVersionInfo and IsNewerVersion are
 * pure helpers. RunVersionCheck sorts each outcome (no address, unreachable, lost connection,
 * unreadable file, current or newer) into a TVersionCheckResult and logs it.
 */
#include "update/VersionCheck.h"

#include "MailmoatVersion.h"
#include "core/UiHost.h"
#include "core/WebAddresses.h"
#include "core/dataConfig.h"
#include "mail/SocketErrors.h"
#include "mail/HttpDownload.h"
#include "update/FilterUpdate.h"

#include <charconv>

namespace mailmoat {

namespace {

const char* const Caption = "New Version Check";
// 64 * 1024 is 65536 bytes, the size named in the too-large message.
constexpr std::int64_t MaxVersionFileSize = 64 * 1024;

std::string_view Trim(std::string_view text) {
  // A newline is not treated as blank, because ParseVersionInfo has already split the text on
  // '\n'. Stripping '\r' here handles CRLF line ends.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string VersionText(const std::vector<int>& version) {
  std::string text;
  // For example, {1, 2, 3} gives "1.2.3" and an empty vector gives "".
  for (int part : version) text += (text.empty() ? "" : ".") + std::to_string(part);
  return text;
}

}  // namespace

std::optional<std::vector<int>> ParseVersion(std::string_view text) {
  std::vector<int> parts;
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    int value = 0;
    // from_chars rejects a leading '+' or blank, and a part such as "2a" fails because the parse
    // must end exactly at the end of the part.
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // For example, "1.2.3" gives {1, 2, 3}, while "1..2", "1.2." and "1.-2" each give nullopt. A
    // single bad part rejects the whole text.
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || value < 0) return std::nullopt;
    parts.push_back(value);
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

std::optional<TVersionInfo> ParseVersionInfo(std::string_view text) {
  TVersionInfo info;
  bool haveVersion = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank lines and lines starting with '#' are skipped, as are lines without '='. Keys are
    // compared case-sensitively.
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (key == "version") {
      const auto version = ParseVersion(value);
      // A malformed version value rejects the whole file, even when another line holds a good one.
      // With several version lines, the last one wins.
      if (!version) return std::nullopt;
      info.Version = *version;
      haveVersion = true;
    } else if (key == "url") {
      // Only a web page: anything else would have the desktop open a file or run a handler.
      if (value.rfind("https://", 0) == 0 || value.rfind("http://", 0) == 0) info.DownloadPage = value;
    }
  }
  if (!haveVersion) return std::nullopt;
  // An absent or refused url falls back to the built-in product address, which may itself be
  // empty; RunVersionCheck handles that case.
  if (info.DownloadPage.empty()) info.DownloadPage = BuiltWebAddresses().Product;
  return info;
}

bool IsNewerVersion(const std::vector<int>& candidate, const std::vector<int>& own) {
  // Missing parts count as 0. So {1, 2} against {1, 2, 0} is not newer, {1, 10} against {1, 9} is
  // newer, and equal versions return false.
  const std::size_t n = std::max(candidate.size(), own.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i < candidate.size() ? candidate[i] : 0;
    const int b = i < own.size() ? own[i] : 0;
    if (a != b) return a > b;
  }
  return false;
}

std::string VersionCheckURL(const TConfigData& config) {
  return config.VersionURL.empty() ? BuiltWebAddresses().Version : config.VersionURL;
}

TVersionCheckResult RunVersionCheck(TConfigData& config, TUiHost& ui) {
  // If the built-in version does not parse, own is empty, and any offered version with a non-zero
  // part counts as newer.
  const std::vector<int> own = ParseVersion(MAILMOAT_VERSION).value_or(std::vector<int>{});
  const std::string url = VersionCheckURL(config);
  if (url.empty()) {
    config.TryLog(TLogClass::Normal, "! Version check: no address is set");
    ui.MessageBox(TMsgKind::Error,
                  "No address is set for the version check: enter one under Preferences, Misc, Advanced", mbOK, 0,
                  Caption);
    return TVersionCheckResult::NoAddress;
  }
  bool requestSent = false;
  std::string tooLarge;
  int status = 0;
  std::string body;
  std::string error;
  // The cursor is released before the first box, so no message appears under a busy cursor.
  TBusyCursor busy(ui);
  THttpDownload http;
  try {
    // The same way out as the filter update: its proxy and certificate authorities.
    SetUpUpdateClient(http, config);
    // The filter update's address and user agent set by SetUpUpdateClient are replaced here; its
    // proxy and certificate settings are kept.
    http.URL = url;
    http.UserAgent = "Mailmoat Pro Version Check";
    http.ProcessMessages = [&ui] { ui.ProcessMessages(); };
    // A version file is a few lines; more than this is some other page, not read to its end.
    http.MaxBodySize = MaxVersionFileSize;
    status = http.Get();
    body = http.ResponseBody;
  } catch (const EmsTooMuchDataError& e) {
    // A body beyond the limit is some other page than the version file, not read to its end.
    if (http.Status > 0) {
      status = http.Status;
      tooLarge = "it is larger than " + std::to_string(MaxVersionFileSize) + " bytes";
    } else {
      error = e.what();
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  requestSent = http.RequestSent();
  busy.Release();

  if (!error.empty()) {
    config.TryLog(TLogClass::Normal, "! Version check: " + url + ": " + error);
    // Whether the request went out tells a server that was never reached apart from one that
    // dropped the connection partway.
    if (!requestSent) {
      ui.MessageBox(TMsgKind::Error,
                    "The update server could not be reached:\r\n" + error +
                        "\r\nPlease check that you are connected to the internet and try again.",
                    mbOK, 0, Caption);
      return TVersionCheckResult::Unreachable;
    }
    ui.MessageBox(TMsgKind::Error,
                  "The connection to the update server was lost:\r\n" + error + "\r\nPlease try again later.", mbOK, 0,
                  Caption);
    return TVersionCheckResult::ConnectionLost;
  }
  if (status < 0) {
    // The server took the request and closed without an answer.
    config.TryLog(TLogClass::Normal, "! Version check: " + url + ": no answer");
    ui.MessageBox(TMsgKind::Error,
                  "The connection to the update server was lost:\r\nthe server closed it without an answer.\r\n"
                  "Please try again later.",
                  mbOK, 0, Caption);
    return TVersionCheckResult::ConnectionLost;
  }
  // A version file is a few lines; anything large or binary is some other page.
  const bool plausible = body.find('\0') == std::string::npos;
  const bool readable = status == 200 && plausible && tooLarge.empty();
  const std::optional<TVersionInfo> info = readable ? ParseVersionInfo(body) : std::nullopt;
  if (!info) {
    std::string why = status == 200 ? "it could not be read" : "HTTP status " + std::to_string(status);
    // The size reason replaces the status-based one, so a large page with status 200 does not read
    // as "could not be read".
    if (!tooLarge.empty()) why = tooLarge;
    config.TryLog(TLogClass::Normal, "! Version check: " + url + ": " + why);
    ui.MessageBox(
        TMsgKind::Error,
        "The version information was not found on the update server (" + why + ").\r\nPlease try again later.", mbOK, 0,
        Caption);
    return TVersionCheckResult::FileMissing;
  }
  if (!IsNewerVersion(info->Version, own)) {
    config.TryLog(TLogClass::Normal, "@ Version check: " + VersionText(own) + " is the latest version");
    ui.MessageBox(TMsgKind::Information,
                  "No update is available: you have the latest version of Mailmoat Pro (" + VersionText(own) + ").",
                  mbOK, 0, Caption);
    return TVersionCheckResult::Current;
  }
  config.TryLog(TLogClass::Normal, "@ Version check: version " + VersionText(info->Version) + " is available");
  if (info->DownloadPage.empty()) {
    // No page to offer: the news alone.
    ui.MessageBox(TMsgKind::Information,
                  "A new version of Mailmoat Pro is available: " + VersionText(info->Version) + " (you have " +
                      VersionText(own) + ").",
                  mbOK, 0, Caption);
    return TVersionCheckResult::Newer;
  }
  // The page opens only on Yes, which is also the default button.
  if (ui.MessageBox(TMsgKind::Confirmation,
                    "A new version of Mailmoat Pro is available: " + VersionText(info->Version) + " (you have " +
                        VersionText(own) + ").\r\nDo you want to open its download page?",
                    mbYes | mbNo, 0, Caption, mbYes) == mbYes)
    ui.OpenUrl(info->DownloadPage);
  return TVersionCheckResult::Newer;
}

}  // namespace mailmoat
