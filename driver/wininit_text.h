// The text side of removal at restart on the old platform family: the lines
// of "wininit.ini" in, the lines with our delete instructions out. No file
// is touched here.
#pragma once

#include "driver/text_buffer.h"

// Paths to delete at restart, in order: packed NUL-terminated strings.
struct PathList {
  TextBuffer packed;
  size_t count = 0;
};

bool AppendPath(PathList* list, const char* path);
// The path after `current` (the first when `current` is none), or none.
const char* NextPath(const PathList* list, const char* current);
void FreePathList(PathList* list);

// Calls `take(line, length, context)` for each line of `text`, which ends at
// its first NUL. Lines end at CR LF, a lone CR or a lone LF; the terminator
// is not part of the line; a last line without one still counts.
void ForEachIniLine(const char* text, void (*take)(const char* line, size_t length, void* context), void* context);

// The new content of "wininit.ini": every line of `existing` (none: no file)
// in order, each ended by CR LF; "NUL=" plus each path of `removal` right
// after the first line that reads "[rename]" in any letter case; and, when
// there is no such line, "[rename]", the "NUL=" lines and an empty line at
// the end. False when memory ran out.
bool AddRenameSection(const char* existing, const PathList& removal, TextBuffer* out);
