// The parametric curves: point lists against numpy's evaluation of the same formulas, the
// angle sweep, the factor from aa and its note, the checks and their texts, the curves'
// shapes, the supersampled path's paints and averaging, and the coverage against
// rsvg-convert's rendering of the same polyline.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "draw/draw_testing.h"
#include "generate/generate_testing.h"
#include "imageproc/python_peer.h"
#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/strokes.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/param_curves.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/point_runs.h"
#include "runtime/shapes/shapes_messages.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using gentest::fatal;
using gentest::px;
using gentest::screen;

// The value the tests pass where a BASIC program would give NULL; the parameter checks must refuse
// it.
const double kNull = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using Points = std::vector<std::pair<int32_t, int32_t>>;

// Copies the sampler's list and frees it, since the caller of gen_curve_sample owns it. The points
// are in canvas units, target coordinates times factor, except for the lemniscate, which stays in
// target units. Its run separators come through as ordinary pairs.
Points sample(const CurveSpec& c, int32_t factor) {
  IntPoint* list = nullptr;
  int32_t n = gen_curve_sample(c, factor, &list);
  Points out;
  for (int32_t i = 0; i < n; ++i) out.emplace_back(list[i].x, list[i].y);
  mem_free(list);
  return out;
}

// Shape parameters not set here are 0, so a test fills in only those its kind reads. Kinds built
// on rolling circles need R and r set afterwards, because their formulas divide by r.
CurveSpec curve(CurveKind kind, double start, double end, double step) {
  CurveSpec c{};
  c.kind = kind;
  c.cx = 100;
  c.cy = 100;
  c.scale = 1;
  c.startDeg = start;
  c.endDeg = end;
  c.stepDeg = step;
  return c;
}

// Fills the four channels alike, so the picture is opaque white and a black stroke shows as values
// below 255 in the colour channels.
ArrayDesc* white(const char* name, int32_t w, int32_t h) {
  ArrayDesc* a = screen(name, w, h);
  array_fill_number(name, 255);
  return a;
}

// numpy evaluates every case row: kind, cx, cy, a, b, k, R, r, d, scale, ampX, ampY,
// deltaDeg, startDeg, endDeg, stepDeg, factor; it answers, per row, the point count and
// the points (separators as -2147483648 pairs).
const char* kPeer = R"PY(
import numpy as np
rows = np.fromfile('in.f64', dtype='<f8').reshape(-1, 17)
PI = 3.141592653589793
SEP = -2147483648.0
out = []
def rnd(v):
    return float(np.sign(v) * np.floor(np.abs(v) + 0.5))
for row in rows:
    kind = int(row[0])
    cx, cy, a, b, k, R, r, d, scale, ampX, ampY, delta, start, end, step = [float(v) for v in row[1:16]]
    n = int(row[16])
    if kind in (7, 8):
        s = step / n
        if not s > 0: s = step
        start, end, asc = 0.0, 360.0, True
    else:
        s = abs(step) / n
        if not s > 0: s = abs(step)
        if not s > 0: s = 1.0
        asc = end >= start
    signed = s if asc else -s
    thetas = []
    th = start
    while (th <= end + s / 2) if asc else (th >= end - s / 2):
        thetas.append(th)
        th = th + signed
    t = PI * np.array(thetas, dtype=np.float64) / 180
    S = abs(scale)
    has = np.ones(len(t), dtype=bool)
    with np.errstate(all='ignore'):
        if kind == 0:
            rr = a + b * np.cos(t); u = S * rr * np.cos(t); v = S * rr * np.sin(t)
        elif kind == 1:
            q = np.cos(2 * t); has = q >= -1e-12; q = np.where(q < 0, 0.0, q)
            rr = abs(a) * np.sqrt(q); u = S * rr * np.cos(t); v = S * rr * np.sin(t)
        elif kind == 2:
            rr = a + b * t; u = rr * np.cos(t); v = rr * np.sin(t)
        elif kind in (3, 4):
            big = R + r; kk = (R + r) / r; arm = r if kind == 3 else d
            u = S * (big * np.cos(t) - arm * np.cos(kk * t)); v = S * (big * np.sin(t) - arm * np.sin(kk * t))
        elif kind in (5, 6):
            big = R - r; kk = (R - r) / r; arm = r if kind == 5 else d
            u = S * (big * np.cos(t) + arm * np.cos(kk * t)); v = S * (big * np.sin(t) - arm * np.sin(kk * t))
        elif kind == 7:
            u = ampX * np.sin(a * t + PI * delta / 180); v = ampY * np.sin(b * t)
        elif kind == 8:
            rr = abs(a) * np.cos(k * t); u = rr * np.cos(t); v = rr * np.sin(t)
        elif kind == 9:
            rr = S * np.sqrt(np.abs(t)); u = rr * np.cos(t); v = rr * np.sin(t)
        else:
            rr = abs(a) * np.exp(b * t); u = rr * np.cos(t); v = rr * np.sin(t)
        x = cx + u
        y = cy - v
    m = 1 if kind == 1 else n
    pts = []
    run_open = False
    for i in range(len(t)):
        if not has[i]:
            run_open = False
            continue
        if not (np.isfinite(x[i]) and np.isfinite(y[i])):
            continue
        p = (rnd(x[i] * m), rnd(y[i] * m))
        if kind == 1:
            if not run_open and pts and pts[-1][0] != SEP:
                pts.append((SEP, SEP))
            run_open = True
            if not pts or pts[-1][0] == SEP or pts[-1] != p:
                pts.append(p)
        elif not pts or pts[-1] != p:
            pts.append(p)
    while pts and pts[-1][0] == SEP:
        pts.pop()
    out.append(len(pts))
    for p in pts:
        out.extend(p)
np.array(out, dtype='<f8').tofile('out.f64')
)PY";

}  // namespace

