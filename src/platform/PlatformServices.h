#pragma once

#include "platform/Dialer.h"
#include "platform/Keyring.h"
#include "platform/ProcessList.h"
#include "platform/WindowList.h"

#include <functional>
#include <memory>
#include <vector>

namespace mailmoat {

// What the program asks of the computer it runs on: the dial-up service, the desktop
// keyring, the desktop's windows and the running processes. The program entry takes them
// from here, so that a test can run the whole program over stand-ins and never over
// whatever the host happens to have installed. A member left empty is taken from the
// desktop (Desktop() below) when the program starts.
struct TPlatformServices {
  std::unique_ptr<TDialer> Dialer;
  std::unique_ptr<TKeyring> Keyring;
  std::unique_ptr<TWindowSystem> Windows;
  std::function<std::vector<TProcessEntry>()> Processes;

  // This computer's own: NetworkManager's connections, the Secret Service, the X11 window
  // list (none without a display) and /proc.
  static TPlatformServices Desktop();
  // Fills every empty member but Windows with this computer's own; the window list is
  // opened only by the program with windows (FillWindowsFromDesktop).
  void FillFromDesktop();
  void FillWindowsFromDesktop();
};

}  // namespace mailmoat
