// The SVG element hash: numbering, meta keys, the element texts of fills, strokes and
// lines, output modes, the rectangle-run fallback, long elements kept whole, and a
// randomised drawing checked by xmllint and rsvg-convert against the raster.
#include "runtime/draw/svg_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/draw/pixels.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/strokes.h"
#include "runtime/draw/draw_messages.h"
#include "runtime/numeric/arrayops.h"
#include "support/runtime_fixture.h"
#include "draw/draw_testing.h"

namespace {

using drawtest::pixel;
using drawtest::screen_filled;
using drawtest::set_pixel;
using SvgHashTest = orvtest::RuntimeTest;
using SvgHashFileTest = orvtest::RuntimeWorkDirTest;

// A missing key reads as an empty string, so a comparison on it fails with a readable message
// instead of building a string from null. A missing key and an empty value therefore look the same
// here.
std::string text(const char* hash, const char* key) {
  const char* t = hash_get_text(hash, key);
  return t ? t : "";
}

// Element keys of the hash in order (meta keys left out).
std::vector<std::string> element_keys(const char* name) {
  std::vector<std::string> keys;
  HashVar* h = hash_find(name);
  if (!h) return keys;
  for (HashEntry* e = h->entries; e; e = e->next) {
    if (hash_is_visible_key(e->key)) keys.push_back(e->key);
  }
  // The entry list is in insertion order, so the keys are sorted by bytes. For twelve-digit keys
  // padded with zeros that is also number order; a thirteen-digit key would sort before
  // "999999999999".
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Leaves a closed path pending on the canvas with its right angle at (20,10), so pixel (18,12)
// lies inside it. A fill or stroke that uses up the path needs a new call before the next one.
void triangle(const char* t) {
  cmd_draw_moveto(t, 10, 10);
  cmd_draw_lineto(t, 20, 10);
  cmd_draw_lineto(t, 20, 20);
  cmd_draw_closepath(t);
}

TEST_F(SvgHashTest, NextSequence) {
  EXPECT_EQ(svg_next_sequence("h"), 1);
  EXPECT_EQ(svg_next_sequence(nullptr), 1);
  hash_set_string("h", "__svgmeta.width", "5");
  EXPECT_EQ(svg_next_sequence("h"), 1);
  hash_set_string("h", "000000000003", "<a/>");
  hash_set_string("h", "000000000010", "<a/>");
  // The gap between 3 and 10 is not filled: the next number is one past the largest, here 10 + 1.
  EXPECT_EQ(svg_next_sequence("h"), 11);
  hash_set_string("h", "abcdefghijkl", "<a/>");  // 12 bytes without digits: reads 0
  hash_set_string("h", "0000000000099", "<a/>");  // 13 bytes: not an element key
  hash_set_string("h", "99", "<a/>");
  EXPECT_EQ(svg_next_sequence("h"), 11);
  HashVar* h = hash_find("h");
  // What remains is 3, a twelve-byte key that reads 0, and keys of other lengths that do not
  // count, so the number drops from 11 to 4.
  hash_delete_key(h, "000000000010");
  EXPECT_EQ(svg_next_sequence("h"), 4);  // a removed last element frees its number
  EXPECT_EQ(svg_element_key(1), "000000000001");
}

// The numbering as it was first written: every visible 12-byte key read as a leading
// decimal integer, one walk over the keys per element. The kept number must give the same
// keys wherever no key of more than 12 digits is present.
int64_t scan_of_12_byte_keys(const char* name) {
  HashVar* hash = hash_find(name);
  if (!hash) return 1;
  int64_t largest = 0;
  bool any = false;
  for (HashEntry* e = hash->entries; e; e = e->next) {
    // Length decides before content: "99" and "0000000000099" are passed over, while twelve
    // letters count as the number 0. At most twelve digits are read below, so the sum cannot
    // overflow.
    if (!hash_is_visible_key(e->key) || std::strlen(e->key) != 12) continue;
    const char* p = e->key;
    bool negative = false;
    // Either sign is stepped over, but only a minus is remembered.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    if (negative) v = -v;
    // The first key is taken even when its number is negative, so the result really is the largest
    // number present and not the starting 0.
    if (!any || v > largest) largest = v;
    any = true;
  }
  const int64_t next = any ? largest + 1 : 1;
  // Numbering starts at 1 at the lowest: a hash whose only key is "-00000000005" would give -4
  // here and is raised to 1.
  return next < 1 ? 1 : next;
}

// The same walk extended by the element keys of numbers past 999999999999.
int64_t scan_with_long_keys(const char* name, bool* long_key) {
  int64_t next = scan_of_12_byte_keys(name);
  *long_key = false;
  HashVar* hash = hash_find(name);
  // A missing hash makes the loop run zero times, and the walk above has already answered 1 for
  // it.
  for (HashEntry* e = hash ? hash->entries : nullptr; e; e = e->next) {
    const std::string key = e->key;
    // Only plain digits without a leading zero count as a long number. "1000000000007" passes;
    // "0000000000099", "000000000007.href" and the meta keys do not.
    if (key.size() <= 12 || key[0] == '0' || key.find_first_not_of("0123456789") != std::string::npos) continue;
    *long_key = true;
    // Eighteen digits fit in 64 bits, so std::stoll cannot throw here. A longer key is not
    // converted at all and counts as one past the largest number.
    next = std::max<int64_t>(next, key.size() > 18 ? kHashMaxElementNumber + 1 : std::stoll(key) + 1);
  }
  // One past the largest number is the highest answer and means that no number is left.
  return std::min(next, kHashMaxElementNumber + 1);
}

// Random key changes through every route that adds or removes keys, checked against the
// walk after each one.
TEST_F(SvgHashTest, KeptNumberFollowsEveryKeyChange) {
  // The seed is fixed, so a failing step number can be reached again by running the test again.
  std::mt19937 rng(61);
  // The plain twelve-digit shape is listed three times to make ordinary keys frequent. The others
  // probe the edges: signed numbers, a suffix, a short key, a padded thirteen-digit key, a true
  // thirteen-digit number, letters that read as 0, and a hidden key.
  const char* shapes[] = {"%012d", "%012d", "%012d", "-%011d", "+%011d", "%012d.href", "%d",
                          "%013d", "1%012d", "abcdefghijk%d", "__svgmeta.%d"};
  auto random_key = [&] {
    char key[64];
    const char* shape = shapes[rng() % std::size(shapes)];
    // Only forty values per shape, so keys repeat often and many sets overwrite an entry instead
    // of adding one.
    std::snprintf(key, sizeof key, shape, static_cast<int>(rng() % 40));
    return std::string(key);
  };
  screen_filled("t", 8, 8, 0, 0, 0, 255);
  int ordinary = 0;
  for (int step = 0; step < 6000; ++step) {
    const unsigned op = rng() % 100;
    // The hash is looked up again at each step, so no pointer is carried across the swaps, merges
    // and clears below.
    HashVar* h = hash_find_or_create("h");
    if (op < 45) {
      hash_set_string("h", random_key().c_str(), "<a/>");
    } else if (op < 50) {
      cmd_draw_line_svg("h", "t", 0, 0, 1, 1);
    } else if (op < 75) {
      // Mostly the largest key, which may lower the number.
      hash_rebuild_sorted_view(h);
      // The sorted view has to be rebuilt before it is read, since earlier steps changed the keys.
      // The chosen key is copied into a string of its own before the deletion. With an empty hash
      // a random key is used, which tries the removal of a key that is not there.
      const std::string key = h->sorted_count == 0 ? random_key()
                              : rng() % 2 ? h->sorted_keys[h->sorted_count - 1]
                                          : h->sorted_keys[rng() % h->sorted_count];
      hash_delete_key(h, key.c_str());
    } else if (op < 80) {
      hash_set_string("g", random_key().c_str(), "<b/>");
    } else if (op < 84) {
      hash_merge("h", "g");
    } else if (op < 87) {
      hash_delete_keys_of("h", "g");
    } else if (op < 90) {
      swap_hashes("h", "g");
    } else if (op < 92) {
      // A split numbers its last piece 999999999999, so an element recorded after it gets the
      // first thirteen-digit number.
      hash_split_text("h", "a,b,c", ",");
    } else if (op < 93) {
      hash_clear(h);
    } else {
      // About seven steps in a hundred change nothing and skip the check.
      continue;
    }
    bool long_key = false;
    const int64_t expected = scan_with_long_keys("h", &long_key);
    if (!long_key) {
      // Without a long key both walks must agree, which ties the extended reference to the first
      // numbering.
      ASSERT_EQ(expected, scan_of_12_byte_keys("h"));
      ++ordinary;
    }
    ASSERT_EQ(svg_next_sequence("h"), expected) << "step " << step;
  }
  // Thirteen-digit keys stay until they are deleted, cleared or swapped away. This makes sure the
  // comparison with the first numbering was still reached often enough to mean something.
  EXPECT_GT(ordinary, 1000);
}

struct NumberingCase {
  const char* name;
  std::vector<std::string> keys;  // present before the elements
  int elements;                   // lines recorded
  // May name just some of the lines: the case with forty thousand elements lists only the first
  // and the last.
  std::vector<std::string> expect_keys;  // element keys of the recorded lines, in order
};

// Hostile numberings: many elements, the largest 12-digit key, a SPLIT hash (its last key is
// "999999999999"), numbers near the largest. Each line must land under its own key.
TEST_F(SvgHashTest, HostileNumberings) {
  // The next number follows the largest valid key: 5000000000000 leads to 5000000000001 even
  // though 7 is present, while the padded "0000000000099" is ignored and 7 leads to 8. The last
  // case uses up the final number, so it records a single line.
  const NumberingCase cases[] = {
      {"forty thousand elements", {}, 40000, {"000000000001", "000000040000"}},
      {"past twelve digits", {"999999999999"}, 3,
       {"1000000000000", "1000000000001", "1000000000002"}},
      {"long key present", {"000000000007", "5000000000000"}, 2, {"5000000000001", "5000000000002"}},
      {"long key with a leading zero", {"000000000007", "0000000000099"}, 1, {"000000000008"}},
      {"next to the largest", {"999999999999999998"}, 1, {"999999999999999999"}},
  };
  for (const NumberingCase& c : cases) {
    SCOPED_TRACE(c.name);
    hash_clear_by_name("h");
    screen_filled("t", 8, 8, 0, 0, 0, 255);
    for (const std::string& k : c.keys) hash_set_string("h", k.c_str(), "<kept/>");
    for (int i = 0; i < c.elements; ++i) cmd_draw_line_svg("h", "t", 0, i % 8, 7, i % 8);
    // A line that landed on a key already present would overwrite it and leave the count short.
    EXPECT_EQ(hash_count("h"), static_cast<int32_t>(c.keys.size()) + c.elements);
    for (const std::string& k : c.keys) EXPECT_EQ(text("h", k.c_str()), "<kept/>");
    for (const std::string& k : c.expect_keys) EXPECT_EQ(text("h", k.c_str()).rfind("<line ", 0), 0u) << k;
  }
  hash_clear_by_name("h");
  // Kept outside the table because these keys come from the split itself. Its two pieces put "b"
  // under 999999999999, so the lines must continue at 1000000000000 without touching it.
  hash_split_text("h", "a,b", ",");
  screen_filled("t", 8, 8, 0, 0, 0, 255);
  cmd_draw_line_svg("h", "t", 0, 0, 1, 1);
  cmd_draw_line_svg("h", "t", 0, 0, 2, 2);
  EXPECT_EQ(text("h", "999999999999"), "b");
  EXPECT_EQ(text("h", "1000000000000").rfind("<line ", 0), 0u);
  EXPECT_EQ(text("h", "1000000000001").rfind("<line ", 0), 0u);
}

TEST_F(SvgHashTest, NumbersPastTheLargestEndTheProgram) {
  // The first key is the largest number itself, the second has too many digits to be converted.
  // Neither leaves a number for the line.
  for (const char* key : {"999999999999999999", "99999999999999999999999"}) {
    // The statement runs in a child process, so it builds its own canvas and hash there and the
    // second key starts without the first one's entries.
    EXPECT_EXIT(
        {
          screen_filled("t", 8, 8, 0, 0, 0, 255);
          hash_set_string("h", key, "<kept/>");
          cmd_draw_line_svg("h", "t", 0, 0, 1, 1);
        },
        ::testing::ExitedWithCode(1), orvtest::exact(kDrawMsgSvgNumbersExhausted))
        << key;
  }
}

TEST_F(SvgHashTest, FillElementAndMeta) {
  screen_filled("t", 30, 25, 0, 0, 0, 255);
  cmd_draw_fillset("t", 255, 0, 0, 128);
  triangle("t");
  cmd_draw_fill_svg("h", "t");
  // The alpha is written as a fraction with six significant digits: 128 / 255 gives 0.501961. The
  // even-odd rule is what a canvas uses until a rule is set.
  EXPECT_EQ(text("h", "000000000001"),
            "<path d=\"M 10 10 L 20 10 L 20 20 Z \" fill=\"rgba(255,0,0,0.501961)\" "
            "fill-rule=\"evenodd\" />");
  EXPECT_EQ(text("h", "__svgmeta.width"), "30");
  EXPECT_EQ(text("h", "__svgmeta.height"), "25");
  EXPECT_EQ(text("h", "__svgmeta.canvas"), "t");
  ArrayDesc* a = array_find("t");
  // The plain fill uses up the path, which is why the triangle is drawn again below. The
  // preserving fill leaves it in place.
  EXPECT_EQ(a->draw.pathCount, 0);
  EXPECT_GT(pixel(a, 18, 12).r, 0);  // BOTH also paints
  cmd_draw_fillrule("t", "NONZERO");
  triangle("t");
  cmd_draw_fillpreserve_svg("h", "t");
  EXPECT_NE(text("h", "000000000002").find("fill-rule=\"nonzero\""), std::string::npos);
  EXPECT_GT(a->draw.pathCount, 0);
}

TEST_F(SvgHashTest, StrokeAttributes) {
  screen_filled("t", 8, 8, 0, 0, 0, 255);
  ArrayDesc* a = array_find("t");
  // Without a canvas the width falls back to 1.
  EXPECT_EQ(svg_stroke_attributes(nullptr), "stroke-width=\"1\"");
  cmd_draw_width("t", 3);
  EXPECT_EQ(svg_stroke_attributes(a), "stroke-width=\"3\"");
  cmd_draw_cap("t", "ROUND");
  // Setting a cap switches from the width alone to the full list, with the join and miter limit at
  // values this test did not set.
  EXPECT_EQ(svg_stroke_attributes(a),
            "stroke-width=\"3\" stroke-linecap=\"round\" stroke-linejoin=\"miter\" "
            "stroke-miterlimit=\"10\"");
  // The line cap goes back to butt so that the "round" expected below can only come from the dash
  // cap, which takes the place of the line cap while a dash pattern is set.
  cmd_draw_cap("t", "BUTT");
  const double dash[2] = {5, 3};
  cmd_draw_dash("t", 2, dash);
  cmd_draw_dashcap("t", "ROUND");
  EXPECT_EQ(svg_stroke_attributes(a),
            "stroke-width=\"3\" stroke-linecap=\"round\" stroke-linejoin=\"miter\" "
            "stroke-miterlimit=\"10\" stroke-dasharray=\"5 3\"");
  // A value outside 0 to 2, here 7, gets the same names as 0.
  const struct {
    int32_t v;
    const char* cap;
    const char* join;
  } names[] = {{0, "butt", "miter"}, {1, "round", "round"}, {2, "square", "bevel"}, {7, "butt", "miter"}};
  for (const auto& n : names) {
    EXPECT_STREQ(svg_cap_name(n.v), n.cap);
    EXPECT_STREQ(svg_join_name(n.v), n.join);
  }
}

TEST_F(SvgHashTest, StrokeAndLineElements) {
  screen_filled("t", 40, 40, 0, 0, 0, 255);
  cmd_draw_strokeset("t", 0, 128, 255, 255);
  cmd_draw_width("t", 3);
  cmd_draw_moveto("t", 1, 2);
  cmd_draw_curveto("t", 3, 4, 5, 6, 7, 8);
  cmd_draw_stroke_svg("h", "t");
  EXPECT_EQ(text("h", "000000000001"),
            "<path d=\"M 1 2 C 3 4, 5 6, 7 8 \" fill=\"none\" stroke=\"rgba(0,128,255,1)\" "
            "stroke-width=\"3\" />");
  // The origin is added before the text is written: the line from (0,0) to (5,6) is recorded from
  // (10,10) to (15,16). It is set after the stroke, so the first element keeps its own
  // coordinates.
  cmd_draw_origin("t", 10, 10);
  cmd_draw_line_svg("h", "t", 0, 0, 5, 6);
  EXPECT_EQ(text("h", "000000000002"),
            "<line x1=\"10\" y1=\"10\" x2=\"15\" y2=\"16\" stroke=\"rgba(0,128,255,1)\" "
            "stroke-width=\"3\" />");
}

TEST_F(SvgHashTest, FillAndStrokeOrder) {
  screen_filled("t", 30, 30, 0, 0, 0, 255);
  triangle("t");
  // One call records two elements, and their numbers give the paint order, since a later SVG
  // element covers an earlier one. Here the stroke gets 1 and the fill 2.
  cmd_draw_strokefill_keep_svg("h", "t");
  EXPECT_NE(text("h", "000000000001").find("fill=\"none\""), std::string::npos);
  EXPECT_NE(text("h", "000000000002").find("fill-rule"), std::string::npos);
  EXPECT_GT(array_find("t")->draw.pathCount, 0);
  // Works on the path the call above kept, so no new triangle is needed. The order is reversed,
  // fill 3 and stroke 4, and this time the path is used up.
  cmd_draw_fillstroke_svg("h", "t");
  EXPECT_NE(text("h", "000000000003").find("fill-rule"), std::string::npos);
  EXPECT_NE(text("h", "000000000004").find("fill=\"none\""), std::string::npos);
  EXPECT_EQ(array_find("t")->draw.pathCount, 0);
}

TEST_F(SvgHashTest, OutputModes) {
  ArrayDesc* a = screen_filled("t", 30, 30, 0, 0, 0, 255);
  cmd_draw_fillset("t", 255, 0, 0, 255);
  cmd_draw_output("t", "RASTER");
  triangle("t");
  cmd_draw_fill_svg("h", "t");
  // Raster mode does not even create the hash, while the painting and the use of the path go on as
  // usual.
  EXPECT_EQ(hash_find("h"), nullptr);  // nothing recorded, no meta keys
  EXPECT_EQ(pixel(a, 18, 12).r, 255);
  EXPECT_EQ(a->draw.pathCount, 0);

  screen_filled("v", 30, 30, 0, 0, 0, 255);
  ArrayDesc* v = array_find("v");
  cmd_draw_fillset("v", 255, 0, 0, 255);
  cmd_draw_output("v", "VECTOR");
  triangle("v");
  cmd_draw_fill_svg("h", "v");
  cmd_draw_line_svg("h", "v", 0, 0, 29, 29);
  // Vector mode must leave the canvas as it was: the red fill would show up at once in the red
  // channel, which starts at 0.
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) ASSERT_EQ(pixel(v, x, y).r, 0) << x << "," << y;
  }
  EXPECT_EQ(element_keys("h").size(), 2u);

