/*
 * Builds the listing of archived rejected messages. Each profile with an archive directory is one
 * source, and every regular .spam file in it is read, up to a header limit, into a row with date,
 * sender, first recipients, subject and rejection reason. Files are read in file-name order, and a
 * file that cannot be read goes to the scan's Failed callback and is left out while the listing
 * goes on. TArchiveSort turns column clicks into a stable order of row indices. The remaining
 * functions pick files by date, delete them and turn rows into numbered print lines.
 */
#include "archive/ArchiveListing.h"

#include "core/dataConfig.h"
#include "mail/MailHeaders.h"
#include "mail/TmsMessage.h"
#include "platform/AsciiText.h"
#include "platform/Errors.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace mailmoat {

namespace {

// The rejection lines stand at the end of the header block, which spam can make long.
constexpr std::size_t HeaderBlockLimit = 256 * 1024;
// At most three recipients are listed; a fourth or later one only adds "..." to the end.
constexpr std::size_t ListedRecipients = 3;

std::string AddressText(const TmsMailAddress& address) {
  return address.Name() + " <" + address.Address() + ">";
}

// Empty text becomes a single space; anything else is returned unchanged.
std::string OrBlank(std::string text) {
  return text.empty() ? std::string(" ") : text;
}

// Only ASCII letters are folded, and the result is -1, 0 or 1 in the manner of strcmp.
int CompareFolded(const std::string& a, const std::string& b) {
  const std::string x = LowerCaseAscii(a);
  const std::string y = LowerCaseAscii(b);
  return x < y ? -1 : (y < x ? 1 : 0);
}

// Any column number outside the four named ones falls back to the reason text.
const std::string& ColumnText(const TArchiveRow& row, int column) {
  switch (static_cast<TArchiveColumn>(column)) {
    case TArchiveColumn::Dated: return row.DatedText;
    case TArchiveColumn::From: return row.From;
    case TArchiveColumn::To: return row.To;
    case TArchiveColumn::Subject: return row.Subject;
    case TArchiveColumn::Reason: break;
  }
  return row.Reason;
}

void ReadFolder(const TPath& folder, std::vector<TArchiveRow>& rows, const std::string& caption,
                const TArchiveScan& scan) {
  // Begin is called only for a folder with files, with their count. Step follows each row that was
  // read but not a failed file, so Step may be called fewer times than that count.
  const std::vector<TPath> files = ArchiveFiles(folder);
  if (files.empty()) return;
  if (scan.Begin) scan.Begin(caption, files.size());
  for (const TPath& file : files) {
    try {
      rows.push_back(ReadArchiveRow(file));
    } catch (const EMailmoatError& e) {
      if (scan.Failed) scan.Failed(std::string(e.what()) + "\r\n\r\nFile: " + file.string());
      continue;
    }
    if (scan.Step) scan.Step();
  }
}

}  // namespace

std::vector<TArchiveSource> ArchiveSources(const TConfigData& config) {
  std::vector<TArchiveSource> sources;
  for (const ProfileRecord& profile : config.Profiles)
    if (!profile.ArchiveDir.empty()) sources.push_back({profile.Name, config.ArchivePath(profile)});
  return sources;
}

std::vector<TPath> ArchiveFiles(const TPath& folder) {
  std::vector<TPath> files;
  std::error_code error;
  // With the error_code form, a missing or unreadable folder gives an empty list instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const TPath& path = entry.path();
    if (path.extension() == ".spam" && entry.is_regular_file(error)) files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The search covers only the header block, which ends at the first empty line, and keeps the last
// X-SpamRejection3 line there. The value is read from a list that starts at that line, so an
// earlier header of the same name cannot answer. With no such header, the result is empty.
std::string RejectionReason(const std::vector<std::string>& headers) {
  constexpr std::string_view Name = "X-SpamRejection3:";
  std::size_t last = headers.size();
  for (std::size_t i = 0; i < headers.size() && !headers[i].empty(); ++i)
    if (StartsWithNoCase(headers[i], Name)) last = i;
  if (last == headers.size()) return {};
  return GetHeaderValue(TmsHeaders(headers.begin() + static_cast<std::ptrdiff_t>(last), headers.end()), Name);
}

TArchiveRow ReadArchiveRow(const TPath& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) throw EInOutError("Cannot open the archived message");
  TmsMessage msg;
  msg.LoadHeadersFromFile(stream, HeaderBlockLimit);

  TArchiveRow row;
  row.File = file;
  row.Dated = ParseMailDate(GetHeaderValue(msg.Headers, "Date"), true);
  row.DatedText = FormatMailTime(row.Dated);
  // A sender with neither a name nor an address shows as a single space.
  const bool noSender = msg.Sender.Name().empty() && msg.Sender.Address().empty();
  row.From = noSender ? std::string(" ") : AddressText(msg.Sender);
  std::string to;
  for (std::size_t i = 0; i < msg.Recipients.Count() && i < ListedRecipients; ++i) {
    if (i > 0) to += ",";
    to += AddressText(msg.Recipients[i]);
  }
  if (msg.Recipients.Count() > ListedRecipients) to += "...";
  row.To = OrBlank(to);
  row.Subject = OrBlank(msg.Subject());
  row.Reason = RejectionReason(msg.Headers);
  for (const std::string& line : msg.Headers) row.HeaderText += line + "\n";
  return row;
}

