// The words of the report lines the fleet engine writes itself, from the
// command line's texts (fleet_texts.h) and the error table.
#pragma once

#include "fleet/fleet_words.h"

namespace cli {

class CFleetWords final : public fleet::IFleetWords {
 public:
  std::string NotStartedMessage(fleet::RolloutStop why) const override;
  std::string KilledMessage() const override;
  std::string DiedMessage(const fleet::RunDeath& death) const override;
  std::string CannotStartMessage(const std::string& strWhy) const override;
};

}  // namespace cli
