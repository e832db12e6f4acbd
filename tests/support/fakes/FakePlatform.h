#pragma once

#include "platform/PlatformServices.h"
#include "support/fakes/FakeDialer.h"

#include <map>
#include <utility>

namespace mailmoat::test {

// A keyring that keeps its secrets in memory and always answers.
class TMemoryKeyring : public TKeyring {
public:
  bool Available() override { return true; }
  bool Store(const std::string& kind, const std::string& account, const std::string& secret) override {
    Secrets[{kind, account}] = secret;
    return true;
  }
  std::optional<std::string> Lookup(const std::string& kind, const std::string& account) override {
    const auto it = Secrets.find({kind, account});
    if (it == Secrets.end()) return std::nullopt;
    return it->second;
  }
  bool Clear(const std::string& kind, const std::string& account) override {
    Secrets.erase({kind, account});
    return true;
  }
  std::vector<std::string> Accounts(const std::string& kind) override {
    std::vector<std::string> accounts;
    for (const auto& [key, secret] : Secrets)
      if (key.first == kind) accounts.push_back(key.second);
    return accounts;
  }
  // Never locked: nothing to ask.
  std::unique_ptr<TKeyringPrompt> StartUnlock(std::chrono::seconds, TKeyringAnswer) override { return nullptr; }
  std::map<std::pair<std::string, std::string>, std::string> Secrets;
};

// The whole program over stand-ins, whatever this computer has installed: no dial-up service
// (the fake dialer unless `dialer` is given), a keyring in memory, no windows to list and no
// processes running.
inline TPlatformServices FakePlatformServices(std::unique_ptr<TDialer> dialer = nullptr) {
  TPlatformServices services;
  services.Dialer = dialer ? std::move(dialer) : std::make_unique<TFakeDialer>();
  services.Keyring = std::make_unique<TMemoryKeyring>();
  services.Windows = NoWindowSystem();
  services.Processes = [] { return std::vector<TProcessEntry>{}; };
  return services;
}

}  // namespace mailmoat::test
