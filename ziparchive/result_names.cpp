#include "ziparchive/archive.h"

const char* ResultName(int32_t result) {
  switch (result) {
    case ResultOk: return "ResultOk";
    case ResultNoDuplicate: return "ResultNoDuplicate";
    case ResultCannotOpenFile: return "ResultCannotOpenFile";
    case ResultUnpackFailed: return "ResultUnpackFailed";
    case ResultMoreData: return "ResultMoreData";
    case ResultBadLocalHeader: return "ResultBadLocalHeader";
    case ResultReadFailed: return "ResultReadFailed";
    case ResultBadLayout: return "ResultBadLayout";
    case ResultBadArgument: return "ResultBadArgument";
    case ResultWrongHandle: return "ResultWrongHandle";
    case ResultAlreadyOpen: return "ResultAlreadyOpen";
    case ResultNotDiskFile: return "ResultNotDiskFile";
    case ResultMemoryUnpackFailed: return "ResultMemoryUnpackFailed";
    default: return "unknown result";
  }
}
