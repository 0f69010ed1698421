// The shell completions the build wrote for zb-firmcast-cli, against the
// program's option and command tables: every public option and command is
// offered, no option the program keeps to itself is; bash reads the script,
// binds it to the program and completes the words a user types (commands,
// option names, files for a file's option, nothing for a number), driven
// through COMP_WORDS as bash's programmable completion drives it; zsh
// parses its script.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace {

std::string ReadText(const std::string& strPath) {
  std::ifstream file(strPath, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

struct ProgramRun {
  int nStatus = -1;  // the exit status, -1: did not run or ended by a signal
  std::string strOutput;
};

// Runs a program with these arguments and no environment but PATH; its
// standard output is collected, its standard error goes to the test's.
ProgramRun RunProgram(const std::vector<std::string>& vecArgs) {
  ProgramRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> vecArgv;
    for (const std::string& strArg : vecArgs) vecArgv.push_back(const_cast<char*>(strArg.c_str()));
    vecArgv.push_back(nullptr);
    char szPath[] = "PATH=/usr/bin:/bin";
    char* envp[] = {szPath, nullptr};
    ::execve(vecArgv[0], vecArgv.data(), envp);
    ::_exit(127);
  }
  ::close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) run.strOutput.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.nStatus = WEXITSTATUS(status);
  return run;
}

// The script's words: runs of letters, digits and "-", "_".
std::set<std::string> WordsOf(const std::string& strText) {
  std::set<std::string> words;
  std::string strWord;
  for (char c : strText + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
      strWord += c;
    } else if (!strWord.empty()) {
      words.insert(strWord);
      strWord.clear();
    }
  }
  return words;
}

std::vector<std::string> PublicNames() {
  std::vector<std::string> vecNames;
  for (const cli::CliOption& option : cli::CliOptionTable()) {
    if (!option.bPublic) continue;
    vecNames.push_back(option.pszName);
    if (option.pszShortName != nullptr) vecNames.push_back(option.pszShortName);
  }
  return vecNames;
}

class CompletionScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strBash = ReadText(FIRMCAST_BASH_COMPLETION);
    m_strZsh = ReadText(FIRMCAST_ZSH_COMPLETION);
    ASSERT_FALSE(m_strBash.empty()) << FIRMCAST_BASH_COMPLETION;
    ASSERT_FALSE(m_strZsh.empty()) << FIRMCAST_ZSH_COMPLETION;
    char szTemplate[] = "/tmp/completions-test.XXXXXX";
    ASSERT_NE(::mkdtemp(szTemplate), nullptr);
    m_dir = szTemplate;
    // Files to offer, one with a blank in its name, and a folder.
    for (const char* pszName : {"routers.txt", "report.jsonl", "site list.txt"}) std::ofstream(m_dir / pszName) << "x";
    std::filesystem::create_directory(m_dir / "reports");
  }
  void TearDown() override {
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
  }

  // What bash offers for the last of these words after the program's name,
  // sorted. The words are COMP_WORDS as bash splits the line: by default
  // "--report=FILE" is three words, "--report", "=" and "FILE".
  std::vector<std::string> Complete(const std::vector<std::string>& vecWords) {
    std::vector<std::string> vecArgs = {"/bin/bash", "--norc", "--noprofile", "-c",
                                        "source \"$1\" || exit 3\n"
                                        "cd \"$2\" || exit 3\n"
                                        "shift 2\n"
                                        "COMP_WORDS=(zb-firmcast-cli \"$@\")\n"
                                        "COMP_CWORD=$#\n"
                                        "COMP_LINE=\"${COMP_WORDS[*]}\"\n"
                                        "COMP_POINT=${#COMP_LINE}\n"
                                        "_zb_firmcast_cli zb-firmcast-cli \"${COMP_WORDS[COMP_CWORD]}\" "
                                        "\"${COMP_WORDS[COMP_CWORD - 1]}\" || exit 4\n"
                                        "((${#COMPREPLY[@]} == 0)) || printf '%s\\n' \"${COMPREPLY[@]}\"\n",
                                        "completion-driver", FIRMCAST_BASH_COMPLETION, m_dir.string()};
    vecArgs.insert(vecArgs.end(), vecWords.begin(), vecWords.end());
    const ProgramRun run = RunProgram(vecArgs);
    EXPECT_EQ(run.nStatus, 0) << "bash could not run the completion";
    std::vector<std::string> vecReply;
    std::istringstream lines(run.strOutput);
    for (std::string strLine; std::getline(lines, strLine);) vecReply.push_back(strLine);
    std::sort(vecReply.begin(), vecReply.end());
    return vecReply;
  }

  std::string m_strBash;
  std::string m_strZsh;
  std::filesystem::path m_dir;
};

TEST_F(CompletionScripts, OfferEveryPublicOptionAndCommandAndNoHiddenOption) {
  for (const std::string* pScript : {&m_strBash, &m_strZsh}) {
    const std::set<std::string> words = WordsOf(*pScript);
    for (const std::string& strName : PublicNames()) EXPECT_TRUE(words.count(strName)) << strName;
    for (const cli::CliCommand& command : cli::CliCommandTable()) EXPECT_TRUE(words.count(command.pszName)) << command.pszName;
    for (const cli::CliOption& option : cli::CliOptionTable()) {
      if (option.bPublic) continue;
      EXPECT_EQ(pScript->find(option.pszName), std::string::npos) << option.pszName;
    }
  }
}

