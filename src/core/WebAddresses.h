#pragma once

#include <string>

namespace mailmoat {

// The program's own addresses on the internet: its web pages and the files the filter
// update and the version check fetch. A distributor sets them when building; a build
// without them has none, and the commands that need one say so instead of trying a host
// that does not exist.
struct TWebAddresses {
  std::string Product;  // web site (About, the version check's download page)
  std::string Faq;      // Help | Online Resources
  std::string Forum;    // Help | Online Resources
  std::string Version;  // version information file; the VersionURL setting comes first
  std::string Update;   // filter rules update file; the UpdateURL setting comes first
};

// The addresses the program was built with. Tests put others in their place.
TWebAddresses& BuiltWebAddresses();

}  // namespace mailmoat