  // An empty path only rewrites the meta keys.
  hash_set_string("h", "__svgmeta.width", "0");
  // The fill above used up the path, so there is nothing to stroke. The stale width "0" shows that
  // the meta keys are written again even then.
  cmd_draw_stroke_svg("h", "v");
  EXPECT_EQ(text("h", "__svgmeta.width"), "30");
  EXPECT_EQ(element_keys("h").size(), 2u);
}

TEST_F(SvgHashTest, RectangleRuns) {
  ArrayDesc* img = screen_filled("img", 3, 2, 0, 0, 0, 0);
  set_pixel(img, 0, 0, {255, 0, 0, 255});
  set_pixel(img, 1, 0, {255, 0, 0, 255});
  set_pixel(img, 2, 0, {0, 0, 255, 255});
  set_pixel(img, 1, 1, {1, 2, 3, 51});
  // Passed in as the first number to use and handed back as the next free one: three rectangles
  // take 5, 6 and 7 and leave 8.
  int64_t seq = 5;
  svg_raster_to_rects("h", img, 10, 20, &seq);
  EXPECT_EQ(seq, 8);
  EXPECT_EQ(text("h", "000000000005"),
            "<rect x=\"10\" y=\"20\" width=\"2\" height=\"1\" fill=\"rgba(255,0,0,1)\" />");
  EXPECT_EQ(text("h", "000000000006"),
            "<rect x=\"12\" y=\"20\" width=\"1\" height=\"1\" fill=\"rgba(0,0,255,1)\" />");
  // Pixel (1,1) is shifted by the offset (10,20) to (11,21), and alpha 51 is written as 51 / 255 =
  // 0.2. The fully transparent pixels around it give no element.
  EXPECT_EQ(text("h", "000000000007"),
            "<rect x=\"11\" y=\"21\" width=\"1\" height=\"1\" fill=\"rgba(1,2,3,0.2)\" />");
}

