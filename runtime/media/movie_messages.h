// Every user-visible text of MOVIE, one place each: CREATE and WRITE, the transitions,
// WRITESEQUENCE, the encoder notes and the reasons a pixel array gives no frame. A format
// with %s takes the ffmpeg error text or a reason.
#pragma once

#include "runtime/imagefile/saveimage_messages.h"

// CREATE.
inline constexpr const char* kMovieMsgAlreadyActive =
    "MOVIE failed: movie output is already active / 【MOVIE】動画ファイルはすでに作成中です。";
// Raised for a null path as well as an empty one.
inline constexpr const char* kMovieMsgEmptyName = "MOVIE failed: empty filename / 【MOVIE】保存ファイル名が空です。";
// A fraction is refused, not rounded: 640.5 fails, as do zero, NaN and infinity. The height
// follows the same rule.
inline constexpr const char* kMovieMsgWidth =
    "MOVIE failed: width must be a positive integer / 【MOVIE】横幅は1以上の整数で指定してください。";
inline constexpr const char* kMovieMsgHeight =
    "MOVIE failed: height must be a positive integer / 【MOVIE】縦幅は1以上の整数で指定してください。";
// Shared by CREATE and WRITESEQUENCE. Fractions such as 29.97 pass; NaN and infinity get this text
// too.
inline constexpr const char* kMovieMsgFps =
    "MOVIE failed: fps must be greater than 0 / 【MOVIE】フレームレートは0より大きい値で指定してください。";
// Covers a side above kMaxMovieSide and a frame above kMaxMovieFrameBytes at 4 bytes a pixel: 1920
// x 1080 needs 8294400 bytes.
inline constexpr const char* kMovieMsgFrameTooLarge =
    "MOVIE failed: frame size is too large / 【MOVIE】動画サイズが大きすぎます。";
// Recorded as a recoverable error, not raised, and tested before the extension: without ffmpeg, a
// bad extension gets this text.
inline constexpr const char* kMovieMsgNoFfmpeg =
    "MOVIE failed: ffmpeg not found. Please install ffmpeg to use MOVIE. / "
    "【MOVIE】FFmpegが見つかりません。MOVIE命令を使用するにはffmpegをインストールしてください。";
// %s: the encoder ffmpeg lacks.
inline constexpr const char* kMovieMsgEncoderUnavailable =
    "MOVIE failed: ffmpeg encoder unavailable: %s / 【MOVIE】必要な動画エンコーダが利用できません。";
// Used when the path has no dot or its ending is not in the encoder table. A known ending whose
// encoders are all missing gets the text above instead.
inline constexpr const char* kMovieMsgUnsupportedExtension =
    "MOVIE failed: unsupported movie extension / 【MOVIE】未対応の動画拡張子です。";
// Shared by CREATE, when the pipe does not open, and WRITESEQUENCE, when the command does not
// start; both record it and drop their temporary error file.
inline constexpr const char* kMovieMsgNotStarted =
    "MOVIE failed: could not start ffmpeg / 【MOVIE】FFmpegを起動できませんでした。";

// WRITE and the end of the movie.
inline constexpr const char* kMovieMsgWriteBeforeCreate =
    "MOVIE failed: call MOVIE(\"CREATE\") before MOVIE(\"WRITE\") / "
    "【MOVIE】MOVIE(\"WRITE\")の前にMOVIE(\"CREATE\")を実行してください。";
inline constexpr const char* kMovieMsgCountFinite =
    "MOVIE failed: frame count must be finite / 【MOVIE】出力フレーム数は有限の数値で指定してください。";
// Tested after rounding with halves away from zero: 0.5 becomes 1 and passes, 0.4 becomes 0 and
// gets this text.
inline constexpr const char* kMovieMsgCountAtLeastOne =
    "MOVIE failed: frame count must be at least 1 / 【MOVIE】出力フレーム数は1以上で指定してください。";
inline constexpr const char* kMovieMsgCountTooLarge =
    "MOVIE failed: frame count is too large / 【MOVIE】出力フレーム数が大きすぎます。";
// The conversion runs before any byte reaches the pipe, so after this error the movie is still
// active and its frame count unchanged.
inline constexpr const char* kMovieMsgConvert =
    "MOVIE failed: %s / 【MOVIE】ピクセル配列を動画フレームへ変換できませんでした。";
