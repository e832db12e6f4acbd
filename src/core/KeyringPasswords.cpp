/*
 * Keeps the POP3 and SMTP passwords of TConfigData in the desktop keyring, under the kinds "pop3"
 * and "smtp" and accounts of the form login@server. A failed lookup is recorded in UnreadPasswords
 * with its reason. RereadKeyringPasswords tries these again and fills in the empty passwords.
 * KeyringFailed reports problems once per run, as a log line and a warning box.
 */
#include "core/UiHost.h"
#include "core/dataConfig.h"

#include <algorithm>

namespace mailmoat {

std::string Pop3KeyringAccount(const ProfileRecord& profile) {
  return profile.Login + "@" + profile.Server;
}

std::string SmtpKeyringAccount(const TRequeueSettings& requeue) {
  return requeue.SMTPLogin + "@" + requeue.SMTPServer;
}

void TConfigData::KeyringFailed(const std::string& text) {
  // Every save and load would say it again; once a run is enough.
  if (KeyringWarned) return;
  KeyringWarned = true;
  TryWriteLog("! Keyring: " + text);
  Ui.MessageBox(TMsgKind::Warning, text, mbOK);
}

bool TConfigData::StorePasswordInKeyring(const std::string& kind, const std::string& account,
                                         const std::string& secret) {
  // On failure the warning tells the user the passwords stay in the program's own files; false
  // lets the caller act on that.
  if (Keyring->Store(kind, account, secret)) return true;
  KeyringFailed("The passwords could not be kept in the desktop keyring: " + Keyring->LastError +
                "\r\nThey are kept in Mailmoat's own files, as without the keyring.");
  return false;
}

void TConfigData::PruneKeyring(const std::string& kind, const std::vector<std::string>& keep) {
  // Without a keyring nothing is listed or cleared.
  if (!Keyring->Available()) return;
  for (const std::string& account : Keyring->Accounts(kind)) {
    // Every stored account of this kind that is not in `keep` is cleared.
    if (std::find(keep.begin(), keep.end(), account) == keep.end()) Keyring->Clear(kind, account);
  }
}

std::optional<std::string> TConfigData::PasswordFromKeyring(const std::string& kind, const std::string& account,
                                                            const std::string& owner) {
  std::optional<std::string> secret = Keyring->Lookup(kind, account);
  if (secret) {
    // A successful read clears any earlier failure of the same account.
    UnreadPasswords.erase({kind, account});
    return secret;
  }
  // No box here: start-up goes on to the window, which asks the keyring again; a check skips
  // what is still unread and says so.
  const std::string reason =
      Keyring->LastError.empty() ? "the keyring holds no password for " + account : Keyring->LastError;
  UnreadPasswords[{kind, account}] = reason;
  TryWriteLog("! Keyring: the password of " + owner + " could not be read: " + reason);
  return std::nullopt;
}

std::optional<std::string> TConfigData::UnreadPassword(const ProfileRecord& profile) const {
  // A profile that already holds a password is never reported as unread.
  if (!profile.Password.empty()) return std::nullopt;
  const auto unread = UnreadPasswords.find({"pop3", Pop3KeyringAccount(profile)});
  if (unread == UnreadPasswords.end()) return std::nullopt;
  return unread->second;
}

bool TConfigData::RereadKeyringPasswords() {
  // Works on a copy because the loop erases and updates entries of the map.
  const auto unread = UnreadPasswords;
  for (const auto& [key, reason] : unread) {
    const auto& [kind, account] = key;
    std::optional<std::string> secret = Keyring->Lookup(kind, account);
    if (!secret) {
      // An empty error text keeps the earlier reason.
      UnreadPasswords[key] = Keyring->LastError.empty() ? reason : Keyring->LastError;
      continue;
    }
    UnreadPasswords.erase(key);
    // The SMTP password is filled in only when empty and when the account still matches the
    // current requeue settings.
    if (kind == "smtp" && Requeue.SMTPPassword.empty() && SmtpKeyringAccount(Requeue) == account) {
      Requeue.SMTPPassword = *secret;
      Requeue.SMTPAuth = SmtpAuthStored;
    }
    if (kind != "pop3") continue;
    for (ProfileRecord& profile : Profiles)
      if (profile.Password.empty() && Pop3KeyringAccount(profile) == account) profile.Password = *secret;
  }
  return PasswordsUnread();
}

void TConfigData::ReportUnreadPasswords() {
  if (UnreadPasswords.empty()) return;
  std::string owners;
  for (const auto& [key, reason] : UnreadPasswords) {
    // SMTP keys, and POP3 keys that no profile matches, are named "the SMTP server". When several
    // profiles match, the last one's name is used.
    std::string owner = "the SMTP server";
    for (const ProfileRecord& profile : Profiles)
      if (key.first == "pop3" && Pop3KeyringAccount(profile) == key.second) owner = "the mailbox " + profile.Name;
    owners += "\r\n" + owner + ": " + reason;
  }
  KeyringFailed("These passwords are kept in the desktop keyring and could not be read from it:" + owners +
                "\r\n\r\nMailboxes without their password are skipped by the checks until the keyring can "
                "be read.");
}

}  // namespace mailmoat
