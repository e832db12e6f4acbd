#include "core/GoodMail.h"

#include <algorithm>

namespace mailmoat {

void TGoodMailList::Start() {
  Entries.clear();
  Incomplete = false;
}

void TGoodMailList::Add(int profile, int number, std::string from, std::string subject) {
  Remove(profile, number);
  if (Entries.size() >= Limit) return;
  Entries.push_back({profile, number, {std::move(from), std::move(subject)}});
}

void TGoodMailList::Remove(int profile, int number) {
  std::erase_if(Entries, [&](const TEntry& e) { return e.Profile == profile && e.Number == number; });
}

std::vector<TGoodMail> TGoodMailList::First(std::size_t count) const {
  std::vector<TGoodMail> first;
  for (std::size_t i = 0; i < std::min(count, Entries.size()); ++i) first.push_back(Entries[i].Mail);
  return first;
}

}  // namespace mailmoat
