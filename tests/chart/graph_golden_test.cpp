// Every chart kind in every form it has (new image, canvas, SVG element hash, #n to an .svg
// and to a .pdf file) over one table of inputs that exercises the options, each form pinned
// by an FNV-1a 64 checksum: of the picture's samples, of the hash's entries in key order,
// of the file's bytes. The checksums were taken from the renderers as they were before
// they were put over one drawing target; a changed pixel or element byte shows here.
// ORV_GOLDEN_PRINT=1 prints each row's checksums instead of comparing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "chart/chart_testing.h"
#include "runtime/chart/graph_basic.h"
#include "runtime/chart/graph_boxplot.h"
#include "runtime/chart/graph_butterfly.h"
#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_histogram.h"
#include "runtime/chart/graph_output.h"
#include "runtime/chart/graph_radar.h"
#include "runtime/chart/graph_scatter.h"
#include "runtime/chart/graph_stacked.h"
#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/draw/pixels.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

using charttest::numbers;

namespace {

// Drives a table of chart rows through the runtime's chart commands and compares one line of text
// per row. golden_inputs creates the named arrays and hashes once, and the rows refer to them by
// name. For each row the test refills the shared hash "info", removes the output files, rebuilds
// the canvas "cv" and calls render_all, which draws a form and sums its result before going on to
// the next. Rows reuse the same output names, so a sum must be taken before the next row draws.
struct Fnv {
  // The FNV 64-bit offset basis. The state carries over between calls, so the order in which
  // values are fed in is part of the checksum.
  uint64_t h = 0xcbf29ce484222325ull;
  // Feeding a buffer in two calls gives the same sum as feeding it in one, since no length is
  // mixed in; callers that need a boundary must add it themselves.
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      // The xor has to come before the multiplication: that order makes it FNV-1a rather than
      // FNV-1, and swapping the two lines would break the stored sums.
      h ^= b[i];
      // Unsigned overflow wraps modulo 2^64, which the algorithm relies on.
      h *= 0x100000001b3ull;
    }
  }
  // The added byte is the string's terminating zero. It marks where a text ends, so the pairs
  // "ab", "c" and "a", "bc" give different sums.
  void text(const std::string& s) { bytes(s.data(), s.size() + 1); }
  // Hashes the value as it lies in memory, so its type counts as well as its number: widening a
  // field from 32 to 64 bits changes the sum. Use it for plain numbers and enums only, because
  // padding bytes or pointers would make the sum unstable.
  template <typename T>
  void value(T v) {
    bytes(&v, sizeof v);
  }
};

// Pads to 16 digits, so 0x2a becomes "000000000000002a". The digits and their terminator take 17
// of the 20 bytes.
std::string hex(uint64_t h) {
  char s[20];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(h));
  return s;
}

// Size, mode, valueMax and every sample of the picture.
std::string picture_sum(const char* name) {
  const ArrayDesc* a = array_find(name);
  // "none" can't be mistaken for a 16-digit sum or for the "-" of a form the kind lacks, so a
  // missing picture shows up as a mismatch.
  if (a == nullptr) return "none";
  Fnv f;
  f.value(a->width);
  f.value(a->height);
  f.value(a->image.pixelMode);
  f.value(pix_value_max(a));
  // Slots are counted from the option base, so the loop adds it to reach the first sample under
  // either base.
  const int64_t base = array_option_base();
  // The cast makes the product 64-bit before anything is multiplied. There are four samples to a
  // pixel: a 200 by 150 canvas gives 120000.
  const int64_t n = static_cast<int64_t>(a->width) * a->height * 4;
  for (int64_t s = 0; s < n; ++s) f.value(array_slot_number(a, base + s));
  return hex(f.h);
}

