#pragma once

#include "core/WebAddresses.h"

#include <utility>

namespace mailmoat::test {

// The program's built-in addresses replaced for one scenario: a build configured with a site
// of its own, or one without (the default).
class TBuiltWebAddresses {
public:
  explicit TBuiltWebAddresses(TWebAddresses addresses) : Saved(BuiltWebAddresses()) {
    BuiltWebAddresses() = std::move(addresses);
  }
  ~TBuiltWebAddresses() { BuiltWebAddresses() = Saved; }
  TBuiltWebAddresses(const TBuiltWebAddresses&) = delete;
  TBuiltWebAddresses& operator=(const TBuiltWebAddresses&) = delete;

private:
  TWebAddresses Saved;
};

// A site of the distributor's own, on a reserved test domain.
inline TWebAddresses SiteAddresses() {
  return {"https://mailmoat.test/", "https://mailmoat.test/faq/", "https://mailmoat.test/forum/",
          "https://mailmoat.test/version.txt", "https://mailmoat.test/MMTFILTERS.UPD"};
}

}  // namespace mailmoat::test