TEST_F(SvgHashTest, ClipFallsBackToRectangles) {
  ArrayDesc* a = screen_filled("t", 12, 12, 0, 0, 0, 255);
  cmd_draw_moveto("t", 0, 0);
  cmd_draw_lineto("t", 4, 0);
  cmd_draw_lineto("t", 4, 12);
  cmd_draw_lineto("t", 0, 12);
  cmd_draw_closepath("t");
  // The path becomes the clip, a strip from x 0 to 4. The fills below reach from x 2 to 10, so
  // only two columns of them remain visible.
  cmd_draw_clip("t");
  cmd_draw_fillset("t", 0, 255, 0, 255);
  // The first pass uses the fill that consumes the path and the second the one that keeps it. Both
  // must produce the same rectangles.
  for (int pass = 0; pass < 2; ++pass) {
    cmd_draw_moveto("t", 2, 2);
    cmd_draw_lineto("t", 10, 2);
    cmd_draw_lineto("t", 10, 6);
    cmd_draw_lineto("t", 2, 6);
    cmd_draw_closepath("t");
    if (pass == 0) {
      cmd_draw_fill_svg("h", "t");
      EXPECT_EQ(a->draw.pathCount, 0);
    } else {
      cmd_draw_fillpreserve_svg("h", "t");
      EXPECT_GT(a->draw.pathCount, 0);
    }
  }
  const std::vector<std::string> keys = element_keys("h");
  ASSERT_EQ(keys.size(), 8u);  // 4 rows per pass, each one run clipped at x 4
  for (const std::string& k : keys) {
    const std::string e = text("h", k.c_str());
    EXPECT_EQ(e.rfind("<rect x=\"2\" y=\"", 0), 0u) << e;
    EXPECT_NE(e.find("width=\"2\" height=\"1\" fill=\"rgba(0,255,0,1)\""), std::string::npos) << e;
  }
  EXPECT_EQ(text("h", "__svgmeta.canvas"), "t");
  // Both pixels lie inside the filled path, but only x 3 is inside the clip; x 6 keeps the black
  // background.
  EXPECT_EQ(pixel(a, 3, 3).g, 255);
  EXPECT_EQ(pixel(a, 6, 3).g, 0);
  // The fallback goes through a helper canvas that is still there afterwards and is as wide as the
  // target.
  ArrayDesc* canvas = array_find(kSvgFillTempCanvas);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->width, 12);
}

