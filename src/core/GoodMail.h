#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mailmoat {

// One good message of a check run as the new-mail notification names it.
struct TGoodMail {
  std::string From;  // the sender's name, or the address when the header gives no name
  std::string Subject;
};

// The good messages of a check run in run order, kept in step with CleanCount by the run: a
// message counted good at its header stage and rejected by a body rule later is taken out
// again. Bytes as the headers gave them.
class TGoodMailList {
public:
  // Enough to name the first few good messages even when body rules reject many of those
  // counted before them; what a run holds stays bounded whatever the mailbox.
  static constexpr std::size_t Limit = 100;

  // A run begins: no message yet, and every mailbox still to be seen.
  void Start();
  // Message `number` of the run's `profile` came through as good; a second note of the same
  // message replaces the first in its place.
  void Add(int profile, int number, std::string from, std::string subject);
  void Remove(int profile, int number);
  // A mailbox of the run could not be checked to its end: an empty list then does not mean
  // that no mail waits.
  void MarkIncomplete() { Incomplete = true; }
  bool Complete() const { return !Incomplete; }

  std::vector<TGoodMail> First(std::size_t count) const;
  std::size_t Size() const { return Entries.size(); }

private:
  struct TEntry {
    int Profile = 0;
    int Number = 0;
    TGoodMail Mail;
  };
  std::vector<TEntry> Entries;
  bool Incomplete = false;
};

}  // namespace mailmoat
