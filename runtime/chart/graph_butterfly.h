// GRAPH BUTTERFLY: two series of one length as horizontal bars growing left and right from
// a common centre axis, one row per element, with optional labels on the axis; on a new
// pixel array or an existing one. The SVG and #n forms stop at once.
#pragma once

#include <cstdint>

inline constexpr const char* kGraphButterflySvgMessage =
    "GRAPH failed: BUTTERFLY SVG output is not available yet / "
    "【GRAPH】バタフライチャートのSVG出力は現在準備中です。";
inline constexpr const char* kGraphButterflyFileMessage =
    "GRAPH failed: BUTTERFLY SVG/PDF output is not available yet / "
    "【GRAPH】バタフライチャートのSVG/PDF出力は現在準備中です。";
inline constexpr const char* kGraphButterflyLengthMessage =
    "GRAPH failed: BUTTERFLY arrays must have the same length / "
    "【GRAPH】バタフライチャートの左右配列は同じ要素数にしてください。";
inline constexpr const char* kGraphButterflyEmptyMessage =
    "GRAPH failed: BUTTERFLY requires at least one value / "
    "【GRAPH】バタフライチャートには1個以上の値が必要です。";
inline constexpr const char* kGraphButterflyLabelsMessage =
    "GRAPH failed: BUTTERFLY labels count must match data count / "
    "【GRAPH】バタフライチャートのラベル数はデータ数と一致させてください。";
inline constexpr const char* kGraphButterflyValuesMessage =
    "GRAPH failed: BUTTERFLY values must be finite numbers greater than or equal to zero / "
    "【GRAPH】バタフライチャートの値は0以上の有限数にしてください。";
inline constexpr const char* kGraphButterflyMaxMessage =
    "GRAPH failed: BUTTERFLY autoscale=0 requires max greater than zero / "
    "【GRAPH】autoscale=0の場合はmaxに0より大きい値を指定してください。";
inline constexpr const char* kGraphButterflyBarWidthMessage =
    "GRAPH failed: BUTTERFLY barwidth must be from 0.1 to 1.0 / "
    "【GRAPH】barwidthは0.1〜1.0にしてください。";

// Both arrays must exist ("Array not found") with the same usable count n >= 1, the labels
// (when given) n as well; every non-NULL value finite and at least 0. *count = n, *max =
// the largest value, or 1 when that is 0.
void graph_check_butterfly_data(const char* left, const char* right, const char* labels,
                                int32_t* count, double* max);
// The raster renderer. A bar end beyond the canvas (a value far above "max" with
// "autoscale" 0) is held to the canvas edge before it becomes an integer, and only columns
// on the canvas are visited.
void graph_render_butterfly(const char* target, const char* left, const char* right,
                            const char* info, const char* labels, bool onCanvas);
void cmd_graph_butterfly_image(const char* target, const char* left, const char* right,
                               const char* info, const char* labels);
void cmd_graph_butterfly_canvas(const char* target, const char* left, const char* right,
                                const char* info, const char* labels);
// Always fatal with their "not available yet" texts; no argument is read.
[[noreturn]] void cmd_graph_butterfly_svg(const char* hash, const char* left, const char* right,
                                          const char* info, const char* labels);
[[noreturn]] void cmd_graph_butterfly_file(int32_t fileIndex, const char* left, const char* right,
                                           const char* info, const char* labels, int32_t line);