using ParamCurves = orvtest::RuntimeWorkDirTest;
using ParamCurvesDeath = orvtest::RuntimeWorkDirTest;

TEST_F(ParamCurves, PointListsMatchNumpy) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy"), "python3-numpy");
  struct Case {
    // Its number is sent to the script, which chooses the formula by it, so the enumeration must
    // keep the order 0 to 10 used there. The rows include reversed sweeps, negative steps and
    // scales, and a spiral whose exponential overflows.
    CurveKind kind;
    double a, b, k, R, r, d, scale, ampX, ampY, delta, start, end, step;
    int32_t factor;
  } cases[] = {
      {CurveKind::kLimacon, 30, 20, 0, 0, 0, 0, 1.5, 0, 0, 0, 0, 360, 1, 1},
      {CurveKind::kLimacon, 1, 2, 0, 0, 0, 0, -20, 0, 0, 0, 360, 0, 3, 2},
      {CurveKind::kBernoulli, 60, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 360, 1, 1},
      {CurveKind::kBernoulli, -40, 0, 0, 0, 0, 0, 1.5, 0, 0, 0, -90, 450, 2, 3},
      {CurveKind::kArchimedes, 0, 10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 720, 2, 1},
      {CurveKind::kArchimedes, 5, -3, 0, 0, 0, 0, 1, 0, 0, 0, 720, 0, -4, 4},
      {CurveKind::kEpicycloid, 0, 0, 0, 30, 10, 0, 1.2, 0, 0, 0, 0, 360, 1, 1},
      {CurveKind::kEpitrochoid, 0, 0, 0, 25, 7, 12, 1, 0, 0, 0, 0, 2520, 2, 2},
      {CurveKind::kHypocycloid, 0, 0, 0, 60, 15, 0, 1, 0, 0, 0, 0, 360, 1, 1},
      {CurveKind::kHypotrochoid, 0, 0, 0, 20, 35, 10, 1.5, 0, 0, 0, 0, 2520, 5, 1},
      {CurveKind::kLissajous, 3, 2, 0, 0, 0, 0, 1, 80, 60, 30, 0, 0, 1, 1},
      {CurveKind::kLissajous, 5, 4, 0, 0, 0, 0, 1, 70, 70, 90, 0, 0, 2, 2},
      {CurveKind::kRose, 80, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1},
      {CurveKind::kRose, -50, 0, 2.5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 3, 4},
      {CurveKind::kFermat, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, -360, 360, 2, 1},
      {CurveKind::kLogSpiral, 2, 0.15, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1080, 3, 1},
      {CurveKind::kLogSpiral, 1, 1000, 0, 0, 0, 0, 1, 0, 0, 0, 0, 360, 90, 1},
  };
  std::vector<double> in;
  for (const Case& c : cases) {
    // Seventeen values in the order the script unpacks them. The centre is deliberately not whole:
    // at factor 4, 100.3 gives 401.2 and rounds to 401, whereas rounding before scaling would give
    // 400.
    double row[] = {static_cast<double>(c.kind), 100.3, 99.7, c.a, c.b, c.k, c.R, c.r, c.d,
                    c.scale, c.ampX, c.ampY, c.delta, c.start, c.end, c.step,
                    static_cast<double>(c.factor)};
    in.insert(in.end(), std::begin(row), std::end(row));
  }
  std::vector<double> out = imgtest::run_python_peer(kPeer, in);
  ASSERT_FALSE(out.empty());
  // Walks the flat answer: a point count, then that many pairs, then the next case's count. It has
  // to advance over the full expected list even when the comparison fails, or later cases would
  // read from the wrong place.
  size_t at = 0;
  for (const Case& c : cases) {
    CurveSpec g = curve(c.kind, c.start, c.end, c.step);
    g.cx = 100.3;
    g.cy = 99.7;
    g.a = c.a;
    g.b = c.b;
    g.k = c.k;
    g.R = c.R;
    g.r = c.r;
    g.d = c.d;
    g.scale = c.scale;
    g.ampX = c.ampX;
    g.ampY = c.ampY;
    g.deltaDeg = c.delta;
    ASSERT_LT(at, out.size());
    size_t n = static_cast<size_t>(out[at++]);
    Points expected;
    for (size_t i = 0; i < n; ++i, at += 2) {
      // The separator value -2147483648 is the smallest int32_t, so it survives the conversion and
      // is compared like any other point.
      expected.emplace_back(static_cast<int32_t>(out[at]), static_cast<int32_t>(out[at + 1]));
    }
    Points got = sample(g, c.factor);
    // Without this, two empty lists would count as agreement.
    EXPECT_GT(got.size(), 0u);
    EXPECT_EQ(got.size(), expected.size()) << "kind " << static_cast<int>(c.kind) << " factor " << c.factor;
    // Runs over the shorter list and stops at the first difference, since one missing point shifts
    // all that follow and would flood the output.
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
      if (got[i] != expected[i]) {
        ADD_FAILURE() << "kind " << static_cast<int>(c.kind) << " factor " << c.factor << " point " << i
                      << ": " << got[i].first << "," << got[i].second << " against numpy's "
                      << expected[i].first << "," << expected[i].second;
        break;
      }
    }
  }
}

