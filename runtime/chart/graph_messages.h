// Every user-visible text of the GRAPH commands, one place each: the fatal errors of the
// shared option, layout and output steps, then those of each chart kind, and the SVG grid's
// note. The texts are the ones the charts have always shown, byte for byte.
#pragma once

// LINE, BAR, HBAR and PIE.
inline constexpr const char* kGraphMsgLabelsCount =
    "GRAPH failed: labels count must match data count / "
    "【GRAPH】カテゴリ名の数はデータ数と一致させてください。";
// The axis hash and the tick arrays are two sources for the same labels, so a call may use one of
// them but not both.
inline constexpr const char* kGraphMsgAxisAndTicks =
    "GRAPH failed: axis hash and tick arrays cannot be used together / "
    "【GRAPH】軸ハッシュと目盛配列は同時に指定できません。";
// Each axis has its own text, so the user learns which one lacks its labels.
inline constexpr const char* kGraphMsgCustomX =
    "GRAPH failed: CUSTOM x-axis labels were requested but none were supplied / "
    "【GRAPH】X軸をCUSTOMにする場合はラベルを指定してください。";
inline constexpr const char* kGraphMsgCustomY =
    "GRAPH failed: CUSTOM y-axis labels were requested but none were supplied / "
    "【GRAPH】Y軸をCUSTOMにする場合はラベルを指定してください。";
// The lower end belongs to the range and the upper does not: 0 and 0.99 fit, 1 does not. The word
// finite rules out NaN and infinities.
inline constexpr const char* kGraphMsgInnerRadius =
    "GRAPH failed: innerRadius must be a finite number from 0 up to but not including 1 / "
    "【GRAPH】innerRadius は 0 以上 1 未満の有限値で指定してください。";
// Zero is a legal value for a single slice; only negative and non-finite values break this rule.
inline constexpr const char* kGraphMsgPieValues =
    "GRAPH failed: PIE values must be finite numbers greater than or equal to zero / "
    "【GRAPH】円グラフの値は0以上の有限数で指定してください。";
// Separate from the rule above because 0, 0, 0 satisfies that one and still has no total to divide
// the circle by.
inline constexpr const char* kGraphMsgPieTotal =
    "GRAPH failed: PIE values must have a positive total / "
    "【GRAPH】円グラフの値の合計は0より大きくしてください。";

// BOX PLOT.
inline constexpr const char* kGraphMsgBoxPlotSvg =
    "GRAPH failed: BOX PLOT SVG output is not available yet / "
    "【GRAPH】箱ひげ図のSVG出力は現在準備中です。";
// Differs from the text before it only in naming PDF as well, so an edit to one usually belongs in
// both.
inline constexpr const char* kGraphMsgBoxPlotFile =
    "GRAPH failed: BOX PLOT SVG/PDF output is not available yet / "
    "【GRAPH】箱ひげ図のSVG/PDF出力は現在準備中です。";
// Zero is allowed; only a negative whisker breaks the rule.
inline constexpr const char* kGraphMsgBoxPlotWhisker =
    "GRAPH failed: BOX PLOT whisker must be zero or greater / "
    "【GRAPH】箱ひげ図のwhiskerは0以上にしてください。";
inline constexpr const char* kGraphMsgBoxPlotSeries =
    "GRAPH failed: BOX PLOT requires numeric series / 【GRAPH】箱ひげ図には数値配列を指定してください。";
// The limit of 8 is written out in both languages, so a change of the limit has to change both
// halves.
inline constexpr const char* kGraphMsgBoxPlotTooMany =
    "GRAPH failed: BOX PLOT supports up to 8 series / 【GRAPH】箱ひげ図は8系列まで指定できます。";
// Here the labels name whole series, not the single values that the LINE and BAR text counts.
inline constexpr const char* kGraphMsgBoxPlotLabels =
    "GRAPH failed: BOX PLOT labels count must match series count / "
    "【GRAPH】箱ひげ図のラベル数は系列数と一致させてください。";
