// How the port's find-file layer matches a final component against a name.
#ifndef DIRPEEK_PLATFORM_POSIX_WILDCARD_H_
#define DIRPEEK_PLATFORM_POSIX_WILDCARD_H_

// Whether `name` matches the wildcard `component`:
// - '*' matches any run of characters, the empty run included;
// - '?' matches exactly one character (a whole multibyte character);
// - ASCII letters match regardless of case; every other character only itself;
// - a component that ends in '.' and one or more '*' also matches whatever the
//   component without that ending matches, so "*.*" matches every name and
//   "a.*" matches "a".
bool matchesComponent(const char* component, const char* name);

#endif  // DIRPEEK_PLATFORM_POSIX_WILDCARD_H_