// A circle of radius 1000 about (0, 0) shows the sampled angles in its points.
TEST_F(ParamCurves, SweepAngles) {
  // The end is reached to within half a step: 0 to 10 by 4 goes on to 12, because 12 is not beyond
  // 10 + 2. The factor divides the step, so 5 at factor 2 gives 2.5, and the sign of the step is
  // ignored in favour of the direction from start to end.
  struct Case {
    double start, end, step;
    int32_t factor;
    std::vector<double> angles;
  } cases[] = {
      {0, 10, 4, 1, {0, 4, 8, 12}},
      {360, 0, 90, 1, {360, 270, 180, 90, 0}},
      {360, 0, -90, 1, {360, 270, 180, 90, 0}},
      {0, 10, 5, 2, {0, 2.5, 5, 7.5, 10}},
      {0, 10, -4, 2, {0, 2, 4, 6, 8, 10}},
      {30, 30, 1, 1, {30}},
  };
  for (const Case& c : cases) {
    // With b left at 0 this spiral has the constant radius a. At 1000 even 2 degrees move the
    // point by about 35 pixels, so neighbouring samples cannot merge.
    CurveSpec g = curve(CurveKind::kArchimedes, c.start, c.end, c.step);
    g.cx = 0;
    g.cy = 0;
    g.a = 1000;
    Points expected;
    for (double deg : c.angles) {
      double x = 0, y = 0;
      curve_point_at(g, 3.141592653589793 * deg / 180, &x, &y);
      // Scales before rounding, as the sampler must; std::round takes halves away from zero, like
      // rnd in the numpy script.
      expected.emplace_back(static_cast<int32_t>(std::round(x * c.factor)),
                            static_cast<int32_t>(std::round(y * c.factor)));
    }
    EXPECT_EQ(sample(g, c.factor), expected) << c.start << ".." << c.end << " by " << c.step;
  }
  // The full-turn curves sweep 0..360 whatever their start and end fields hold.
  CurveSpec rose = curve(CurveKind::kRose, 50, 60, 90);
  // With k = 0 the radius stays 10, so steps of 90 degrees give the four points of the compass.
  // The closing point equals the first but is kept, since only neighbouring duplicates are
  // dropped. Angles turn upwards in the picture: 90 degrees is y = 90.
  rose.a = 10;
  rose.k = 0;
  EXPECT_EQ(sample(rose, 1), (Points{{110, 100}, {100, 90}, {90, 100}, {100, 110}, {110, 100}}));
}

// The sampler still returns one point for equal angles, as SweepAngles shows with 30 to 30. The
// command must leave the pixels alone and yet do its preparation, giving T its own storage and a
// full used count.
TEST_F(ParamCurves, StartEqualsEndDrawsNothingButUnsharesAndSetsTheUsedCount) {
  white("T", 20, 20);
  array_assign("U", "T");
  cmd_createimage_limacon("T", 10, 10, 5, 2, 1, 45, 45, 1, 1);
  ArrayDesc* t = array_find_or_error("T");
  EXPECT_EQ(array_storage_holders(t), 1);
  EXPECT_EQ(t->used_count, 20 * 20 * 4);
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(px("T", x, y, 0), 255);
  }
}

TEST_F(ParamCurves, AaBecomesAFactorFromOneToEight) {
  white("T", 40, 40);
  // Asks for aa 12, which must be drawn as 8 and leave one line in the note file.
  cmd_createimage_rose_curve("T", 20, 20, 15, 2, 2, 12);
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"バラ曲線\") の AA は 8 までを推奨します。このため 8 扱いで処理しました。\n");
  // Supersampled: partly covered pixels hold fractions.
  bool fraction = false;
  // One fractional value is proof enough: a stroke drawn directly on white in black leaves only 0
  // and 255, as the second half of this test checks.
  for (int32_t y = 0; y < 40 && !fraction; ++y) {
    for (int32_t x = 0; x < 40 && !fraction; ++x) fraction = px("T", x, y, 0) != std::floor(px("T", x, y, 0));
  }
  EXPECT_TRUE(fraction);
  // 0.4 rounds to 0, taken as 1: the direct stroke, no note.
  white("D", 40, 40);
  cmd_createimage_rose_curve("D", 20, 20, 15, 2, 2, 0.4);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      double v = px("D", x, y, 0);
      ASSERT_TRUE(v == 0 || v == 255) << x << "," << y;
    }
  }
  // The text is still the single line from the first call, so the second one added nothing.
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"バラ曲線\") の AA は 8 までを推奨します。このため 8 扱いで処理しました。\n");
}

// Each mode with every parameter valid, and a way to spoil one of them.
struct ModeCall {
  // Holds the parameters after the target name, in the command's own order, so index i names the
  // same parameter in good, in the call and in the message table.
  const char* what;
  std::function<void(const std::vector<double>&)> call;
  std::vector<double> good;
};

// The order of the entries must match the rows of messages in ParameterChecksInOrder, which pairs
// them by index. The calls all draw on T, so the caller has to create that picture first.
std::vector<ModeCall> mode_calls() {
  return {
      {"limacon", [](const std::vector<double>& p) { cmd_createimage_limacon("T", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]); },
       {10, 10, 5, 2, 1, 0, 360, 5, 1}},
      {"bernoulli", [](const std::vector<double>& p) { cmd_createimage_bernoulli("T", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]); },
       {10, 10, 5, 1, 0, 360, 5, 1}},
      {"archimedes", [](const std::vector<double>& p) { cmd_createimage_archimedes_spiral("T", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]); },
       {10, 10, 0, 1, 0, 360, 5, 1}},
      {"epicycloid", [](const std::vector<double>& p) { cmd_createimage_epicycloid("T", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]); },
       {10, 10, 4, 2, 1, 0, 360, 5, 1}},
      {"epitrochoid", [](const std::vector<double>& p) { cmd_createimage_epitrochoid("T", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]); },
       {10, 10, 4, 2, 1, 1, 0, 360, 5, 1}},
      {"hypocycloid", [](const std::vector<double>& p) { cmd_createimage_hypocycloid("T", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]); },
       {10, 10, 4, 1, 1, 0, 360, 5, 1}},
      {"hypotrochoid", [](const std::vector<double>& p) { cmd_createimage_hypotrochoid("T", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]); },
       {10, 10, 4, 1, 1, 1, 0, 360, 5, 1}},
      {"lissajous", [](const std::vector<double>& p) { cmd_createimage_lissajous("T", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]); },
       {10, 10, 5, 5, 1, 2, 0, 5, 1}},
      {"rose", [](const std::vector<double>& p) { cmd_createimage_rose_curve("T", p[0], p[1], p[2], p[3], p[4], p[5]); },
       {10, 10, 5, 2, 5, 1}},
      {"fermat", [](const std::vector<double>& p) { cmd_createimage_fermat_spiral("T", p[0], p[1], p[2], p[3], p[4], p[5], p[6]); },
       {10, 10, 1, 0, 360, 5, 1}},
      {"log", [](const std::vector<double>& p) { cmd_createimage_log_spiral("T", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]); },
       {10, 10, 1, 0.1, 0, 360, 5, 1}},
  };
}

