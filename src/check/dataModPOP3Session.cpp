// The session half of the check engine: one connection's messages in pipelined windows,
// each window's verdicts carried out in message order.
#include "check/Classifier.h"
#include "check/dataModPOP3.h"

#include "core/dataConfig.h"
#include "core/UiHost.h"
#include "filter/BlacklistLookup.h"
#include "mail/SocketErrors.h"
#include "mail/TmsMessage.h"
#include "mail/TmsPOPClient.h"
#include "platform/Errors.h"

#include <algorithm>

namespace mailmoat {

// One message of a window, from its header retrieval to the end of its checks.
struct TdataPOP3::TSlot {
  int N = 0;
  int Size = -1;
  std::string Uidl;
  std::unique_ptr<TmsMessage> Msg;
  bool HaveHeaders = false;
  std::string HeaderError;
  THdrRec Summary;
  TVerdict Verdict;
};

namespace {

void AddCounters(TRunCounters& to, const TRunCounters& c) {
  to.Processed += c.Processed;
  to.Eaten += c.Eaten;
  to.FailedHeaderRules += c.FailedHeaderRules;
  to.FailedBodyRules += c.FailedBodyRules;
  to.NoValidAddresses += c.NoValidAddresses;
  to.ApprovedSenders += c.ApprovedSenders;
  to.Oversized += c.Oversized;
  to.AlwaysAccept += c.AlwaysAccept;
  to.BlacklistRejections += c.BlacklistRejections;
  to.LeftShort += c.LeftShort;
}

// The list fields of a message, taken from its headers before any stage runs: a later RETR
// replaces the message, or empties it when it fails, and the list must still show what the
// headers said.
THdrRec ListSummaryOf(const TmsMessage& msg) {
  THdrRec summary;
  for (const TmsMailAddress& to : msg.Recipients) {
    if (!summary.Recipients.empty()) summary.Recipients += ",";
    summary.Recipients += to.Name() + " " + to.Address();
  }
  summary.Sender = msg.Sender.Name() + " " + msg.Sender.Address();
  summary.Subject = msg.Subject();
  // The whole header retrieval: header block, empty line, first body line; not the "."
  // that ends the reply, and with the dots doubled for the transfer undone.
  std::size_t count = msg.Headers.size();
  if (count > 0 && msg.Headers[count - 1] == ".") --count;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& line = msg.Headers[i];
    summary.HeaderText += (line.starts_with("..") ? line.substr(1) : line) + "\r\n";
  }
  return summary;
}

// A TOP reply is the header block and one line; this much is counted for it in flight.
constexpr std::int64_t HeaderReplyEstimate = 8192;

}  // namespace

void TdataPOP3::CheckProfile() {
  Config.HdrRecList.clear();
  View.SetProgress(0);
  Config.Log(TLogClass::Normal, "@ Server has " + std::to_string(Pop->StatCount) + " messages waiting (" +
                                    std::to_string(Pop->TotalSize) + " bytes total)");
  SetPOPStatus("Processing messages...");
  const bool canPipeline = Pipelining && Pop->HasCapability("PIPELINING");
  Pop->LoadListing(canPipeline);
  // TOP and RETR can reach only what the listing names: a count STAT made up is not worked
  // through message by message.
  const int listed = Pop->ListedCount();
  if (listed >= 0 && listed != Pop->StatCount)
    Config.Log(TLogClass::All, "! The server reported " + std::to_string(Pop->StatCount) +
                                   " messages (STAT) but listed " + std::to_string(listed) + "; the " +
                                   std::to_string(std::min(listed, Pop->MessageCount)) + " listed are checked");
  const int count = Pop->MessageCount;
  if ((listed >= 0 ? listed : Pop->StatCount) > count)
    Config.Log(TLogClass::All, "! Only the first " + std::to_string(count) + " of " +
                                   std::to_string(listed >= 0 ? listed : Pop->StatCount) +
                                   " messages are checked in this run");
  View.SetProgressMax(count);
  // A per-message LIST or UIDL cannot go out between replies still due.
  const bool pipelined = canPipeline && Pop->ListingComplete();
  PipelinedDeletes = pipelined;
  const int window = pipelined ? std::max(1, WindowMessages) : 1;
  for (int first = 0; first < count; first += window) {
    std::vector<TSlot> slots(static_cast<std::size_t>(std::min(window, count - first)));
    for (std::size_t i = 0; i < slots.size(); ++i) {
      slots[i].N = first + static_cast<int>(i);
      slots[i].Msg = std::make_unique<TmsMessage>();
      slots[i].Msg->OnProcessMessages = [this] { Config.Ui.ProcessMessages(); };
    }
    if (!CheckWindow(slots, pipelined)) {
      Config.HdrRecList.clear();
      return;
    }
  }
  // The rows of a window's body stages come after those of its header stages.
  std::stable_sort(Config.HdrRecList.begin(), Config.HdrRecList.end(),
                   [](const THdrRec& a, const THdrRec& b) { return a.MsgNumber < b.MsgNumber; });
  if (Config.CheckAndView) DeletionPass();
  if (Config.AutoViewRun && View.HiddenInTray()) View.HideToTray();
}