// Holds no %s: it is the choice for a short write when ffmpeg left no error text.
inline constexpr const char* kMovieMsgWriteError =
    "MOVIE failed: frame write error / 【MOVIE】フレームの書き込みに失敗しました。";
// %s: the last lines of ffmpeg's error output.
inline constexpr const char* kMovieMsgWriteErrorReason =
    "MOVIE failed: frame write error: %s / 【MOVIE】フレームの書き込みに失敗しました。";
// Needs at least one whole frame written, and either a nonzero exit status or any error text from
// ffmpeg, even with status 0.
inline constexpr const char* kMovieMsgSaveFailed = "MOVIE failed: %s / 【MOVIE】動画保存に失敗しました。";
// Raised only when movie_finish is asked to report; END and the exit handler pass 0 and stay
// silent.
inline constexpr const char* kMovieMsgNoFrames =
    "MOVIE failed: no frames were written / 【MOVIE】1フレームも書き込まれていません。";
// Between the lines of ffmpeg's error output in a reason.
inline constexpr const char* kMovieMsgReasonJoin = " | ";
// The reason when ffmpeg failed without an error text (LOADMOVIE's too).
inline constexpr const char* kMovieMsgFfmpegAbnormalExit = "ffmpeg exited abnormally";
// Logged once, then held back until movie_reset_fade_note clears the flag.
inline constexpr const char* kMovieNoteFadeHold =
    "[NOTE] MOVIE(\"FADE\") などで圧縮動画を作る場合、最終状態を MOVIE(\"WRITE\",終了配列,数フレーム) "
    "で少し保持すると色が安定しやすくなります。";

// The reasons a pixel array gives no frame (the %s of the conversion texts).
inline constexpr const char* kMovieMsgInvalidPixelArray = "invalid pixel array";
// An alias, so the wording stays the same as SAVEIMAGE's. It covers a name with no array and an
// array whose width or height is not positive.
inline constexpr const char* kMovieMsgNotPixelArray = kSaveImageMsgNotPixelArray;
// Serves two checks: an array with no used elements, and a missing frame buffer or a frame side
// that is not positive.
inline constexpr const char* kMovieMsgPixelSizeInvalid = "pixel array size is invalid";
// The limit is one element per pixel: a 4x3 array needs 12. Between 12 and 47 it counts as grey,
// so a short colour array does not get this text.
inline constexpr const char* kMovieMsgPixelsTooShort = "pixel array length is smaller than expected";

// The encoder fallback notes (%s: the encoder).
inline constexpr const char* kMovieNoteEncoderUnavailable = "[NOTE] ffmpeg encoder unavailable: %s";
// Logged right after the note above, so the pair names the missing encoder first and its
// replacement second.
inline constexpr const char* kMovieNoteFallbackEncoder = "[NOTE] selected fallback encoder: %s";

// WRITESEQUENCE.
inline constexpr const char* kMovieMsgSequenceActive =
    "MOVIE failed: cannot use WRITESEQUENCE while MOVIE(\"CREATE\") is active / "
    "【MOVIE】MOVIE(\"CREATE\")で動画作成中は WRITESEQUENCE を使用できません。";
inline constexpr const char* kMovieMsgSequenceEmptyName =
    "MOVIE failed: empty output filename / 【MOVIE】出力ファイル名が空です。";
// The %d and %04d are literal text for the user, so this string must not serve as a printf format.
// The check accepts img%04d.png but refuses a%d_%d.png, with two placeholders, and any %%.
inline constexpr const char* kMovieMsgSequencePattern =
    "MOVIE failed: image sequence pattern must contain exactly one ffmpeg %d placeholder / "
    "【MOVIE】連番パターンには ffmpeg 形式の %d または %04d を1個だけ指定してください。";
inline constexpr const char* kMovieMsgStartNumber =
    "MOVIE failed: start frame must be a nonnegative integer / 【MOVIE】開始番号は0以上の整数で指定してください。";
// An end equal to the start is allowed and gives one frame; 10 to 19 gives 19 - 10 + 1 = 10.
inline constexpr const char* kMovieMsgEndNumber =
    "MOVIE failed: end frame must be an integer not less than start frame / "
    "【MOVIE】終了番号は開始番号以上の整数で指定してください。";
// Applies above 2147483647 and is tested after the order of the two numbers, so a huge start with
// a smaller end gets the text above.
inline constexpr const char* kMovieMsgNumberTooLarge =
    "MOVIE failed: frame number is too large / 【MOVIE】フレーム番号が大きすぎます。";
