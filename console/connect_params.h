// What a console session needs to log in: the router's address and the two
// passwords. Handed from a front end to the run by value and held in memory
// only; every copy wipes its passwords when it goes.
#pragma once

#include <string>

#include "platform/secret_text.h"

struct ConnectParams {
  std::string address;        // router IPv4 address, dotted-decimal text
  std::string loginPassword;  // console login password, may be empty
  std::string adminPassword;  // administrator password, may be empty

  ~ConnectParams() { WipePasswords(); }

  void WipePasswords() {
    platform::WipeSecret(loginPassword);
    platform::WipeSecret(adminPassword);
  }
};
