#pragma once

#include "core/Records.h"

#include <string>
#include <vector>

namespace mailmoat {

class TConfigData;
class TRulesProcessing;
class TAddressCheck;
class TBlacklistLookup;
class TmsMessage;

// What the header stages decided for one message. Nothing here has happened yet: the session
// driver writes the lines, adds the counters and does what `Next` says when the message's turn
// comes, so a message it does not finish leaves no trace.
struct TVerdict {
  enum class TNext {
    Nothing,    // decided: kept on the server
    BodyRules,  // the whole message is needed for the body rules
    Reject,     // spam: archive (when the profile says so) and delete
  };
  TNext Next = TNext::Nothing;
  // The stage that decided, for tests and the log: "approved sender", "always accept",
  // "valid address", "size", "blacklist", "header rules", "body size" or "body".
  std::string Stage;
  // Counts as good mail (the body rules may still take that back).
  bool Good = false;
  // The review list's reason for the message; empty while the body rules still decide.
  std::string ListReason;
  // The reason written into the archive copy, and whether that copy needs a retrieval first.
  std::string ArchiveReason;
  bool RetrieveFirst = false;
  // The log lines of the stages, already past their class test, in order.
  std::vector<std::string> Lines;
  // What the stages counted, the message itself included.
  TRunCounters Counted;
};

// What the stages read besides the message: the settings and stores, and the stage objects
// that keep their caches for a run.
struct TClassifyContext {
  TConfigData& Config;
  TRulesProcessing& Rules;
  TAddressCheck& AddressCheck;
  TBlacklistLookup* Blacklist = nullptr;  // null: no blacklist stage in this run
  bool AddressCheckOn = false;            // the valid-address stage runs in this run
};

// The header stages of one message of `size` octets, in their order: approved senders,
// always-accept rules, valid addresses, size limit, blacklists, header tests and rules, then
// the body stage's size limit. Talks to no mail server and writes no file; the blacklist
// stage asks DNS (prefetch a window with TBlacklistLookup::Prefetch to keep that to one wait).
TVerdict Classify(TmsMessage& msg, int size, TClassifyContext& context);

}  // namespace mailmoat