inline constexpr const char* kGraphMsgBoxPlotValues =
    "GRAPH failed: BOX PLOT values must be finite numbers / "
    "【GRAPH】箱ひげ図の値は有限な数値で指定してください。";
// The minimum holds for each series by itself, so a long series does not make up for a short one.
inline constexpr const char* kGraphMsgBoxPlotTwoValues =
    "GRAPH failed: BOX PLOT requires at least two numeric values per series / "
    "【GRAPH】箱ひげ図の各系列には2個以上の数値が必要です。";
// Both ends are part of the range and appear in each language.
inline constexpr const char* kGraphMsgBoxPlotBoxWidth =
    "GRAPH failed: BOX PLOT boxwidth must be from 0.1 to 0.9 / "
    "【GRAPH】箱ひげ図のboxwidthは0.1〜0.9にしてください。";
// Equal bounds break the rule too: with min and max both 5 there is no span to scale by, and
// graph_map_x would put every value on the left column.
inline constexpr const char* kGraphMsgBoxPlotRange =
    "GRAPH failed: BOX PLOT requires min < max / 【GRAPH】箱ひげ図では min < max を指定してください。";

// BUTTERFLY.
inline constexpr const char* kGraphMsgButterflySvg =
    "GRAPH failed: BUTTERFLY SVG output is not available yet / "
    "【GRAPH】バタフライチャートのSVG出力は現在準備中です。";
// The same pairing as for BOX PLOT: one text speaks of SVG alone, this one of SVG and PDF files.
inline constexpr const char* kGraphMsgButterflyFile =
    "GRAPH failed: BUTTERFLY SVG/PDF output is not available yet / "
    "【GRAPH】バタフライチャートのSVG/PDF出力は現在準備中です。";
// The two arrays are the left and right sides of the same rows, so an element without a partner
// has no place.
inline constexpr const char* kGraphMsgButterflyLength =
    "GRAPH failed: BUTTERFLY arrays must have the same length / "
    "【GRAPH】バタフライチャートの左右配列は同じ要素数にしてください。";
inline constexpr const char* kGraphMsgButterflyEmpty =
    "GRAPH failed: BUTTERFLY requires at least one value / "
    "【GRAPH】バタフライチャートには1個以上の値が必要です。";
// One label goes with each row, so the count is that of one side and not of both together.
inline constexpr const char* kGraphMsgButterflyLabels =
    "GRAPH failed: BUTTERFLY labels count must match data count / "
    "【GRAPH】バタフライチャートのラベル数はデータ数と一致させてください。";
// Zero is legal, and it takes a further rule on max to give such data a scale.
inline constexpr const char* kGraphMsgButterflyValues =
    "GRAPH failed: BUTTERFLY values must be finite numbers greater than or equal to zero / "
    "【GRAPH】バタフライチャートの値は0以上の有限数にしてください。";
// Concerns autoscale=0 only, where the scale rests on the max the user gives. Zero is refused
// because lengths are measured against it.
inline constexpr const char* kGraphMsgButterflyMax =
    "GRAPH failed: BUTTERFLY autoscale=0 requires max greater than zero / "
    "【GRAPH】autoscale=0の場合はmaxに0より大きい値を指定してください。";
// The upper end is 1.0 here and 0.9 for BOX PLOT, so the two width rules cannot share a text.
inline constexpr const char* kGraphMsgButterflyBarWidth =
    "GRAPH failed: BUTTERFLY barwidth must be from 0.1 to 1.0 / "
    "【GRAPH】barwidthは0.1〜1.0にしてください。";

// Raster targets.
inline constexpr const char* kGraphMsgCanvas =
    "GRAPH failed: canvas() must be a pixel array / "
    "【GRAPH】canvas() には SCREEN または LOADIMAGE で初期化された画像配列を指定してください。";
