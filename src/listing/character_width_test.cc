#include "listing/character_width.h"

#include <gtest/gtest.h>

// Characters at the edges of the tables' ranges and of the planes, each with
// the columns a terminal gives it.
TEST(CharacterColumns, MarksTakeNoneAndEastAsianWideTakeTwo) {
  const struct {
    char32_t character;
    int columns;
  } cases[] = {
      {U' ', 1},          {U'~', 1},          {U'\u00a0', 1},     {U'\u00ad', 1},  // soft hyphen
      {U'\u00e9', 1},     {U'\u02ff', 1},     {U'\u0300', 0},     {U'\u0301', 0},
      {U'\u036f', 0},     {U'\u0370', 1},     {U'\u0488', 0},     {U'\u0600', 1},  // a sign shown
      {U'\u0610', 0},     {U'\u0915', 1},     {U'\u093f', 1},     {U'\u0941', 0},
      {U'\u10ff', 1},     {U'\u1100', 2},     {U'\u115f', 2},     {U'\u1160', 0},
      {U'\u11ff', 0},     {U'\u1200', 1},     {U'\u200b', 0},     {U'\u200d', 0},
      {U'\u2010', 1},     {U'\u202e', 0},     {U'\u231a', 2},     {U'\u2e80', 2},
      {U'\u3000', 2},     {U'\u3041', 2},     {U'\u303f', 1},     {U'\u3099', 0},
      {U'\u4dbf', 2},     {U'\u4dc0', 2},     {U'\u4e00', 2},     {U'\u65e5', 2},
      {U'\u9fff', 2},     {U'\ua4d0', 1},     {U'\uac00', 2},     {U'\ud7a3', 2},
      {U'\ud7a4', 1},     {U'\ud7b0', 0},     {U'\uf900', 2},     {U'\ufe0f', 0},
      {U'\ufe10', 2},     {U'\ufeff', 0},     {U'\uff01', 2},     {U'\uff60', 2},
      {U'\uff61', 1},     {U'\uffe0', 2},     {U'\uffe6', 2},     {U'\ufffd', 1},
      {U'\U0001f300', 2}, {U'\U0001f600', 2}, {U'\U0001f3fb', 2}, {U'\U00020000', 2},
      {U'\U0002fffd', 2}, {U'\U00030000', 2}, {U'\U0003fffd', 2}, {U'\U0003fffe', 1},
      {U'\U000e0001', 0}, {U'\U000e0100', 0}, {U'\U000e01ef', 0}, {U'\U000e01f0', 1},
      {U'\U0010fffd', 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(characterColumns(c.character), c.columns)
        << "U+" << std::hex << static_cast<unsigned long>(c.character);
  }
}