// Takes ffmpeg's last error lines, or kMovieMsgFfmpegAbnormalExit when it failed without any.
inline constexpr const char* kMovieMsgSequenceFailed =
    "MOVIE failed: %s / 【MOVIE】連番画像からの動画保存に失敗しました。";

// The transitions.
inline constexpr const char* kMovieMsgTransitionBeforeCreate =
    "MOVIE failed: call MOVIE(\"CREATE\") before MOVIE transition / 【MOVIE】MOVIE(\"CREATE\")の後に実行してください。";
inline constexpr const char* kMovieMsgFadeFramesFinite =
    "MOVIE fade failed: frame count must be finite / 【MOVIE】フェードのフレーム数は有限の数値で指定してください。";
inline constexpr const char* kMovieMsgFadeFramesAtLeastOne =
    "MOVIE fade failed: frame count must be at least 1 / 【MOVIE】フェードのフレーム数は1以上で指定してください。";
inline constexpr const char* kMovieMsgFadeFramesTooLarge =
    "MOVIE fade failed: frame count is too large / 【MOVIE】フェードのフレーム数が大きすぎます。";
// %s: the reason the frame could not be made.
inline constexpr const char* kMovieMsgFadeSource =
    "MOVIE fade failed: source %s / 【MOVIE】開始フレームを変換できませんでした。";
// The reason follows the word directly, as in "destination pixel array size is invalid", so
// reasons are written without a capital or a full stop.
inline constexpr const char* kMovieMsgFadeDestination =
    "MOVIE fade failed: destination %s / 【MOVIE】終了フレームを変換できませんでした。";
inline constexpr const char* kMovieMsgSource =
    "MOVIE transition failed: source %s / 【MOVIE】開始フレームを変換できませんでした。";
inline constexpr const char* kMovieMsgDestination =
    "MOVIE transition failed: destination %s / 【MOVIE】終了フレームを変換できませんでした。";
inline constexpr const char* kMovieMsgWipeType =
    "MOVIE transition failed: unsupported wipe type / 【MOVIE】未対応のワイプ種類です。";
inline constexpr const char* kMovieMsgPushType =
    "MOVIE transition failed: unsupported push type / 【MOVIE】未対応のプッシュ種類です。";
inline constexpr const char* kMovieMsgSlideType =
    "MOVIE transition failed: unsupported slide type / 【MOVIE】未対応のスライド種類です。";
inline constexpr const char* kMovieMsgDiagonalType =
    "MOVIE transition failed: unsupported diagonal wipe type / 【MOVIE】未対応の斜めワイプ種類です。";
// The easing and count checks. %s: the transition's word, then the argument's Japanese label.
inline constexpr const char* kMovieMsgEasingFinite =
    "MOVIE %s failed: easing must be finite / 【MOVIE】%sは有限の数値で指定してください。";
// Both %s must be filled, in the order word then label; record_errorf passes a single text and
// cannot serve these formats.
inline constexpr const char* kMovieMsgEasingPositive =
    "MOVIE %s failed: easing must be greater than 0 / 【MOVIE】%sは0より大きい値で指定してください。";
inline constexpr const char* kMovieMsgEasingTooLarge =
    "MOVIE %s failed: easing is too large / 【MOVIE】%sが大きすぎます。";
inline constexpr const char* kMovieMsgCountFiniteOf =
    "MOVIE %s failed: count must be finite / 【MOVIE】%sは有限の数値で指定してください。";
inline constexpr const char* kMovieMsgCountAtLeastOneOf =
    "MOVIE %s failed: count must be at least 1 / 【MOVIE】%sは1以上で指定してください。";
inline constexpr const char* kMovieMsgCountTooLargeOf =
    "MOVIE %s failed: count is too large / 【MOVIE】%sが大きすぎます。";
// The Japanese labels of those arguments.
inline constexpr const char* kMovieMsgLabelEasing = "進行指数";
// Labels stand directly before the Japanese particle, so they carry none themselves: this one in
// kMovieMsgCountAtLeastOneOf reads 分割数は1以上で指定してください。
inline constexpr const char* kMovieMsgLabelStrips = "分割数";
inline constexpr const char* kMovieMsgLabelBlades = "羽根数";
inline constexpr const char* kMovieMsgLabelSlats = "ブラインド枚数";
