// The loop check: the directories of the walk whose subdirectories may be
// entered, each a level, and whether a subdirectory leads back to one of
// them. A level knows its directory's identity once some subdirectory below
// it has needed it.
#ifndef DIRPEEK_SEARCH_LOOP_CHECK_H_
#define DIRPEEK_SEARCH_LOOP_CHECK_H_

#include <cstddef>
#include <mutex>

#include "platform/win32.h"
#include "search/directory_identity.h"
#include "search/collector_calls.h"
#include "search/walk_rules.h"

// One directory of the walk whose subdirectories may be entered. It and the
// levels above it are the directories that a subdirectory must not lead back
// to.
struct WalkLevel {
  const WalkLevel* parent = nullptr;
  // Its directory part is its parent's followed by `name` and the separator; the
  // top's is `name` alone, the directory part as typed. The name is kept by
  // whoever made the level, for as long as the level lives.
  const char* name = nullptr;
  std::size_t nameLength = 0;
  std::size_t directoryLength = 0;  // of its whole directory part
  // Whether the walk came to it through a link or a junction, or lies below
  // one: there a plain subdirectory too can lead back (a link up to an
  // ancestor's parent leads back down to that ancestor).
  bool belowLink = false;
  // Whether Windows would read its path as another's outside the namespace
  // \\?\ (windowsChangesName, in path_text.h), for its own name or one
  // above it: its searches and identity go through the \\?\ form of its
  // full path.
  bool verbatim = false;
  // What joins the names below the top: '/', or '\\' below a directory part
  // in the \\?\ namespace (subdirectorySeparator, in platform_calls.h).
  char separator = '/';
  // Whether it is a link or a junction itself (a mounted folder too), which
  // may lead to another volume.
  bool link = false;
  // The offset its files' stamps take, by the volume that holds it: its
  // parent's, but at the top and below a link, where the walk asks the
  // volume (volume_stamps.h) before it reads the directory.
  StampOffset stamps = StampOffset::kOwn;

  // Its identity, read the first time a subdirectory below it needs it, by
  // whichever thread needs it first.
  enum class Identity : unsigned char { kUnread, kKnown, kUnknown };
  mutable std::mutex identityMutex;
  mutable Identity identityState = Identity::kUnread;
  mutable DirectoryIdentity identity{};
};

// Makes `level` the top, whose directory part is the `length` bytes at
// `directory`.
void makeTopLevel(WalkLevel& level, const char* directory, std::size_t length);
// Makes `level` the subdirectory `name` of `parent`, `link` when it is a link
// or a junction. Its directory part fits a path buffer, as the walk rules
// let in only such a subdirectory.
void makeLevel(WalkLevel& level, const WalkLevel& parent, const char* name, bool link);

// Writes the directory part of `level` at `path`, a buffer of MAX_PATH bytes,
// without a NUL; its length is level.directoryLength.
void writeDirectory(const WalkLevel& level, char* path);

// Writes the path that names `level`'s directory itself, its directory part
// followed by ".", at `path`, a buffer of MAX_PATH + 1 bytes, with its NUL:
// what the loop check and the volume's stamps open.
void writeDirectoryItself(const WalkLevel& level, char* path);

// Whether the subdirectory that `path` names, whose first `typedLength` bytes
// are typed text, leads back to `level` or a level above it: kPassOver when
// it does, kEnter when it does not, and kCannotTell when an identity could not
// be read for a lack of resources. It holds one handle open at a time, so the
// descent asks it once its own search is closed: then one descriptor beside
// the standard streams is enough.
// `verbatim` when that subdirectory is reached through the \\?\ form of its
// path (the level is, or its name is one that Windows changes).
SubdirectoryVerdict leadsBack(const char* path, const WalkLevel& level, std::size_t typedLength,
                              bool verbatim);

#endif  // DIRPEEK_SEARCH_LOOP_CHECK_H_