TEST_F(SvgHashTest, LongElementsStayWhole) {
  screen_filled("t", 64, 64, 0, 0, 0, 255);
  ArrayDesc* a = array_find("t");
  cmd_draw_moveto("t", 0, 0);
  for (int i = 0; i < 5000; ++i) cmd_draw_lineto("t", i % 64, (i * 7) % 64);
  // Taken before the stroke as the text the element must contain in full.
  const rt::string d = path_to_svg_d(a);
  cmd_draw_strokepreserve_svg("h", "t");
  const std::string e = text("h", "000000000001");
  // Each segment needs at least six bytes, as in "L 0 0 ", so 5000 of them go well past this
  // limit. The closing " />" below shows that the end was not cut off.
  EXPECT_GT(e.size(), 20000u);
  EXPECT_NE(e.find(std::string(d.c_str())), std::string::npos);
  EXPECT_EQ(e.substr(e.size() - 3), " />");
  std::vector<double> dash(256);
  std::string want = " stroke-dasharray=\"";
  for (int i = 0; i < 256; ++i) {
    // Each value ends in .5, which a double holds exactly, so the expected text has no rounding in
    // it.
    dash[i] = 1000 + i + 0.5;
    want += (i ? " " : "") + std::to_string(1000 + i) + ".5";
  }
  want += "\"";
  cmd_draw_dash("t", 256, dash.data());
  const rt::string attrs = svg_stroke_attributes(a);
  // Compares the tail only. The wanted text starts with a space, so the dash list must be a
  // separate attribute and the last one, with all 256 lengths.
  EXPECT_EQ(std::string(attrs.c_str()).substr(attrs.size() - want.size()), want);
}