// Every entry of the hash as key and text, in key order.
std::string hash_sum(const char* name) {
  HashVar* h = hash_find(name);
  if (h == nullptr) return "none";
  std::vector<std::pair<std::string, std::string>> entries;
  for (HashEntry* e = h->entries; e != nullptr; e = e->next) {
    // The pair holds its own copies of key and text, so sorting moves only these and leaves the
    // hash's chain as it is.
    entries.emplace_back(e->key, hash_value_to_text(&e->value));
  }
  // Makes the sum independent of the order in which the entries are chained. The comparison is by
  // characters, not numbers: "x,10" sorts before "x,4".
  std::sort(entries.begin(), entries.end());
  Fnv f;
  for (const auto& [k, v] : entries) {
    f.text(k);
    f.text(v);
  }
  return hex(f.h);
}

// An empty file still differs from a missing one: it hashes the single closing zero byte, while a
// missing file gives "none".
std::string file_sum(const char* path) {
  if (!orvtest::file_exists(path)) return "none";
  Fnv f;
  f.text(orvtest::read_file(path));
  return hex(f.h);
}

// Serves only to pick a case in render_all, so the order here is free and need not follow the
// kGraphKind constants.
enum class Kind { kLine, kBar, kHbar, kPie, kScatter, kRadar, kBoxPlot, kButterfly, kStacked, kHistogram };

// One chart: the kind, its arrays (meaning by kind), options as "key=value;..." (a value
// that reads whole as a number is stored as one), and the checksums of its forms:
// image canvas svg svg-file pdf-file ("-" for a form the kind does not have).
struct Golden {
  const char* what;
  Kind kind;
  const char* stackedKind;  // the STACKED... word for kStacked
  const char* data;         // data array, series list, or x / left array
  // Read for kScatter and kButterfly only; the other rows leave it null.
  const char* second;       // y / right array
  const char* labels;       // labels / category labels
  const char* extra;        // tick positions (basic) or series labels (stacked)
  const char* axis;         // axis hash (basic)
  const char* options;
  bool font;
  // Five words with one space between them, in the order render_all collects them. The whole
  // string is compared, so an extra space is a mismatch too.
  const char* sums;
};

