#include "texts/fill_in.h"

std::string FillIn(std::string_view strPattern, std::initializer_list<std::string> words) {
  std::string strText;
  for (std::size_t i = 0; i < strPattern.size(); ++i) {
    const bool bPlace = i + 2 < strPattern.size() && strPattern[i] == '{' && strPattern[i + 2] == '}' &&
                        strPattern[i + 1] >= '1' && static_cast<std::size_t>(strPattern[i + 1] - '1') < words.size();
    if (bPlace) {
      strText += *(words.begin() + (strPattern[i + 1] - '1'));
      i += 2;
    } else {
      strText += strPattern[i];
    }
  }
  return strText;
}
