#pragma once

#include "check/dataModRAS.h"
#include "core/dataConfig.h"
#include "filter/FilterTestSupport.h"
#include "support/FakeDialer.h"
#include "support/FakeNotifier.h"
#include "support/RecordingCheckView.h"
#include "support/RecordingUiHost.h"

#include <filesystem>
#include <memory>

namespace mailmoat::test {

// What a check run against a real server needs beside the server: recording hosts, a dialer
// that is never used, and the configuration over `home`, with a header rule for "pills" in
// the subject, a body rule for "transfer fee", and one profile "Home" on 127.0.0.1 (login
// "joe", password "secret") that archives into home/archive. The test sets the port.
struct TCheckRunParts {
  explicit TCheckRunParts(const std::filesystem::path& home) : Config{TAppPaths::ForHome(home), Ui, Ras.Dialer()} {
    Config.LoggingLevel = LogLevel::Normal;
    Config.UseRas = false;
    Config.SysHeaderRules = {Rule("Pills in the subject", "Subject", "(?i)pills")};
    Config.SysBodyRules = {Rule("Advance fee", "", "(?i)transfer\\s+fee", true, RuleType::Body)};
    Ras.Attach(Config);
    ProfileRecord profile;
    profile.Name = "Home";
    profile.Server = "127.0.0.1";
    profile.Login = "joe";
    profile.Password = "secret";
    profile.Archive = true;
    profile.ArchiveDir = (home / "archive").string();
    Config.Profiles = {profile};
  }

  TRecordingUiHost Ui;
  TdataRas Ras{std::make_unique<TFakeDialer>()};
  TConfigData Config;
  TRecordingCheckView View;
  TCountingNotifier Notifier;
};

}  // namespace mailmoat::test