// Rows are filled by position, so a member added in the middle of Golden shifts the values after
// it. A row may name only arrays and hashes that golden_inputs creates. To add a row, run once in
// print mode and copy the quoted text into its last field.
const Golden kGolden[] = {
    {"line auto ticks", Kind::kLine, nullptr, "d", nullptr, nullptr, nullptr, nullptr,
     "title=Line 1;xlabel=x;ylabel=y;xticklabels=AUTO;yticklabels=AUTO;xgridcount=4;ygridcount=3", false,
     "ae37eb6300c8778c 1dc8b2196acfc1d7 fc4c775ee9326597 3c0032bc87b2885a 2eacfd8eee56bfa7"},
    {"line category labels", Kind::kLine, nullptr, "d", nullptr, nullptr, "pos", nullptr,
     "xtickangle=30;linewidth=3;linecolor=#108020;textcolor=#202080", false,
     "ba18e462aedfd90d 1cdf1689b73aeca7 57c00eee09c8079f 6d8b687e2cd14e0a 59b638f86b19f74b"},
    {"line category labels named", Kind::kLine, nullptr, "d", nullptr, "cats", "pos", nullptr,
     "yticklabels=AUTO;ytickformat=%.2f;ytickangle=-30;tickfontsize=9", false,
     "6ec569b221ec3bb7 5655ec3270123c51 eb085052cf7550a0 e6236c2fbf855ede 1901928199185de6"},
    {"line axis hash overlap", Kind::kLine, nullptr, "d", nullptr, nullptr, nullptr, "ax",
     "tickoverlap=OVERLAP;ytickangle=-45;xtickangle=90;ticklabelcolor=#a000a0", false,
     "60fa052c7ae34c51 46a9b1d3f3ac1d08 0637975891cf38e4 fd512d3a0af6e87e 55640ca6e479894c"},
    {"line axis hash skip", Kind::kLine, nullptr, "d", nullptr, nullptr, nullptr, "ax",
     "tickfontsize=20;grid=0;margin=0", false,
     "b2473740327d40ee 7af77e08f6c7f168 083ec87a5644241b d03dad737cc127a9 c3bced617b980ab5"},
    {"line font", Kind::kLine, nullptr, "d", nullptr, nullptr, "pos", nullptr,
     "title=Font \xe6\x97\xa5\xe6\x9c\xac;xlabel=xs;ylabel=ys;xticklabels=AUTO;yticklabels=AUTO;xtickangle=20", true,
     "48bbe822e2ccc3d2 b8f0b5f32deba4fc 5e814f65a85ee39b e7e28de39c5b4bfd 2c0ee7ccadbf0c52"},
    {"bar fixed range", Kind::kBar, nullptr, "d", nullptr, "cats", nullptr, nullptr,
     "barwidth=5;fillcolor=#ff8000;grid=0;autoscale=0;min=-5;max=12;xgridcount=8", false,
     "6b38f62d0b172147 ea3502f9397081ed 0360cbe2cd1d9d48 ff987211a2bed587 412264d02459e927"},
    {"bar ticks and grid", Kind::kBar, nullptr, "d", nullptr, nullptr, nullptr, nullptr,
     "xticklabels=AUTO;yticklabels=AUTO;xgridcount=12;ygridcount=7;gridcolor=#00ff0080;bgcolor=#fffff0", false,
     "3fa9f15db744866a 749b4a209a5c6c61 b504539186663e5d c12d1daed1a8fd55 84ae63d834edc877"},
    {"bar font", Kind::kBar, nullptr, "d", nullptr, "cats", "pos", nullptr, "title=Bars;yticklabels=AUTO", true,
     "a18a5d820cfeac40 48508be61c156cb7 e2ec0d0f42ffdc73 4cac8e7f6110985b f7a042c7becfc053"},
    {"hbar labels", Kind::kHbar, nullptr, "d", nullptr, "cats", nullptr, nullptr,
     "xticklabels=AUTO;xtickformat=%.1f;axiscolor=#ff0000;title=H", false,
     "9180759114c83426 a413a10b282a06e3 50ee721c83342956 bc66f78255488764 b937557d2970c608"},
    {"hbar font", Kind::kHbar, nullptr, "d", nullptr, "cats", nullptr, nullptr, "barwidth=3;title=HB", true,
     "9149db6f64a1499b 56e4f0b99236b935 8456ae22f877cbfa f78b8348d7a17c30 a119ccd5d51dc772"},
    {"pie ring legend", Kind::kPie, nullptr, "dp", nullptr, "cats5", nullptr, nullptr,
     "innerRadius=0.4;startangle=0;title=Pie", false,
     "77625d5798f17eae 05a8b441b53b2232 399e1a7004ef32f5 65423dbc1e0d7142 74fd8eb3decf39a0"},
    {"pie series colours", Kind::kPie, nullptr, "dp", nullptr, nullptr, nullptr, nullptr,
     "fillcolor=#3060c0a0;startangle=45", false,
     "517d7b5608dc4233 e488a05996868e4a 5c9d9a6f0715bebf bb8ab34f82b7776f ff22bda5f166068a"},
    {"pie full circle", Kind::kPie, nullptr, "one", nullptr, nullptr, nullptr, nullptr, "title=All", false,
     "df1d1d01d04460d7 9f2179d8d14bcc7d 8f793298cf5754b2 c093f24887b68bd7 75a795a9a3396e51"},
    {"pie full ring", Kind::kPie, nullptr, "one", nullptr, nullptr, nullptr, nullptr, "innerRadius=0.5", false,
     "ec1e208529aea387 2e4839bfac03ceed 16ec1bd4d95d898c f409b1df7747fb11 1798c9de2a29caae"},
    {"pie font", Kind::kPie, nullptr, "dp", nullptr, "cats5", nullptr, nullptr, "title=Pie font", true,
     "417add18cae141aa 84cde63fa38ce144 7d6f783ae742be56 18342b95c038b165 6bd1b3546f973ccd"},
    {"scatter", Kind::kScatter, nullptr, "x", "y", nullptr, nullptr, nullptr,
     "pointsize=4;pointcolor=#0000ff;title=S;xgridcount=3", false,
     "253c7ad0c0c08ccd 4dad6efa1e0fe1a7 e37cdf46d77e3bcd 9a49f57ff93f7a95 be50b2d55d4fcacb"},
    {"scatter bounds", Kind::kScatter, nullptr, "x", "y", nullptr, nullptr, nullptr,
     "autoscale=0;xmin=-2;xmax=8;min=-1;max=6;bgcolor=#f0f0f0;grid=0", false,
     "304a9ff04dbcfb69 a9cff67661f6b7c3 5bbfe09897499701 707896d06b5943cc 292fc5c346306912"},
    {"scatter font", Kind::kScatter, nullptr, "x", "y", nullptr, nullptr, nullptr, "title=Dots", true,
     "930116aac7cb820d 1f94b0e0b720eea7 738698cacac049f0 be5f52db22d15c99 4035946394899514"},
    {"radar labels", Kind::kRadar, nullptr, "dp", nullptr, "cats5", nullptr, nullptr,
     "levels=4;fillcolor=#00ff0080;title=R", false,
     "33246989141cbecd d54127a3ce5a9ee0 d7e2c471d73e776d 22d982fe19803fe4 b592702073a42b02"},
    {"radar fixed", Kind::kRadar, nullptr, "dp", nullptr, nullptr, nullptr, nullptr,
     "grid=0;startangle=0;autoscale=0;max=10;linewidth=3;linecolor=#0000ff", false,
     "dcb54f918bf7e078 566cdf1b24585e4d 29e240de35e145d3 6830c5e08c26d52f a78fd43f2ea2a222"},
    {"radar font", Kind::kRadar, nullptr, "dp", nullptr, "cats5", nullptr, nullptr, "title=Radar", true,
     "2883967325e4cd49 1c06318184c433e6 30c2974151f73749 8d7ecad2584898ea aea8d246a7cbb62d"},
    {"box plot", Kind::kBoxPlot, nullptr, "b1|b2", nullptr, "box2", nullptr, nullptr, "whisker=1.5", false,
     "edcfb908f83ff58a 0875655e06a33627 - - -"},
    {"box plot horizontal", Kind::kBoxPlot, nullptr, "b1|b2", nullptr, nullptr, nullptr, nullptr,
     "orientation=HORIZONTAL;outliers=0;boxwidth=0.4;grid=0", false,
     "6c9c5f939e3387e0 a66c6e8fc9e5ceba - - -"},
    {"box plot font", Kind::kBoxPlot, nullptr, "b1|b2", nullptr, "box2", nullptr, nullptr, "whisker=0", true,
     "b4d37b5fbb9ec1b4 5c4ed40a5c5953e6 - - -"},
    {"butterfly", Kind::kButterfly, nullptr, "bl", "br", "cats5", nullptr, nullptr, "gap=6;barwidth=0.6", false,
     "ec0d702d7c181617 fe5ddb66a3c1fbad - - -"},
    {"butterfly fixed", Kind::kButterfly, nullptr, "bl", "br", nullptr, nullptr, nullptr,
     "autoscale=0;max=6;grid=0;leftcolor=#00ff00", false,
     "ab04439a2254cd07 2237ca3238d6956d - - -"},
    {"butterfly font", Kind::kButterfly, nullptr, "bl", "br", "cats5", nullptr, nullptr, "gap=2", true,
     "57c8e6771f52f697 1232a7541f76898b - - -"},
    {"stacked bar", Kind::kStacked, "STACKEDBAR", "s1|s2|s3", nullptr, "cats4", "ser3", nullptr,
     "title=SB;xgridcount=3", false,
     "1a349c845bd7f3a0 5326e23a066141ba a74a5a1d83079bb5 58fced57b59911ef 8b02336e00f81cf6"},
    {"stacked hbar", Kind::kStacked, "STACKEDHBAR", "s1|s2|s3", nullptr, "cats4", "ser3", nullptr,
     "barwidth=6;fillcolor=#808000", false,
     "574b9a46992f4f47 d299d2f12c73626d 5940995207666206 0a31fe74b86dd595 631aadf03bae712c"},
    {"stacked bar 100", Kind::kStacked, "STACKEDBAR100", "s1|s3|s4", nullptr, "cats4", nullptr, nullptr,
     "grid=0", false,
     "d33ed5d93c30aa87 4b139707d2cf9ead 876b36374b77069c 5ed6144c3a6056d4 0a606a9810f030a9"},
    {"stacked hbar 100", Kind::kStacked, "STACKEDHBAR100", "s1|s3|s4", nullptr, nullptr, "ser3", nullptr,
     "autoscale=0;min=-10;max=10", false,
     "318650a1a1a63a3f 3a59a6e2cfd56527 b5e789d372316eec 428e763ee16abc77 14818fecab6f661d"},
    {"stacked bar font", Kind::kStacked, "STACKEDBAR", "s1|s2|s3", nullptr, "cats4", "ser3", nullptr,
     "title=Stack", true,
     "d6fee85d1542af32 74ae4c64f0f07750 8084acae89460171 162e014cd5b9cb90 ec30ebd5fcc08ea2"},
    {"stacked line", Kind::kStacked, "STACKEDLINE", "s1|s4|s3", nullptr, "cats4", "ser3", nullptr,
     "fillalpha=120;linewidth=2;title=SL;xlabel=X;ylabel=Y", false,
     "77a2a394cc5a3393 03dc4671f6d6990d c2fd17642b3521d1 a26ac20aa7f228d9 65ed07204a4ba97f"},
    {"stacked line clipped", Kind::kStacked, "STACKEDLINE", "s1|s4|s3", nullptr, nullptr, nullptr, nullptr,
     "autoscale=0;min=2;max=8;linecolor2=#00ff00;fillcolor1=#ff000080;grid=0", false,
     "b49ebc49bc85d47e cdcda589b751cf9f 8c04e816a7e08430 73bacd88dfb092ac 226d628d1260def3"},
    {"stacked line font", Kind::kStacked, "STACKEDLINE", "s1|s4", nullptr, "cats4", "box2", nullptr,
     "title=Lines;linewidth=4", true,
     "244a5c7ec4fe7812 569ff33b29e7f0f6 9bd91ae76f9a2ca9 56f13bfd486bfd2b 52b1b0a023eba5a2"},
    {"histogram", Kind::kHistogram, nullptr, "h", nullptr, nullptr, nullptr, nullptr,
     "bins=4;title=H;xlabel=v;ylabel=n;barcolor=#ff00ff", false,
     "9ba6c9d695bc944d b0d7b5ef4ab53fa7 68c31c8e53aded7c e7323fc65c160cb2 5bc379a6f5de508f"},
    {"histogram bounds", Kind::kHistogram, nullptr, "h", nullptr, nullptr, nullptr, nullptr,
     "autoscale=0;min=0;max=8;grid=0;fillcolor=#00a000", false,
     "38aabe0d409e4187 9e5dbd84ea6b156d 030ceaa607664d87 f5fb76610ff5a56f 41a623c7f97a3a0f"},
    {"histogram font", Kind::kHistogram, nullptr, "h", nullptr, nullptr, nullptr, nullptr,
     "title=Counts;xgridcount=3", true,
     "eb82e44ad0a5d7e6 a2de37c3f7c66cd0 70b8bbfcebdbb126 c1b7ec6ed42b39c8 61d5ff26adb91146"},
};

