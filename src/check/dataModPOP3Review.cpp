// The deletion pass of check-and-view mode: after the review, archives and deletes what the
// user ticked, each message checked by its unique id first; the keep-alive while the list is open.
#include "check/dataModPOP3.h"

#include "core/CheckView.h"
#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "mail/TmsMessage.h"
#include "mail/TmsPOPClient.h"
#include "platform/AsciiText.h"

namespace mailmoat {

namespace {

// The header lines of a record's header text, one per CR LF; a lone CR or LF stays in its line.
TmsHeaders SplitHeaderText(const std::string& text) {
  TmsHeaders lines = SplitText(text, "\r\n");
  if (lines.back().empty()) lines.pop_back();  // the text ends with a line end, or is empty
  return lines;
}

}  // namespace

void TdataPOP3::DeletionPass() {
  if (Config.HdrRecList.empty()) {
    Config.Ui.MessageBox(
        TMsgKind::Information,
        "There are no messages available for profile " + Profile.Name + "\r\n" + "on server " + Profile.Server + ".",
        mbOK);
    return;
  }
  KeepAliveTicks = 0;
  KeepAliveId = Config.Ui.StartTimer(KeepAliveIntervalMs, [this] { KeepAliveTimer(); });
  try {
    std::string caption = "Header Listing [Profile: " + Profile.Name + "]";
    if (Config.DisableSpamScan) caption += " {FILTERING DISABLED}";
    const bool anyChecked = View.ShowCheckAndView(Config.HdrRecList, caption);
    if (anyChecked &&
        Config.Ui.MessageBox(TMsgKind::Confirmation, "Delete all checked messages from " + Profile.Server + "?",
                             mbYes | mbNo, 0, "Confirmation", mbNo) == mbYes) {
      // The list window may change the shared list while it is open; go by what it left.
      const std::vector<THdrRec> list = Config.HdrRecList;
      DeleteTicked(list);
    }
  } catch (...) {
    StopKeepAlive();
    Config.HdrRecList.clear();
    throw;
  }
  StopKeepAlive();
  Config.HdrRecList.clear();
}

void TdataPOP3::DeleteTicked(const std::vector<THdrRec>& list) {
  const int count = static_cast<int>(list.size());
  const int perRecord = Profile.Archive ? 2 : 1;
  View.SetProgress(0);
  View.SetProgressMax(count * perRecord);
  UidlMismatches = 0;
  Config.Log(TLogClass::Verbose, "+ Processing message deletions - checking " + std::to_string(count) + " messages");

  for (int i = 0; i < count; ++i) {
    const THdrRec& rec = list[static_cast<std::size_t>(i)];
    const std::string number = std::to_string(rec.MsgNumber);
    if (!rec.DeleteMark) {
      Config.Log(TLogClass::Verbose, "+ Message number " + number + " not flagged for deletion - skipping");
      SetMessageStatus("Keeping message " + number);
      View.StepProgress(perRecord);
      continue;
    }
    Pop->SetCurrentMessage(rec.MsgNumber);
    Config.Log(TLogClass::Verbose, "+ Preparing to delete message number " + number);

    bool verified = false;
    if (Profile.Archive) {
      if (Config.CheckUIDL) {
        // Numbers shift when another client deletes meanwhile: compare before archiving,
        // or another message would be archived under this one's reason.
        if (CheckUidl(i, rec.UIDL) == TUidlCheck::Mismatch) {
          View.StepProgress(perRecord);
          continue;
        }
        verified = true;
      }
      SetMessageStatus("Archiving message " + number);
      Config.Ui.ProcessMessages();
      Msg->LoadHeaderSummary(SplitHeaderText(rec.HeaderText));
      const std::string reason = rec.Reason.empty() ? "Selected for rejection/deletion in Check/View mode" : rec.Reason;
      Pop->MessageReplyLimit = TmsPOPClient::MessageLimitFor(rec.Size);
      const bool archived = Archiver.ArchiveMessage(*Msg, *Pop, Profile, reason, true, rec.Size);
      View.StepProgress(1);
      if (!archived) {
        if (Archiver.LastLeftShort()) {
          CountLeftShort(rec.MsgNumber);
        } else {
          NoteFailure(Archiver.LastError());
        }
        SetMessageStatus("Keeping message " + number);
        View.StepProgress(1);
        continue;
      }
    }

    SetMessageStatus("Deleting message " + number);
    Config.Log(TLogClass::Verbose, "+ Deleting message number " + number);
    Config.Ui.ProcessMessages();
    bool deleted = true;
    if (verified) {
      Config.Log(TLogClass::Verbose, "@ Deleting message index " + std::to_string(i));
      Pop->DeleteMessage();
    } else if (Config.CheckUIDL) {
      deleted = VerifyAndDelete(i, rec.UIDL);
    } else {
      try {
        Pop->DeleteMessage();
      } catch (const std::exception& e) {
        if (!Pop->Connected()) throw;
        Config.Log(TLogClass::All, "! Error deleting message number " + number + ": " + e.what());
        continue;
      }
    }
    View.StepProgress(1);
    // A message kept because its id changed was not eaten.
    if (deleted) {
      ++Config.Counters.Eaten;
      ++SessionEaten;
    }
  }

  Pop->Logout();
  if (UidlMismatches > 0) {
    Config.Ui.MessageBox(TMsgKind::Warning,
                         std::to_string(UidlMismatches) +
                             " message(s) could not be deleted from the mail server due to a \r\n"
                             "mismatch in the UIDL (message ID). This can be caused on some\r\n"
                             "mail servers when new mail comes in and you are logged in and on\r\n"
                             "some that don't fully support the POP3 UIDL command.",
                         mbOK);
  }
}

TdataPOP3::TUidlCheck TdataPOP3::CheckUidl(int index, const std::string& uidl) {
  if (uidl.empty()) {
    Config.Log(TLogClass::Verbose, "! UIDL passed empty - skipping UIDL verification check");
    return TUidlCheck::NotStored;
  }
  const std::string current = Pop->GetMessageUID();
  if (current == uidl) {
    Config.Log(TLogClass::Verbose, "@ UIDL match: orig = " + uidl + ";  now = " + current);
    return TUidlCheck::Match;
  }
  if (current.empty()) {
    Config.Log(TLogClass::Verbose, "@ Server does not appear to support UIDL - continuing with deletion");
    return TUidlCheck::Unsupported;
  }
  ++UidlMismatches;
  Config.Log(TLogClass::All, "! UIDL mismatch: orig = " + uidl + ";  now = " + current);
  Config.Log(TLogClass::All, "! Skipping deletion of message index " + std::to_string(index));
  return TUidlCheck::Mismatch;
}

bool TdataPOP3::VerifyAndDelete(int index, const std::string& uidl) {
  Pop->SetCurrentMessage(Config.HdrRecList.at(static_cast<std::size_t>(index)).MsgNumber);
  if (CheckUidl(index, uidl) == TUidlCheck::Mismatch) return false;
  Config.Log(TLogClass::Verbose, "@ Deleting message index " + std::to_string(index));
  Pop->DeleteMessage();
  return true;
}

void TdataPOP3::KeepAliveTimer() {
  if (KeepAliveId == 0 || !Pop) return;
  ++KeepAliveTicks;
  try {
    Pop->SendKeepAlive(KeepAliveTicks % 2 == 1 ? "STAT" : "NOOP");
  } catch (const std::exception& e) {
    // A dead connection would fail every 15 seconds while the list stays open; the
    // deletions that follow report it once more.
    StopKeepAlive();
    try {
      Config.Log(TLogClass::All, std::string("! Keep-alive error: ") + e.what());
    } catch (const std::exception&) {
      // A timer callback has nobody to hand an error to.
    }
  }
}

void TdataPOP3::StopKeepAlive() {
  if (KeepAliveId != 0) Config.Ui.StopTimer(KeepAliveId);
  KeepAliveId = 0;
  KeepAliveTicks = 0;
}

}  // namespace mailmoat
