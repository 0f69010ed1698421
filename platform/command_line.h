// Reading a command line against a table of its options, as GNU programs
// do: long options with their value as the next word or after "="
// ("--report FILE", "--report=FILE"), short ones standing alone ("-q"), a
// value that may be left out ("--verify [SECONDS]": the next word only when
// it is a number), and "--" before words that are never options. The table
// also says which forms of the command line take each option, which
// options exclude each other and which one goes with another: the words
// are split, checked and laid out in a synopsis from that one table. What
// is said to a person is the caller's.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One option of the table.
struct CommandLineOption {
  const char* pszName;       // "--report"
  const char* pszShortName;  // "-q"; nullptr: none
  // "FILE"; nullptr: a switch, which takes no value. In brackets
  // ("[SECONDS]") the value may be left out.
  const char* pszValueName;
  // The forms of the command line that take it, a bit each (the caller's:
  // a command, alone or with a given option).
  unsigned nForms;
  // Options of one group (not 0) exclude each other.
  int nGroup = 0;
  // The option it goes with ("--verify" for "--restore-tftp-host"): it is
  // refused without it and written inside its brackets in a synopsis. Names
  // separated by "|" ("--retry|--retry-until"): it goes with any of them
  // (and stands in brackets of its own).
  const char* pszGoesWith = nullptr;
  // Listed in the synopsis, and offered for a misspelt name; an option for
  // the program's own use is not.
  bool bPublic = true;
  // It may be given more than once ("[--on-event-arg ARG]...").
  bool bRepeats = false;
};

using CommandLineTable = std::span<const CommandLineOption* const>;

// An option as it was given.
struct GivenOption {
  const CommandLineOption* pOption;
  std::string strSpelling;  // as written: "-q" or "--quiet"
  std::string strValue;     // "" for a switch or a value left out
};

enum class WordFault {
  None,
  UnknownOption,  // strFaultWord: the word (without its "=VALUE")
  TakesNoValue,   // "--force=yes"
  NeedsValue,     // the last word, with no value after it
  EmptyValue,     // "--report="
};

struct SplitWords {
  std::vector<GivenOption> vecGiven;       // in their order
  std::vector<std::string> vecPositional;  // the other words, and every word after "--"
  WordFault fault = WordFault::None;       // the first word that is wrong: the split ends there
  std::string strFaultWord;
};

SplitWords SplitCommandLine(const std::vector<std::string>& vecArgs, CommandLineTable table);

// A whole number from nMin to nMax, in decimal and nothing else.
bool ParseWholeNumber(const std::string& strValue, int nMin, int nMax, int& nOut);

// The option whose name or short name is strName, or nullptr.
const CommandLineOption* FindOption(CommandLineTable table, std::string_view strName);

// The first option given that the form does not take, or nullptr.
const GivenOption* FirstNotTaken(const SplitWords& words, unsigned nForm);
// The names of the options it goes with (none: it goes alone).
std::vector<std::string_view> GoesWithNames(const CommandLineOption& option);
// The first option given without the one it goes with, or nullptr.
const GivenOption* FirstWithout(const SplitWords& words);
// The second option given of a group one of whose options came before
// (pFirst: that one), or nullptr.
const GivenOption* SecondOfGroup(const SplitWords& words, const GivenOption*& pFirst);

// How many edits (a character added, left out, changed, or two side by
// side swapped) turn one word into the other.
std::size_t EditDistance(std::string_view strA, std::string_view strB);
// The name nearest to strWord, one or two edits off, the first of the
// nearest in vecNames; nullptr when none is that near.
const char* NearestName(std::string_view strWord, std::span<const char* const> vecNames);
// The same over the table's public long names.
const char* NearestOptionName(std::string_view strWord, CommandLineTable table);

// One entry of --help: "  LABEL               its text", the label in a
// column of nLabelColumns, the text's further lines ("\n") below its first.
std::string HelpEntry(const std::string& strLabel, const std::string& strText, std::size_t nLabelColumns);
// "--report FILE", "-q, --quiet".
std::string OptionLabel(const CommandLineOption& option);

// The parts of a form's synopsis: strLead (what stands after the command:
// "ADDRESS", "FILE...", or the name of the option that makes the form,
// written with its value), then every public option the form takes, in
// the table's order, each in brackets; the options of a group together
// ("[-q | -v]"), an option that goes with another inside that one's
// brackets ("[--retry N [--retry-delay SECONDS]]").
std::vector<std::string> SynopsisParts(CommandLineTable table, unsigned nForm, const std::string& strLead);
// The parts after strHead, wrapped before nColumns, further lines indented
// by nIndent spaces.
std::string WrapParts(const std::string& strHead, const std::vector<std::string>& vecParts, std::size_t nColumns,
                      std::size_t nIndent);

}  // namespace platform
