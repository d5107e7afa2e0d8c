// How many columns of a terminal a character takes, where the C library does
// not say (Windows has no wcwidth).
#ifndef DIRPEEK_LISTING_CHARACTER_WIDTH_H_
#define DIRPEEK_LISTING_CHARACTER_WIDTH_H_

// 0 for a combining or enclosing mark, a format character or a medial or
// final Hangul jamo; 2 for an East Asian wide or fullwidth character; 1 for
// any other. For a printable `character`: controls are the caller's to
// tell apart.
int characterColumns(char32_t character);

#endif  // DIRPEEK_LISTING_CHARACTER_WIDTH_H_
