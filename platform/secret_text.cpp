#include "platform/secret_text.h"

#include <string.h>

namespace platform {

void WipeSecret(std::string& secret) {
  // The whole buffer, not only the characters in use: a shorter text may
  // have been written over a longer one.
  if (secret.capacity() != 0) ::explicit_bzero(secret.data(), secret.capacity());
  secret.clear();
}

}  // namespace platform
