// pelvox, compiled: 51 numbered statements that turn a picture into an MZ-700 character
// screen. Each statement records its position, calls the runtime with the literal
// arguments of its BASIC line and sets the next state; rt_program_run does the rest.
//
//   100 (nothing)            110 load the picture named by ARGS("1") into canvas
//   120 fail -> PRINT/END    130 load palette700.png into colorCanvas
//   140 fail -> PRINT/END    150 extract 8 colours into pal
//   160 scale long side 80   170 crop 80 x 50        180 reduce to pal, no dithering
//   280/290 DIM pcol, chr, atb
//   300..360 for every 2 x 2 cell, the best block character and colour pair, painted back
//   370 save semi.png        380 fail -> PRINT/END
//   800 assemble the loader  810/811 append chr and atb   820 save atb.mzf
#include "program/pelvox.h"

#include <cmath>
#include <cstdio>

#include "program/runtime_calls.h"

namespace {

constexpr const char kFullSourcePath[] = "C:\\orvalinde\\bas\\pelvox.bas";
constexpr const char kSourceDir[] = "C:\\orvalinde\\bas";

// The loader: copies the 1000 character codes that follow it to $D000 and the 1000
// attributes after them to $D800, then enters the monitor's hot start.
constexpr const char kLoaderSource[] =
    "  LD HL,CHAR_DATA\n"
    "  LD DE,$D000\n"
    "  LD BC,1000\n"
    "  LDIR\n"
    "  ' 1回目のLDIR後、HLは直後のカラーアトリビュートを指す\n"
    "  LD DE,$D800\n"
    "  LD BC,1000\n"
    "  LDIR\n"
    "  JP $00AD ' 00ADのホットスタートへジャンプ\n"
    "CHAR_DATA:";

constexpr int32_t kStatementCount = 51;

// Integer arguments of runtime commands are the value truncated toward zero.
int32_t int_arg(double v) {
  int32_t out = 0;
  rt_double_to_i32(v, &out);
  return out;
}

// The program's numeric scalars by number, in the order of kScalarNames. The hidden
// assignment targets are numbered 1..6 in the statement-index states and 7..12 in the
// BASIC-line states.
enum Scalar : int32_t {
  kX, kY, kR, kG, kB, kI, kBg, kFg, kErr, kMask, kDbg, kDfg, kBestErr, kBestFg, kBestBg, kBestMask, kC,
  kTarget1,
  kScalarCount = kTarget1 + 12,
};
constexpr const char* kScalarNames[kScalarCount] = {
    "X", "Y", "R", "G", "B", "I", "BG", "FG", "ERR", "MASK", "DBG", "DFG", "BESTERR", "BESTFG", "BESTBG",
    "BESTMASK", "C",
    "ovlnd:assignment_target_1",  "ovlnd:assignment_target_2",  "ovlnd:assignment_target_3",
    "ovlnd:assignment_target_4",  "ovlnd:assignment_target_5",  "ovlnd:assignment_target_6",
    "ovlnd:assignment_target_7",  "ovlnd:assignment_target_8",  "ovlnd:assignment_target_9",
    "ovlnd:assignment_target_10", "ovlnd:assignment_target_11", "ovlnd:assignment_target_12",
};

// Every name resolved to the records a read, a store and NEXT reach (and pcol to its array
// record), once per scope epoch:
// while the epoch stands no name can come to mean another record. A name without a record
// (yet) goes the runtime's way by name, which creates it or fails as the name alone would.
struct ResolvedScalars {
  uint64_t epoch = 0;  // never resolved: the runtime's epoch starts above 0
  NumericScalar* read[kScalarCount] = {};
  NumericScalar* write[kScalarCount] = {};
  const LoopState* loop[kScalarCount] = {};
  ArrayDesc* pcol = nullptr;  // none until DIM creates it
};
ResolvedScalars g_scalars;

[[gnu::noinline]] void resolve_scalars() {
  for (int32_t v = 0; v < kScalarCount; ++v) {
    g_scalars.read[v] = var_number_read_target(kScalarNames[v]);
    g_scalars.write[v] = var_number_write_target(kScalarNames[v]);
    g_scalars.loop[v] = nullptr;
  }
  // Array records are created and freed only with the epoch moving, so the record stands
  // as long as the epoch does.
  g_scalars.pcol = array_find("pcol");
  g_scalars.epoch = var_scope_epoch();
}

inline ResolvedScalars& scalars() {
  if (g_scalars.epoch != var_scope_epoch()) [[unlikely]] resolve_scalars();
  return g_scalars;
}

inline double get(Scalar v) {
  if (const NumericScalar* n = scalars().read[v]) [[likely]] return var_number_value(n);
  return var_get_number(kScalarNames[v]);
}

inline void set(Scalar v, double x) {
  if (NumericScalar* n = scalars().write[v]) [[likely]] {
    var_number_store(n, x);
  } else {
    var_set_number(kScalarNames[v], x);
  }
}

// The FOR record of v; FOR creates records without moving the epoch, so a missing one is
// looked for again.
const LoopState* loop_state(Scalar v) {
  ResolvedScalars& r = scalars();
  if (r.loop[v] == nullptr) r.loop[v] = loop_state_lookup(kScalarNames[v]);
  return r.loop[v];
}

double bit_and(double a, double b) { return num_bit_operator(a, b, kBitAnd); }
double bit_or(double a, double b) { return num_bit_operator(a, b, kBitOr); }
double shift_left(double a, double b) { return num_bit_operator(a, b, kBitShiftLeftUnsigned); }
double absolute(double v) { return std::fabs(v); }

// Hidden assignment targets: the translator numbers the six element assignments 1..6 in
// the statement-index states and 7..12 in the BASIC-line states.
Scalar assignment_target(int32_t n_by_index) {
  bool by_line = program_running_state() > kStatementCount;
  return static_cast<Scalar>(kTarget1 + n_by_index - 1 + (by_line ? 6 : 0));
}

void print_line(const char* text) {
  std::printf("%s", text);
  std::printf("\n");
  con_flush_if_tty();
}

// r$ := text, copied into a statement temporary first.
void assign_text(const char* name, const char* result) { var_set_string(name, temp_copy_string(result)); }

bool text_is_empty(const char* name) {
  double equal = text_compare_normalized(var_get_string(name), "") == 0 ? 1 : 0;
  return rt_truth(equal);
}

// FOR v = start TO limit (STEP 1); the loop record is (line of NEXT, index after NEXT).
void for_statement(Scalar v, double start, double limit, int32_t next_line, int32_t after_next, int32_t body) {
  set(v, for_check_start(start));
  // Step and limit as for_get_step and for_get_limit read them: from the record just set.
  const LoopState* s = loop_for_init(kScalarNames[v], limit, 1);
  double step = s->step;
  bool enter = (step > 0 && s->limit >= get(v)) || (step < 0 && get(v) >= s->limit);
  if (enter) {
    loop_push(next_line, after_next);
    program_goto(body);
  } else {
    program_goto(after_next);
  }
}

// NEXT v: loop_next's steps on the resolved counter and FOR record.
bool loop_next_resolved(Scalar v) {
  double c = get(v);
  const LoopState* s = loop_state(v);
  if (s == nullptr) return loop_next(kScalarNames[v]) != 0;  // fails: no FOR record
  double n = 0;
  int more = loop_advance(s, c, &n);
  set(v, n);
  return more != 0;
}

void next_statement(Scalar v, int32_t body, int32_t after_next) {
  if (loop_next_resolved(v)) {
    program_goto(body);
  } else {
    loop_pop();
    program_goto(after_next);
  }
}

// pcol(k) := (B AND 1) OR ((R AND 1) * 2) OR ((G AND 1) * 4)
void store_colour_code(int32_t k, int32_t target_n, int32_t next) {
  Scalar target = assignment_target(target_n);
  set(target, k);
  double code = bit_or(bit_or(bit_and(get(kB), 1), bit_and(get(kR), 1) * 2), bit_and(get(kG), 1) * 4);
  array_set_number_at("pcol", get(target), code);
  program_goto(next);
}

// ABS(BIT(pcol(I),0) - BIT(v,0)) + ABS(BIT(pcol(I),1) - BIT(v,1)) + ABS(BIT(pcol(I),2) - BIT(v,2));
// pcol(I) is read once, in place through its resolved record: nothing between the three
// reads can change it. Operands inside the 64-bit range are turned into bit patterns once;
// any other (NULL, out of range) takes BIT's checked way.
double distance_to(Scalar other) {
  double i = get(kI);
  double v = get(other);
  const ArrayDesc* pcol = scalars().pcol;
  double p = pcol ? array_number_at_of(pcol, i) : arrayop_read_number("pcol", i);
  uint64_t pp = 0, vp = 0;
  if (num_bit_pattern_in_range(p, &pp) && num_bit_pattern_in_range(v, &vp)) {
    // ABS of the difference of two bits is their XOR, so the sum counts the differing bits.
    const uint64_t differ = pp ^ vp;
    return static_cast<double>((differ & 1u) + ((differ >> 1) & 1u) + ((differ >> 2) & 1u));
  }
  return absolute(num_bit_of(p, 0) - num_bit_of(v, 0)) + absolute(num_bit_of(p, 1) - num_bit_of(v, 1)) +
         absolute(num_bit_of(p, 2) - num_bit_of(v, 2));
}

void pget_at(double x, double y, int32_t next) {
  cmd_pget("canvas", int_arg(x), int_arg(y), "R", "G", "B", "A");
  program_goto(next);
}

// C := BESTBG; IF (BESTMASK bit k) = 1 THEN C := BESTFG
void choose_colour(int32_t line, int32_t bit, int32_t next) {
  set(kC, get(kBestBg));
  rt_statement_enter(line);
  if (rt_truth(rt_equal(num_bit_of(get(kBestMask), bit), 1))) {
    rt_statement_enter(line);
    set(kC, get(kBestFg));
  }
  program_goto(next);
}

// PSET canvas at (x, y) with colour code C, opaque, replacing.
void paint_at(double x, double y, int32_t next) {
  double c = get(kC);
  double b = num_bit_of(c, 0) * 255;
  double g = num_bit_of(c, 2) * 255;
  double r = num_bit_of(c, 1) * 255;
  cmd_pset("canvas", int_arg(x), int_arg(y), 1, r, 1, g, 1, b, 1, 255, 0);
  program_goto(next);
}

double cell_x() { return get(kX) * 2; }
double cell_y() { return get(kY) * 2; }

void s1() { rt_statement_enter(100); program_goto(2); }
void s2() {
  rt_statement_enter(110);
  const char* path = hash_get_text("ARGS", "1");
  assign_text("r$", cmd_loadimage(path, "canvas", nullptr, nullptr, 1, 0, 110));
  program_goto(3);
}
void s3() {
  rt_statement_enter(120);
  program_goto(4);
  if (text_is_empty("r$")) {
    rt_statement_enter(120);
    print_line("読み込みエラー");
    rt_statement_enter(120);
    program_end();
  }
}
void s4() {
  rt_statement_enter(130);
  assign_text("r$", cmd_loadimage("palette700.png", "colorCanvas", nullptr, nullptr, 1, 0, 130));
  program_goto(5);
}
void s5() {
  rt_statement_enter(140);
  program_goto(6);
  if (text_is_empty("r$")) {
    rt_statement_enter(140);
    print_line("パレットデータ読み込みエラー");
    rt_statement_enter(140);
    program_end();
  }
}
void s6() { rt_statement_enter(150); cmd_image_palette_extraction("pal", "colorCanvas", 0, 8); program_goto(7); }
void s7() {
  rt_statement_enter(160);
  cmd_image_resize("canvas", "canvas", 1, "長辺", 80, rt_null_value(), "BILINEAR");
  program_goto(8);
}
void s8() { rt_statement_enter(170); cmd_image_crop("canvas", "canvas", 1, "RECT", 4, 0, 0, 80, 50, 0); program_goto(9); }
void s9() { rt_statement_enter(180); cmd_filter_color_reduction("canvas", "canvas", 1, "pal", "なし"); program_goto(10); }
void s10() { rt_statement_enter(280); cmd_dim("pcol", 3); program_goto(11); }
void s11() {
  rt_statement_enter(290);
  cmd_dim("chr", 999);
  rt_statement_enter(290);
  cmd_dim("atb", 999);
  program_goto(12);
}
void s12() { rt_statement_enter(300); for_statement(kY, 0, 24, 360, 46, 13); }
void s13() { rt_statement_enter(310); for_statement(kX, 0, 39, 355, 45, 14); }
void s14() { rt_statement_enter(320); pget_at(cell_x(), cell_y(), 15); }
void s15() { rt_statement_enter(321); store_colour_code(0, 1, 16); }
void s16() { rt_statement_enter(322); pget_at(cell_x() + 1, cell_y(), 17); }
void s17() { rt_statement_enter(323); store_colour_code(1, 2, 18); }
void s18() { rt_statement_enter(324); pget_at(cell_x(), cell_y() + 1, 19); }
void s19() { rt_statement_enter(325); store_colour_code(2, 3, 20); }
void s20() { rt_statement_enter(326); pget_at(cell_x() + 1, cell_y() + 1, 21); }
void s21() { rt_statement_enter(327); store_colour_code(3, 4, 22); }
void s22() {
  rt_statement_enter(330); set(kBestErr, 999999);
  rt_statement_enter(330); set(kBestFg, 0);
  rt_statement_enter(330); set(kBestBg, 0);
  rt_statement_enter(330); set(kBestMask, 0);
  program_goto(23);
}
void s23() { rt_statement_enter(331); for_statement(kBg, 0, 7, 341, 34, 24); }
void s24() { rt_statement_enter(332); for_statement(kFg, 0, 7, 340, 33, 25); }
void s25() {
  rt_statement_enter(333); set(kErr, 0);
  rt_statement_enter(333); set(kMask, 0);
  program_goto(26);
}
void s26() { rt_statement_enter(334); for_statement(kI, 0, 3, 338, 31, 27); }
void s27() { rt_statement_enter(335); set(kDbg, distance_to(kBg)); program_goto(28); }
void s28() { rt_statement_enter(336); set(kDfg, distance_to(kFg)); program_goto(29); }
void s29() {
  rt_statement_enter(337);
  if (rt_truth(rt_less(get(kDfg), get(kDbg)))) {
    rt_statement_enter(337); set(kErr, get(kErr) + get(kDfg));
    rt_statement_enter(337); set(kMask, bit_or(get(kMask), shift_left(1, get(kI))));
  } else {
    rt_statement_enter(337); set(kErr, get(kErr) + get(kDbg));
  }
  program_goto(30);
}
void s30() { rt_statement_enter(338); next_statement(kI, 27, 31); }
void s31() {
  rt_statement_enter(339);
  if (rt_truth(rt_less(get(kErr), get(kBestErr)))) {
    rt_statement_enter(339); set(kBestErr, get(kErr));
    rt_statement_enter(339); set(kBestFg, get(kFg));
    rt_statement_enter(339); set(kBestBg, get(kBg));
    rt_statement_enter(339); set(kBestMask, get(kMask));
  }
  program_goto(32);
}
void s32() { rt_statement_enter(340); next_statement(kFg, 25, 33); }
void s33() { rt_statement_enter(341); next_statement(kBg, 24, 34); }
void s34() {
  rt_statement_enter(342);
  Scalar target = assignment_target(5);
  set(target, get(kY) * 40 + get(kX));
  double value = 240 + get(kBestMask);
  array_set_number_at("chr", get(target), value);
  program_goto(35);
}
void s35() {
  rt_statement_enter(343);
  Scalar target = assignment_target(6);
  set(target, get(kY) * 40 + get(kX));
  double value = bit_or(get(kBestBg), shift_left(get(kBestFg), 4));
  array_set_number_at("atb", get(target), value);
  program_goto(36);
}
void s36() { rt_statement_enter(344); choose_colour(344, 0, 37); }
void s37() { rt_statement_enter(345); paint_at(cell_x(), cell_y(), 38); }
void s38() { rt_statement_enter(346); choose_colour(346, 1, 39); }
void s39() { rt_statement_enter(347); paint_at(cell_x() + 1, cell_y(), 40); }
void s40() { rt_statement_enter(348); choose_colour(348, 2, 41); }
void s41() { rt_statement_enter(349); paint_at(cell_x(), cell_y() + 1, 42); }
void s42() { rt_statement_enter(350); choose_colour(350, 3, 43); }
void s43() { rt_statement_enter(351); paint_at(cell_x() + 1, cell_y() + 1, 44); }
void s44() { rt_statement_enter(355); next_statement(kX, 14, 45); }
void s45() { rt_statement_enter(360); next_statement(kY, 13, 46); }
void s46() {
  rt_statement_enter(370);
  assign_text("r$", cmd_saveimage("semi.png", "canvas", imgfile_check_int_arg(0), imgfile_check_int_arg(0),
                                  imgfile_check_int_arg(-1), 91, "", imgfile_check_int_arg(100), 1, 370));
  program_goto(47);
}
void s47() {
  rt_statement_enter(380);
  program_goto(48);
  if (text_is_empty("r$")) {
    rt_statement_enter(380);
    print_line("保存エラー");
    rt_statement_enter(380);
    program_end();
  }
}
void s48() {
  rt_statement_enter(800);
  cmd_assemble("result", "Z80", "data", 8192, kLoaderSource, nullptr, nullptr);
  program_goto(49);
}
void push_array(const char* name) {
  const char* kinds[] = {"array"};
  const char* names[] = {name};
  const double values[] = {0};
  cmd_array_push("data", "data", 1, kinds, names, values);
}
void s49() { rt_statement_enter(810); push_array("chr"); program_goto(50); }
void s50() { rt_statement_enter(811); push_array("atb"); program_goto(51); }
void s51() {
  rt_statement_enter(820);
  assign_text("result$", cmd_savemzt("atb.mzf", "data", "ATB.bin", 8192, 8192, 0));
  program_goto(0);
}

constexpr StatementDef kStatements[kStatementCount] = {
    {100, s1},  {110, s2},  {120, s3},  {130, s4},  {140, s5},  {150, s6},  {160, s7},  {170, s8},
    {180, s9},  {280, s10}, {290, s11}, {300, s12}, {310, s13}, {320, s14}, {321, s15}, {322, s16},
    {323, s17}, {324, s18}, {325, s19}, {326, s20}, {327, s21}, {330, s22}, {331, s23}, {332, s24},
    {333, s25}, {334, s26}, {335, s27}, {336, s28}, {337, s29}, {338, s30}, {339, s31}, {340, s32},
    {341, s33}, {342, s34}, {343, s35}, {344, s36}, {345, s37}, {346, s38}, {347, s39}, {348, s40},
    {349, s41}, {350, s42}, {351, s43}, {355, s44}, {360, s45}, {370, s46}, {380, s47}, {800, s48},
    {810, s49}, {811, s50}, {820, s51},
};

}  // namespace

const ProgramDef& pelvox_program() {
  static const ProgramDef program = {{kFullSourcePath, "pelvox.bas", kSourceDir}, kStatements, kStatementCount};
  return program;
}

int program_main(int argc, char** argv) { return rt_program_run(pelvox_program(), argc, argv); }
