/*
 * Builds the real desktop services, replacing only members that are still empty so that ones a
 * caller set survive; Desktop also opens the window system, which FillFromDesktop leaves alone.
 */
#include "platform/PlatformServices.h"

#include "platform/NmcliDialer.h"

namespace mailmoat {

TPlatformServices TPlatformServices::Desktop() {
  TPlatformServices services;
  services.FillFromDesktop();
  services.FillWindowsFromDesktop();
  return services;
}

void TPlatformServices::FillFromDesktop() {
  if (!Dialer) Dialer = std::make_unique<TNmcliDialer>();
  if (!Keyring) Keyring = MakeSecretServiceKeyring();
  if (!Processes) Processes = [] { return GetProcessList(); };
}

void TPlatformServices::FillWindowsFromDesktop() {
  if (!Windows) Windows = CreateWindowSystem();
}

}  // namespace mailmoat
