/*
 * Checks the payload naming rules against a shared table of names and against entries built by
 * hand. Table lines whose verdict is a plain word are judged one by one with JudgeEntry; lines
 * whose verdict has a colon form groups that PayloadNames must or must not find alike. Further
 * tests cover where a pair of alike names is found, which entry counts as the setup program, when
 * wide calls are needed, how the name length limit follows the working directory, and that every
 * fault has a sentence of its own.
 */
#include "payload/payload_policy.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/payload_name_cases.h"
#include "ziparchive/name_rules.h"

namespace {

// The working directory the table's lengths are judged for.
constexpr size_t kDirectoryLength = 60;

// Action is checked before fault, so Unpack and Skip never reach the switch; an unknown fault
// gives "?", which no table line expects.
const char* VerdictWord(EntryVerdict verdict) {
  if (verdict.action == EntryAction::Unpack) return "unpack";
  if (verdict.action == EntryAction::Skip) return "skip";
  switch (verdict.fault) {
    case EntryFault::Empty: return "empty";
    case EntryFault::ParentStep: return "parent";
    case EntryFault::Colon: return "colon";
    case EntryFault::Device: return "device";
    case EntryFault::TrailingDotOrSpace: return "trailing";
    case EntryFault::Reserved: return "reserved";
    case EntryFault::NotUtf8: return "not-utf8";
    case EntryFault::TooManyBytes: return "too-many-bytes";
    case EntryFault::TooLong: return "too-long";
    default: return "?";
  }
}

// An entry with a UTF-8 name that is not a directory, as most table names are judged.
PayloadEntry Utf8File(const std::string& name) { return PayloadEntry{name.c_str(), NameUtf8, false}; }

class PayloadPolicyTable : public ::testing::Test {
 protected:
  void SetUp() override {
    cases_ = fixtures::ReadNameCases("payload_names.txt");
    // ASSERT stops the test here, so the tests below never run on an empty table.
    ASSERT_FALSE(cases_.empty()) << "payload_names.txt is not beside the tests";
  }
  std::vector<fixtures::NameCase> cases_;
};

TEST_F(PayloadPolicyTable, EachNameHasItsVerdict) {
  for (const auto& c : cases_) {
    // Verdicts with a colon ("alike:" or "distinct:" labels) name groups for the next test, not a
    // single verdict.
    if (c.verdict.find(':') != std::string::npos) continue;
    EXPECT_STREQ(VerdictWord(JudgeEntry(Utf8File(c.name), kDirectoryLength)), c.verdict.c_str())
        << "line " << c.line;
  }
}

TEST_F(PayloadPolicyTable, NamesAreAlikeAsWindowsComparesThem) {
  // Names are grouped by their whole label, so each label makes one payload of its own.
  std::map<std::string, std::vector<std::string>> groups;
  for (const auto& c : cases_) {
    if (c.verdict.find(':') != std::string::npos) groups[c.verdict].push_back(c.name);
  }
  ASSERT_FALSE(groups.empty());
  for (const auto& group : groups) {
    PayloadNames names;
    for (const std::string& name : group.second) names.Add(Utf8File(name));
    // 99 lies beyond any group's size, so the checks below show that Check set both indexes, as
    // positions in Add order.
    size_t first = 99, second = 99;
    bool alike = names.Check(&first, &second) == PayloadFault::NamesAlike;
    // A group must be found alike exactly when its label starts with "alike:"; rfind at position 0
    // tests the prefix.
    EXPECT_EQ(alike, group.first.rfind("alike:", 0) == 0) << group.first;
    if (alike) {
      EXPECT_LT(first, second) << group.first;
      EXPECT_LT(second, group.second.size()) << group.first;
    }
  }
}

// Everything the table unpacks, and every name of the distinct groups, in
// one payload with the setup program: what the end-to-end test packs.
TEST_F(PayloadPolicyTable, TheUnpackedNamesMakeOnePayload) {
  PayloadNames names;
  // The setup program is added first; without it Check would report NoSetupProgram instead of
  // None.
  names.Add(Utf8File("qxsetup.exe"));
  for (const auto& c : cases_) {
    if (c.verdict == "unpack" || c.verdict.rfind("distinct:", 0) == 0) names.Add(Utf8File(c.name));
  }
  size_t first = 0, second = 0;
  EXPECT_EQ(names.Check(&first, &second), PayloadFault::None) << first << " and " << second;
}

// file0.txt to file2999.txt take indexes 0 to 2999, qxsetup.exe 3000 and FILE17.TXT 3001, which
// matches file17.txt when case is ignored: first 17, second 3001.
TEST(PayloadPolicy, TheNamesAlikeAreFoundAmongManyWhereverTheyStand) {
  PayloadNames names;
  std::vector<std::string> many;
  for (int i = 0; i < 3000; ++i) many.push_back("file" + std::to_string(i) + ".txt");
  many.push_back("qxsetup.exe");
  many.push_back("FILE17.TXT");
  for (const std::string& name : many) names.Add(Utf8File(name));
  size_t first = 0, second = 0;
  ASSERT_EQ(names.Check(&first, &second), PayloadFault::NamesAlike);
  EXPECT_EQ(first, 17u);
  EXPECT_EQ(second, 3001u);
}

// counted and fault can disagree: a directory entry named qxsetup.exe is counted as found, yet the
// payload still fails because a directory is not unpacked. A trailing slash, a subfolder, a
// trailing dot or full-width letters make no match.
TEST(PayloadPolicy, TheSetupProgramMustBeUnpackedForThePayloadToPass) {
  struct {
    PayloadEntry setup;
    bool counted;  // what the installer's run counts as found
    PayloadFault fault;
  } cases[] = {
      {{"qxsetup.exe", NameUtf8, false}, true, PayloadFault::None},
      {{"QXSETUP.EXE", NameCodePage, false}, true, PayloadFault::None},
      {{"qxsetup.exe", NameCodePage, true}, true, PayloadFault::NoSetupProgram},  // a directory entry
      {{"qxsetup.exe/", NameUtf8, false}, false, PayloadFault::NoSetupProgram},
      {{"bin/qxsetup.exe", NameUtf8, false}, false, PayloadFault::NoSetupProgram},
      {{"qxsetup.exe.", NameUtf8, false}, false, PayloadFault::NoSetupProgram},
      {{"ｑｘｓｅｔｕｐ.ｅｘｅ", NameUtf8, false}, false, PayloadFault::NoSetupProgram},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesSetupProgram(c.setup), c.counted) << c.setup.name;
    PayloadNames names;
    // readme.txt comes first, so the setup program is never the payload's only entry.
    names.Add(PayloadEntry{"readme.txt", NameCodePage, false});
    names.Add(c.setup);
    size_t first = 0, second = 0;
    EXPECT_EQ(names.Check(&first, &second), c.fault) << c.setup.name;
  }
}

