/*
 * Builds the new text of wininit.ini. ForEachIniLine splits the existing text into lines, and
 * TakeLine copies each one with CR LF. The "NUL=" line for each path of a PathList goes right
 * after the first "[rename]" header, or into a new section at the end. A PathList packs its paths
 * one after another as NUL-terminated strings in a single TextBuffer, and NextPath walks them.
 * Failures collect in Rewrite::ok, so once memory runs out every later append is skipped.
 */
#include "driver/wininit_text.h"

#include <cstring>

#include "common/ascii.h"

namespace {

const char kLineEnd[] = "\r\n";
const char kSection[] = "[rename]";
const char kDeletePrefix[] = "NUL=";

bool IsRenameSection(const char* line, size_t length) { return EqualIgnoringAsciiCase(line, length, kSection); }

struct Rewrite {
  const PathList* removal;
  TextBuffer* out;
  bool inserted;
  bool ok;
};

void AppendLine(Rewrite* r, const char* line, size_t length) {
  r->ok = r->ok && AppendBytes(r->out, line, length) && AppendText(r->out, kLineEnd);
}

void AppendDeleteLines(Rewrite* r) {
  for (const char* path = NextPath(r->removal, nullptr); path; path = NextPath(r->removal, path)) {
    r->ok = r->ok && AppendText(r->out, kDeletePrefix) && AppendText(r->out, path) && AppendText(r->out, kLineEnd);
  }
  r->inserted = true;
}

void TakeLine(const char* line, size_t length, void* context) {
  Rewrite* r = static_cast<Rewrite*>(context);
  AppendLine(r, line, length);
  // Only the first section receives the lines; a later one is copied as it is.
  if (!r->inserted && r->removal->count > 0 && IsRenameSection(line, length)) AppendDeleteLines(r);
}

}  // namespace

bool AppendPath(PathList* list, const char* path) {
  if (!AppendBytes(&list->packed, path, std::strlen(path) + 1)) return false;
  list->count++;
  return true;
}

const char* NextPath(const PathList* list, const char* current) {
  if (list->count == 0) return nullptr;
  if (!current) return list->packed.data;
  const char* next = current + std::strlen(current) + 1;
  // The next string starts past current's NUL, and the list ends where the packed length does.
  // With "a\0bc\0" (length 5), the step after "bc" reaches offset 5, so the result is none.
  return next < list->packed.data + list->packed.length ? next : nullptr;
}

void FreePathList(PathList* list) {
  FreeTextBuffer(&list->packed);
  list->count = 0;
}

void ForEachIniLine(const char* text, void (*take)(const char* line, size_t length, void* context), void* context) {
  const char* start = text;
  const char* p = text;
  while (*p) {
    if (*p == '\r' || *p == '\n') {
      take(start, static_cast<size_t>(p - start), context);
      // A CR LF pair is a single terminator. A lone CR or a lone LF is one too, so "a\r\n\nb"
      // yields "a", "" and "b".
      p += (p[0] == '\r' && p[1] == '\n') ? 2 : 1;
      start = p;
    } else {
      ++p;
    }
  }
  if (p > start) take(start, static_cast<size_t>(p - start), context);
}

bool AddRenameSection(const char* existing, const PathList& removal, TextBuffer* out) {
  Rewrite r{&removal, out, false, true};
  if (existing) ForEachIniLine(existing, TakeLine, &r);
  if (!r.inserted && removal.count > 0) {
    AppendLine(&r, kSection, sizeof kSection - 1);
    AppendDeleteLines(&r);
    AppendLine(&r, "", 0);
  }
  // An empty result still needs a terminated buffer for the caller to write.
  return r.ok && (out->data || AppendBytes(out, "", 0));
}