// Stores the options of a row into "info" (emptied first).
void set_options(const char* options) {
  // Creating the hash first guarantees that hash_find on the next line has something to return,
  // even on the first row.
  hash_find_or_create("info");
  // Without clearing, an option such as grid=0 would stay in force for later rows that don't
  // mention it.
  hash_clear(hash_find("info"));
  std::string all = options;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find(';', at);
    // The last pair has no semicolon after it and runs to the end. For "width=240;height=180" the
    // first pair ends at 9 and the next starts at 10; the second ends at 20, which sets the
    // position to 21 and stops the loop. One trailing semicolon adds no empty pair.
    if (end == std::string::npos) end = all.size();
    std::string pair = all.substr(at, end - at);
    at = end + 1;
    // The split is at the first equals sign, so a value may contain more of them. Each pair needs
    // one: without it the position is npos, adding 1 wraps to 0, and the whole pair would become
    // both key and value. A semicolon can't be part of a value.
    size_t eq = pair.find('=');
    std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
    char* stop = nullptr;
    double v = std::strtod(value.c_str(), &stop);
    // Both tests are needed. For an empty value strtod stops at the terminator straight away,
    // which would otherwise pass as the number 0. "-30" is read to its end and stored as a number;
    // "#108020" and "%.2f" stop at their first character and stay text.
    if (!value.empty() && *stop == '\0') {
      hash_set_number("info", key.c_str(), v);
    } else {
      hash_set_string("info", key.c_str(), value.c_str());
    }
  }
}

