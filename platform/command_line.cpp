#include "platform/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

bool HasOptionalValue(const CommandLineOption& option) {
  return option.pszValueName != nullptr && option.pszValueName[0] == '[';
}

// The next word is a value that may be left out only when it is a number.
bool IsNumberWord(const std::string& strWord) {
  return !strWord.empty() && std::all_of(strWord.begin(), strWord.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool Fault(SplitWords& words, WordFault fault, std::string strWord) {
  words.fault = fault;
  words.strFaultWord = std::move(strWord);
  return false;
}

// One word that begins with "-" (and is not "-" alone); false on a fault.
bool TakeOption(const std::vector<std::string>& vecArgs, std::size_t& i, CommandLineTable table, SplitWords& words) {
  std::string strWord = vecArgs[i];
  if (strWord.rfind("--", 0) != 0) {
    // A short name stands alone: "-q", never "-qv" or "-q=1".
    const CommandLineOption* pShort = FindOption(table, strWord);
    if (pShort == nullptr || pShort->pszShortName == nullptr || strWord != pShort->pszShortName)
      return Fault(words, WordFault::UnknownOption, strWord);
    words.vecGiven.push_back({pShort, strWord, ""});
    return true;
  }
  std::string strValue;
  const std::size_t nEq = strWord.find('=');
  const bool bInlineValue = nEq != std::string::npos;
  if (bInlineValue) {
    strValue = strWord.substr(nEq + 1);
    strWord.erase(nEq);
  }
  const CommandLineOption* pOption = FindOption(table, strWord);
  if (pOption == nullptr || strWord != pOption->pszName) return Fault(words, WordFault::UnknownOption, strWord);
  if (pOption->pszValueName == nullptr) {
    if (bInlineValue) return Fault(words, WordFault::TakesNoValue, strWord);
  } else if (HasOptionalValue(*pOption)) {
    if (!bInlineValue && i + 1 < vecArgs.size() && IsNumberWord(vecArgs[i + 1])) strValue = vecArgs[++i];
    if (bInlineValue && strValue.empty()) return Fault(words, WordFault::EmptyValue, strWord);
  } else {
    if (!bInlineValue) {
      if (i + 1 >= vecArgs.size()) return Fault(words, WordFault::NeedsValue, strWord);
      strValue = vecArgs[++i];
    }
    if (strValue.empty()) return Fault(words, WordFault::EmptyValue, strWord);
  }
  words.vecGiven.push_back({pOption, strWord, strValue});
  return true;
}

// An option written as it is in a synopsis: "--report FILE", "--verify [SECONDS]".
std::string Written(const CommandLineOption& option) {
  return option.pszValueName != nullptr ? std::string(option.pszName) + " " + option.pszValueName : option.pszName;
}

// In brackets, and "..." after them for an option given more than once.
std::string Bracketed(const CommandLineOption& option, const std::string& strInside) {
  return "[" + strInside + "]" + (option.bRepeats ? "..." : "");
}

// Written inside the brackets of the one option it goes with.
bool IsInsideOther(const CommandLineOption& option) { return GoesWithNames(option).size() == 1; }

// The short name where there is one (-q), as a group of switches shows it.
std::string WrittenShort(const CommandLineOption& option) {
  return option.pszShortName != nullptr && option.pszValueName == nullptr ? option.pszShortName : Written(option);
}

bool Takes(const CommandLineOption& option, unsigned nForm) { return option.bPublic && (option.nForms & nForm) != 0; }

}  // namespace

SplitWords SplitCommandLine(const std::vector<std::string>& vecArgs, CommandLineTable table) {
  SplitWords words;
  for (std::size_t i = 0; i < vecArgs.size(); ++i) {
    const std::string& strWord = vecArgs[i];
    if (strWord == "--") {
      words.vecPositional.insert(words.vecPositional.end(), vecArgs.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                 vecArgs.end());
      break;
    }
    if (strWord.size() < 2 || strWord[0] != '-') {
      words.vecPositional.push_back(strWord);
    } else if (!TakeOption(vecArgs, i, table, words)) {
      break;
    }
  }
  return words;
}

bool ParseWholeNumber(const std::string& strValue, int nMin, int nMax, int& nOut) {
  char* pEnd = nullptr;
  errno = 0;
  const long n = std::strtol(strValue.c_str(), &pEnd, 10);
  if (pEnd == strValue.c_str() || *pEnd != '\0' || errno != 0 || n < nMin || n > nMax) return false;
  nOut = static_cast<int>(n);
  return true;
}

const CommandLineOption* FindOption(CommandLineTable table, std::string_view strName) {
  for (const CommandLineOption* pOption : table)
    if (strName == pOption->pszName || (pOption->pszShortName != nullptr && strName == pOption->pszShortName))
      return pOption;
  return nullptr;
}

const GivenOption* FirstNotTaken(const SplitWords& words, unsigned nForm) {
  for (const GivenOption& given : words.vecGiven)
    if ((given.pOption->nForms & nForm) == 0) return &given;
  return nullptr;
}

std::vector<std::string_view> GoesWithNames(const CommandLineOption& option) {
  std::vector<std::string_view> vecNames;
  for (std::string_view strRest = option.pszGoesWith != nullptr ? option.pszGoesWith : ""; !strRest.empty();) {
    const std::size_t nBar = std::min(strRest.find('|'), strRest.size());
    vecNames.push_back(strRest.substr(0, nBar));
    strRest.remove_prefix(std::min(nBar + 1, strRest.size()));
  }
  return vecNames;
}

const GivenOption* FirstWithout(const SplitWords& words) {
  for (const GivenOption& given : words.vecGiven) {
    const std::vector<std::string_view> vecWith = GoesWithNames(*given.pOption);
    const bool bWithOne = std::any_of(words.vecGiven.begin(), words.vecGiven.end(), [&](const GivenOption& other) {
      return std::find(vecWith.begin(), vecWith.end(), other.pOption->pszName) != vecWith.end();
    });
    if (!vecWith.empty() && !bWithOne) return &given;
  }
  return nullptr;
}

const GivenOption* SecondOfGroup(const SplitWords& words, const GivenOption*& pFirst) {
  for (std::size_t i = 0; i < words.vecGiven.size(); ++i)
    for (std::size_t k = 0; k < i; ++k) {
      const CommandLineOption& a = *words.vecGiven[k].pOption;
      const CommandLineOption& b = *words.vecGiven[i].pOption;
      if (a.nGroup != 0 && a.nGroup == b.nGroup && &a != &b) {
        pFirst = &words.vecGiven[k];
        return &words.vecGiven[i];
      }
    }
  return nullptr;
}

std::size_t EditDistance(std::string_view strA, std::string_view strB) {
  // Three rows of the table of distances between the prefixes: the one
  // before the last for a swap of two neighbours.
  std::vector<std::size_t> vecBefore(strB.size() + 1), vecLast(strB.size() + 1), vecRow(strB.size() + 1);
  for (std::size_t k = 0; k <= strB.size(); ++k) vecLast[k] = k;
  for (std::size_t i = 1; i <= strA.size(); ++i) {
    vecRow[0] = i;
    for (std::size_t k = 1; k <= strB.size(); ++k) {
      const std::size_t nChange = strA[i - 1] == strB[k - 1] ? 0 : 1;
      vecRow[k] = std::min({vecLast[k] + 1, vecRow[k - 1] + 1, vecLast[k - 1] + nChange});
      if (i > 1 && k > 1 && strA[i - 1] == strB[k - 2] && strA[i - 2] == strB[k - 1])
        vecRow[k] = std::min(vecRow[k], vecBefore[k - 2] + 1);
    }
    std::swap(vecBefore, vecLast);
    std::swap(vecLast, vecRow);
  }
  return vecLast[strB.size()];
}

const char* NearestName(std::string_view strWord, std::span<const char* const> vecNames) {
  constexpr std::size_t MAX_EDITS = 2;
  const char* pszNearest = nullptr;
  std::size_t nNearest = MAX_EDITS + 1;
  for (const char* pszName : vecNames) {
    const std::size_t n = EditDistance(strWord, pszName);
    if (n < nNearest) {
      nNearest = n;
      pszNearest = pszName;
    }
  }
  return pszNearest;
}

const char* NearestOptionName(std::string_view strWord, CommandLineTable table) {
  std::vector<const char*> vecNames;
  for (const CommandLineOption* pOption : table)
    if (pOption->bPublic) vecNames.push_back(pOption->pszName);
  return NearestName(strWord, vecNames);
}

std::string HelpEntry(const std::string& strLabel, const std::string& strText, std::size_t nLabelColumns) {
  std::string strEntry = "  " + strLabel + std::string(nLabelColumns - std::min(nLabelColumns, strLabel.size()), ' ');
  strEntry += " ";
  for (char c : strText) {
    strEntry += c;
    if (c == '\n') strEntry += std::string(2 + nLabelColumns + 1, ' ');
  }
  return strEntry + "\n";
}

std::string OptionLabel(const CommandLineOption& option) {
  const std::string strShort = option.pszShortName != nullptr ? std::string(option.pszShortName) + ", " : "";
  return strShort + Written(option);
}

std::vector<std::string> SynopsisParts(CommandLineTable table, unsigned nForm, const std::string& strLead) {
  const CommandLineOption* pLead = FindOption(table, strLead);
  std::vector<std::string> vecParts = {pLead != nullptr ? Written(*pLead) : strLead};
  std::vector<int> vecGroupsWritten;
  for (const CommandLineOption* pOption : table) {
    if (!Takes(*pOption, nForm) || pOption == pLead || IsInsideOther(*pOption)) continue;
    std::string strPart;
    if (pOption->nGroup != 0) {
      if (std::find(vecGroupsWritten.begin(), vecGroupsWritten.end(), pOption->nGroup) != vecGroupsWritten.end())
        continue;
      vecGroupsWritten.push_back(pOption->nGroup);
      for (const CommandLineOption* pOther : table)
        if (Takes(*pOther, nForm) && pOther->nGroup == pOption->nGroup)
          strPart += (strPart.empty() ? "" : " | ") + WrittenShort(*pOther);
    } else {
      strPart = Written(*pOption);
    }
    for (const CommandLineOption* pWith : table)
      if (Takes(*pWith, nForm) && IsInsideOther(*pWith) && GoesWithNames(*pWith)[0] == pOption->pszName)
        strPart += " " + Bracketed(*pWith, Written(*pWith));
    vecParts.push_back(Bracketed(*pOption, strPart));
  }
  return vecParts;
}

std::string WrapParts(const std::string& strHead, const std::vector<std::string>& vecParts, std::size_t nColumns,
                      std::size_t nIndent) {
  std::string strText = strHead;
  std::size_t nLineStart = 0;
  for (const std::string& strPart : vecParts) {
    if (strText.size() - nLineStart + 1 + strPart.size() >= nColumns && strText.size() - nLineStart > nIndent) {
      strText += "\n";
      nLineStart = strText.size();
      strText += std::string(nIndent, ' ') + strPart;
    } else {
      strText += " " + strPart;
    }
  }
  return strText + "\n";
}

}  // namespace platform
