/*
 * Loads, saves and migrates the approved senders and valid addresses of TConfigData, and parses a
 * sender text into an address and a name. Approved senders are stored as fixed-size records
 * through EncodeApprovedSenders and DecodeApprovedSenders; valid addresses are stored as text
 * lines. Each Save deletes its file when the list is empty. UpgradeApprovedSenders converts the
 * legacy "address # name" list by way of ReadLegacyApprovedSenders and SaveApprovedSenders, and
 * renames the legacy file only once saving has worked.
 */
#include "core/Addresses.h"

// Must come before pcre2.h to select the 8-bit API that the code below uses.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "platform/AsciiText.h"
#include "core/RecordIO.h"
#include "core/SenderEntries.h"
#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "platform/Errors.h"

#include <algorithm>
#include <memory>

namespace mailmoat {

namespace {

struct TCodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct TMatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// The e-mail address pattern of the sender texts, compiled once. The address is what an
// approved sender added from it must equal, so the local part takes every character of an
// unquoted one ("news+weekly@") and the top-level domain any length (".example").
const pcre2_code& AddressPattern() {
  // As a function-local static, the pattern compiles on the first call only; if compiling throws,
  // the next call tries again. With PCRE2_EXTENDED an unescaped # would start a comment, hence
  // "\#". The pattern is not anchored, so a match may start anywhere in the text.
  static const std::unique_ptr<pcre2_code, TCodeDeleter> code = [] {
    static const char pattern[] = R"([0-9a-zA-Z.!\#$%&'*+/=?^_`{|}~\-]+\@([0-9a-zA-Z\-_]+\.)+[a-zA-Z]{2,63})";
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                         PCRE2_CASELESS | PCRE2_EXTENDED, &error, &offset, nullptr);
    if (!compiled) throw EMailmoatError("The e-mail address pattern does not compile");
    return std::unique_ptr<pcre2_code, TCodeDeleter>(compiled);
  }();
  return *code;
}

const char UpgradeFailedText[] = "Upgrade failed. Please restart Mailmoat to try again.";

}  // namespace

// Each sender becomes three fields of width 256: the address, the name, and an empty third field
// that DecodeApprovedSenders skips.
std::string EncodeApprovedSenders(const std::vector<ApprovedSenderRecord>& senders) {
  std::string out;
  out.reserve(senders.size() * ApprovedSenderRecordSize);
  TRecordWriter w(out);
  for (const ApprovedSenderRecord& s : senders) {
    w.String(s.Address, 256);
    w.String(s.Name, 256);
    w.String({}, 256);
  }
  return out;
}

std::vector<ApprovedSenderRecord> DecodeApprovedSenders(std::string_view data) {
  std::vector<ApprovedSenderRecord> senders;
  for (std::string_view record : WholeRecords(data, ApprovedSenderRecordSize)) {
    TRecordReader r(record);
    ApprovedSenderRecord& s = senders.emplace_back();
    s.Address = r.String(256);
    s.Name = r.String(256);
  }
  return senders;
}

void TConfigData::LoadValidAddresses() {
  const TPath file = DataFile(ValidAddressesFileName);
  const TPath old = DataFile(OldValidAddressesFileName);
  // A failed rename (file in use, no permission) leaves whatever "validaddr.dat" holds.
  if (FileExists(old)) {
    // When both names exist, the old file is moved aside as ".notused" rather than replacing the
    // newer one.
    if (FileExists(file)) {
      RenameNoReplace(old, TPath(old.string() + ".notused"));
    } else {
      RenameNoReplace(old, file);
    }
  }
  // A missing file leaves ValidAddresses as it was; the list is not cleared.
  if (!FileExists(file)) return;
  ValidAddresses = SplitLines(ReadWholeFile(file));
}

void TConfigData::SaveValidAddresses() {
  const TPath file = DataFile(ValidAddressesFileName);
  if (ValidAddresses.empty()) {
    DeleteFileIfExists(file);
    return;
  }
  WriteFileAtomic(file, JoinLines(ValidAddresses));
}

bool TConfigData::LoadApprovedSenders() {
  // Cleared first, so a missing file leaves no senders and returns false.
  ApprovedSenders.clear();
  const TPath file = DataFile(ApprovedSendersFileName);
  if (!FileExists(file)) return false;
  const std::string stored = ReadWholeFile(file);
  ApprovedSenders = DecodeApprovedSenders(stored);
  // A size that is not a whole number of records means a damaged file. The records already decoded
  // are kept, and the damage is reported with their count and the number of stray bytes.
  if (const std::size_t leftover = stored.size() % ApprovedSenderRecordSize; leftover != 0) {
    ReportDamagedStore(file, stored, ApprovedSenders.size(), leftover);
  }
  return true;
}

bool TConfigData::SaveApprovedSenders() {
  const TPath file = DataFile(ApprovedSendersFileName);
  // Returns false only for an empty list whose file is deleted; UpgradeApprovedSenders renames the
  // legacy file only on true.
  if (ApprovedSenders.empty()) {
    DeleteFileIfExists(file);
    return false;
  }
  WriteFileAtomic(file, EncodeApprovedSenders(ApprovedSenders));
  return true;
}