// One mode per case: a death test forks for every parameter, slow under the sanitizers.
class ParamCurveChecksDeath : public orvtest::RuntimeWorkDirTest,
                              public testing::WithParamInterface<int> {};

TEST_P(ParamCurveChecksDeath, ParameterChecksInOrder) {
  const char* cxcy = kGenMsgWheelCentre;
  // Builds the expected text for a parameter that has only to be finite; p below does so for one
  // that must also be above zero.
  auto f = [](const char* n) {
    return std::string("CREATEIMAGE failed: ") + n + " must be a finite number / 【CREATEIMAGE】" + n +
           " には有限の数値を指定してください。";
  };
  auto p = [](const char* n) {
    return std::string("CREATEIMAGE failed: ") + n + " must be greater than zero / 【CREATEIMAGE】" + n +
           " は 0 より大きい有限値を指定してください。";
  };
  const std::string step0 = kGenMsgStepNonZero;
  const std::string aa = kGenMsgAa;
  // Per mode, the message of each parameter when it is NULL (or 0 where that is refused).
  const std::vector<std::vector<std::string>> messages = {
      {cxcy, cxcy, f("a"), f("b"), f("scale"), f("startDeg"), f("endDeg"), step0, aa},
      {cxcy, cxcy, f("a"), f("scale"), f("startDeg"), f("endDeg"), step0, aa},
      {cxcy, cxcy, f("a"), f("b"), f("startDeg"), f("endDeg"), step0, aa},
      {cxcy, cxcy, p("R"), p("r"), f("scale"), f("startDeg"), f("endDeg"), step0, aa},
      {cxcy, cxcy, p("R"), p("r"), f("d"), f("scale"), f("startDeg"), f("endDeg"), step0, aa},
      {cxcy, cxcy, p("R"), p("r"), f("scale"), f("startDeg"), f("endDeg"), step0, aa},
      {cxcy, cxcy, p("R"), p("r"), f("d"), f("scale"), f("startDeg"), f("endDeg"), step0, aa},
      {cxcy, cxcy, p("ampX"), p("ampY"), f("a"), f("b"), f("deltaDeg"), p("stepDeg"), aa},
      {cxcy, cxcy, f("a"), f("k"), p("stepDeg"), aa},
      {cxcy, cxcy, f("scale"), f("startDeg"), f("endDeg"), step0, aa},
      {cxcy, cxcy, f("a"), f("b"), f("startDeg"), f("endDeg"), step0, aa},
  };
  std::vector<ModeCall> modes = mode_calls();
  // These two checks keep the tables in step: a mode added to one only, or a parameter without a
  // message, stops here instead of being indexed out of range.
  ASSERT_EQ(modes.size(), messages.size());
  const size_t m = static_cast<size_t>(GetParam());
  ASSERT_EQ(modes[m].good.size(), messages[m].size()) << modes[m].what;
  for (size_t i = 0; i < modes[m].good.size(); ++i) {
    std::vector<double> bad = modes[m].good;
    // NULL goes into the parameter under test, while the later ones become infinite. Since those
    // would be refused too, message i appears only if the checks run in parameter order.
    bad[i] = kNull;
    // Every parameter after the spoiled one is spoiled as well: the first one wins.
    for (size_t j = i + 1; j < bad.size(); ++j) bad[j] = kInf;
    // The picture is made inside the child process, so each parameter starts from a fresh target
    // and the parent's arrays stay untouched.
    EXPECT_EXIT({ screen("T", 20, 20); modes[m].call(bad); }, testing::ExitedWithCode(1),
                fatal(messages[m][i].c_str()))
        << modes[m].what << " parameter " << i;
  }
}

// The range excludes its end, giving modes 0 to 10. It does not follow mode_calls by itself: a
// twelfth mode would go untested until the 11 is raised.
INSTANTIATE_TEST_SUITE_P(Modes, ParamCurveChecksDeath, testing::Range(0, 11));

TEST_F(ParamCurvesDeath, ZeroWhereRefused) {
  auto p = [](const char* n) {
    return std::string("CREATEIMAGE failed: ") + n + " must be greater than zero / 【CREATEIMAGE】" + n +
           " は 0 より大きい有限値を指定してください。";
  };
  // Zero: the ranged step, a radius, the full-turn step and aa.
  EXPECT_EXIT({ screen("T", 20, 20); cmd_createimage_limacon("T", 1, 1, 1, 1, 1, 0, 1, 0, 1); },
              testing::ExitedWithCode(1), fatal(kGenMsgStepNonZero));
  // The third number is R, here 0; the formula needs a real radius.
  EXPECT_EXIT({ screen("T", 20, 20); cmd_createimage_epicycloid("T", 1, 1, 0, 1, 1, 0, 1, 1, 1); },
              testing::ExitedWithCode(1), fatal(p("R").c_str()));
  // A negative step is enough to be refused here, unlike in the ranged curves, where only its size
  // counts and -4 is accepted.
  EXPECT_EXIT({ screen("T", 20, 20); cmd_createimage_rose_curve("T", 1, 1, 1, 1, -1, 1); },
              testing::ExitedWithCode(1), fatal(p("stepDeg").c_str()));
  // Exactly 0 is refused, although 0.4, which rounds to 0, is accepted and drawn as 1: the check
  // looks at the value before rounding.
  EXPECT_EXIT({ screen("T", 20, 20); cmd_createimage_rose_curve("T", 1, 1, 1, 1, 1, 0); },
              testing::ExitedWithCode(1), fatal(kGenMsgAa));
}