void TdataPOP3::ReadHeaders(std::vector<TSlot>& slots, bool pipelined) {
  std::size_t next = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // TOP commands are a few bytes each: a window of them fits the socket buffers on both
    // sides, so sending never waits for the server while its replies wait for this side.
    while (pipelined && next < slots.size() &&
           (next == i || Pop->InFlightBytes() + HeaderReplyEstimate <= WindowBytes)) {
      const int size = Pop->ListedSize(slots[next].N);
      Pop->Queue(TmsPOPClient::TQueued::Top, slots[next].N, std::min<std::int64_t>(size, HeaderReplyEstimate));
      ++next;
    }
    TSlot& slot = slots[i];
    Pop->MailMessage = slot.Msg.get();
    Pop->SetCurrentMessage(slot.N);
    try {
      Pop->RetrieveHeaders();
    } catch (const std::exception& e) {
      Pop->MailMessage = Msg.get();
      // Only a plain "-ERR" leaves a connection to go on with.
      if (!Pop->Connected()) throw;
      slot.HeaderError = e.what();
      continue;
    }
    Pop->MailMessage = Msg.get();
    slot.HaveHeaders = true;
    slot.Size = Pop->ListedSize(slot.N);
    slot.Uidl = Pop->ListedUID(slot.N);
  }
}

bool TdataPOP3::Retrieves(const TSlot& slot) const {
  const TVerdict& verdict = slot.Verdict;
  if (verdict.Next == TVerdict::TNext::BodyRules) return true;
  // A rejected message is retrieved only for its archive copy, and only in a run that deletes.
  return verdict.Next == TVerdict::TNext::Reject && verdict.RetrieveFirst && Eat && !Config.CheckAndView &&
         Profile.Archive && !Profile.ArchiveDir.empty();
}

void TdataPOP3::QueueRetrievals(std::vector<TSlot>& slots, std::size_t& next, std::size_t upTo) {
  const std::size_t current = next;
  for (; next < upTo; ++next) {
    const TSlot& slot = slots[next];
    if (!Retrieves(slot)) continue;
    const std::int64_t expected = std::max(slot.Size, 0) + 1024;
    // The message whose turn it is always goes out.
    if (next > current && (Pop->InFlight() >= static_cast<std::size_t>(std::max(1, WindowMessages)) ||
                           Pop->InFlightBytes() + expected > WindowBytes))
      return;
    Pop->Queue(TmsPOPClient::TQueued::Retr, slot.N, expected);
  }
}

std::size_t TdataPOP3::ClassifyWindow(std::vector<TSlot>& slots) {
  if (Blacklist) {
    // The relays of the whole window are looked up together; each verdict then finds its answer.
    std::vector<const TmsMessage*> headers;
    for (const TSlot& slot : slots)
      if (slot.HaveHeaders) headers.push_back(slot.Msg.get());
    Blacklist->Prefetch(headers);
  }
  TClassifyContext context{Config, Rules, AddressCheck, Blacklist.get(), AddressCheckOn};
  std::size_t classified = 0;
  for (TSlot& slot : slots) {
    if (Config.AbortRequested) break;
    if (slot.HaveHeaders) {
      if (Config.CheckAndView) slot.Summary = ListSummaryOf(*slot.Msg);
      slot.Verdict = Classify(*slot.Msg, slot.Size, context);
    }
    ++classified;
  }
  return classified;
}

bool TdataPOP3::CheckWindow(std::vector<TSlot>& slots, bool pipelined) {
  if (Config.AbortRequested) return false;
  ReadHeaders(slots, pipelined);
  const std::size_t classified = ClassifyWindow(slots);

  // In message order: each verdict's lines and counters, then retrieval, body rules,
  // archiving and deletion.
  std::size_t next = 0;
  for (std::size_t i = 0; i < classified; ++i) {
    // Abort stops after the message in hand, the one the window showed last; the ones after
    // it were only looked at.
    if (Config.AbortRequested) return false;
    if (pipelined) QueueRetrievals(slots, next, classified);
    try {
      FinishSlot(slots[i]);
    } catch (...) {
      Pop->MailMessage = Msg.get();
      throw;
    }
    Pop->MailMessage = Msg.get();
    slots[i].Msg.reset();
  }
  // Reads the replies of the deletions still due, so that a refused one is reported here;
  // a message the server would not delete was not eaten.
  if (pipelined) {
    const std::vector<std::string> refused = Pop->Settle();
    if (!refused.empty()) {
      Config.Counters.Eaten -= static_cast<std::int32_t>(refused.size());
      SessionEaten -= static_cast<std::int32_t>(refused.size());
      throw EmsServerError(refused.front());
    }
  }
  return classified == slots.size();
}

