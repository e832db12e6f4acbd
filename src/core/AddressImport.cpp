/*
 * Turns address books into lists of TAddrRecord candidates and merges the chosen ones into the
 * approved senders. ReadAddressBookFile looks at a file's content and hands it to the SQLite,
 * vCard or plain-text reader. ReadVCardFolder and ThunderbirdAddressBooks gather the files to
 * read. The readers keep no shared state and never touch the sender list; only AddImportedSenders
 * changes it, taking just the candidates marked Selected.
 */
#include "core/AddressImport.h"

#include "core/SenderEntries.h"
#include "platform/AsciiText.h"
#include "platform/Errors.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

namespace mailmoat {

namespace {

// Byte limit for each imported address and name. Duplicates are compared after the cut, so two
// addresses that differ only past it count as one.
constexpr std::size_t FieldBytes = 255;

// The lines of a vCard text with folded lines joined: a line that starts with a blank or a
// tab continues the one before it.
std::vector<std::string> UnfoldedLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string& line : SplitLines(text)) {
    if (!lines.empty() && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      lines.back() += line.substr(1);
    } else {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// The value of a vCard text value with its escapes undone.
std::string Unescaped(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // "\n" and "\N" become a blank so a multi-line value stays on one line. Any other escaped
    // character stands for itself ("\," gives ","), and a lone backslash at the end is kept.
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      text += next == 'n' || next == 'N' ? ' ' : next;
    } else {
      text += value[i];
    }
  }
  return text;
}

// "N:Family;Given;..." as "Given Family".
std::string NameFromParts(std::string_view value) {
  // Only the first two parts are used: "Doe;Jane;;;" gives "Jane Doe", "Doe" gives "Doe" and
  // ";Jane" gives "Jane".
  const std::vector<std::string> parts = SplitText(value, ";");
  std::string family = parts.empty() ? std::string() : std::string(TrimText(Unescaped(parts[0])));
  std::string given = parts.size() > 1 ? std::string(TrimText(Unescaped(parts[1]))) : std::string();
  if (given.empty()) return family;
  return family.empty() ? given : given + " " + family;
}

// Deleters for std::unique_ptr, so the statement and the database are released on every return and
// every throw of ReadThunderbirdBook.
struct TStatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
struct TDatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

std::string Column(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

}  // namespace

std::vector<TAddrRecord> ReadTextAddresses(std::string_view text) {
  std::vector<TAddrRecord> found;
  for (const std::string& line : SplitLines(text)) {
    if (TrimText(line).empty()) continue;
    const std::size_t comma = line.find(',');
    TAddrRecord record;
    record.Address = comma == std::string::npos ? line : line.substr(0, comma);
    if (comma != std::string::npos) record.Name = line.substr(comma + 1);
    found.push_back(std::move(record));
  }
  return found;
}

std::vector<TAddrRecord> ReadVCards(std::string_view text) {
  std::vector<TAddrRecord> found;
  // One card is read at a time. BEGIN:VCARD resets the three fields, the lines up to END:VCARD
  // fill them, and END emits the record.
  bool inCard = false;
  std::string formatted, parts, address;
  for (const std::string& line : UnfoldedLines(text)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // "item1.EMAIL;TYPE=work:x@y": the property name without its group and parameters.
    std::string name = UpperCaseAscii(line.substr(0, std::min(colon, line.find(';'))));
    if (const std::size_t dot = name.find('.'); dot != std::string::npos) name.erase(0, dot + 1);
    const std::string_view value = std::string_view(line).substr(colon + 1);
    // A BEGIN inside an open card starts over and drops the unfinished card.
    if (name == "BEGIN" && UpperCaseAscii(TrimText(value)) == "VCARD") {
      inCard = true;
      formatted.clear();
      parts.clear();
      address.clear();
    } else if (!inCard) {
      continue;
    } else if (name == "END" && UpperCaseAscii(TrimText(value)) == "VCARD") {
      inCard = false;
      if (address.empty()) continue;
      // The formatted name wins. The N parts are unescaped only here, each part on its own.
      const std::string person = formatted.empty() ? NameFromParts(parts) : formatted;
      found.push_back({person, address, true});
    } else if (name == "FN") {
      formatted = TrimText(Unescaped(value));
    } else if (name == "N") {
      parts = std::string(value);
    } else if (name == "EMAIL" && address.empty()) {
      std::string_view mail = TrimText(value);
      // vCard 4.0 may write the address as a URI.
      if (LowerCaseAscii(mail.substr(0, 7)) == "mailto:") mail.remove_prefix(7);
      address = Unescaped(mail);
    }
  }
  return found;
}

std::vector<TAddrRecord> ReadThunderbirdBook(const TPath& file) {
  sqlite3* opened = nullptr;
  const int openCode = sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
  // Wrapped before the open code is checked because sqlite3_open_v2 can return a connection even
  // when it fails, and that connection must still be closed.
  std::unique_ptr<sqlite3, TDatabaseCloser> db(opened);
  if (openCode != SQLITE_OK) throw EInOutError("Cannot open the address book " + file.string());
  sqlite3_stmt* prepared = nullptr;
  const char* query =
      "SELECT card, name, value FROM properties WHERE name IN "
      "('PrimaryEmail', 'SecondEmail', 'DisplayName', 'FirstName', 'LastName') ORDER BY rowid";
  // A file without a properties table fails here.
  if (sqlite3_prepare_v2(db.get(), query, -1, &prepared, nullptr) != SQLITE_OK)
    throw EInOutError("Not a Thunderbird address book: " + file.string() + " (" + sqlite3_errmsg(db.get()) + ")");
  std::unique_ptr<sqlite3_stmt, TStatementCloser> statement(prepared);
  std::vector<std::string> order;
  std::map<std::string, std::map<std::string, std::string>> cards;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const std::string card = Column(statement.get(), 0);
    // The map sorts cards by id, so `order` keeps the first-seen order of the rows. A property
    // repeated for a card keeps its last value.
    if (!cards.contains(card)) order.push_back(card);
    cards[card][Column(statement.get(), 1)] = Column(statement.get(), 2);
  }
  // SQLITE_DONE is the normal end of the rows; any other code is a read error.
  if (step != SQLITE_DONE)
    throw EInOutError("Cannot read the address book " + file.string() + " (" + sqlite3_errmsg(db.get()) + ")");
  std::vector<TAddrRecord> found;
  for (const std::string& card : order) {
    // operator[] inserts missing properties as empty strings, so an absent PrimaryEmail reads as
    // empty and SecondEmail is used instead.
    std::map<std::string, std::string>& p = cards[card];
    const std::string address = !p["PrimaryEmail"].empty() ? p["PrimaryEmail"] : p["SecondEmail"];
    if (TrimText(address).empty()) continue;
    std::string name = p["DisplayName"];
    // "Jane" with no last name gives "Jane" after trimming; with neither part the name is empty.
    if (name.empty()) name = std::string(TrimText(p["FirstName"] + " " + p["LastName"]));
    found.push_back({name, address, true});
  }
  return found;
}