TEST_F(ParamCurvesDeath, TargetAndRunTimeFailures) {
  // A one-dimensional array has elements but no picture data, so the command has to stop before it
  // looks for pixels.
  EXPECT_EXIT({ cmd_dim("T", 10); cmd_createimage_rose_curve("T", 1, 1, 1, 1, 1, 1); },
              testing::ExitedWithCode(1), fatal(kGenMsgMissingMeta));
  // A 4 x 4 picture needs 64 elements; a used count of 5 makes it look too short.
  EXPECT_EXIT({ screen("T", 4, 4); array_find_or_error("T")->used_count = 5; cmd_createimage_rose_curve("T", 1, 1, 1, 1, 1, 1); },
              testing::ExitedWithCode(1), fatal(kGenMsgBufferTooSmall));
  // Doubles near 1e17 lie 16 apart, so adding a step of 1 leaves the angle where it was. The sweep
  // has to notice this, or it would not end.
  EXPECT_EXIT({ screen("T", 8, 8); cmd_createimage_archimedes_spiral("T", 4, 4, 1, 0, 1e17, 1e17 + 100, 1, 1); },
              testing::ExitedWithCode(1), fatal(kGenMsgAngleStep));
  // A sweep of 1e12 degrees by 0.001 asks for about 1e15 points, which must be refused rather than
  // allocated.
  EXPECT_EXIT({ screen("T", 8, 8); cmd_createimage_archimedes_spiral("T", 4, 4, 1, 0, 0, 1e12, 1e-3, 1); },
              testing::ExitedWithCode(1), fatal(kGenMsgPointBuffer));
  // A radius of 3e9 passes the finite check but its points lie beyond 2147483647, the largest
  // int32_t.
  EXPECT_EXIT({ screen("T", 8, 8); cmd_createimage_archimedes_spiral("T", 4, 4, 3e9, 0, 0, 10, 1, 1); },
              testing::ExitedWithCode(1), fatal(kGenMsgIntRange));
  // The canvas limit in the curves' own wording; the lemniscate's goes through the shared
  // stroke and says DRAW.
  EXPECT_EXIT({ screen("T", 4097, 1); cmd_createimage_rose_curve("T", 1, 1, 1, 1, 1, 8); },
              testing::ExitedWithCode(1), fatal(kGenMsgAaBufferCurve));
  // 4097 columns at aa 8 ask for a canvas 32776 wide. Only the wording differs from the rose
  // above, because the message comes from other code.
  EXPECT_EXIT({ screen("T", 4097, 1); cmd_createimage_bernoulli("T", 1, 1, 1, 1, 0, 360, 1, 8); },
              testing::ExitedWithCode(1), fatal(kDrawMsgCurveAaTooLarge));
  // The note comes before the pixel-buffer check.
  EXPECT_EXIT({
    screen("T", 4, 4);
    array_find_or_error("T")->used_count = 5;
    cmd_createimage_fermat_spiral("T", 1, 1, 1, 0, 10, 1, 20);
  }, testing::ExitedWithCode(1), fatal(kGenMsgBufferTooSmall));
  // The child wrote the file into the working directory it shares with this process, so the note
  // can be read after its exit.
  EXPECT_NE(orvtest::read_file("__BASIC_NOTE.txt").find("CREATEIMAGE(\"フェルマー螺旋\") の AA"), std::string::npos);
}