void TdataPOP3::FinishSlot(TSlot& slot) {
  const int n = slot.N;
  // The window shows the message whose turn it is, as Abort stops after it.
  if (slot.HaveHeaders) {
    SetMessageStatus("Checking message " + std::to_string(n + 1) + " of " + std::to_string(Pop->MessageCount));
    View.StepProgress(1);
    Config.Ui.ProcessMessages();
  }
  Pop->MailMessage = slot.Msg.get();
  Pop->SetCurrentMessage(n);
  if (!slot.HaveHeaders) {
    Config.Log(TLogClass::All, "! Error trying to retrieve headers for msg # " + std::to_string(n + 1) +
                                   "...attempting to continue with next message (error: " + slot.HeaderError + ")");
    return;
  }
  TmsMessage& msg = *slot.Msg;
  const TVerdict& verdict = slot.Verdict;
  for (const std::string& line : verdict.Lines) Config.WriteLog(line);
  AddCounters(Config.Counters, verdict.Counted);
  if (verdict.Good) CountGood(n, msg);
  ListSummary = std::move(slot.Summary);
  switch (verdict.Next) {
    case TVerdict::TNext::Nothing:
      if (Config.CheckAndView) AddHdrRec(verdict.ListReason, slot.Size, slot.Uidl, n);
      break;
    case TVerdict::TNext::BodyRules: BodyRules(msg, n, slot.Size, slot.Uidl); break;
    case TVerdict::TNext::Reject:
      Reject(msg, n, slot.Size, slot.Uidl, verdict.ListReason, verdict.ArchiveReason, verdict.RetrieveFirst);
      break;
  }
}

void TdataPOP3::AddHdrRec(const std::string& reason, int size, const std::string& uidl, int msgNumber) {
  THdrRec rec = ListSummary;
  rec.Reason = reason;
  rec.Size = size;
  rec.UIDL = uidl;
  rec.DeleteMark =
      !(reason == "ok" || reason.find("Approved Sender") != std::string::npos || reason.starts_with("Always Accept"));
  rec.MsgNumber = msgNumber;
  Config.HdrRecList.push_back(std::move(rec));
}

void TdataPOP3::CountLeftShort(int n) {
  // A message of the review list can fall short twice: in its body stage and when it is
  // retrieved for its archive copy.
  if (ShortMessages.insert(n).second) ++Config.Counters.LeftShort;
}

void TdataPOP3::CountGood(int n, const TmsMessage& msg) {
  ++Config.CleanCount;
  const TmsMailAddress& from = msg.Sender;
  Config.GoodMail.Add(ProfileIndex, n, from.Name().empty() ? from.Address() : from.Name(), msg.Subject());
}

void TdataPOP3::BodyRules(TmsMessage& msg, int n, int size, const std::string& uidl) {
  const bool view = Config.CheckAndView;
  // As much as the body stage reads; a message rejected here is archived from this retrieval.
  Pop->MessageReplyLimit =
      TmsPOPClient::MessageLimitFor(std::max<std::int64_t>(size, std::int64_t{Config.MaxBodyRuleSize} * 1024));
  try {
    Pop->RetrieveMessage();
  } catch (const std::exception& e) {
    if (!Pop->Connected()) throw;
    Config.Log(TLogClass::All,
               std::string("! Unable to get message body - skipping body rules (error: ") + e.what() + ")");
    if (view) AddHdrRec("ok", size, uidl, n);
    return;
  }
  // Rules tested on part of a message could delete all of it; it stays as good mail.
  if (Archiver.LeftShort(*Pop, size)) {
    CountLeftShort(n);
    if (view) AddHdrRec("ok", size, uidl, n);
    return;
  }
  std::string reason;
  if (Rules.CheckMessageBody(msg, reason)) {
    --Config.CleanCount;
    Config.GoodMail.Remove(ProfileIndex, n);
    ++Config.Counters.FailedBodyRules;
    Reject(msg, n, size, uidl, "Body: " + reason, reason, false);
    return;
  }
  if (view) AddHdrRec("ok", size, uidl, n);
}

void TdataPOP3::Reject(TmsMessage& msg, int n, int size, const std::string& uidl, const std::string& listReason,
                       const std::string& archiveReason, bool retrieveFirst) {
  if (Config.CheckAndView) {
    AddHdrRec(listReason, size, uidl, n);
    return;
  }
  if (!Eat) return;
  const std::string number = std::to_string(n + 1);
  if (Profile.Archive) {
    SetMessageStatus("Archiving message " + number);
    if (retrieveFirst) Pop->MessageReplyLimit = TmsPOPClient::MessageLimitFor(size);
    // Without its archive copy the message stays on the server.
    if (!Archiver.ArchiveMessage(msg, *Pop, Profile, archiveReason, retrieveFirst, size)) {
      if (Archiver.LastLeftShort()) {
        CountLeftShort(n);
      } else {
        NoteFailure(Archiver.LastError());
      }
      return;
    }
  }
  SetMessageStatus("Deleting message " + number);
  // Sent only now that the archive file is complete and flushed.
  if (PipelinedDeletes) {
    Pop->Queue(TmsPOPClient::TQueued::Dele, n, 0);
  } else {
    Pop->DeleteMessage();
  }
  ++Config.Counters.Eaten;
  ++SessionEaten;
}

}  // namespace mailmoat
