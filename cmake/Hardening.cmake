# The hardening a Debian package is built with (`dpkg-buildflags` with hardening=+all): stack
# protector, FORTIFY_SOURCE, format-string errors, a position-independent executable and a
# read-only relocation table bound at start-up. The sanitizer build goes without: its own
# checks replace FORTIFY's, and it is never shipped.
option(MAILMOAT_HARDENING "Build with the distribution's hardening flags" ON)
if(MAILMOAT_HARDENING AND NOT MAILMOAT_SANITIZE)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # FORTIFY needs the optimiser; a Debug build would only warn that it is ignored.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
