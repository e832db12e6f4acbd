/*
 * Runs one message's header stages in a fixed order and records the outcome in a TVerdict instead
 * of acting on it. Classify counts the message as processed and, through THeldLines, sends the
 * configuration's log lines into the verdict's Lines while Stages runs. Stages returns at the
 * first stage that accepts or rejects, and fills the verdict through Accept or Reject. A message
 * that passes every stage and fits the body-rule size limit leaves with Next set to BodyRules, so
 * the caller can run the body rules on it.
 */
#include "check/Classifier.h"

#include "core/dataConfig.h"
#include "filter/AddressCheck.h"
#include "filter/BlacklistLookup.h"
#include "filter/uRulesProcessing.h"
#include "mail/TmsMessage.h"
#include "platform/AsciiText.h"

namespace mailmoat {

namespace {

// Holds the configuration's log lines in the verdict while the stages run.
class THeldLines {
public:
  // HeldLog points at the verdict's Lines only for this object's lifetime, and the destructor
  // resets it even when a stage throws. In Classify the verdict is declared first, so `lines`
  // outlives this object.
  THeldLines(TConfigData& config, std::vector<std::string>& lines) : Config(config) { Config.HeldLog = &lines; }
  ~THeldLines() { Config.HeldLog = nullptr; }
  THeldLines(const THeldLines&) = delete;
  THeldLines& operator=(const THeldLines&) = delete;

private:
  TConfigData& Config;
};

// The header tests and header rules; `reason` is set when one fires.
bool TestHeaders(TmsMessage& msg, TClassifyContext& context, std::string& reason) {
  // The fixed tests come first and the header rules last, and the first hit wins. MatchHeaderRules
  // reports a match with an index of 0 or more, and that rule's description becomes the reason.
  const TConfigData& config = context.Config;
  if (config.EatBlank && !TAddressCheck::HasToAndFrom(msg)) {
    reason = "To/From headers missing";
    return true;
  }
  if (config.EatBlankSubj && !TAddressCheck::HasSubject(msg)) {
    reason = "Subject is blank";
    return true;
  }
  if (config.EatMatches && TAddressCheck::ToEqualsFrom(msg)) {
    reason = "To/From headers match";
    return true;
  }
  std::string description;
  if (context.Rules.MatchHeaderRules(msg, description) >= 0) {
    reason = description;
    return true;
  }
  return false;
}

// Good stays false here, so a rejected message never counts as good mail.
void Reject(TVerdict& verdict, const char* stage, const std::string& listReason, const std::string& archiveReason,
            bool retrieveFirst) {
  verdict.Next = TVerdict::TNext::Reject;
  verdict.Stage = stage;
  verdict.ListReason = listReason;
  verdict.ArchiveReason = archiveReason;
  verdict.RetrieveFirst = retrieveFirst;
}

// Next is left at Nothing (kept on the server) unless the caller changes it, as the body stage
// does.
void Accept(TVerdict& verdict, const char* stage, const std::string& listReason) {
  verdict.Stage = stage;
  verdict.Good = true;
  verdict.ListReason = listReason;
}

void Stages(TmsMessage& msg, int size, TClassifyContext& context, TVerdict& verdict) {
  TConfigData& config = context.Config;
  TRunCounters& counted = verdict.Counted;
  const std::string sender = msg.Sender.Address();
  // Rule lines go out under class All, but only when logging is not turned off.
  const auto ruleLine = [&](const std::string& reason) {
    if (config.LoggingLevel != LogLevel::None) config.Log(TLogClass::All, RuleLineText(reason, msg));
  };

  if (!config.ApprovedSenders.empty()) {
    std::string matched;
    if (context.Rules.MatchApprovedSender(sender, matched)) {
      // If the matched text trims to nothing, the sender's address is shown instead.
      const std::string found = OneLineText(TrimText(matched).empty() ? sender : matched);
      config.Log(TLogClass::Normal, "# Approved Sender - " + found);
      ++counted.ApprovedSenders;
      Accept(verdict, "approved sender", "Approved Sender: " + found);
      return;
    }
    config.Log(TLogClass::Verbose, "@ No approved sender matches found in message From address " + OneLineText(sender));
  }

  if (!config.AcceptRules.empty()) {
    std::string description;
    if (context.Rules.MatchAcceptRules(msg, description)) {
      config.Log(TLogClass::Normal, "# Always Accept - " + description);
      ++counted.AlwaysAccept;
      Accept(verdict, "always accept", "Always Accept: " + description);
      return;
    }
    config.Log(TLogClass::Verbose, "@ No accept rule matches found in message From address " + OneLineText(sender));
  }

  // The caller sets AddressCheckOn only when valid addresses exist, so an empty list never rejects
  // anything.
  if (context.AddressCheckOn) {
    std::string found;
    if (!context.AddressCheck.CheckValidAddress(msg, found)) {
      const std::string reason = "No valid address located";
      ++counted.NoValidAddresses;
      ruleLine(reason);
      Reject(verdict, "valid address", reason, reason, true);
      return;
    }
  }

  // Computed in 64 bits so the product cannot overflow. For example, MaxMsgSize 100 gives 102400.
  // A 150000-byte message is then listed as "146k (configured max: 100k)". A MaxMsgSize of 0 or
  // less turns the stage off.
  const std::int64_t maxSize = std::int64_t{config.MaxMsgSize} * 1024;
  if (config.MaxMsgSize > 0 && maxSize < size) {
    const std::string reason = "Size limit exceeded: " + std::to_string(size / 1024) +
                               "k (configured max: " + std::to_string(config.MaxMsgSize) + "k)";
    ++counted.Oversized;
    ruleLine(reason);
    Reject(verdict, "size", reason, "Exceeded maximum allowed size of " + std::to_string(maxSize) + " bytes.", true);
    return;
  }

  if (context.Blacklist != nullptr) {
    std::string found;
    if (context.Blacklist->BlacklistLookup(msg, found)) {
      config.Log(TLogClass::All, "$ Headers (Black list): " + OneLineText(found));
      ++counted.BlacklistRejections;
      Reject(verdict, "blacklist", "Headers (Black list): " + found, found, true);
      return;
    }
  }

  std::string reason;
  // DisableSpamScan skips only the header tests and rules; the earlier stages still ran.
  if (!config.DisableSpamScan && TestHeaders(msg, context, reason)) {
    ++counted.FailedHeaderRules;
    ruleLine(reason);
    Reject(verdict, "header rules", "Headers: " + reason, reason, true);
    return;
  }

  // This limit has no zero test. With MaxBodyRuleSize 64, a 70000-byte message exceeds 65536 and
  // is accepted with the reason "ok", without body rules.
  if (std::int64_t{config.MaxBodyRuleSize} * 1024 < size) {
    config.Log(TLogClass::Normal, "+ Message size exceeds configured max size for body rule processing (" +
                                      std::to_string(config.MaxBodyRuleSize) + "k).");
    Accept(verdict, "body size", "ok");
    return;
  }
  // Provisionally good with an empty list reason, which the body rules may still take back.
  Accept(verdict, "body", "");
  verdict.Next = TVerdict::TNext::BodyRules;
}

}  // namespace

TVerdict Classify(TmsMessage& msg, int size, TClassifyContext& context) {
  TVerdict verdict;
  ++verdict.Counted.Processed;
  const THeldLines held(context.Config, verdict.Lines);
  Stages(msg, size, context, verdict);
  return verdict;
}

}  // namespace mailmoat
