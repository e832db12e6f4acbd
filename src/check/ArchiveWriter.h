#pragma once

#include "mail/MailHeaders.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace mailmoat {

class TConfigData;
class TmsMessage;
class TmsPOPClient;
struct ProfileRecord;

// Writes a rejected message into its profile's archive folder, one ".spam" file per message,
// before the check run deletes it on the server. The file is the message as retrieved, with
// four "X-SpamRejection" header lines that say why it was rejected; header lines of that name
// that came with the message are renamed "X-Original-SpamRejection...", so that the reason
// read back is always the program's. Files are private to the user (0600).
class TArchiveWriter {
public:
  // Draws the number in an archive file name, 0 to 99999.
  using TRandomSource = std::function<int()>;

  // `random` empty: a generator seeded once from the clock and the system's entropy.
  explicit TArchiveWriter(TConfigData& config, TRandomSource random = {});

  // Archives the selected message of `pop`'s connection. With `retrieveFirst` the whole
  // message is fetched with RETR first (not parsed); without it, the text the last RETR of
  // this message kept (a body-rule rejection) is written. Returns true when the message may
  // be deleted on the server: its file was written completely and flushed to disk, or the
  // profile names no archive folder (nothing is written then). Returns false, after logging
  // why, when the message must stay on the server: the RETR failed (no file is written; when
  // it also dropped the connection, its error passes through instead), or the file could
  // not be written. Only when no whole text of the message exists is `msg` saved instead
  // (see TmsMessage::SaveToFile). The retrieved text is freed afterwards. Log file errors
  // (EInOutError from the activity log) pass through.
  // `listedSize` is the message's size by LIST (-1: not known): a retrieval clearly shorter
  // is not archived, and the message stays on the server (see LeftShort).
  bool ArchiveMessage(TmsMessage& msg, TmsPOPClient& pop, const ProfileRecord& profile, const std::string& reason,
                      bool retrieveFirst, std::int64_t listedSize = -1);

  // Why the last ArchiveMessage returned false.
  const std::string& LastError() const { return FLastError; }
  // Whether it returned false because the server sent less than it listed: counted apart,
  // no failure of the mailbox.
  bool LastLeftShort() const { return FLastLeftShort; }

  // True when the last RETR of `pop` fell clearly short of `listedSize`
  // (TmsPOPClient::RetrievedShort); then logs "! Message N: the server sent X of Y bytes; it
  // was left on the server". The caller must not delete the message, and counts it.
  bool LeftShort(const TmsPOPClient& pop, std::int64_t listedSize);

  void SetRandomSource(TRandomSource random) { Random = std::move(random); }

  // The full path of the last file written; empty before the first.
  const TPath& LastFile() const { return FLastFile; }

  // "mmddyyyyhhnnss" of the local time `when`, then `number` in decimal, then ".spam".
  static std::string ArchiveFileName(std::time_t when, int number);
  // The "X-SpamRejection3" line for a reason text.
  static std::string RejectionReasonLine(const std::string& reason);
  // The four lines go at the end of the header block: before the empty line that a header
  // retrieval keeps in the header lines, else at the end. The message's own lines of that
  // name are renamed.
  static void AddRejectionLines(TmsHeaders& headers, const std::string& reason);
  // The same four lines put into a raw message text, at the end of its header block, and the
  // message's own lines of that name renamed: the archive file's text.
  static std::string AddRejectionLines(std::string_view raw, const std::string& reason);
  // That text as pieces to write one after the other: views into `raw`, into `lines` (which
  // receives the four lines) and into constant text. Nothing of the message is copied.
  static std::vector<std::string_view> ArchivePieces(std::string_view raw, const std::string& reason,
                                                     std::string& lines);

private:
  TPath FreeFileName(const TPath& dir);
  // Writes the pieces to a work file (0600), flushes it and renames it to a free name in
  // `dir`, never over an existing file. Throws EInOutError.
  TPath WriteArchiveFile(const TPath& dir, const std::vector<std::string_view>& pieces);
  bool Fail(const std::string& error);

  TConfigData& Config;
  TRandomSource Random;
  std::mt19937 Generator;
  TPath FLastFile;
  std::string FLastError;
  bool FLastLeftShort = false;
};

}  // namespace mailmoat