// The escaped quotes reach the user as plain ones around the key name. The English half is the
// same as in the HISTOGRAM text, so a search for it finds both.
inline constexpr const char* kGraphMsgMaxValue =
    "GRAPH failed: maxvalue must be a finite number greater than zero / "
    "【GRAPH】info{\"maxvalue\"} には 0 より大きい有限値を指定してください。";

// HISTOGRAM.
inline constexpr const char* kGraphMsgHistogramValue =
    "GRAPH failed: HISTOGRAM values must be finite numbers / "
    "【GRAPH】ヒストグラムの値は有限な数値で指定してください。";
inline constexpr const char* kGraphMsgHistogramEmpty =
    "GRAPH failed: HISTOGRAM requires at least one numeric value / "
    "【GRAPH】ヒストグラムには1個以上の数値が必要です。";
// A strict comparison: equal bounds leave no width to cut into bins.
inline constexpr const char* kGraphMsgHistogramBounds =
    "GRAPH failed: HISTOGRAM bounds require min < max / 【GRAPH】ヒストグラムでは min < max を指定してください。";
// Both ends are allowed; 0, 2.5 and 1001 all break the rule.
inline constexpr const char* kGraphMsgHistogramBins =
    "GRAPH failed: HISTOGRAM bins must be an integer from 1 to 1000 / "
    "【GRAPH】ヒストグラムの bins は1〜1000の整数にしてください。";
// This kind's maxvalue text has no blanks around the 0 of its Japanese half.
inline constexpr const char* kGraphMsgHistogramMaxValue =
    "GRAPH failed: maxvalue must be a finite number greater than zero / "
    "【GRAPH】info{\"maxvalue\"} には0より大きい有限値を指定してください。";

// Raster axis labels.
inline constexpr const char* kGraphMsgTickOverlap =
    "GRAPH failed: tick labels overlap / 【GRAPH】目盛ラベルが重なっています。";
// Raised by graph_draw_axis_labels only once two labels collide and the mode matches none of the
// three words, which are compared without regard to case.
inline constexpr const char* kGraphMsgTickOverlapMode =
    "GRAPH failed: tickoverlap must be SKIP, OVERLAP, or ERROR / "
    "【GRAPH】tickoverlapはSKIP・OVERLAP・ERRORのいずれかを指定してください。";
// Raised by graph_draw_rotated_label for a size outside kGraphRotatedMinSize to
// kGraphRotatedMaxSize. The text gives no numbers, so those limits can change without touching it.
inline constexpr const char* kGraphMsgRotatedSize =
    "GRAPH failed: rotated tick label size is invalid / "
    "【GRAPH】回転する目盛ラベルの文字サイズが不正です。";
// English only. Raised before the label's canvas is created, when its sample count would not fit
// the 32-bit array index.
inline constexpr const char* kGraphMsgRotatedAlloc = "GRAPH rotated label allocation failed";

// Ranges and margins.
inline constexpr const char* kGraphMsgAutoscaleRange =
    "GRAPH failed: min must be smaller than max when autoscale=0 / "
    "【GRAPH】autoscale=0 の場合は min < max である必要があります。";
// Raised by graph_margin_option: 0 is accepted, while -1, NaN and infinities are not.
inline constexpr const char* kGraphMsgMarginValue =
    "GRAPH failed: margins must be finite values greater than or equal to zero / "
    "【GRAPH】余白には0以上の有限値を指定してください。";
// Raised by graph_compute_margins when fewer than 2 pixels remain in either direction: a width of
// 100 with margins of 60 and 39 leaves 1 and is refused, 60 and 38 is accepted.
inline constexpr const char* kGraphMsgMarginArea =
    "GRAPH failed: margins leave no drawing area / "
    "【GRAPH】余白が大きすぎるためグラフ描画領域を確保できません。";

