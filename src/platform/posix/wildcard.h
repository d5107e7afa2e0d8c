// How the port's find-file layer matches a final component against a name:
// as FindFirstFileExA and the file system below it match on Windows.
//
// FindFirstFileExA takes the final component of its search path through
// Win32 path normalisation ("Naming Files, Paths, and Namespaces"), converts
// its '*', '?' and '.' into the file system's MS-DOS wildcards (the rules the
// CIFS documentation gives for MS-DOS wildcard semantics, and the .NET team's
// "Wildcards in Windows"), and the file system matches each name against the
// result as FsRtlIsNameInExpression documents (the same algorithm as
// [MS-FSA] 2.1.4.4). Here, in that order:
//
// Normalisation
// - "." and ".." stay as they are. Otherwise the component's trailing dots
//   and blanks are dropped ("x.txt." and "x.txt " are "x.txt"), but for a dot
//   that directly follows a '*': the conversion uses it ("*." and "*. ." are
//   "*."). A component left empty matches nothing.
//
// Conversion
// - A run of '*' counts as one '*' ("**." is "*.").
// - '*' directly followed by '.' becomes DOS_STAR; any other '*' stays '*'.
// - '?' becomes DOS_QM.
// - '.' followed by '*' or '?', or at the end, becomes DOS_DOT; any other '.'
//   is a plain dot.
// - '<', '>' and '"' are DOS_STAR, DOS_QM and DOS_DOT as typed: Windows hands
//   them to the file system, which takes them for its wildcards.
//
// Matching, on whole characters (a trail byte is never a wildcard or a dot),
// of the whole name; an empty name matches nothing:
// - '*' matches any run of characters, the empty run included;
// - DOS_STAR matches any run of characters that does not take the name's last
//   dot ("*.txt" matches "a.b.txt"; "*." matches the names without a dot);
// - DOS_QM matches one character that is not a dot; where the name has a dot
//   or has ended, the whole run of DOS_QMs it begins matches nothing
//   ("file?.txt" matches "file.txt" and "file1.txt", and "TEM?????.???"
//   matches "temp.txt");
// - DOS_DOT matches a dot, or nothing at the end of the name ("a.*" matches
//   "a", "a.b" and "a.b.txt");
// - ASCII letters match regardless of case; every other character matches
//   only itself, byte for byte.
//
// What the port cannot have: a pattern on Windows also matches a file by its
// 8.3 short name, where the volume keeps them.
#ifndef DIRPEEK_PLATFORM_POSIX_WILDCARD_H_
#define DIRPEEK_PLATFORM_POSIX_WILDCARD_H_

// Whether `name` matches the final component `component`, by the rules above.
// The commonest components ("*", "*.*", "*.", "*.txt", "**.txt") take a shortcut
// that gives the same answer.
bool matchesComponent(const char* component, const char* name);

// The same without the shortcuts: every component converted and matched in
// full, for the tests that hold the shortcuts to it.
bool matchesComponentInFull(const char* component, const char* name);

#endif  // DIRPEEK_PLATFORM_POSIX_WILDCARD_H_
