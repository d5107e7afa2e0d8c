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

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One element of the converted component, a wildcard or one character of the
// component's text, and what it does where it meets the name: which kinds of
// character it takes and may take more after (a star's run), which it takes
// as its last, and where it may take nothing and be passed over.
struct WildcardToken {
  unsigned char goesOn;
  unsigned char ends;
  unsigned char takesNone;
  unsigned char length;  // bytes of the character it takes, 0 for a wildcard
  std::uint32_t offset;  // where that character is in the component
};

// A final component converted once, for a search to match each of its names
// against. The components the walk passes most are answered by their shape:
// a run of '*' alone or with ".*" after it ("*", "**", "*.*") matches every
// name, "*." the names with no dot or whose last dot ends them, and a run
// with a plain tail that begins with a dot ("*.txt", "**.tar.gz") the names
// that end in the tail. Any other is matched in one pass over the name's
// characters against the set of places in the converted component that the
// name so far can have reached: for up to 64 places (63 tokens), the bits of
// one word, moved on by each character with a few operations whatever the
// wildcards; for longer components, one flag a place. Only a component with
// a DOS_STAR, which tells the name's last dot from the others, has the name
// looked through for its last dot first.
struct CompiledComponent {
  enum class Way : unsigned char { kNothing, kItself, kEvery, kNoDot, kTail, kPlaces, kLongPlaces };
  Way way = Way::kNothing;
  // kItself: the name ("." or ".."); kTail: the tail; otherwise the component,
  // whose characters the tokens take.
  std::string text;
  std::vector<WildcardToken> tokens;
  // kPlaces, one bit a place, place i being before token i. The places whose
  // token stays there on taking a character that is not a dot, a dot that is
  // not the name's last, and the last dot; those whose token takes the
  // name's last dot and moves on; those whose token may be passed over before
  // a character that is not a dot, a dot, and the name's end; those whose
  // token takes a character of more than one byte, and those whose token
  // takes any such character; and for each byte that is a character of its
  // own, the places whose token takes it and moves on (256 words, made for
  // kPlaces alone: a search compiles its component once, and most
  // components take another way).
  bool lastDotMatters = false;  // the name's last dot is not taken as the others are
  std::uint64_t stayOther = 0;
  std::uint64_t stayDot = 0;
  std::uint64_t stayLastDot = 0;
  std::uint64_t takeLastDot = 0;
  std::uint64_t skipOther = 0;
  std::uint64_t skipDot = 0;
  std::uint64_t skipEnd = 0;
  std::uint64_t multibyte = 0;
  std::uint64_t takeAnyOther = 0;
  std::unique_ptr<std::uint64_t[]> take;
};

// Converts `component` by the rules above, for matchesName. Throws
// std::bad_alloc when memory runs out.
CompiledComponent compileComponent(const char* component);

// Whether `name` matches the compiled component, by the rules above. Its
// work is all on the name's characters: the time is the name's length (times
// the component's for one of more than 64 places), nothing is tried twice,
// and it takes no memory but for a component longer than MAX_PATH bytes.
bool matchesName(const CompiledComponent& compiled, const char* name);

#endif  // DIRPEEK_PLATFORM_POSIX_WILDCARD_H_