bool TConfigData::AddApprovedSender(const std::string& address, const std::string& name) {
  // The address comes from a message: its sender must not be able to add a pattern.
  if (IsSenderPattern(address)) {
    Ui.MessageBox(TMsgKind::Warning, address + " is not an e-mail address. Nothing was added.", mbOK);
    return true;
  }
  // Compared as it would be stored, so an over-long address cannot slip in twice.
  const std::string_view stored = CutToField(address, ApprovedSenderTextMax + 1);
  for (const ApprovedSenderRecord& s : ApprovedSenders) {
    if (SameTextNoCase(s.Address, stored)) {
      Ui.MessageBox(TMsgKind::Warning, "Any entry for " + address + " already exists.", mbOK);
      return true;
    }
  }
  ApprovedSenders.push_back({std::string(stored), std::string(CutToField(name, ApprovedSenderTextMax + 1))});
  // The whole list is written after each addition.
  SaveApprovedSenders();
  return true;
}

void TConfigData::ReadLegacyApprovedSenders() {
  // LegacyAddresses and LegacyNames stay parallel: index i of one belongs to index i of the other.
  LegacyAddresses.clear();
  LegacyNames.clear();
  const TPath file = DataFile(LegacyApprovedSendersFileName);
  if (!FileExists(file)) return;
  try {
    for (const std::string& line : SplitLines(ReadWholeFile(file))) {
      const std::size_t hash = line.find('#');
      std::string address(TrimText(hash == std::string::npos ? std::string_view(line) : line.substr(0, hash)));
      // An empty pattern would approve every message; a blank line is no sender.
      if (address.empty()) continue;
      LegacyAddresses.push_back(std::move(address));
      // Without '#' the name is a single blank; with one it is the untrimmed rest of the line
      // after the first '#'.
      LegacyNames.push_back(hash == std::string::npos ? std::string(" ") : line.substr(hash + 1));
    }
  } catch (const EMailmoatError& e) {
    // A read failure leaves both lists empty, so the upgrade saves nothing and keeps the legacy
    // file.
    LegacyAddresses.clear();
    LegacyNames.clear();
    TryWriteLog(std::string("! Read Approved Senders Exception: ") + e.what());
  }
}

void TConfigData::UpgradeApprovedSenders() {
  // Runs only while the new file is missing and the legacy one exists, so once saving and renaming
  // have succeeded it does nothing on later starts.
  if (FileExists(DataFile(ApprovedSendersFileName)) || !FileExists(DataFile(LegacyApprovedSendersFileName))) return;
  Ui.BusySetCaption("Upgrading Approved Senders ...");
  Ui.BusySetPosition(0);
  ReadLegacyApprovedSenders();
  ApprovedSenders.clear();
  if (!LegacyAddresses.empty()) {
    Ui.BusySetMax(static_cast<std::int64_t>(LegacyAddresses.size()));
    Ui.BusyShow();
    for (std::size_t i = 0; i < LegacyAddresses.size(); ++i) {
      Ui.BusyStep();
      ApprovedSenders.push_back({std::string(CutToField(LegacyAddresses[i], ApprovedSenderTextMax + 1)),
                                 std::string(CutToField(LegacyNames[i], ApprovedSenderTextMax + 1))});
    }
    Ui.BusyHide();
  }
  // A legacy file with no addresses saves nothing and stays in place, so the upgrade is tried
  // again on the next start.
  if (!ApprovedSenders.empty()) {
    bool saved = false;
    try {
      saved = SaveApprovedSenders();
    } catch (const EMailmoatError&) {
      saved = false;
    }
    // The legacy file is renamed only after the new file is written. On failure it stays, so a
    // restart retries the upgrade.
    if (saved) {
      const TPath legacy = DataFile(LegacyApprovedSendersFileName);
      RenameNoReplace(legacy, TPath(legacy.string() + ".old"));
    } else {
      TryWriteLog("! Upgrade of Approved Senders failed!");
      Ui.MessageBox(TMsgKind::Error, UpgradeFailedText, mbOK);
      ApprovedSenders.clear();
    }
    LegacyAddresses.clear();
    LegacyNames.clear();
  }
}

TContactInfo TConfigData::ParseContact(std::string_view text) {
  const std::string trimmed(TrimText(text));
  const std::unique_ptr<pcre2_match_data, TMatchDataDeleter> match(
      pcre2_match_data_create_from_pattern(&AddressPattern(), nullptr));
  // A null match block means the allocation failed.
  if (!match) throw std::bad_alloc();
  const int rc = pcre2_match(&AddressPattern(), reinterpret_cast<PCRE2_SPTR>(trimmed.data()), trimmed.size(), 0, 0,
                             match.get(), nullptr);
  // Any negative code, whether no match or a matching error, gives an empty contact.
  if (rc < 0) return {};
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
  const std::size_t start = ovector[0];
  const std::size_t end = ovector[1];
  TContactInfo contact;
  contact.Address = trimmed.substr(start, end - start);
  std::transform(contact.Address.begin(), contact.Address.end(), contact.Address.begin(), LowerAscii);
  // When the address comes first, the name is whatever follows it, trimmed.
  if (start == 0) {
    contact.Name = TrimText(std::string_view(trimmed).substr(end));
  } else {
    // The name is what precedes the address; an opening bracket around the address is not
    // part of it ("Jane Doe <jane@example.com>").
    std::string name(TrimText(std::string_view(trimmed).substr(0, start)));
    if (!name.empty() && (name.back() == '<' || name.back() == '(')) name = TrimText(name.substr(0, name.size() - 1));
    contact.Name = std::move(name);
  }
  return contact;
}

}  // namespace mailmoat
