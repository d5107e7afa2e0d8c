// How the port's find-file layer matches a final component against a name:
// as FindFirstFileExA and the file system below it match on Windows.
//
// FindFirstFileExA takes the final component of its search path through
// Win32 path normalisation ("Naming Files, Paths, and Namespaces"), converts
// its '*', '?' and '.' into the file system's MS-DOS wildcards (the rules the
// CIFS documentation gives for MS-DOS wildcard semantics, and the .NET team's
// "Wildcards in Windows"), and the file system matches each name against the
// result as the FsRtlIsNameInExpression reference documents (the same
// algorithm as [MS-FSA] 2.1.4.4). Where the documents leave a point open,
// the rules below are those of the answers Windows was recorded to give.
// Here, in that order:
//
// Normalisation
// - "." and ".." stay as they are. Otherwise the component's trailing dots
//   and blanks are all dropped ("x.txt." and "x.txt " are "x.txt"). Where it
//   ended in a dot and what is left holds a wildcard ('*', '?', '<', '>' or
//   '"'), one dot is put back: "* .", "*.." and "*. ." are "*.", but "*. "
//   and "* . " are "*". A component left empty matches nothing.
//
// Conversion
// - '*' directly followed by '.' becomes DOS_STAR; any other '*' stays '*',
//   so a run of them stays a run: "**." is '*', DOS_STAR and DOS_DOT.
// - '?' becomes DOS_QM.
// - '.' followed by '*' or '?', or at the end, becomes DOS_DOT; any other '.'
//   is a plain dot.
// - '<', '>' and '"' are DOS_STAR, DOS_QM and DOS_DOT as typed: Windows hands
//   them to the file system, which takes them for its wildcards.
//
// Matching, on whole characters (a trail byte is never a wildcard or a dot),
// of the whole name; an empty name matches nothing:
// - '*' matches any run of characters, the empty run included;
// - DOS_STAR matches any run of characters "until encountering and matching
//   the final ." of the name: it may take the name's last dot as the last
//   character of its run, but no character after it ("*.txt" matches
//   "a.b.txt", "*." the names without a dot, "ab<exe" matches "ab.exe";
//   "<" does not match "a.a", but "<<" does, its first taking "a.");
// - DOS_QM matches one character that is not a dot, or none where the name
//   has a dot or has ended; so a run of them takes what it can before a dot
//   ("file?.txt" matches "file.txt" and "file1.txt", and "TEM?????.???"
//   matches "temp.txt");
// - DOS_DOT matches a dot, or nothing at the end of the name ("a.*" matches
//   "a", "a.b" and "a.b.txt"; "**." matches every name);
// - ASCII letters match regardless of case; every other character matches
//   only itself, byte for byte.
//
// What the port cannot have: a pattern on Windows also matches a file by its
// 8.3 short name, where the volume keeps them.
#ifndef DIRPEEK_PLATFORM_POSIX_WILDCARD_H_
#define DIRPEEK_PLATFORM_POSIX_WILDCARD_H_

// Whether `name` matches the final component `component`, by the rules above.
// It follows, character by character of the name, every place in the
// converted component that the name so far can have reached: the time is the
// name's length times the component's, whatever the wildcards, and nothing is
// tried twice.
bool matchesComponent(const char* component, const char* name);

#endif  // DIRPEEK_PLATFORM_POSIX_WILDCARD_H_