TEST_F(CompletionScripts, BashReadsTheScriptAndBindsItToTheProgram) {
  const ProgramRun run = RunProgram({"/bin/bash", "--norc", "--noprofile", "-c", "source \"$1\" && complete -p zb-firmcast-cli",
                              "completion-driver", FIRMCAST_BASH_COMPLETION});
  EXPECT_EQ(run.nStatus, 0);
  EXPECT_EQ(run.strOutput, "complete -F _zb_firmcast_cli zb-firmcast-cli\n");
}

TEST_F(CompletionScripts, ZshParsesItsScript) {
  if (!std::filesystem::exists("/usr/bin/zsh")) GTEST_SKIP() << "no zsh here (scripts/install-deps.sh installs it)";
  const ProgramRun run = RunProgram({"/usr/bin/zsh", "-n", FIRMCAST_ZSH_COMPLETION});
  EXPECT_EQ(run.nStatus, 0);
  EXPECT_EQ(m_strZsh.rfind("#compdef zb-firmcast-cli\n", 0), 0u) << "zsh's compinit finds a completion by its first line";
}

// Each public option's full name, and every shorter beginning of it that
// starts with "--", completes to the names of the table that begin so.
TEST_F(CompletionScripts, BashCompletesEveryOptionNameFromTheTable) {
  const std::vector<std::string> vecNames = PublicNames();
  for (const std::string& strName : vecNames) {
    for (std::size_t nLength : {std::size_t{3}, strName.size() - 1, strName.size()}) {
      if (strName.rfind("--", 0) != 0 || nLength < 3 || nLength > strName.size()) continue;
      const std::string strTyped = strName.substr(0, nLength);
      std::vector<std::string> vecExpected;
      for (const std::string& strOther : vecNames)
        if (strOther.rfind(strTyped, 0) == 0) vecExpected.push_back(strOther);
      std::sort(vecExpected.begin(), vecExpected.end());
      EXPECT_EQ(Complete({"upgrade", strTyped}), vecExpected) << strTyped;
    }
  }
  for (const cli::CliOption& option : cli::CliOptionTable()) {
    if (option.bPublic) continue;
    EXPECT_TRUE(Complete({"upgrade", option.pszName}).empty()) << option.pszName;
  }
}

TEST_F(CompletionScripts, BashCompletesCommandsFilesAndNoNumbers) {
  using Words = std::vector<std::string>;
  const Words files = {"report.jsonl", "reports", "routers.txt", "site list.txt"};
  struct Case {
    Words typed;
    Words offered;
  };
  const Case cases[] = {
      {{"up"}, {"upgrade"}},
      {{"--can"}, {"--canary"}},
      {{""}, {"check", "report", "upgrade"}},
      {{"-q", "c"}, {"check"}},
      // The command is there: an address follows, nothing to offer.
      {{"upgrade", ""}, {}},
      {{"check", "--routers", "sites.txt", "u"}, {}},
      // Files for a file's value, as the next word or after "=" (bash makes
      // "=" a word of its own).
      {{"upgrade", "--report", ""}, files},
      {{"upgrade", "--report", "rep"}, {"report.jsonl", "reports"}},
      {{"upgrade", "--report", "=", ""}, files},
      {{"upgrade", "--report", "=", "ro"}, {"routers.txt"}},
      {{"check", "--routers", "s"}, {"site list.txt"}},
      {{"upgrade", "--password-file", "r"}, {"report.jsonl", "reports", "routers.txt"}},
      {{"upgrade", "--routers", "x", "--resume", "rep"}, {"report.jsonl", "reports"}},
      // Without "=" among the word breaks the option and its value are one word.
      {{"upgrade", "--report=ro"}, {"--report=routers.txt"}},
      // Numbers, shares and times are not completed.
      {{"upgrade", "--jobs", ""}, {}},
      {{"upgrade", "--jobs", "=", ""}, {}},
      {{"upgrade", "--max-failures", ""}, {}},
      {{"upgrade", "--stop-starting-at", ""}, {}},
      {{"upgrade", "--timeout", "1"}, {}},
      // A value taken is no command, and options go on after it.
      {{"--jobs", "4", "u"}, {"upgrade"}},
      {{"--jobs", "=", "4", "--tim"}, {"--timeout"}},
      {{"--report", "out.jsonl", ""}, {"check", "report", "upgrade"}},
      // --verify's seconds may be left out: the next word may be anything.
      {{"--verify", "up"}, {"upgrade"}},
      {{"--verify", "60", "up"}, {"upgrade"}},
      {{"upgrade", "--verify", "--rest"}, {"--restore-tftp-host"}},
      // After "--" no word is an option.
      {{"--", "--"}, {}},
      {{"--", "up"}, {"upgrade"}},
      {{"upgrade", "--", "--"}, {}},
      // The options the program keeps to itself (--child, --cleanup-only).
      {{"upgrade", "--ch"}, {}},
      {{"upgrade", "--cl"}, {}},
  };
  for (const Case& c : cases) {
    Words expected = c.offered;
    std::sort(expected.begin(), expected.end());
    std::string strTyped;
    for (const std::string& strWord : c.typed) strTyped += "[" + strWord + "]";
    EXPECT_EQ(Complete(c.typed), expected) << strTyped;
  }
}

}  // namespace
