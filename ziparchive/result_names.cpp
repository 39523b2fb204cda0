// Each result code of the handle interface with its name, for scripts, and
// its sentence, for people: the one place they are worded.
#include "ziparchive/archive.h"

namespace {

// Pairs a result code with its script name and its sentence.
struct ResultWords {
  int32_t result;
  const char* name;
  const char* sentence;
};

// Order does not matter for lookup, but WordsOf takes the first entry for a code, so a code listed
// twice would only ever show its first wording.
constexpr ResultWords kResultWords[] = {
    {ResultOk, "ResultOk", "it succeeded"},
    {ResultNoDuplicate, "ResultNoDuplicate", "its file handle cannot be duplicated"},
    {ResultCannotOpenFile, "ResultCannotOpenFile",
     "the file cannot be opened or created, or holds no archive this reader accepts"},
    {ResultUnpackFailed, "ResultUnpackFailed",
     "its data are corrupt, cut short or fail their CRC-32, or writing them failed"},
    {ResultMoreData, "ResultMoreData", "more data follow than the memory target holds"},
    {ResultBadLocalHeader, "ResultBadLocalHeader",
     "its local header cannot be read or disagrees with its central record"},
    {ResultReadFailed, "ResultReadFailed",
     "its central record or local extra field cannot be read, or its name is too long"},
    {ResultBadLayout, "ResultBadLayout", "its entries overlap or run past its data"},
    {ResultEncrypted, "ResultEncrypted", "it is encrypted, and this reader does not decrypt"},
    {ResultBadArgument, "ResultBadArgument", "an argument is wrong: none given, an unknown mode or an index out of range"},
    {ResultWrongHandle, "ResultWrongHandle", "the handle is not one that OpenArchive made"},
    {ResultAlreadyOpen, "ResultAlreadyOpen", "the archive object is open already"},
    {ResultNotDiskFile, "ResultNotDiskFile", "not a disk file"},
    {ResultMemoryUnpackFailed, "ResultMemoryUnpackFailed", "its data are corrupt, cut short or fail their CRC-32"},
};

// A linear scan over a handful of entries returns null for any code the table lacks.
const ResultWords* WordsOf(int32_t result) {
  for (const ResultWords& words : kResultWords) {
    if (words.result == result) return &words;
  }
  return nullptr;
}

}  // namespace

const char* ResultName(int32_t result) {
  const ResultWords* words = WordsOf(result);
  // A code missing from the table gets a fixed fallback string instead of null, so callers can
  // print the result without checking it first.
  return words ? words->name : "unknown result";
}

const char* ResultSentence(int32_t result) {
  const ResultWords* words = WordsOf(result);
  // Unknown codes get their own fallback sentence, so ResultSentence also never returns null.
  return words ? words->sentence : "the result is unknown";
}