std::vector<TPath> ThunderbirdAddressBooks(const TPath& home) {
  std::vector<TPath> books;
  std::error_code error;
  // The profiles of a packaged install, a Snap and a Flatpak.
  for (const TPath& root : {home / ".thunderbird", home / "snap" / "thunderbird" / "common" / ".thunderbird",
                            home / ".var" / "app" / "org.mozilla.Thunderbird" / ".thunderbird"}) {
    // With an error_code, a missing root or profile folder gives an empty range instead of
    // throwing. The error is never checked, so unreadable folders simply add no books.
    for (const auto& profile : std::filesystem::directory_iterator(root, error)) {
      if (!profile.is_directory(error)) continue;
      for (const auto& entry : std::filesystem::directory_iterator(profile.path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name == "abook.sqlite" || (name.starts_with("abook-") && name.ends_with(".sqlite")) ||
            name == "history.sqlite")
          books.push_back(entry.path());
      }
    }
  }
  // Sorted so the result comes in path order whatever order the directories list their entries in.
  std::sort(books.begin(), books.end());
  return books;
}

std::vector<TAddrRecord> ReadAddressBookFile(const TPath& file) {
  const std::string text = ReadWholeFile(file);
  // SQLite database files begin with the header "SQLite format 3". The file is then opened again
  // by path through SQLite.
  if (text.starts_with("SQLite format 3")) return ReadThunderbirdBook(file);
  // Only the first 2048 bytes are searched, in any letter case; anything else is read as text
  // lines.
  if (LowerCaseAscii(text.substr(0, 2048)).find("begin:vcard") != std::string::npos) return ReadVCards(text);
  return ReadTextAddresses(text);
}

std::vector<TAddrRecord> ReadVCardFolder(const TPath& folder) {
  std::vector<TPath> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string extension = LowerCaseAscii(entry.path().extension().string());
    // The extension is compared in lower case, so "CARD.VCF" counts.
    if ((extension == ".vcf" || extension == ".vcard") && entry.is_regular_file(error)) files.push_back(entry.path());
  }
  // Checked only after the loop, so an error during iteration or the regular-file test drops the
  // whole folder.
  if (error) throw EInOutError("Cannot read the folder " + folder.string() + ": " + error.message());
  std::sort(files.begin(), files.end());
  std::vector<TAddrRecord> found;
  for (const TPath& file : files) {
    std::vector<TAddrRecord> cards = ReadVCards(ReadWholeFile(file));
    found.insert(found.end(), cards.begin(), cards.end());
  }
  return found;
}

TImportCounts AddImportedSenders(std::vector<ApprovedSenderRecord>& senders,
                                 const std::vector<TAddrRecord>& candidates) {
  TImportCounts counts;
  for (const TAddrRecord& candidate : candidates) {
    // Skipped candidates count neither as imported nor as duplicates.
    if (!candidate.Selected || TrimText(candidate.Address).empty() || IsSenderPattern(candidate.Address)) continue;
    const std::string address(CutText(candidate.Address, FieldBytes));
    const std::string folded = LowerCaseAscii(address);
    const bool listed = std::any_of(senders.begin(), senders.end(), [&folded](const ApprovedSenderRecord& sender) {
      return LowerCaseAscii(sender.Address) == folded;
    });
    if (listed) {
      ++counts.Duplicates;
      continue;
    }
    senders.push_back({address, std::string(CutText(candidate.Name, FieldBytes))});
    ++counts.Imported;
  }
  return counts;
}

}  // namespace mailmoat