// A randomised run of fills, strokes, lines and clipped fallbacks: the elements wrapped in
// an <svg> are well-formed XML, render, and solid opaque fills match the raster.
TEST_F(SvgHashFileTest, RandomDrawingIsValidSvg) {
  ORVTEST_NEED_PEER(orvtest::have_program("xmllint"), "libxml2-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("rsvg-convert"), "librsvg2-bin");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/convert"), "imagemagick");
  const int w = 64, h = 48;
  ArrayDesc* a = screen_filled("t", w, h, 255, 255, 255, 255);
  std::mt19937 rng(22);
  // Gives 0 to n - 1. Several calls within one argument list may be evaluated in any order, so
  // another compiler can draw a different picture from the same seed; no check relies on the exact
  // shapes.
  auto rnd = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int i = 0; i < 40; ++i) {
    cmd_draw_fillset("t", rnd(256), rnd(256), rnd(256), 128 + rnd(128));
    cmd_draw_strokeset("t", rnd(256), rnd(256), rnd(256), 255);
    cmd_draw_width("t", 1 + rnd(4));
    cmd_draw_cap("t", rnd(2) ? "ROUND" : "BUTT");
    cmd_draw_moveto("t", rnd(w), rnd(h));
    cmd_draw_lineto("t", rnd(w), rnd(h));
    if (rnd(2)) cmd_draw_curveto("t", rnd(w), rnd(h), rnd(w), rnd(h), rnd(w), rnd(h));
    cmd_draw_lineto("t", rnd(w), rnd(h));
    cmd_draw_closepath("t");
    switch (rnd(4)) {
      case 0: cmd_draw_fill_svg("h", "t"); break;
      case 1: cmd_draw_stroke_svg("h", "t"); break;
      case 2: cmd_draw_fillstroke_svg("h", "t"); break;
      default:
        // Drops the path built above, which the line does not use and which would otherwise carry
        // over into the next round.
        cmd_draw_newpath("t");
        cmd_draw_line_svg("h", "t", rnd(w), rnd(h), rnd(w), rnd(h));
    }
    // From here on the clip is active, so the fills and strokes of the last nine rounds go through
    // the rectangle fallback.
    if (i == 30) {
      cmd_draw_moveto("t", 5, 5);
      cmd_draw_lineto("t", 40, 5);
      cmd_draw_lineto("t", 40, 40);
      cmd_draw_closepath("t");
      cmd_draw_clip("t");
    }
  }
  // Last: an opaque rectangle whose inside must match the raster.
  cmd_draw_resetclip("t");
  // Opaque and drawn last with the clip removed, so nothing painted earlier can show through or
  // cut into it.
  cmd_draw_fillset("t", 10, 200, 30, 255);
  cmd_draw_moveto("t", 20, 10);
  cmd_draw_lineto("t", 50, 10);
  cmd_draw_lineto("t", 50, 40);
  cmd_draw_lineto("t", 20, 40);
  cmd_draw_closepath("t");
  cmd_draw_fill_svg("h", "t");

  // The hash holds elements only, so the wrapper adds a white rectangle to match the white the
  // canvas started with.
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    text("h", "__svgmeta.width") + "\" height=\"" + text("h", "__svgmeta.height") +
                    "\"><rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  // Key order is number order here, and so the paint order of the raster.
  for (const std::string& k : element_keys("h")) svg += text("h", k.c_str()) + "\n";
  svg += "</svg>\n";
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before xmllint opens it.
  std::ofstream("d.svg") << svg;
  ASSERT_EQ(std::system("xmllint --noout d.svg"), 0);
  ASSERT_EQ(std::system("rsvg-convert d.svg -o d.png"), 0);
  ASSERT_EQ(std::system("/usr/bin/convert d.png -depth 8 d.rgba"), 0);
  std::ifstream in("d.rgba", std::ios::binary);
  std::vector<unsigned char> px((std::istreambuf_iterator<char>(in)), {});
  // Raw output has four bytes per pixel and no header: 64 * 48 * 4 = 12288.
  ASSERT_EQ(px.size(), static_cast<size_t>(w * h * 4));
  // The rectangle covers x 20 to 50 and y 10 to 40. Its border pixels are left out, where the two
  // renderers may smooth edges differently.
  for (int y = 12; y <= 38; ++y) {
    for (int x = 22; x <= 48; ++x) {
      const unsigned char* p = &px[(y * w + x) * 4];
      const auto want = pixel(a, x, y);
      EXPECT_EQ(p[0], want.r) << x << "," << y;
      EXPECT_EQ(p[1], want.g) << x << "," << y;
      EXPECT_EQ(p[2], want.b) << x << "," << y;
    }
  }
}

