#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mailmoat {

// An unlock prompt under way; destroying it withdraws it.
class TKeyringPrompt {
public:
  virtual ~TKeyringPrompt() = default;
};

using TKeyringAnswer = std::function<void(const std::string& reason)>;

// A store of secrets outside the program's files: the desktop keyring. Each secret is found
// by the program's name, its kind ("pop3", "smtp") and an account text chosen by the caller.
// Every call fails quietly: it returns false or nothing and leaves the reason in LastError.
// No call but StartUnlock ever brings up an unlock prompt, and every call has a time limit: a
// keyring that does not answer fails the call like any other fault.
class TKeyring {
public:
  virtual ~TKeyring() = default;
  // Whether a keyring answers at all. Never blocks for long: without a session bus, or with
  // no keyring service on it, the answer is false at once.
  virtual bool Available() = 0;
  // Stores `secret` under kind and account, replacing one stored before.
  virtual bool Store(const std::string& kind, const std::string& account, const std::string& secret) = 0;
  // The secret under kind and account; nothing when there is none or the keyring failed. A
  // secret in a locked keyring is a failure ("the keyring is locked"): it is not unlocked.
  virtual std::optional<std::string> Lookup(const std::string& kind, const std::string& account) = 0;
  // Removes the secret under kind and account; true also when there was none.
  virtual bool Clear(const std::string& kind, const std::string& account) = 0;
  // The accounts of every secret of `kind` the program has stored.
  virtual std::vector<std::string> Accounts(const std::string& kind) = 0;
  // Starts unlocking what holds the program's locked secrets, which brings up the desktop's
  // unlock prompt, and returns at once. `answered` is called later, from GLib's main context
  // on this thread (the program's event loop), with an empty text when the secrets can be read
  // now, else why not; at the latest after `limit`, when the prompt is withdrawn. Destroying
  // the returned prompt withdraws it, and `answered` is then never called. Nothing is returned
  // (and nothing called) when there is nothing to ask. Call Available() first.
  virtual std::unique_ptr<TKeyringPrompt> StartUnlock(std::chrono::seconds limit, TKeyringAnswer answered) = 0;
  std::string LastError;
};

// The reason Lookup gives for a secret in a locked keyring.
inline constexpr const char* KeyringLockedText = "the keyring is locked";

// The Secret Service (org.freedesktop.secrets) on the session bus, through libsecret. Secrets
// carry the attributes application=mailmoat, kind and account, so `secret-tool lookup
// application mailmoat kind pop3 account LOGIN@SERVER` finds one.
std::unique_ptr<TKeyring> MakeSecretServiceKeyring();

// Runs, without waiting, what is due on GLib's main context: an unlock prompt's steps and its
// answer. Only for an event loop that does not dispatch GLib's sources itself.
void DispatchKeyringEvents();

}  // namespace mailmoat
