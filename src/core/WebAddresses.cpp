/*
 * Builds the program's web addresses once from build-time macros and hands out one shared,
 * writable instance.
 */
#include "core/WebAddresses.h"

#include "MailmoatVersion.h"

namespace mailmoat {

TWebAddresses& BuiltWebAddresses() {
  // Initialised on first call only; writes through the returned reference last for the whole run.
  static TWebAddresses addresses{MAILMOAT_URL_PRODUCT, MAILMOAT_URL_FAQ, MAILMOAT_URL_FORUM, MAILMOAT_URL_VERSION,
                                 MAILMOAT_URL_UPDATE};
  return addresses;
}

}  // namespace mailmoat
