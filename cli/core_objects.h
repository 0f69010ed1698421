// The program-wide objects of the command-line program, for the life of
// the object: a settings record that lives in memory only (the user's
// settings file is neither read nor written), the console session and the
// TFTP engine.
#pragma once

namespace cli {

class CCoreObjects {
 public:
  CCoreObjects();
  ~CCoreObjects();
  CCoreObjects(const CCoreObjects&) = delete;
  CCoreObjects& operator=(const CCoreObjects&) = delete;
};

}  // namespace cli
