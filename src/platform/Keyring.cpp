#include "platform/Keyring.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <optional>
#include <mutex>
#include <thread>

namespace mailmoat {

namespace {

const SecretSchema* Schema() {
  static const SecretSchema schema = {"org.mailmoat.Password",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

const char Application[] = "mailmoat";
// A bus call that gets no answer in this time fails; the default of 25 seconds would freeze
// the window or a timed headless run.
constexpr int ProbeTimeoutMs = 3000;
// The longest wait for any other call but an unlock prompt: a keyring that hangs must not
// hang the program with it.
constexpr std::chrono::seconds CallLimit{5};
constexpr std::chrono::seconds PromptLimit{120};

// Cancels a call that is not over within its limit, or when `stop` is requested. libsecret's
// blocking calls run a main loop of their own, so the clock runs on a thread of its own.
class TDeadline {
public:
  explicit TDeadline(std::chrono::seconds limit, std::stop_token stop = {})
      : Limit(limit),
        Cancellable(g_cancellable_new()),
        Stop(std::in_place, std::move(stop), [this] { Cancel(false); }),
        Clock([this] {
          std::unique_lock lock(Mutex);
          if (!Ended.wait_for(lock, Limit, [this] { return Over; })) {
            TimedOut = true;
            g_cancellable_cancel(Cancellable);
          }
        }) {}
  ~TDeadline() {
    // Waits for a stop request being handled on another thread.
    Stop.reset();
    Cancel(true);
    Clock.join();
    g_object_unref(Cancellable);
  }
  TDeadline(const TDeadline&) = delete;
  TDeadline& operator=(const TDeadline&) = delete;

  GCancellable* Token() const { return Cancellable; }
  // The text for an error of the call: a cancelled call says why it was cancelled.
  std::string Reason(const GError* error) const {
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return error->message;
    std::lock_guard lock(Mutex);
    if (TimedOut) return "the keyring did not answer within " + std::to_string(Limit.count()) + " seconds";
    return "the request was withdrawn";
  }

private:
  void Cancel(bool finished) {
    {
      std::lock_guard lock(Mutex);
      Over = true;
    }
    Ended.notify_all();
    if (!finished) g_cancellable_cancel(Cancellable);
  }

  const std::chrono::seconds Limit;
  GCancellable* const Cancellable;
  mutable std::mutex Mutex;
  std::condition_variable Ended;
  bool Over = false;
  bool TimedOut = false;
  std::optional<std::stop_callback<std::function<void()>>> Stop;
  std::thread Clock;
};

// The attributes of the program's secrets of `kind` for `account`; of every secret of the
// program when both are empty.
GHashTable* Attributes(const std::string& kind, const std::string& account) {
  GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(attributes, g_strdup("application"), g_strdup(Application));
  if (!kind.empty()) g_hash_table_insert(attributes, g_strdup("kind"), g_strdup(kind.c_str()));
  if (!account.empty()) g_hash_table_insert(attributes, g_strdup("account"), g_strdup(account.c_str()));
  return attributes;
}

class TSecretServiceKeyring final : public TKeyring {
public:
  bool Available() override {
    if (Probed) return Reachable;
    Probed = true;
    Reachable = Probe();
    return Reachable;
  }

  bool Store(const std::string& kind, const std::string& account, const std::string& secret) override {
    if (!Available()) return false;
    LastError.clear();
    GError* error = nullptr;
    const std::string label = "Mailmoat Pro " + kind + " password for " + account;
    // Storing into a locked keyring brings up its unlock prompt (only ever from the window,
    // when the user saves), so the user gets time to answer it.
    const TDeadline deadline(PromptLimit);
    const gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                   deadline.Token(), &error, "application", Application, "kind",
                                                   kind.c_str(), "account", account.c_str(), nullptr);
    return Done(ok != FALSE, error, deadline);
  }

  // Not secret_password_lookup_sync: that one unlocks a locked keyring, prompting the user.
  std::optional<std::string> Lookup(const std::string& kind, const std::string& account) override {
    if (!Available()) return std::nullopt;
    LastError.clear();
    const TDeadline deadline(CallLimit);
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.Token(), &error);
    if (service == nullptr) {
      Done(false, error, deadline);
      return std::nullopt;
    }
    GHashTable* attributes = Attributes(kind, account);
    GList* items =
        secret_service_search_sync(service, Schema(), attributes, SECRET_SEARCH_LOAD_SECRETS, deadline.Token(), &error);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    std::optional<std::string> secret;
    if (Done(error == nullptr, error, deadline) && items != nullptr) {
      auto* item = static_cast<SecretItem*>(items->data);
      if (SecretValue* value = secret_item_get_secret(item)) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        secret.emplace(bytes, length);
        secret_value_unref(value);
      } else {
        LastError = secret_item_get_locked(item) ? KeyringLockedText : "the keyring gave no secret";
      }
    }
    g_list_free_full(items, g_object_unref);
    return secret;
  }

