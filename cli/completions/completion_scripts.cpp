#include "cli/completions/completion_scripts.h"

#include <span>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"

namespace cli {

namespace {

constexpr const char* PROGRAM = "zb-firmcast-cli";

// What follows an option on the command line.
enum class ValueKind {
  None,      // a switch
  File,      // a file's name (FILE, REPORT, PROGRAM)
  Word,      // a number, a share or a time: nothing to offer
  Optional,  // [SECONDS]: the next word only when it is a number
};

ValueKind ValueKindOf(const CliOption& option) {
  if (option.pszValueName == nullptr) return ValueKind::None;
  const std::string_view value = option.pszValueName;
  if (value.front() == '[') return ValueKind::Optional;
  if (value == "FILE" || value == "REPORT" || value == "PROGRAM") return ValueKind::File;
  return ValueKind::Word;
}

std::vector<const CliOption*> PublicOptions() {
  std::vector<const CliOption*> vecOptions;
  for (const CliOption& option : CliOptionTable())
    if (option.bPublic) vecOptions.push_back(&option);
  return vecOptions;
}

// The names of the public options with this kind of value, long and short,
// separated by blanks.
std::string NamesWith(ValueKind kind) {
  std::string strNames;
  for (const CliOption* pOption : PublicOptions()) {
    if (ValueKindOf(*pOption) != kind) continue;
    for (const char* pszName : {pOption->pszShortName, pOption->pszName}) {
      if (pszName == nullptr) continue;
      if (!strNames.empty()) strNames += ' ';
      strNames += pszName;
    }
  }
  return strNames;
}

std::string AllOptionNames() {
  std::string strNames;
  for (ValueKind kind : {ValueKind::None, ValueKind::File, ValueKind::Word, ValueKind::Optional}) {
    std::string strKind = NamesWith(kind);
    if (strKind.empty()) continue;
    if (!strNames.empty()) strNames += ' ';
    strNames += strKind;
  }
  return strNames;
}

std::string CommandNames() {
  std::string strNames;
  for (const CliCommand& command : CliCommandTable()) {
    if (!strNames.empty()) strNames += ' ';
    strNames += command.pszName;
  }
  return strNames;
}

// A bash case pattern of the names: "--report|--resume".
std::string CasePattern(const std::string& strNames) {
  std::string strPattern = strNames;
  for (char& c : strPattern)
    if (c == ' ') c = '|';
  return strPattern;
}

// The English help of an option on one line, as a zsh description: the help
// of the option it shares a line with when it has none of its own.
std::string Description(std::span<const CliOption> table, std::size_t nIndex) {
  std::size_t n = nIndex;
  while (n > 0 && table[n].pszHelpEnglish == nullptr) --n;
  std::string strText = table[n].pszHelpEnglish != nullptr ? table[n].pszHelpEnglish : "";
  for (char& c : strText)
    if (c == '\n') c = ' ';
  return strText;
}

// Text inside a single-quoted zsh word, in an _arguments description
// (between brackets, where "]" and "\" are escaped).
std::string ZshDescription(const std::string& strText) {
  std::string strOut;
  for (char c : strText) {
    if (c == '\'') {
      strOut += "'\\''";
    } else {
      if (c == '[' || c == ']' || c == '\\' || c == ':') strOut += '\\';
      strOut += c;
    }
  }
  return strOut;
}

}  // namespace

std::string BashCompletionScript() {
  const std::string strFileOptions = NamesWith(ValueKind::File);
  const std::string strWordOptions = NamesWith(ValueKind::Word);
  const std::string strOptionalOptions = NamesWith(ValueKind::Optional);
  std::string strScript =
      "# bash completion for zb-firmcast-cli                     -*- shell-script -*-\n"
      "# Generated at build time from the program's option table.\n"
      "\n"
      "_zb_firmcast_cli()\n"
      "{\n"
      "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
      "    local i word command= ended= expect= value_of= prefix=\n"
      "    # The words before the cursor: the command, the end of the options\n"
      "    # (--), and an option still waiting for its value.\n"
      "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "        word=${COMP_WORDS[i]}\n"
      "        if [[ -n $expect ]]; then\n"
      "            # bash splits --report=FILE at the \"=\" into three words.\n"
      "            [[ $word == = ]] && continue\n"
      "            if [[ $expect == optional ]]; then\n"
      "                expect=\n"
      "                [[ $word =~ ^[0-9]+$ ]] && continue\n"
      "            else\n"
      "                expect=\n"
      "                continue\n"
      "            fi\n"
      "        fi\n"
      "        if [[ -n $ended || $word != -* || $word == - ]]; then\n"
      "            [[ -z $command ]] && command=$word\n"
      "            continue\n"
      "        fi\n"
      "        case $word in\n"
      "            --) ended=1 ;;\n"
      "            --*=*) ;;\n"
      "            " + CasePattern(strFileOptions + " " + strWordOptions) + ")\n"
      "                expect=$word ;;\n"
      "            " + CasePattern(strOptionalOptions) + ")\n"
      "                expect=optional ;;\n"
      "        esac\n"
      "    done\n"
      "    # The value being typed: after the option's word, after its \"=\" (a\n"
      "    # word of its own, or within the word where \"=\" does not split).\n"
      "    if [[ -n $expect && $expect != optional ]]; then\n"
      "        value_of=$expect\n"
      "        [[ $cur == = ]] && cur=\n"
      "    elif [[ -z $ended && $cur == --*=* ]]; then\n"
      "        value_of=${cur%%=*}\n"
      "        prefix=$value_of=\n"
      "        cur=${cur#*=}\n"
      "    fi\n"
      "    COMPREPLY=()\n"
      "    if [[ -n $value_of ]]; then\n"
      "        case $value_of in\n"
      "            " + CasePattern(strFileOptions) + ")\n"
      "                compopt -o filenames 2>/dev/null\n"
      "                mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
      "                [[ -z $prefix ]] || COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\") ;;\n"
      "        esac\n"
      "        return 0\n"
      "    fi\n"
      "    if [[ -z $ended && $cur == -* ]]; then\n"
      "        mapfile -t COMPREPLY < <(compgen -W '" + AllOptionNames() + "' -- \"$cur\")\n"
      "    elif [[ -z $command ]]; then\n"
      "        mapfile -t COMPREPLY < <(compgen -W '" + CommandNames() + "' -- \"$cur\")\n"
      "    fi\n"
      "    return 0\n"
      "} &&\n"
      "    complete -F _zb_firmcast_cli " + PROGRAM + "\n"
      "\n"
      "# ex: filetype=sh\n";
  return strScript;
}

std::string ZshCompletionScript() {
  std::string strScript = std::string("#compdef ") + PROGRAM + "\n" +
                          "# zsh completion for zb-firmcast-cli, generated at build time from the\n"
                          "# program's option table.\n"
                          "\n"
                          "_arguments -S \\\n";
  const std::span<const CliOption> table = CliOptionTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const CliOption& option = table[i];
    if (!option.bPublic) continue;
    const std::string strHelp = "[" + ZshDescription(Description(table, i)) + "]";
    std::string strValue;
    switch (ValueKindOf(option)) {
      case ValueKind::None: break;
      case ValueKind::File: strValue = std::string(":") + option.pszValueName + ":_files"; break;
      case ValueKind::Word: strValue = std::string(":") + ZshDescription(option.pszValueName) + ": "; break;
      case ValueKind::Optional: {
        std::string strName = option.pszValueName;
        strValue = "::" + ZshDescription(strName.substr(1, strName.size() - 2)) + ": ";
        break;
      }
    }
    // A value follows "=" or comes as the next word; an optional one only
    // as the next word.
    const char* pszForm = ValueKindOf(option) == ValueKind::File || ValueKindOf(option) == ValueKind::Word ? "=" : "";
    if (option.pszShortName != nullptr) {
      strScript += std::string("  '(") + option.pszShortName + " " + option.pszName + ")'{" + option.pszShortName + "," +
                   option.pszName + "}'" + strHelp + strValue + "' \\\n";
    } else {
      strScript += std::string("  '") + option.pszName + pszForm + strHelp + strValue + "' \\\n";
    }
  }
  strScript += "  '1:command:(" + CommandNames() + ")' \\\n";
  strScript += "  '2::router address: '\n";
  return strScript;
}

}  // namespace cli