TEST_F(ParamCurves, ShapesOfTheFormulas) {
  // Rounding moves each coordinate by at most 0.5 and so a point by at most about 0.71, which the
  // 0.75 allows for. An empty list counts as a failure.
  auto near_radius = [](const Points& p, double cx, double cy, double radius) {
    for (const auto& q : p) {
      double d = std::hypot(q.first - cx, q.second - cy);
      if (std::fabs(d - radius) > 0.75) return false;
    }
    return !p.empty();
  };
  // With b = 0 the limacon is a circle. Both signs are negative: scale counts by its size, and a
  // negative a only turns the start to the other side, so the radius is 1.5 * 20 = 30.
  CurveSpec limacon = curve(CurveKind::kLimacon, 0, 360, 1);
  limacon.a = -20;
  limacon.scale = -1.5;
  EXPECT_TRUE(near_radius(sample(limacon, 1), 100, 100, 30));

  CurveSpec lemniscate = curve(CurveKind::kBernoulli, 0, 360, 1);
  lemniscate.a = 50;
  // Uses the raw list rather than sample, because curve_next_point_run needs it to find the
  // separators; it must be freed here.
  IntPoint* list = nullptr;
  int32_t n = gen_curve_sample(lemniscate, 1, &list);
  int32_t position = 0, start = 0, end = 0, runs = 0;
  while (curve_next_point_run(list, n, kCurveRunSeparator, &position, &start, &end)) ++runs;
  mem_free(list);
  // The curve exists only where cos(2t) is not negative: 0 to 45, 135 to 225 and 315 to 360
  // degrees. The right loop is cut by the start of the sweep, so two loops give three runs.
  EXPECT_EQ(runs, 3);

  // When R is twice r, the rolling point moves along a straight line: the vertical parts cancel
  // and x swings by 2 * 20 = 40 to each side of the centre, a width of 80.
  CurveSpec hypo = curve(CurveKind::kHypocycloid, 0, 360, 1);
  hypo.R = 20;
  hypo.r = 10;
  hypo.scale = 2;
  Points diameter = sample(hypo, 1);
  int32_t lo = 1 << 30, hi = -(1 << 30);
  for (const auto& q : diameter) {
    EXPECT_EQ(q.second, 100);
    lo = std::min(lo, q.first);
    hi = std::max(hi, q.first);
  }
  EXPECT_EQ(hi - lo, 2 * 2 * 20);

  // Equal frequencies a quarter turn apart make x a cosine and y a sine of the same angle, hence a
  // circle.
  CurveSpec lissajous = curve(CurveKind::kLissajous, 0, 0, 1);
  lissajous.ampX = lissajous.ampY = 40;
  lissajous.a = lissajous.b = 1;
  lissajous.deltaDeg = 90;
  EXPECT_TRUE(near_radius(sample(lissajous, 1), 100, 100, 40));

  // Rose k = 2: four petals, their tips at 0, 90, 180 and 270 degrees; between two tips
  // the curve comes back to the centre.
  CurveSpec rose = curve(CurveKind::kRose, 0, 0, 1);
  rose.a = 60;
  rose.k = 2;
  std::set<int32_t> tip_directions;
  int32_t petals = 0;
  bool out = false;
  for (const auto& q : sample(rose, 1)) {
    double d = std::hypot(q.first - 100, q.second - 100);
    // Only samples within half a pixel of the full radius 60 count as tips; their direction may be
    // up to 5 degrees off, as several samples round to nearly the same radius.
    if (d > 59.5) {
      // The y difference is reversed because picture rows grow downwards while the angles turn
      // upwards.
      double deg = std::atan2(100 - q.second, q.first - 100) * 180 / 3.141592653589793;
      // Adding 4 before the remainder keeps the number positive, as atan2 goes down to -180: -90
      // degrees becomes 3, and both 180 and -180 become 2.
      int32_t quarter = static_cast<int32_t>(std::lround(deg / 90 + 4)) % 4;
      EXPECT_NEAR(std::remainder(deg, 90.0), 0, 5);
      tip_directions.insert(quarter);
    }
    if (d > 30 && !out) ++petals;
    // Two thresholds keep rounding from counting a petal twice: it is entered beyond 30 and left
    // only below 5, and between them the state stays as it was.
    out = d > 30 ? true : d < 5 ? false : out;
  }
  EXPECT_EQ(tip_directions, (std::set<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(petals, 5);  // the first petal is entered again at the end of the turn

  // Fermat over -360..360: the spiral and its mirror in the horizontal axis.
  CurveSpec fermat = curve(CurveKind::kFermat, -360, 360, 1);
  fermat.scale = 30;
  Points both = sample(fermat, 1);
  std::set<std::pair<int32_t, int32_t>> all(both.begin(), both.end());
  // Angles t and -t share a radius and differ only in the sign of y, so (x, y) has its partner at
  // (x, 200 - y) around the centre 100. A set is searched because the partners stand at opposite
  // ends of the list.
  for (const auto& q : both) EXPECT_TRUE(all.count({q.first, 200 - q.second})) << q.first << "," << q.second;

  // Samples whose exponential overflows are skipped.
  CurveSpec log = curve(CurveKind::kLogSpiral, 0, 360, 90);
  log.a = 1;
  log.b = 1000;
  // At 0 degrees the radius is 1, giving (101, 100). At 90 degrees the exponent is already about
  // 1571, far past what a double holds, so this and the later samples leave no point.
  EXPECT_EQ(sample(log, 1), (Points{{101, 100}}));
}

// The picture's largest value is 65535, so a background of 1000 is near black. Averaging must
// bring it back unchanged in pixels the stroke misses, alpha included, rather than treat it as an
// 8-bit value.
TEST_F(ParamCurves, SixteenBitPictureKeepsItsValuesWhereTheCurveDoesNotReach) {
  cmd_screen("T", 40, 40, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 65535, 0);
  array_fill_number("T", 1000);
  cmd_createimage_limacon("T", 20, 20, 8, 4, 1, 0, 360, 2, 2);
  EXPECT_EQ(px("T", 0, 0, 0), 1000);
  EXPECT_EQ(px("T", 39, 39, 3), 1000);
  // The radius is 8 + 4 cos(t) and so at least 4, which keeps the thin stroke clear of the centre.
  // At angle 0 it is 12, the pixel (32, 20) tested below.
  EXPECT_EQ(px("T", 20, 20, 1), 1000);  // the centre lies inside the loop
  // The curve itself darkens its pixels below the surrounding value.
  EXPECT_LT(px("T", 32, 20, 0), 1000);
}

TEST_F(ParamCurves, PaintsOfEachPath) {
  screen("O", 4, 4);
  // Makes the shared paint registers hold a blue pen belonging to O, so the two paths can be told
  // apart on T.
  cmd_draw_penset("O", 0, 0, 255, 255);
  // A copy, not a pointer: it must keep the old values while the commands run, to be compared at
  // the end.
  PaintRegisters before = *paint_registers();
  white("T", 40, 40);
  cmd_createimage_archimedes_spiral("T", 20, 20, 10, 0, 0, 360, 1, 1);
  // The circle of radius 10 passes through (30, 20). At aa 1 the stroke takes its colour from the
  // registers, so T gets O's blue.
  EXPECT_EQ(px("T", 30, 20, 2), 255);
  EXPECT_EQ(px("T", 30, 20, 0), 0);
  white("T", 40, 40);
  cmd_createimage_archimedes_spiral("T", 20, 20, 10, 0, 0, 360, 1, 2);
  // T's own black pen, blue nowhere; the registers as they were.
  EXPECT_LT(px("T", 30, 20, 0), 255);
  // Equal red and blue mean grey, so the averaged stroke was black; a blue pen would have left
  // this channel at 255.
  EXPECT_EQ(px("T", 30, 20, 2), px("T", 30, 20, 0));
  EXPECT_EQ(paint_registers()->stroke.b, before.stroke.b);
  EXPECT_STREQ(paint_registers()->targetName, before.targetName);
}

// A rose at factor 4 darkens the picture by as much as rsvg-convert's rendering of the
// same polyline at the same width. The pen of width w covers w - 1 between its edge lines,
// sampled at pixel centres (a horizontal line w rows, a slanted one w - 1 across), so on the
// canvas a pen of 3 * 4 is 11 / 4 target pixels wide in rsvg's geometry.
TEST_F(ParamCurves, CoverageAgreesWithRsvg) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/rsvg-convert"), "librsvg2-bin");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/convert"), "imagemagick");
  const int32_t size = 160;
  const int32_t factor = 4;
  white("T", size, size);
  cmd_draw_width("T", 3);
  cmd_createimage_rose_curve("T", 80, 80, 60, 3, 1, factor);
  // Adds up the ink as a number of fully black pixels; a half covered pixel counts 0.5.
  double ours = 0;
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) ours += (255 - px("T", x, y, 0)) / 255;
  }
  // Repeats the numbers given to the command above, and must change with them, so that both
  // programs draw the same polyline.
  CurveSpec rose = curve(CurveKind::kRose, 0, 0, 1);
  rose.cx = rose.cy = 80;
  rose.a = 60;
  rose.k = 3;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"160\" height=\"160\">"
                    "<rect width=\"160\" height=\"160\" fill=\"white\"/><polyline fill=\"none\" "
                    "stroke=\"black\" stroke-width=\"2.75\" points=\"";
  for (const auto& q : sample(rose, factor)) {
    // A canvas point is the top-left canvas pixel; its centre in target units.
    svg += std::to_string((q.first + 0.5) / factor) + "," + std::to_string((q.second + 0.5) / factor) + " ";
  }
  svg += "\"/></svg>";
  orvtest::write_file("rose.svg", svg);
  ASSERT_EQ(orvtest::run_command("/usr/bin/rsvg-convert rose.svg -o rose.png"), 0);
  ASSERT_EQ(orvtest::run_command("/usr/bin/convert rose.png -depth 8 gray:rose.gray"), 0);
  std::string grey = orvtest::read_file("rose.gray");
  // The raw grey file holds one byte for each pixel without a header, so its size also proves that
  // the rendering has the right dimensions.
  ASSERT_EQ(grey.size(), static_cast<size_t>(size * size));
  double theirs = 0;
  for (unsigned char v : grey) theirs += (255 - v) / 255.0;
  // Compares total ink, not single pixels, because the two edge rules spread coverage differently;
  // 5 percent covers what remains.
  EXPECT_NEAR(ours / theirs, 1.0, 0.05) << ours << " against " << theirs;
}

