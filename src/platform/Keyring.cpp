#include "platform/Keyring.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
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

// Cancels a call that is not over within its limit. libsecret's blocking calls run a main
// loop of their own, so the clock runs on a thread of its own.
class TDeadline {
public:
  explicit TDeadline(std::chrono::seconds limit)
      : Limit(limit), Cancellable(g_cancellable_new()), Clock([this] {
          std::unique_lock lock(Mutex);
          if (!Ended.wait_for(lock, Limit, [this] { return Over; })) {
            TimedOut = true;
            g_cancellable_cancel(Cancellable);
          }
        }) {}
  ~TDeadline() {
    {
      std::lock_guard lock(Mutex);
      Over = true;
    }
    Ended.notify_all();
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
    return TimedOut ? TimedOutText(Limit) : "the request was cancelled";
  }

  static std::string TimedOutText(std::chrono::seconds limit) {
    return "the keyring did not answer within " + std::to_string(limit.count()) + " seconds";
  }

private:
  const std::chrono::seconds Limit;
  GCancellable* const Cancellable;
  mutable std::mutex Mutex;
  std::condition_variable Ended;
  bool Over = false;
  bool TimedOut = false;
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

  std::unique_ptr<TKeyringPrompt> StartUnlock(std::chrono::seconds limit, TKeyringAnswer answered) override;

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

class TUnlockPrompt;

// An unlock of the keyring in steps, each a call of libsecret's whose answer comes on the
// main context: the service, a search for the program's locked secrets, the unlock with its
// prompt. The steps own themselves while a call is under way. The answer is given at the
// limit without waiting for the cancelled call, which does not always come back; once
// answered or withdrawn, the steps only wait for that call to end.
struct TUnlockSteps {
  TUnlockSteps(std::chrono::seconds limit, TKeyringAnswer answered)
      : Limit(limit), Answered(std::move(answered)), Cancellable(g_cancellable_new()) {
    Timer = g_timeout_source_new(static_cast<guint>(std::chrono::milliseconds(limit).count()));
    g_source_set_callback(
        Timer,
        [](gpointer data) -> gboolean {
          auto* steps = static_cast<TUnlockSteps*>(data);
          // The source goes as this returns.
          g_source_unref(steps->Timer);
          steps->Timer = nullptr;
          g_cancellable_cancel(steps->Cancellable);
          steps->Answer(TDeadline::TimedOutText(steps->Limit));
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(Timer, g_main_context_get_thread_default());
  }
  ~TUnlockSteps() {
    StopTimer();
    if (Service != nullptr) g_object_unref(Service);
    g_object_unref(Cancellable);
  }
  TUnlockSteps(const TUnlockSteps&) = delete;
  TUnlockSteps& operator=(const TUnlockSteps&) = delete;

  void StopTimer() {
    if (Timer == nullptr) return;
    g_source_destroy(Timer);
    g_source_unref(Timer);
    Timer = nullptr;
  }
  // Lets go of the prompt; the answer, when given, goes nowhere.
  void Detach();
  void Withdraw() {
    Detach();
    g_cancellable_cancel(Cancellable);
  }
  void Answer(const std::string& reason) {
    const TKeyringAnswer answered = std::move(Answered);
    Detach();
    if (answered) answered(reason);
  }
  // After a call came back: true (and the steps are gone) when nobody waits for them now.
  static bool Over(TUnlockSteps* steps, GError* error) {
    if (steps->Answered) return false;
    if (error != nullptr) g_error_free(error);
    delete steps;
    return true;
  }
  static void End(TUnlockSteps* steps, const std::string& reason) {
    steps->Answer(reason);
    delete steps;
  }
  static std::string Reason(GError* error) {
    std::string reason = error->message;
    g_error_free(error);
    return reason;
  }

  static void Got(GObject*, GAsyncResult* result, gpointer data) {
    auto* steps = static_cast<TUnlockSteps*>(data);
    GError* error = nullptr;
    steps->Service = secret_service_get_finish(result, &error);
    if (Over(steps, error)) return;
    if (steps->Service == nullptr) return End(steps, Reason(error));
    GHashTable* attributes = Attributes({}, {});
    secret_service_search(steps->Service, Schema(), attributes, SECRET_SEARCH_ALL, steps->Cancellable, Searched, steps);
    g_hash_table_unref(attributes);
  }
  static void Searched(GObject*, GAsyncResult* result, gpointer data) {
    auto* steps = static_cast<TUnlockSteps*>(data);
    GError* error = nullptr;
    GList* items = secret_service_search_finish(steps->Service, result, &error);
    GList* locked = nullptr;
    for (GList* at = items; at != nullptr; at = at->next)
      if (secret_item_get_locked(static_cast<SecretItem*>(at->data))) locked = g_list_prepend(locked, at->data);
    if (Over(steps, error)) {
    } else if (error != nullptr) {
      End(steps, Reason(error));
    } else if (locked == nullptr) {
      End(steps, {});
    } else {
      // The keyring unlocks the collection that holds them, asking for its password.
      secret_service_unlock(steps->Service, locked, steps->Cancellable, Unlocked, steps);
    }
    g_list_free(locked);
    g_list_free_full(items, g_object_unref);
  }
  static void Unlocked(GObject*, GAsyncResult* result, gpointer data) {
    auto* steps = static_cast<TUnlockSteps*>(data);
    GError* error = nullptr;
    GList* unlocked = nullptr;
    const gint count = secret_service_unlock_finish(steps->Service, result, &unlocked, &error);
    g_list_free_full(unlocked, g_object_unref);
    if (Over(steps, error)) return;
    if (error != nullptr) return End(steps, Reason(error));
    End(steps, count > 0 ? std::string() : std::string("the keyring was not unlocked"));
  }

  const std::chrono::seconds Limit;
  TKeyringAnswer Answered;
  GCancellable* const Cancellable;
  GSource* Timer = nullptr;
  SecretService* Service = nullptr;
  TUnlockPrompt* Prompt = nullptr;
};

class TUnlockPrompt final : public TKeyringPrompt {
public:
  explicit TUnlockPrompt(TUnlockSteps* steps) : Steps(steps) { Steps->Prompt = this; }
  ~TUnlockPrompt() override {
    if (Steps != nullptr) Steps->Withdraw();
  }
  TUnlockPrompt(const TUnlockPrompt&) = delete;
  TUnlockPrompt& operator=(const TUnlockPrompt&) = delete;

  TUnlockSteps* Steps;
};

void TUnlockSteps::Detach() {
  Answered = nullptr;
  StopTimer();
  if (Prompt != nullptr) Prompt->Steps = nullptr;
  Prompt = nullptr;
}

std::unique_ptr<TKeyringPrompt> TSecretServiceKeyring::StartUnlock(std::chrono::seconds limit,
                                                                   TKeyringAnswer answered) {
  auto* steps = new TUnlockSteps(limit, std::move(answered));
  auto prompt = std::make_unique<TUnlockPrompt>(steps);
  secret_service_get(SECRET_SERVICE_NONE, steps->Cancellable, TUnlockSteps::Got, steps);
  return prompt;
}

}  // namespace

void DispatchKeyringEvents() {
  // Bounded, so that a source that is always due cannot hold the window.
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE) != FALSE; ++i) {
  }
}

std::unique_ptr<TKeyring> MakeSecretServiceKeyring() {
  return std::make_unique<TSecretServiceKeyring>();
}

}  // namespace mailmoat