// The rect runs as the per-slot loop wrote them (pix_cell, one slot read per channel,
// snprintf), the reference the typed-row writer must equal text for text.
std::vector<std::string> plain_rect_runs(const ArrayDesc* image, int32_t offset_x,
                                         int32_t offset_y) {
  std::vector<std::string> out;
  for (int32_t y = 0; y < image->height; ++y) {
    int32_t x = 0;
    while (x < image->width) {
      const int64_t cell = pix_cell(image, x, y);
      // A negative cell means the picture has no storage for this pixel, so it is skipped like a
      // transparent one.
      if (cell < 0) {
        ++x;
        continue;
      }
      double c[4];
      for (int k = 0; k < 4; ++k) c[k] = array_slot_number(image, cell + k);
      // Written as a negation so that a NaN alpha is skipped too; a test for c[3] <= 0 would let
      // it through.
      if (!(c[3] > 0)) {
        ++x;
        continue;
      }
      int32_t run = 1;
      while (x + run < image->width) {
        const int64_t next = pix_cell(image, x + run, y);
        if (next < 0) break;
        bool same = true;
        // Each pixel is compared with the first of the run, not with its neighbour, so small steps
        // cannot add up along a run. A NaN channel fails the test, and so does an infinite one,
        // because infinity minus infinity is NaN; such pixels stand alone.
        for (int k = 0; k < 4 && same; ++k) same = std::fabs(array_slot_number(image, next + k) - c[k]) <= 1e-9;
        if (!same) break;
        ++run;
      }
      char element[512];
      // The coordinates are widened before the offset is added, so the sum cannot overflow 32
      // bits. Only alpha is scaled to a fraction.
      std::snprintf(element, sizeof element,
                    "<rect x=\"%lld\" y=\"%lld\" width=\"%d\" height=\"1\" "
                    "fill=\"rgba(%.6g,%.6g,%.6g,%.6g)\" />",
                    static_cast<long long>(x) + offset_x, static_cast<long long>(y) + offset_y,
                    run, c[0], c[1], c[2], c[3] / 255.0);
      out.push_back(element);
      x += run;
    }
  }
  return out;
}