std::vector<TArchiveRow> ListArchiveFolder(const TPath& folder, const TArchiveScan& scan) {
  // A missing folder throws here, while ListAllArchives skips it.
  if (!DirectoryExists(folder)) throw EInOutError("Archive directory does not exist!");
  std::vector<TArchiveRow> rows;
  ReadFolder(folder, rows, "Scanning messages ...", scan);
  return rows;
}

std::vector<TArchiveRow> ListAllArchives(const std::vector<TArchiveSource>& sources, const TArchiveScan& scan) {
  std::vector<TArchiveRow> rows;
  std::set<TPath> visited;
  for (const TArchiveSource& source : sources) {
    std::error_code error;
    // canonical resolves links and relative parts, so two profiles naming one folder differently
    // read it once. A folder that does not exist fails canonical and is skipped.
    const TPath folder = std::filesystem::canonical(source.Folder, error);
    if (error || !visited.insert(folder).second || !DirectoryExists(folder)) continue;
    ReadFolder(folder, rows, "Scanning profile " + source.ProfileName + " ...", scan);
  }
  return rows;
}

void TArchiveSort::Reset() {
  // -2 marks that no column has been clicked since the reset.
  LastSortColumn = -2;
  SortAscending = false;
}

void TArchiveSort::Click(int column) {
  // On the first click, LastSortColumn becomes -1, which no column equals. A repeat click on the
  // same column flips the direction, and a new column starts ascending only when its number is
  // above 0. For example, clicking 2 twice gives ascending, then descending.
  LastSortColumn = LastSortColumn == -2 ? -1 : SortColumn;
  SortColumn = column;
  if (LastSortColumn == SortColumn) {
    SortAscending = !SortAscending;
  } else {
    SortAscending = column > 0;
  }
}

// Relist clicks Dated only when no click has happened yet, so a fresh listing gets Dated's
// first-click direction once.
void TArchiveSort::Relist() {
  // Repeating the last click here would reverse the list at every refresh and deletion.
  if (LastSortColumn == -2) Click(static_cast<int>(TArchiveColumn::Dated));
}

std::vector<std::size_t> TArchiveSort::Order(const std::vector<TArchiveRow>& rows,
                                             const TTextOrder& compareText) const {
  const int column = SortColumn;
  const bool ascending = SortAscending;
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Equal rows keep their order, so a listing sorts the same way every time.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t ia, std::size_t ib) {
    const TArchiveRow& a = rows[ia];
    const TArchiveRow& b = rows[ib];
    // Two rows are compared by time only when both have date text. Otherwise the caller's
    // compareText, given row indices, decides, and without it the case-folded column text decides.
    if (column == static_cast<int>(TArchiveColumn::Dated) && !a.DatedText.empty() && !b.DatedText.empty())
      return ascending ? a.Dated < b.Dated : b.Dated < a.Dated;
    const int result = compareText ? compareText(ia, ib) : CompareFolded(ColumnText(a, column), ColumnText(b, column));
    return ascending ? result < 0 : result > 0;
  });
  return order;
}

// The comparison is strict, so a row dated exactly at `before` is kept.
std::vector<TPath> FilesDatedBefore(const std::vector<TArchiveRow>& rows, TMailTime before) {
  std::vector<TPath> files;
  for (const TArchiveRow& row : rows)
    if (row.Dated < before) files.push_back(row.File);
  return files;
}

void DeleteArchiveFile(const TPath& file) {
  DeleteFileIfExists(file);
}

std::vector<std::vector<std::string>> ArchivePrintRows(const std::vector<TArchiveRow>& rows) {
  std::vector<std::vector<std::string>> printed;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TArchiveRow& r = rows[i];
    // Rows are numbered from 1 in the order given, so the caller passes them already sorted.
    printed.push_back({std::to_string(i + 1), r.DatedText, r.From, r.To, r.Subject, r.Reason});
  }
  return printed;
}

}  // namespace mailmoat
