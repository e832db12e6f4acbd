#pragma once

class QWidget;

namespace mailmoat {

// The windows the main window and the tray open.
enum class TWindowKind {
  Preferences,     // File | Preferences, the server label, the tray
  SetupWizard,     // File | Setup Wizard
  FilterUpdate,    // File | Filter Rules Update, the tray's Filter Update
  RulesReport,     // File | Filter Rules Report
  MessageArchive,  // Action | Message Archive(s), the tray's Archived Messages
  VersionCheck,    // Help | New Version Check
};

// Opens the windows of other parts of the program, so that the main window need not know how
// each is built and a test can record what the main window asked for.
class TWindowOpeners {
public:
  virtual ~TWindowOpeners() = default;

  // Shows the window modally over `parent` and returns whether the user saved a change that
  // the main window must take up (profiles, the check interval, dial-up).
  virtual bool Open(TWindowKind kind, QWidget* parent) = 0;
};

}  // namespace mailmoat