TEST(PayloadPolicy, CodePageNamesKeepTheAnsiCallsAndAreNotPortable) {
  PayloadEntry ascii{"readme.txt", NameCodePage, false};
  PayloadEntry legacy{"M\xfcller.txt", NameCodePage, false};
  PayloadEntry utf8{"M\xc3\xbcller.txt", NameUtf8, false};
  PayloadEntry flaggedAscii{"readme.txt", NameUtf8, false};
  // Wide calls are needed only for a UTF-8 name with non-ASCII bytes; an ASCII name flagged UTF-8
  // stays on the ANSI calls, and a code-page name with bytes above ASCII is the one that is not
  // portable.
  EXPECT_FALSE(NeedsWideCalls(ascii));
  EXPECT_FALSE(NeedsWideCalls(legacy));
  EXPECT_TRUE(NeedsWideCalls(utf8));
  EXPECT_FALSE(NeedsWideCalls(flaggedAscii));
  EXPECT_TRUE(HasPortableName(ascii));
  EXPECT_FALSE(HasPortableName(legacy));
  EXPECT_TRUE(HasPortableName(utf8));
  // A code-page name is counted in bytes, as the ANSI calls count it.
  std::string atLimit(LongestName(kDirectoryLength), 'a');
  EXPECT_EQ(JudgeEntry(PayloadEntry{atLimit.c_str(), NameCodePage, false}, kDirectoryLength).action, EntryAction::Unpack);
  std::string past = atLimit + "a";
  EXPECT_EQ(JudgeEntry(PayloadEntry{past.c_str(), NameCodePage, false}, kDirectoryLength).fault, EntryFault::TooLong);
}

TEST(PayloadPolicy, TheLimitFollowsTheWorkingDirectory) {
  // Directory length and name limit add up to 258: 60 gives 198 and 20 gives 238, while MAX_PATH
  // gives 0 rather than going below it.
  EXPECT_EQ(LongestName(60), 198u);
  EXPECT_EQ(LongestName(20), 238u);
  EXPECT_EQ(LongestName(MAX_PATH), 0u);
}

// Each verdict is told in a sentence of its own, never the fallback.
TEST(PayloadPolicy, EachFaultHasASentenceOfItsOwn) {
  // Entry and payload sentences share one set, so no sentence may repeat across the two enums
  // either.
  std::set<std::string> told;
  // Every integer from None to TooLong is cast to EntryFault; -1 gives the fallback sentence that
  // each real one must differ from.
  for (int fault = static_cast<int>(EntryFault::None); fault <= static_cast<int>(EntryFault::TooLong); ++fault) {
    std::string sentence = EntryFaultSentence(static_cast<EntryFault>(fault));
    EXPECT_NE(sentence, EntryFaultSentence(static_cast<EntryFault>(-1))) << fault;
    EXPECT_TRUE(told.insert(sentence).second) << sentence;
  }
  for (PayloadFault fault : {PayloadFault::None, PayloadFault::NoSetupProgram, PayloadFault::NamesAlike,
                             PayloadFault::OutOfMemory}) {
    std::string sentence = PayloadFaultSentence(fault);
    EXPECT_NE(sentence, PayloadFaultSentence(static_cast<PayloadFault>(-1)));
    EXPECT_TRUE(told.insert(sentence).second) << sentence;
  }
  // The sentence is built around kSetupProgramName, so it names whatever that constant holds.
  EXPECT_EQ(std::string(PayloadFaultSentence(PayloadFault::NoSetupProgram)),
            std::string("it holds no ") + kSetupProgramName + ", the program the installer starts");
}

}  // namespace