// Option checks.
inline constexpr const char* kGraphMsgTickMode =
    "GRAPH failed: tick label mode must be OFF, AUTO, or CUSTOM / "
    "【GRAPH】目盛ラベルは OFF・AUTO・CUSTOM のいずれかを指定してください。";
// The default format, "%.15g", meets this rule with its single conversion.
inline constexpr const char* kGraphMsgTickFormat =
    "GRAPH failed: tick format must contain one floating-point conversion / "
    "【GRAPH】目盛書式には浮動小数点変換を1つ指定してください。";
// One text for several checks: the size and x angle of the axis hash's labels, their y angle, the
// angle used for the bottom margin and the angle of a rotated label. A rotated label's size has
// its own text.
inline constexpr const char* kGraphMsgTickFontAngle =
    "GRAPH failed: tick font size and angle must be valid / 【GRAPH】目盛の文字サイズと角度が不正です。";

// Kind words and #n delivery.
inline constexpr const char* kGraphMsgUnsupported =
    "GRAPH failed: unsupported operation / 【GRAPH】未対応のグラフ種類です。";
inline constexpr const char* kGraphMsgFileIndex =
    "GRAPH failed: invalid file index / 【GRAPH】出力先のファイル番号が不正です。";
inline constexpr const char* kGraphMsgStdout =
    "GRAPH failed: could not write SVG to stdout / 【GRAPH】標準出力へのSVG出力に失敗しました。";
// PDF and SVG failures have separate texts, so the user can tell which kind of output was not
// saved.
inline constexpr const char* kGraphMsgPdfSave =
    "GRAPH failed: PDF save failed / 【GRAPH】PDF保存に失敗しました。";
inline constexpr const char* kGraphMsgSvgSave =
    "GRAPH failed: SVG save failed / 【GRAPH】SVG保存に失敗しました。";
// The ending of the name decides the format, so a name with neither ending leaves none to write.
inline constexpr const char* kGraphMsgFileTarget =
    "GRAPH failed: file target must end with .svg or .pdf / "
    "【GRAPH】ファイル出力先は .svg または .pdf にしてください。";

// Targets of the raster-only kinds (STACKEDLINE's canvas too).
inline constexpr const char* kGraphMsgPlainCanvas =
    "GRAPH failed: canvas() must be a pixel array / 【GRAPH】canvas()には画像配列を指定してください。";

// RADAR.
inline constexpr const char* kGraphMsgRadarCount =
    "GRAPH failed: RADAR requires at least three values / "
    "【GRAPH】レーダーチャートには3個以上の値が必要です。";
// One label belongs to each value, and so to each spoke of the chart.
inline constexpr const char* kGraphMsgRadarLabels =
    "GRAPH failed: RADAR labels count must match data count / "
    "【GRAPH】レーダーチャートのラベル数はデータ数と一致させてください。";
// Both ends are allowed, and a fraction such as 2.5 is refused although it lies between them.
inline constexpr const char* kGraphMsgRadarLevels =
    "GRAPH failed: RADAR levels must be an integer from 1 to 20 / "
    "【GRAPH】レーダーチャートのlevelsは1〜20の整数にしてください。";
// Only finiteness is asked for, so negative angles and those beyond a full turn are within the
// rule.
inline constexpr const char* kGraphMsgRadarStartAngle =
    "GRAPH failed: RADAR startangle must be a finite number / "
    "【GRAPH】レーダーチャートのstartangleは有限値にしてください。";
inline constexpr const char* kGraphMsgRadarValues =
    "GRAPH failed: RADAR values must be finite numbers greater than or equal to zero / "
    "【GRAPH】レーダーチャートの値は0以上の有限数で指定してください。";
// Speaks of a max that is absent; the next RADAR text speaks of one that is present but unusable.
inline constexpr const char* kGraphMsgRadarNeedsMax =
    "GRAPH failed: RADAR autoscale=0 requires max / "
    "【GRAPH】レーダーチャートで autoscale=0 の場合は max を指定してください。";