// Everything a writer leaves in a hash: the entries in insertion order with their value
// types and bytes, and the next free element number.
struct HashState {
  std::vector<std::tuple<std::string, int32_t, std::string>> entries;
  int64_t next = 0;
  bool operator==(const HashState&) const = default;
};
HashState hash_state(const char* name) {
  HashState state;
  HashVar* h = hash_find(name);
  if (!h) return state;
  for (HashEntry* e = h->entries; e; e = e->next) {
    // Only text and byte values carry bytes to compare. Any other value is represented by its type
    // and an empty string.
    const bool bytes = e->value.type == kHashText || e->value.type == kHashBytes;
    state.entries.emplace_back(e->key, e->value.type,
                               bytes ? std::string(e->value.bytes, e->value.length) : "");
  }
  // The walk includes the hidden meta keys, so the stored count must include them as well.
  EXPECT_EQ(h->entry_count, static_cast<int32_t>(state.entries.size())) << name;
  state.next = hash_next_element_number(h);
  return state;
}

// svg_raster_to_rects and svg_raster_to_rects_batched from the same hash contents and the
// same first number: the same hash afterwards and the same next number.
void expect_batched_equals_plain(const ArrayDesc* image, int32_t ox, int32_t oy,
                                 int64_t first, void (*prefill)(const char*),
                                 const std::string& label) {
  hash_clear_by_name("plain");
  hash_clear_by_name("batched");
  // Both hashes get the same contents before either writer runs, so a difference afterwards comes
  // from the writers alone.
  prefill("plain");
  prefill("batched");
  int64_t plain = first;
  int64_t batched = first;
  svg_raster_to_rects("plain", image, ox, oy, &plain);
  svg_raster_to_rects_batched("batched", image, ox, oy, &batched);
  EXPECT_EQ(batched, plain) << label;
  const HashState want = hash_state("plain");
  const HashState got = hash_state("batched");
  EXPECT_EQ(got.next, want.next) << label;
  // The sizes must match before entries are compared by index. A failed ASSERT returns from this
  // helper only, so the calling test goes on with its next case.
  ASSERT_EQ(got.entries.size(), want.entries.size()) << label;
  for (size_t i = 0; i < want.entries.size(); ++i) {
    ASSERT_EQ(got.entries[i], want.entries[i]) << label << " entry " << i;
  }
}

