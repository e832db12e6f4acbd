/*
 * Keeps the good messages of a run in order of arrival, keyed by profile and message number and
 * capped at Limit. Start clears the list between runs, and Remove takes out a message that was
 * rejected later.
 */
#include "core/GoodMail.h"

#include <algorithm>

namespace mailmoat {

void TGoodMailList::Start() {
  Entries.clear();
  Incomplete = false;
}

void TGoodMailList::Add(int profile, int number, std::string from, std::string subject) {
  TGoodMail mail{std::move(from), std::move(subject)};
  const auto same = std::find_if(Entries.begin(), Entries.end(),
                                 [&](const TEntry& e) { return e.Profile == profile && e.Number == number; });
  // A repeated key keeps its first place. A new key beyond Limit is dropped, though Remove can
  // make room for later ones.
  if (same != Entries.end()) {
    same->Mail = std::move(mail);
  } else if (Entries.size() < Limit) {
    Entries.push_back({profile, number, std::move(mail)});
  }
}

void TGoodMailList::Remove(int profile, int number) {
  std::erase_if(Entries, [&](const TEntry& e) { return e.Profile == profile && e.Number == number; });
}

std::vector<TGoodMail> TGoodMailList::First(std::size_t count) const {
  std::vector<TGoodMail> first;
  // A count larger than the list gives the whole list.
  for (std::size_t i = 0; i < std::min(count, Entries.size()); ++i) first.push_back(Entries[i].Mail);
  return first;
}

}  // namespace mailmoat