// Zero is excluded because values are measured as fractions of max.
inline constexpr const char* kGraphMsgRadarMax =
    "GRAPH failed: RADAR max must be a finite number greater than zero / "
    "【GRAPH】レーダーチャートのmaxは0より大きい有限値にしてください。";

// SCATTER.
inline constexpr const char* kGraphMsgScatterLengths =
    "GRAPH failed: SCATTER x/y array lengths must match / "
    "【GRAPH】散布図のX配列とY配列は同じ要素数にしてください。";
// Negative values are fine here, unlike in RADAR and PIE; only NaN and infinities are ruled out.
inline constexpr const char* kGraphMsgScatterValues =
    "GRAPH failed: SCATTER values must be finite numbers / "
    "【GRAPH】散布図の値は有限な数値で指定してください。";
// Covers both axes in one text, so it does not tell the user which pair of bounds is wrong.
inline constexpr const char* kGraphMsgScatterBounds =
    "GRAPH failed: SCATTER bounds require xmin < xmax and ymin < ymax / "
    "【GRAPH】散布図では xmin < xmax かつ ymin < ymax を指定してください。";

// Series of the stacked kinds.
inline constexpr const char* kGraphMsgSeriesMissing =
    "GRAPH failed: stacked graph requires numeric series / "
    "【GRAPH】積み上げ棒グラフには数値配列を指定してください。";
// Names no limit, unlike the BOX PLOT text, so the limit can change without an edit here.
inline constexpr const char* kGraphMsgSeriesTooMany =
    "GRAPH failed: too many stacked graph series / 【GRAPH】積み上げ棒グラフの系列数が多すぎます。";
// A single series has nothing to be stacked on.
inline constexpr const char* kGraphMsgSeriesTooFew =
    "GRAPH failed: stacked graph requires at least two numeric series / "
    "【GRAPH】積み上げ棒グラフには2系列以上の数値配列を指定してください。";
// Stacking adds up the elements with the same index, so each series needs one for each category.
inline constexpr const char* kGraphMsgSeriesLengths =
    "GRAPH failed: stacked graph series lengths must match / "
    "【GRAPH】積み上げ棒グラフの全系列は同じ要素数にしてください。";
// Not to be mixed up with the series text that follows: 3 series of 5 values take 5 category
// labels and 3 series labels.
inline constexpr const char* kGraphMsgCategoryLabels =
    "GRAPH failed: category labels count must match data count / "
    "【GRAPH】カテゴリ名の数はデータ数と一致させてください。";
inline constexpr const char* kGraphMsgSeriesLabels =
    "GRAPH failed: series labels count must match series count / "
    "【GRAPH】系列名の数は系列数と一致させてください。";
// Negative values are within this rule; only the percentage form below forbids them.
inline constexpr const char* kGraphMsgSeriesValue =
    "GRAPH failed: stacked graph values must be finite numbers / "
    "【GRAPH】積み上げ棒グラフの値は有限な数値で指定してください。";
// Shares of a whole make sense only without negative parts. The text holds a bare percent sign, so
// it must not be used as a printf format.
inline constexpr const char* kGraphMsgPercentNegative =
    "GRAPH failed: 100% stacked graph values must be greater than or equal to zero / "
    "【GRAPH】構成比積み上げ棒グラフの値は0以上で指定してください。";

// Stacked bars.
inline constexpr const char* kGraphMsgStackedUnsupported =
    "GRAPH failed: unsupported stacked graph operation / 【GRAPH】未対応の積み上げ棒グラフ種類です。";

// STACKEDLINE.
inline constexpr const char* kGraphMsgStackedLineEmpty =
    "GRAPH failed: STACKEDLINE requires at least one value / "
    "【GRAPH】積み上げ折れ線には1個以上の値が必要です。";
// Two options share this text and have different ranges, 0 to 255 and 1 to 256, each with both
// ends included.
inline constexpr const char* kGraphMsgStackedLineAlphaWidth =
    "GRAPH failed: fillalpha must be 0..255 and linewidth 1..256 / "
    "【GRAPH】fillalphaは0〜255、linewidthは1〜256の有限値にしてください。";
