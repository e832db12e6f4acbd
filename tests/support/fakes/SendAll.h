#pragma once

#include <sys/socket.h>

#include <string>

namespace mailmoat::test {

// Sends the whole of `text` on a connected socket, as a test's server writes its answers;
// false once the client is gone.
inline bool SendAll(int conn, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const long n = ::send(conn, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace mailmoat::test