namespace {

// A curve of the given kind about (cx, cy), about size pixels across, swept with step
// degrees (a part of the turn for the ranged kinds).
CurveSpec sized_curve(CurveKind kind, double cx, double cy, double size, double step) {
  // The rose and the Lissajous figure sweep a full turn whatever these angles say; some of the
  // other kinds replace them below.
  CurveSpec c = curve(kind, 0, 360, step);
  c.cx = cx;
  c.cy = cy;
  const double r = size / 2;
  // The factors make the farthest point land at or just inside r in most kinds: the epitrochoid
  // reaches 0.5 + 0.2 + 0.3 = 1 times r, the limacon 0.5 + 0.4 = 0.9. Fermat's 2.6 stands just
  // above the square root of a full turn in radians, about 2.51.
  switch (kind) {
    case CurveKind::kLimacon: c.a = r * 0.5; c.b = r * 0.4; break;
    case CurveKind::kBernoulli: c.a = r; break;
    case CurveKind::kArchimedes: c.a = 1; c.b = r / 13; c.endDeg = 720; break;
    case CurveKind::kEpicycloid: c.R = r * 0.6; c.r = r * 0.2; break;
    case CurveKind::kEpitrochoid: c.R = r * 0.5; c.r = r * 0.2; c.d = r * 0.3; break;
    case CurveKind::kHypocycloid: c.R = r; c.r = r * 0.25; break;
    case CurveKind::kHypotrochoid: c.R = r * 0.8; c.r = r * 0.3; c.d = r * 0.45; break;
    case CurveKind::kLissajous: c.ampX = r; c.ampY = r * 0.7; c.a = 3; c.b = 2; c.deltaDeg = 30; break;
    case CurveKind::kRose: c.a = r; c.k = 2.5; break;
    case CurveKind::kFermat: c.scale = r / 2.6; c.startDeg = -360; break;
    // Does not follow size: 900 degrees are about 15.7 radians, so the radius ends near 10.5 in
    // each case.
    case CurveKind::kLogSpiral: c.a = 1; c.b = 0.15; c.endDeg = 900; break;
  }
  return c;
}

}  // namespace