// Every storage kind, 1 x 1 and odd sizes, transparent pixels, NaN and infinite channels,
// values whose six-digit text rounds a tie, equal runs, a storage shorter than the picture;
// the batched writer gives the same hash.
TEST_F(SvgHashTest, RectRunsFromTypedRowsEqualThePerSlotLoop) {
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  // 123456.5 and 12345.25 lie halfway between two six-digit texts. The list has fourteen values,
  // and the case that reads it takes its index modulo 14, so the two must change together.
  const double odd[] = {123456.5, 12345.25, -0.0, 1e-5, 0.000123456789, 1e21, 254.99999999,
                        kNan, kInf, -kInf, 65535, 0.1 + 0.2, 3.0000000001, -7.5};
  // In "near runs" the values differ by at most 8e-10, within the tolerance of 1e-9, so all six
  // pixels form one rectangle. "short storage" has 54 slots for twenty pixels: thirteen whole ones
  // and half of the fourteenth.
  const struct {
    const char* name;
    int32_t w;
    int32_t h;
    int32_t slots;  // 0: the whole picture
    // A plain function pointer, so the lambdas cannot capture and get the list of odd values as an
    // argument.
    double (*value)(int x, int y, int c, const double* odd);
  } kCases[] = {
      {"one byte pixel", 1, 1, 0, [](int, int, int c, const double*) { return c == 3 ? 255.0 : 9.0 * c; }},
      {"byte runs 7x3", 7, 3, 0,
       [](int x, int y, int c, const double*) { return c == 3 ? ((x + y) % 4 == 0 ? 0.0 : 200.0) : (x / 3) * 40.0 + c; }},
      {"words 5x2", 5, 2, 0, [](int x, int y, int c, const double*) { return c == 3 ? 65535.0 : 1000.0 * x + y + c; }},
      {"reals 9x4", 9, 4, 0,
       [](int x, int y, int c, const double* o) { return c == 3 ? (x == 2 ? std::numeric_limits<double>::quiet_NaN() : 128.0 + y) : o[(x + 3 * y + c) % 14]; }},
      {"near runs 6x1", 6, 1, 0,
       [](int x, int, int c, const double*) { return c == 3 ? 255.0 : 100.0 + (x % 3) * 4e-10; }},
      {"texts 4x3", 4, 3, 0, [](int x, int y, int c, const double*) { return c == 3 ? 255.0 : x * 7.0 + y; }},
      {"short storage 5x4", 5, 4, 4 * 13 + 2, [](int x, int y, int c, const double*) { return c == 3 ? 255.0 : x + y + c; }},
  };
  for (int32_t option_base : {0, 1}) {
    opt_set_base(option_base);
    for (const auto& tc : kCases) {
      const int64_t slots = tc.slots > 0 ? tc.slots : 4 * tc.w * tc.h;
      // The argument is the last index, not the size: with base 1 and one pixel it is 4, for slots
      // 1 to 4.
      ArrayDesc* image = cmd_dim("pic", static_cast<double>(option_base) + slots - 1.0);
      for (int32_t y = 0; y < tc.h; ++y)
        for (int32_t x = 0; x < tc.w; ++x)
          for (int c = 0; c < 4; ++c) {
            const int64_t slot = option_base + 4 * (static_cast<int64_t>(y) * tc.w + x) + c;
            // Skips the pixels that the short storage has no room for.
            if (slot < option_base + slots) array_slot_set_number(image, slot, tc.value(x, y, c, odd));
          }
      if (std::strcmp(tc.name, "texts 4x3") == 0) {
        // Offset 4 is the red of the second pixel and offset 9 the green of the third, so number
        // and text slots stand side by side in one picture.
        array_slot_set_text(image, option_base + 4, "200");
        array_slot_set_text(image, option_base + 9, "B");
      }
      image->width = tc.w;
      image->height = tc.h;
      image->used_count = static_cast<int32_t>(slots);
      for (auto [ox, oy] : {std::pair{0, 0}, std::pair{-3, 17}}) {
        hash_clear_by_name("runs");
        int64_t sequence = 1;
        svg_raster_to_rects("runs", image, ox, oy, &sequence);
        const std::vector<std::string> want = plain_rect_runs(image, ox, oy);
        const std::vector<std::string> keys = element_keys("runs");
        ASSERT_EQ(keys.size(), want.size()) << tc.name;
        EXPECT_EQ(sequence, static_cast<int64_t>(want.size()) + 1) << tc.name;
        // The numbers start at 1 and stay within twelve digits, so the sorted keys line up with
        // the order in which the runs were found.
        for (size_t i = 0; i < want.size(); ++i) {
          EXPECT_EQ(text("runs", keys[i].c_str()), want[i]) << tc.name << " base " << option_base;
        }
        expect_batched_equals_plain(image, ox, oy, 1, [](const char*) {},
                                    std::string(tc.name) + " base " + std::to_string(option_base));
      }
    }
  }
}

// The batched writer's keys and entries where the numbers are not fresh: a first number
// below keys already there (those entries are overwritten in place), numbers crossing
// from twelve to thirteen digits and through zero from below, the hidden meta keys and
// keys that count as no number beside them, and colours more than its fill cache holds.
TEST_F(SvgHashTest, BatchedRectRunsKeepNumbersAndEntriesOfAnyHash) {
  const int32_t w = 300, h = 3;
  ArrayDesc* image = cmd_dim("pic", array_option_base() + 4.0 * w * h - 1);
  std::mt19937 random(8);
  for (int64_t i = 0; i < 4LL * w * h; ++i) {
    // Few colours in the first row (runs and repeats), many in the others.
    const int64_t pixel = i / 4;
    const double v = pixel < w ? static_cast<double>((pixel / 3) % 5) * 60
                               : static_cast<double>(random() % 100000) / 7.0;
    // Every seventeenth pixel is transparent and breaks the runs. The + 1 keeps all other alphas
    // above zero, even where the colour value is 0.
    array_slot_set_number(image, array_option_base() + i, i % 4 == 3 && pixel % 17 == 0 ? 0 : v + 1);
  }
  image->width = w;
  image->height = h;
  image->used_count = 4 * w * h;
  const auto none = [](const char*) {};
  const auto elements_there = [](const char* name) {
    hash_set_string(name, "__svgmeta.width", "9");
    hash_set_string(name, "000000000003", "<a/>");
    hash_set_string(name, "000000000040", "<b/>");
    hash_set_string(name, "note", "kept");
    // A number value under an element key: a writer passing 5 has to replace its type as well as
    // its contents.
    hash_set_number(name, "000000000005", 5);
  };
  // The pixels give well over 500 rectangles, so starting at 2 overwrites 3, 5 and 40, and
  // starting at 1000000000001 reaches the key ending in 500. From 999999999990, ten keys have
  // twelve digits before the thirteenth appears.
  const struct {
    const char* label;
    int64_t first;
    void (*prefill)(const char*);
  } kCases[] = {
      {"empty hash from 1", 1, none},
      {"after the largest", 41, elements_there},
      {"over keys already there", 2, elements_there},
      {"twelve to thirteen digits", 999999999990, none},
      {"thirteen digits over a key there", 1000000000001,
       [](const char* name) { hash_set_string(name, "1000000000500", "<c/>"); }},
      {"through zero", -4, elements_there},
  };
  for (const auto& c : kCases) {
    for (auto [ox, oy] : {std::pair{0, 0}, std::pair{-7, 1000}}) {
      expect_batched_equals_plain(image, ox, oy, c.first, c.prefill, c.label);
    }
  }
}

}  // namespace
