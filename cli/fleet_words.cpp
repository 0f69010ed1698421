/*
 * Turns what the fleet engine reports (why a rollout stopped, how a run died, why one could not
 * start) into the message of a report line. A death is put together in two steps, first how the
 * run ended, then that with its last error line. OtherError wraps this text and the one for a
 * failed start, while the other messages are fixed.
 */
#include "cli/fleet_words.h"

#include "cli/fleet_texts.h"
#include "platform/general_errors.h"
#include "platform/sjis_text.h"
#include "texts/error_message.h"

namespace cli {

namespace {

// "<the error table's text of ERR_OTHER> <why>".
std::string OtherError(const std::string& strWhy) {
  // Only the table's part is converted, as strWhy is UTF-8 already.
  return platform::SjisToUtf8(CErrorMessage::GetText(ERR_OTHER)) + " <" + strWhy + ">";
}

}  // namespace

std::string CFleetWords::NotStartedMessage(fleet::RolloutStop why) const {
  switch (why) {
    case fleet::RolloutStop::CANARY: return TEXT_NOT_STARTED_CANARY_MESSAGE;
    case fleet::RolloutStop::FAILURE_LIMIT: return TEXT_NOT_STARTED_LIMIT_MESSAGE;
    case fleet::RolloutStop::TIME: return TEXT_NOT_STARTED_TIME_MESSAGE;
    case fleet::RolloutStop::REPORT_LOST: return TEXT_NOT_STARTED_REPORT_MESSAGE;
    case fleet::RolloutStop::INTERRUPT:
    // An interrupt and no stop at all share the general message below.
    case fleet::RolloutStop::NONE: break;
  }
  return TEXT_NOT_STARTED_MESSAGE;
}

std::string CFleetWords::KilledMessage() const { return TEXT_KILLED_MESSAGE; }

std::string CFleetWords::DiedMessage(const fleet::RunDeath& death) const {
  std::string strHow;
  switch (death.how) {
    case fleet::RunDeath::How::Silent: strHow = HowSilentText(death.dSilentSeconds); break;
    case fleet::RunDeath::How::Signal: strHow = HowSignalText(death.nValue); break;
    case fleet::RunDeath::How::Status: strHow = HowStatusText(death.nValue); break;
  }
  return OtherError(NoResultText(strHow, death.strLastErrorLine));
}

std::string CFleetWords::CannotStartMessage(const std::string& strWhy) const {
  return OtherError(CannotStartText(strWhy));
}

}  // namespace cli