void strings(const char* name, const std::vector<std::string>& texts) {
  // cmd_dim is given the last subscript, not the count: six texts under option base 0 give 5,
  // under base 1 they give 6. The size is cast before the subtraction so that the unsigned value
  // can't wrap.
  cmd_dim(name, static_cast<double>(texts.size()) - 1 + array_option_base());
  for (size_t i = 0; i < texts.size(); ++i) array_set_string_at(name, static_cast<double>(i), texts[i].c_str());
}

void golden_inputs() {
  // Stands for a missing value and is placed among the data to exercise gaps.
  const double null = std::numeric_limits<double>::quiet_NaN();
  // Holds both a gap and a negative value, so the line and bar rows have to handle a break in the
  // data and a range that crosses zero.
  numbers("d", {3, 7, null, -2, 5, 9});
  numbers("dp", {4, 2, null, 6, 3});
  // One number beside a gap leaves a single slice, which makes up the whole pie in the two full
  // circle and ring rows.
  numbers("one", {null, 5});
  // The gaps in x and y are at different places, the third and the fourth entry, so only four of
  // the six points have both coordinates.
  numbers("x", {1, 2.5, null, 4, -1, 6});
  numbers("y", {2, 3, 1, null, 5, 0});
  numbers("s1", {3, 5, 2, 6});
  // The only stacked series with a negative value; the two 100 percent rows use s1, s3 and s4
  // instead.
  numbers("s2", {1, -2, 2, 3});
  numbers("s3", {2, 1, null, 4});
  numbers("s4", {1, 4, 2, 3});
  // The 10 lies outside the fixed range 0 to 8 of the "histogram bounds" row, so that row also
  // covers a value beyond the limits.
  numbers("h", {1, 2, 2, 3, 3, 3, 4, 4, 5, 7.5, null, 10});
  // The 20 is there to stand apart: with linearly interpolated quartiles of 2.75 and 6.25, a reach
  // of 1.5 times their distance ends at 11.5.
  numbers("b1", {1, 2, 3, 4, 5, 6, 7, 20});
  numbers("b2", {2, 3, 3, 4, 8, -5});
  // Has a zero and a gap where "br" has numbers. Its 7, like the 9 in "br", exceeds the max=6 of
  // the "butterfly fixed" row.
  numbers("bl", {4, 0, 7, null, 2});
  numbers("br", {1, 5, 2, 3, 9});
  numbers("pos", {0, 2, 5});
  // The ampersand and the angle brackets are special in XML, so the SVG forms that use these
  // labels also pin how such characters are written.
  strings("cats", {"Jan", "F&b", "<Mar>", "Apr", "May", "Jun"});
  strings("cats5", {"one", "two", "three", "four", "five"});
  strings("cats4", {"Q1", "Q2", "Q3", "Q4"});
  strings("ser3", {"North", "South", "East"});
  // Names the two boxes, and doubles as the series labels of the one stacked row that has two
  // series.
  strings("box2", {"first", "second"});
  hash_set_string("ax", "x,0", "start");
  // This position and "x,4" below are direct neighbours, which puts their labels close together
  // for the rows about overlapping and skipped labels.
  hash_set_string("ax", "x,3", "mid");
  hash_set_string("ax", "y,5", "five");
  hash_set_string("ax", "x,4", "late");
}

