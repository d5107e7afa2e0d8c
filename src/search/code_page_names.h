// An entry of the wide find calls (WIN32_FIND_DATAW) as the core takes it,
// in the ANSI code page exactly: a name that the code page cannot hold,
// which the A calls would give with '?' or a look-alike in place of what it
// lacks, comes as the entry's short name where the volume keeps one, and
// otherwise with a '?' (nameLost, platform_calls.h); a name that takes more
// bytes than a path holds is passed over. Windows only.
#ifndef DIRPEEK_SEARCH_CODE_PAGE_NAMES_H_
#define DIRPEEK_SEARCH_CODE_PAGE_NAMES_H_

#include <windows.h>

// The entry of `wide` in `record`; false when its name takes more bytes than
// a path holds.
bool findDataInCodePage(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA* record);

#endif  // DIRPEEK_SEARCH_CODE_PAGE_NAMES_H_