  bool Clear(const std::string& kind, const std::string& account) override {
    if (!Available()) return false;
    LastError.clear();
    GError* error = nullptr;
    const TDeadline deadline(CallLimit);
    secret_password_clear_sync(Schema(), deadline.Token(), &error, "application", Application, "kind", kind.c_str(),
                               "account", account.c_str(), nullptr);
    return Done(error == nullptr, error, deadline);
  }

  std::vector<std::string> Accounts(const std::string& kind) override {
    std::vector<std::string> accounts;
    if (!Available()) return accounts;
    LastError.clear();
    GError* error = nullptr;
    const TDeadline deadline(CallLimit);
    GList* items = secret_password_search_sync(Schema(), SECRET_SEARCH_ALL, deadline.Token(), &error, "application",
                                               Application, "kind", kind.c_str(), nullptr);
    if (!Done(error == nullptr, error, deadline)) return accounts;
    for (GList* at = items; at != nullptr; at = at->next) {
      GHashTable* attributes = secret_retrievable_get_attributes(static_cast<SecretRetrievable*>(at->data));
      if (const auto* account = static_cast<const char*>(g_hash_table_lookup(attributes, "account")))
        accounts.emplace_back(account);
      g_hash_table_unref(attributes);
    }
    g_list_free_full(items, g_object_unref);
    return accounts;
  }

  std::string Unlock(std::chrono::seconds limit, std::stop_token stop) override {
    const TDeadline deadline(limit, std::move(stop));
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, deadline.Token(), &error);
    if (service == nullptr) return Failure(error, deadline);
    GHashTable* attributes = Attributes({}, {});
    GList* items =
        secret_service_search_sync(service, Schema(), attributes, SECRET_SEARCH_ALL, deadline.Token(), &error);
    g_hash_table_unref(attributes);
    GList* locked = nullptr;
    for (GList* at = items; at != nullptr; at = at->next)
      if (secret_item_get_locked(static_cast<SecretItem*>(at->data))) locked = g_list_prepend(locked, at->data);
    std::string reason;
    if (error != nullptr) {
      reason = Failure(error, deadline);
    } else if (locked != nullptr) {
      // The keyring unlocks the collection that holds them, asking for its password.
      GList* unlocked = nullptr;
      const gint count = secret_service_unlock_sync(service, locked, deadline.Token(), &unlocked, &error);
      if (error != nullptr) {
        reason = Failure(error, deadline);
      } else if (count <= 0) {
        reason = "the keyring was not unlocked";
      }
      g_list_free_full(unlocked, g_object_unref);
    }
    g_list_free(locked);
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return reason;
  }

private:
  bool Done(bool ok, GError* error, const TDeadline& deadline) {
    if (error != nullptr) {
      LastError = Failure(error, deadline);
      return false;
    }
    return ok;
  }
  bool Done(bool ok, GError* error) {
    if (error != nullptr) {
      LastError = error->message;
      g_error_free(error);
      return false;
    }
    return ok;
  }
  static std::string Failure(GError* error, const TDeadline& deadline) {
    std::string reason = deadline.Reason(error);
    g_error_free(error);
    return reason;
  }

  // Asks the bus, with a bounded wait, whether anyone serves the keyring or can be started to.
  // Without DBUS_SESSION_BUS_ADDRESS GLib would fall back to launching a bus of its own.
  bool Probe() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
      LastError = "there is no desktop session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
      return false;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) return Done(false, error);
    // GLib ends the whole process when its session bus goes away; a keyring that leaves is
    // no reason for the program to.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    bool served = false;
    for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
      const bool owner = method[0] == 'N';
      GVariant* reply =
          g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      method, owner ? g_variant_new("(s)", "org.freedesktop.secrets") : nullptr,
                                      nullptr, G_DBUS_CALL_FLAGS_NONE, ProbeTimeoutMs, nullptr, &error);
      if (reply == nullptr) {
        g_object_unref(bus);
        return Done(false, error);
      }
      if (owner) {
        gboolean has = FALSE;
        g_variant_get(reply, "(b)", &has);
        served = has != FALSE;
      } else {
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        const gchar* name = nullptr;
        while (g_variant_iter_loop(names, "&s", &name))
          if (g_strcmp0(name, "org.freedesktop.secrets") == 0) served = true;
        g_variant_iter_free(names);
      }
      g_variant_unref(reply);
      if (served) break;
    }
    g_object_unref(bus);
    if (!served) LastError = "no keyring service (org.freedesktop.secrets) runs in this desktop session";
    return served;
  }

  bool Probed = false;
  bool Reachable = false;
};

}  // namespace

std::unique_ptr<TKeyring> MakeSecretServiceKeyring() {
  return std::make_unique<TSecretServiceKeyring>();
}

}  // namespace mailmoat