// Shared by the four kinds that differ only in the kind argument. The order of the pushes fixes
// the order of the words in the row's sums.
void basic_forms(const Golden& g, int32_t kind, std::vector<std::string>* sums) {
  cmd_graph_image(kind, "g", g.data, "info", g.extra, g.labels, g.axis);
  sums->push_back(picture_sum("g"));
  // Draws onto the "cv" that the test made just before, so this form depends on that picture's
  // size and background as well as on the options.
  cmd_graph_canvas(kind, "cv", g.data, "info", g.extra, g.labels, g.axis);
  sums->push_back(picture_sum("cv"));
  cmd_graph_svg(kind, "s", g.data, "info", g.extra, g.labels, g.axis);
  sums->push_back(hash_sum("s"));
  // File number 1 is "out.svg" in the argument list set by the test, and number 2 is "out.pdf";
  // the sums read those files by name, so the list and these names must stay in step.
  cmd_graph_file(kind, 1, g.data, "info", g.extra, g.labels, g.axis, 10);
  sums->push_back(file_sum("out.svg"));
  cmd_graph_file(kind, 2, g.data, "info", g.extra, g.labels, g.axis, 10);
  sums->push_back(file_sum("out.pdf"));
}

// The checksums of every form of the row's chart.
std::string render_all(const Golden& g) {
  std::vector<std::string> sums;
  // There is no default case, so a compiler with switch warnings on can point out a new Kind that
  // is not handled. Such a kind would otherwise yield an empty line.
  switch (g.kind) {
    case Kind::kLine: basic_forms(g, kGraphKindLine, &sums); break;
    case Kind::kBar: basic_forms(g, kGraphKindBar, &sums); break;
    case Kind::kHbar: basic_forms(g, kGraphKindHbar, &sums); break;
    case Kind::kPie: basic_forms(g, kGraphKindPie, &sums); break;
    case Kind::kScatter:
      cmd_graph_scatter_image("g", g.data, g.second, "info");
      sums.push_back(picture_sum("g"));
      cmd_graph_scatter_canvas("cv", g.data, g.second, "info");
      sums.push_back(picture_sum("cv"));
      cmd_graph_scatter_svg("s", g.data, g.second, "info");
      sums.push_back(hash_sum("s"));
      cmd_graph_scatter_file(1, g.data, g.second, "info", 10);
      sums.push_back(file_sum("out.svg"));
      cmd_graph_scatter_file(2, g.data, g.second, "info", 10);
      sums.push_back(file_sum("out.pdf"));
      break;
    case Kind::kRadar:
      cmd_graph_radar_image("g", g.data, "info", g.labels);
      sums.push_back(picture_sum("g"));
      cmd_graph_radar_canvas("cv", g.data, "info", g.labels);
      sums.push_back(picture_sum("cv"));
      cmd_graph_radar_svg("s", g.data, "info", g.labels);
      sums.push_back(hash_sum("s"));
      cmd_graph_radar_file(1, g.data, "info", g.labels, 10);
      sums.push_back(file_sum("out.svg"));
      cmd_graph_radar_file(2, g.data, "info", g.labels, 10);
      sums.push_back(file_sum("out.pdf"));
      break;
    case Kind::kBoxPlot:
      cmd_graph_boxplot_image("g", g.data, "info", g.labels);
      sums.push_back(picture_sum("g"));
      cmd_graph_boxplot_canvas("cv", g.data, "info", g.labels);
      sums.push_back(picture_sum("cv"));
      // Fills the places of the SVG, SVG file and PDF file forms, so these rows also have five
      // words and each form keeps its position.
      sums.insert(sums.end(), {"-", "-", "-"});
      break;
    case Kind::kButterfly:
      cmd_graph_butterfly_image("g", g.data, g.second, "info", g.labels);
      sums.push_back(picture_sum("g"));
      cmd_graph_butterfly_canvas("cv", g.data, g.second, "info", g.labels);
      sums.push_back(picture_sum("cv"));
      sums.insert(sums.end(), {"-", "-", "-"});
      break;
    case Kind::kStacked:
      // Labels come before the series labels here, whereas the basic commands take g.extra before
      // g.labels. Both are plain strings, so the compiler won't notice if they are swapped.
      cmd_graph_stacked_image(g.stackedKind, "g", g.data, "info", g.labels, g.extra);
      sums.push_back(picture_sum("g"));
      cmd_graph_stacked_canvas(g.stackedKind, "cv", g.data, "info", g.labels, g.extra);
      sums.push_back(picture_sum("cv"));
      cmd_graph_stacked_svg(g.stackedKind, "s", g.data, "info", g.labels, g.extra);
      sums.push_back(hash_sum("s"));
      cmd_graph_stacked_file(g.stackedKind, 1, g.data, "info", g.labels, g.extra, 10);
      sums.push_back(file_sum("out.svg"));
      cmd_graph_stacked_file(g.stackedKind, 2, g.data, "info", g.labels, g.extra, 10);
      sums.push_back(file_sum("out.pdf"));
      break;
    case Kind::kHistogram:
      cmd_graph_histogram_image("g", g.data, "info");
      sums.push_back(picture_sum("g"));
      cmd_graph_histogram_canvas("cv", g.data, "info");
      sums.push_back(picture_sum("cv"));
      cmd_graph_histogram_svg("s", g.data, "info");
      sums.push_back(hash_sum("s"));
      cmd_graph_histogram_file(1, g.data, "info", 10);
      sums.push_back(file_sum("out.svg"));
      cmd_graph_histogram_file(2, g.data, "info", 10);
      sums.push_back(file_sum("out.pdf"));
      break;
  }
  std::string line;
  // The space is put in front of every sum but the first. Testing the line for emptiness works
  // because no sum is ever an empty string.
  for (const std::string& s : sums) line += (line.empty() ? "" : " ") + s;
  return line;
}

}  // namespace