// English only, as is the maxvalue text of this kind further down.
inline constexpr const char* kGraphMsgStackedLineTooLarge = "GRAPH failed: STACKEDLINE data too large";
inline constexpr const char* kGraphMsgStackedLineNegative =
    "GRAPH failed: STACKEDLINE values must be nonnegative / "
    "【GRAPH】積み上げ折れ線の値は0以上にしてください。";
// Needed beside the check of single values, because finite numbers can add up to infinity: 1e308 +
// 1e308 exceeds what a double holds.
inline constexpr const char* kGraphMsgStackedLineTotal =
    "GRAPH failed: STACKEDLINE cumulative total must be finite / "
    "【GRAPH】積み上げ合計が有限数の範囲を超えています。";
// Two conditions in one text: both bounds must be finite and they must differ in the right order.
inline constexpr const char* kGraphMsgStackedLineRange =
    "GRAPH failed: finite min < max required / 【GRAPH】minとmaxは有限値でmin < maxにしてください。";
// The output and the options are both given by name, and this rule keeps the two names apart.
inline constexpr const char* kGraphMsgStackedLineSvgTarget =
    "GRAPH failed: SVG target must differ from info / "
    "【GRAPH】SVG出力先には設定と異なる名前を指定してください。";
// Worded differently from kGraphMsgMaxValue and without a Japanese half, so the two cannot be
// swapped without changing what the user sees.
inline constexpr const char* kGraphMsgStackedLineMaxValue =
    "GRAPH failed: maxvalue must be positive and finite";
// Only the Japanese half states the limits, 1 to 100000.
inline constexpr const char* kGraphMsgStackedLineSize =
    "GRAPH failed: invalid STACKEDLINE dimensions / 【GRAPH】画像サイズは1〜100000の有限値にしてください。";

// The SVG grid's note for an axis with more lines than its plot side has pixels. %s: the
// option ("xgridcount" or "ygridcount"), %d: the side in pixels, %lld: the lines written.
inline constexpr const char* kGraphNoteSvgGridCount =
    "[NOTE] GRAPH の SVG 出力では %s は描画領域の %d ピクセルまでを推奨します。"
    "このため格子線は位置ごとに1本、%lld 本で処理しました。";
// The SVG tick labels' note for an axis with more AUTO ticks than its plot side has pixels.
// %s: the option ("xgridcount" or "ygridcount"), %d: the side in pixels, %lld: the labels
// written.
inline constexpr const char* kGraphNoteSvgTickLabelCount =
    "[NOTE] GRAPH の SVG 出力では %s は描画領域の %d ピクセルまでを推奨します。"
    "このため目盛ラベルは位置ごとに1つ、%lld 個で処理しました。";
// Room for a note with its numbers.
inline constexpr int kGraphNoteBytes = 512;

// SVG axis labels.
inline constexpr const char* kGraphMsgAxisKey =
    "GRAPH failed: axis label keys must use x,position or y,position / "
    "【GRAPH】軸ラベルのキーは x,位置 または y,位置 で指定してください。";
// Raised by graph_draw_axis_labels when graph_x_position_in_range refuses a position. With 5
// categories along x, 0 to 4 pass while 5 and NaN do not.
inline constexpr const char* kGraphMsgXLabelRange =
    "GRAPH failed: x-axis label position is outside the data range / "
    "【GRAPH】X軸ラベルの位置がデータ範囲外です。";
// The y twin, raised after the x labels have been drawn. Positions are checked against min and
// max, or against the category numbers when categoriesDown is set.
inline constexpr const char* kGraphMsgYLabelRange =
    "GRAPH failed: y-axis label position is outside the graph range / "
    "【GRAPH】Y軸ラベルの位置がグラフ範囲外です。";