// The curves are stroked in strips of the canvas, never holding it. Every kind, at random
// factors, storage kinds, pens, dashes, colours, blend modes, opacities, clips (which the
// stroke leaves aside), strip budgets and stroke paints (one colour, an image tiled GLOBAL
// or LOCAL, the target's own picture) must give the cells of the whole canvas to the bit,
// and the commands take the strips.
TEST_F(ParamCurves, StripsAgreeWithTheWholeCanvas) {
  // A fixed seed repeats the same cases from run to run, so the case number in a failure can be
  // found again.
  std::mt19937 rng(161226);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  ArrayDesc* tile = screen("TILE", 3, 2);
  // A 3 x 2 picture has 24 elements; values 0 to 230 in steps of 10 all differ, so a tile shifted
  // by even one pixel or channel shows.
  for (int i = 0; i < 24; ++i) array_slot_set_number(tile, array_option_base() + i, 10 * i);
  const char* const paints[] = {"solid", "GLOBAL image", "LOCAL image", "own picture"};
  // The address sanitizer slows the drawing, so it gets 3 rounds over the eleven kinds instead of
  // 12.
  const int kRounds = ORVTEST_ASAN ? 3 : 12;
  for (int c = 0; c < 11 * kRounds; ++c) {
    const auto kind = static_cast<CurveKind>(c % 11);
    drawtest::RandomStroke style = drawtest::random_stroke(rng, false);
    const int w = style.w, h = style.h;
    // Capped at 8, the largest factor the commands draw with.
    const int32_t f = std::min(style.factor, 8);
    const int paint = pick(0, 3);
    // The centre may lie on the border and the size may exceed twice the picture, so many curves
    // leave the canvas and the strips have to deal with points above, below and beside them.
    CurveSpec shape = sized_curve(kind, pick(0, w), pick(0, h), pick(4, 4 + 2 * std::max(w, h)),
                                 pick(1, 4) * 7.5);
    const std::string what = "case " + std::to_string(c) + ": kind " +
                             std::to_string(c % 11) + ", " + paints[paint] + ", " + style.what;
    const std::string want_name = "W" + std::to_string(c), got_name = "G" + std::to_string(c);
    // Builds the picture twice from one style, so both routes start from equal cells. Separate
    // pictures are essential for the last paint, where the target is its own stroke image and
    // drawing on it would change the source.
    const auto target = [&](const std::string& name) {
      drawtest::random_stroke_target(name.c_str(), style);
      if (paint == 1) cmd_draw_strokeset_image(name.c_str(), "TILE", "GLOBAL");
      if (paint == 2) cmd_draw_strokeset_image(name.c_str(), "TILE", "LOCAL");
      if (paint == 3) cmd_draw_strokeset_image(name.c_str(), name.c_str(), "GLOBAL");
      return array_find_or_error(name.c_str());
    };
    // The plain route with the whole canvas gives the reference; the other works in strips under
    // the random budget. Both are called directly, with the same shape and factor.
    gen_curve_stroke_aa_canvas(target(want_name), w, h, shape, f);
    gen_curve_stroke_aa(target(got_name), w, h, shape, f, style.budget);
    ArrayDesc* want = array_find_or_error(want_name.c_str());
    ArrayDesc* got = array_find_or_error(got_name.c_str());
    EXPECT_EQ(got->used_count, want->used_count) << what;
    drawtest::expect_same_cells(got, want, w, int64_t{w} * h * 4, what);
  }
  // The commands: a rose, a limacon and a lemniscate at aa 8 against the plain route.
  for (int paint = 0; paint < 3; ++paint) {
    for (const CurveKind kind : {CurveKind::kRose, CurveKind::kLimacon, CurveKind::kBernoulli}) {
      const CurveSpec shape = sized_curve(kind, 20, 15, 34, 5);
      for (const char* name : {"CW", "CG"}) {
        white(name, 40, 30);
        cmd_draw_width(name, 2);
        if (paint > 0) cmd_draw_strokeset_image(name, "TILE", paint == 1 ? "GLOBAL" : "LOCAL");
      }
      ArrayDesc* want = array_find_or_error("CW");
      gen_curve_stroke_aa_canvas(want, 40, 30, shape, 8);
      // Passes just the fields the command has; the rose takes neither scale nor angles, so those
      // keep the values from sized_curve.
      if (kind == CurveKind::kRose) cmd_createimage_rose_curve("CG", shape.cx, shape.cy, shape.a, shape.k, shape.stepDeg, 8);
      if (kind == CurveKind::kLimacon) {
        cmd_createimage_limacon("CG", shape.cx, shape.cy, shape.a, shape.b, shape.scale, shape.startDeg,
                                shape.endDeg, shape.stepDeg, 8);
      }
      if (kind == CurveKind::kBernoulli) {
        cmd_createimage_bernoulli("CG", shape.cx, shape.cy, shape.a, shape.scale, shape.startDeg,
                                  shape.endDeg, shape.stepDeg, 8);
      }
      const std::string what = "command of kind " + std::to_string(static_cast<int>(kind)) +
                               ", paint " + paints[paint];
      drawtest::expect_same_cells(array_find_or_error("CG"), want, 40, 40 * 30 * 4, what);
      int32_t changed = 0;
      for (double v : gentest::pixels("CG")) changed += v != 255;
      // Guards against a false match: if neither route drew anything, the two white pictures would
      // agree as well.
      EXPECT_GT(changed, 40) << what;
    }
  }
}

// At aa 8 a 1000 x 1000 picture of doubles would take a 2 GiB canvas; a rose in one colour
// and in an image stays within 64 MiB beyond what is held before it (a fatal memory error
// in the child otherwise).
TEST_F(ParamCurves, StripsStayWithinTheirMemoryBound) {
  for (const char* tile_mode : {"", "GLOBAL"}) {
    // The limit is set in the child, after the pictures exist, so only the stroke's own needs
    // count against the 64 MiB and other tests are unaffected. Exit code 0 also requires a
    // darkened pixel at (950, 500), the tip of the first petal at 500 + 450; a command that drew
    // nothing ends with 2.
    EXPECT_EXIT(
        {
          ArrayDesc* tile = screen("TILE", 3, 2);
          for (int i = 0; i < 24; ++i) array_slot_set_number(tile, array_option_base() + i, 10 * i);
          ArrayDesc* t = white("big", 1000, 1000);
          array_slot_set_number(t, array_option_base(), 0.5);
          cmd_draw_width("big", 3);
          if (*tile_mode) cmd_draw_strokeset_image("big", "TILE", tile_mode);
          cmd_option_memorylimit(static_cast<double>(mem_used_bytes()) / (1 << 20) + 64);
          cmd_createimage_rose_curve("big", 500, 500, 450, 5, 0.25, 8);
          std::exit(px("big", 950, 500, 0) < 255 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "")
        << (*tile_mode ? tile_mode : "solid");
  }
}