using GraphGolden = orvtest::RuntimeWorkDirTest;

TEST_F(GraphGolden, EveryKindInEveryFormKeepsItsChecksums) {
  // Only the presence of the variable counts: setting it to 0 also turns printing on.
  const bool print = std::getenv("ORV_GOLDEN_PRINT") != nullptr;
  // The program name takes place 0, which makes the two files numbers 1 and 2.
  orvtest::set_arguments({"prog", "out.svg", "out.pdf"});
  // Runs once for the whole table, so a command that altered one of its inputs could change the
  // sums of the rows after it.
  golden_inputs();
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(g.what);
    // Both font slots are set on every row, not just where font is true, so no row inherits the
    // names of the one before.
    cmd_option_font(0, g.font ? "DejaVu Sans" : "");
    cmd_option_font(1, g.font ? "Noto Sans CJK JP" : "");
    // The fixed size comes first and ends in a semicolon, so the row's own options follow as
    // further pairs. The temporary string lives until the call returns, which keeps its c_str()
    // valid.
    set_options((std::string("width=240;height=180;") + g.options).c_str());
    // A row whose command writes no file then gives "none" instead of the sum of the previous
    // row's file. On the first row there may be nothing to remove, and the result is ignored.
    std::remove("out.svg");
    std::remove("out.pdf");
    // The canvas form draws onto a picture of its own size and valueMax.
    graph_create_canvas("cv", 200, 150, {10, 20, 30, 255}, 255);
    const std::string got = render_all(g);
    if (print) {
      // The sums are printed in quotes, in the form of the table's last field.
      std::printf("GOLDEN %-28s \"%s\"\n", g.what, got.c_str());
      // Skips the comparison, so a run in print mode says nothing about whether the sums still
      // match.
      continue;
    }
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The position of the
    // differing word tells which form changed.
    EXPECT_EQ(got, g.sums);
  }
}
