// A sentence with its words filled in, for texts in more than one language:
// "{1}", "{2}"... stand for the words given, in whatever order the
// language puts them ("{1} 行目", "line {1}").
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// strPattern with each "{N}" (N from 1 to 9) replaced by the Nth word; a
// "{N}" past the words given stays as it is.
std::string FillIn(std::string_view strPattern, std::initializer_list<std::string> words);
