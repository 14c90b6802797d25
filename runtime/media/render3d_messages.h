// Every user-visible text of RENDER3D, RENDER3DINFO and RENDER3DSEQUENCE, one place each:
// the fatal and recoverable messages, the steps every Blender command starts with as one
// row per command, the details a failed run reports in place of its generic message, and
// the lines of the error report file.
#pragma once

// --- RENDER3D ----------------------------------------------------------------------------------

inline constexpr const char* kRender3dMsgKindPath =
    "RENDER3D failed: Blender and VRM require #source path / 【RENDER3Dエラー】BLENDER と VRM の入力は #ファイルパス で指定してください。";
inline constexpr const char* kRender3dMsgUnsupported =
    "RENDER3D failed: unsupported renderer / 【RENDER3Dエラー】対応していないレンダラーです。";
inline constexpr const char* kRender3dMsgSourceEmpty =
    "RENDER3D failed: source path is empty / 【RENDER3Dエラー】入力ファイルのパスが空です。";
inline constexpr const char* kRender3dMsgInvalidOptions =
    "RENDER3D failed: invalid options / 【RENDER3Dエラー】オプション指定を確認してください。";
inline constexpr const char* kRender3dMsgBlenderFailed =
    "RENDER3D failed: Blender rendering failed / 【RENDER3Dエラー】Blender のレンダリングに失敗しました。";

// POV-Ray.
inline constexpr const char* kRender3dMsgPovEmpty =
    "RENDER3D failed: POV-Ray source is empty / 【RENDER3Dエラー】POV-Ray の入力が空です。";
// Raised when source_kind is outside 0 to 2, where 0 is a file path, 1 the scene text itself and 2
// the name of a string array.
inline constexpr const char* kRender3dMsgPovKind =
    "RENDER3D failed: invalid POV-Ray source / 【RENDER3Dエラー】POV-Ray の入力形式が不正です。";
// Recorded as an error, not raised, so the program goes on. It is tested before availability, so a
// POV-Ray that is switched off is not reported as missing.
inline constexpr const char* kRender3dMsgPovDisabled =
    "RENDER3D failed: POV-Ray is disabled by envset.txt / 【RENDER3Dエラー】envset.txt により POV-Ray は無効化されています。";
// Recorded before the options are looked at: with no POV-Ray present, a bad width or quality goes
// unreported and this text is shown instead.
inline constexpr const char* kRender3dMsgPovUnavailable =
    "RENDER3D failed: POV-Ray is not available / 【RENDER3Dエラー】POV-Ray が利用できません。envset.txt を確認してください。";
// Raised when exactly one of the two is present. This is tested before the ranges, so a lone width
// of 0 gets this text and not the size one.
inline constexpr const char* kRender3dMsgPovSizePair =
    "RENDER3D failed: width and height must be specified together / 【RENDER3Dエラー】width と height は両方指定してください。";
// Shared by width and height. The limits are written out here, while the check takes its upper
// bound from kRender3dMaxSide, so a change to that constant needs a change to this text.
inline constexpr const char* kRender3dMsgPovSize =
    "RENDER3D failed: invalid output size / 【RENDER3Dエラー】width と height は 1〜16384 の整数で指定してください。";
// The range is spelled out here as well, while the check uses kRender3dMaxQuality; keep the two in
// step.
inline constexpr const char* kRender3dMsgPovQuality =
    "RENDER3D failed: invalid quality / 【RENDER3Dエラー】quality は 0〜11 の整数で指定してください。";
// 0 has a special role inside this range: it is the value that asks for a transparent background.
inline constexpr const char* kRender3dMsgPovBackgroundA =
    "RENDER3D failed: invalid backgroundA / 【RENDER3Dエラー】backgroundA は 0〜255 の整数で指定してください。";
// Used only as a fallback, when a failed POV-Ray run has left its detail text empty.
inline constexpr const char* kRender3dMsgPovFailed =
    "RENDER3D failed: POV-Ray rendering failed / 【RENDER3Dエラー】POV-Ray のレンダリングに失敗しました。";

// --- RENDER3DINFO ------------------------------------------------------------------------------

inline constexpr const char* kRender3dInfoMsgUnsupported =
    "RENDER3DINFO failed: unsupported renderer / 【RENDER3DINFOエラー】対応していないレンダラーです。";
inline constexpr const char* kRender3dInfoMsgSourceEmpty =
    "RENDER3DINFO failed: source path is empty / 【RENDER3DINFOエラー】入力ファイルのパスが空です。";
inline constexpr const char* kRender3dInfoMsgScript =
    "RENDER3DINFO failed: temporary Python script could not be created / 【RENDER3DINFOエラー】情報取得用スクリプトを作成できません。";
inline constexpr const char* kRender3dInfoMsgFailed =
    "RENDER3DINFO failed: Blender information retrieval failed / 【RENDER3DINFOエラー】Blender の情報取得に失敗しました。";

// --- RENDER3DSEQUENCE --------------------------------------------------------------------------

inline constexpr const char* kRender3dSeqMsgOnlyVrm =
    "RENDER3DSEQUENCE failed: only VRM is currently supported / 【RENDER3DSEQUENCEエラー】現時点で対応しているレンダラーは VRM のみです。";
inline constexpr const char* kRender3dSeqMsgSourceEmpty =
    "RENDER3DSEQUENCE failed: source path is empty / 【RENDER3DSEQUENCEエラー】入力ファイルのパスが空です。";
inline constexpr const char* kRender3dSeqMsgVrma =
    "RENDER3DSEQUENCE failed: VRMA path is required / 【RENDER3DSEQUENCEエラー】option{\"vrma\"} にVRMAファイルを指定してください。";
// Two adjacent literals that the compiler joins with nothing between them, so the space before the
// break has to stand inside the first one.
inline constexpr const char* kRender3dSeqMsgFrame =
    "RENDER3DSEQUENCE failed: frame option is not available / 【RENDER3DSEQUENCEエラー】連番出力では option{\"frame\"} "
    "は指定できません。start と end を使用してください。";
inline constexpr const char* kRender3dSeqMsgPair =
    "RENDER3DSEQUENCE failed: start and end must be specified together / 【RENDER3DSEQUENCEエラー】option{\"start\"} と "
    "option{\"end\"} は両方指定してください。";
inline constexpr const char* kRender3dSeqMsgRange =
    "RENDER3DSEQUENCE failed: invalid frame range / 【RENDER3DSEQUENCEエラー】開始・終了フレームには 0 "
    "以上の整数を指定し、終了フレームを開始フレーム以上にしてください。";
// The text holds a literal %04d as an example for the user. It must be passed on as data, not as a
// printf format, because a format call would look for an integer argument that isn't there.
inline constexpr const char* kRender3dSeqMsgPattern =
    "RENDER3DSEQUENCE failed: invalid output pattern / 【RENDER3DSEQUENCEエラー】出力パターンは PNG "
    "のffmpeg連番パターン（例: frames/frame_%04d.png）で指定してください。";
inline constexpr const char* kRender3dSeqMsgInvalidOptions =
    "RENDER3DSEQUENCE failed: invalid options / 【RENDER3DSEQUENCEエラー】オプション指定を確認してください。";
inline constexpr const char* kRender3dSeqMsgFailed =
    "RENDER3DSEQUENCE failed: Blender rendering failed / 【RENDER3DSEQUENCEエラー】Blender の連番レンダリングに失敗しました。";

// --- The common start, a row per command ---------------------------------------------------------

// The texts of the steps a command starts with: the tool switched off or missing, the
// source unreadable, then the temporary folders (POV-Ray takes RENDER3D's folder texts).
struct Render3dStartMessages {
  // The rows below fill these fields by position, and every field has the same type. Two swapped
  // texts would still compile and show the wrong message, so a new field needs its text at the
  // same place in each row.
  const char* disabled;
  const char* unavailable;
  // RENDER3D with POV-Ray does not read this field; an unreadable scene is reported there through
  // kRender3dMsgPovSourceNotOpened as the detail of the run.
  const char* source;
  // Goes with Render3dRunStatus::kBasePathInvalid; POV-Ray rendering records it and returns.
  const char* temp_path;
  // Goes with kBaseNotCreated: the folder that holds the runs could not be made.
  const char* temp_dir;
  // Goes with kRunNotCreated: the folder of this one run could not be made.
  const char* run_dir;
  // Goes with kPathTooLong. POV-Ray rendering raises this one as fatal, whereas the three folder
  // texts above are only recorded.
  const char* path_long;
};

// The last four texts also serve POV-Ray rendering, so they have to stay free of the word Blender.
// The first two name Blender, which is why POV-Ray has its own texts for being disabled or
// unavailable.
inline constexpr Render3dStartMessages kRender3dMsgStart = {
    "RENDER3D failed: Blender is disabled by envset.txt / 【RENDER3Dエラー】envset.txt により Blender は無効化されています。",
    "RENDER3D failed: Blender is not available / 【RENDER3Dエラー】Blender が利用できません。envset.txt または "
    "__ORVALINDE解説/必要な外部コマンド を確認してください。",
    "RENDER3D failed: source file could not be opened / 【RENDER3Dエラー】入力ファイルを開けません。",
    "RENDER3D failed: temporary directory path is invalid / 【RENDER3Dエラー】一時ディレクトリのパスが不正です。",
    "RENDER3D failed: temporary directory could not be created / 【RENDER3Dエラー】一時ディレクトリを作成できません。",
    "RENDER3D failed: temporary run directory could not be created / 【RENDER3Dエラー】レンダリング用一時ディレクトリを作成できません。",
    "RENDER3D failed: temporary path is too long / 【RENDER3Dエラー】一時パスが長すぎます。",
};

// Seven texts in the field order of Render3dStartMessages; only the message prefix and details of
// the wording set them apart from the RENDER3D row.
inline constexpr Render3dStartMessages kRender3dInfoMsgStart = {
    "RENDER3DINFO failed: Blender is disabled by envset.txt / 【RENDER3DINFOエラー】envset.txt により Blender は無効化されています。",
    "RENDER3DINFO failed: Blender is not available / 【RENDER3DINFOエラー】Blender が利用できません。envset.txt を確認してください。",
    "RENDER3DINFO failed: source file could not be opened / 【RENDER3DINFOエラー】入力ファイルを開けません。",
    "RENDER3DINFO failed: temporary directory path is invalid / 【RENDER3DINFOエラー】一時ディレクトリのパスが不正です。",
    "RENDER3DINFO failed: temporary directory could not be created / 【RENDER3DINFOエラー】一時ディレクトリを作成できません。",
    "RENDER3DINFO failed: temporary run directory could not be created / 【RENDER3DINFOエラー】情報取得用一時ディレクトリを作成できません。",
    "RENDER3DINFO failed: temporary path is too long / 【RENDER3DINFOエラー】一時パスが長すぎます。",
};

// Commas, not lines, separate the fields: the first two texts each span two literals. A lost comma
// would merge two texts, move the later ones up by one field and leave path_long null, still
// without a compile error.
inline constexpr Render3dStartMessages kRender3dSeqMsgStart = {
    "RENDER3DSEQUENCE failed: Blender is disabled by envset.txt / 【RENDER3DSEQUENCEエラー】envset.txt により Blender "
    "は無効化されています。",
    "RENDER3DSEQUENCE failed: Blender is not available / 【RENDER3DSEQUENCEエラー】Blender が利用できません。envset.txt "
    "を確認してください。",
    "RENDER3DSEQUENCE failed: source file could not be opened / 【RENDER3DSEQUENCEエラー】入力ファイルを開けません。",
    "RENDER3DSEQUENCE failed: temporary directory path is invalid / 【RENDER3DSEQUENCEエラー】一時ディレクトリのパスが不正です。",
    "RENDER3DSEQUENCE failed: temporary directory could not be created / 【RENDER3DSEQUENCEエラー】一時ディレクトリを作成できません。",
    "RENDER3DSEQUENCE failed: temporary run directory could not be created / 【RENDER3DSEQUENCEエラー】一時ディレクトリを作成できません。",
    "RENDER3DSEQUENCE failed: temporary path is too long / 【RENDER3DSEQUENCEエラー】一時パスが長すぎます。",
};

// --- Details of a failed run ----------------------------------------------------------------------

// The tool's run. %s: the tool's name (below).
inline constexpr const char* kRender3dMsgToolNotStarted = "%s process could not be started";
// %s: the tool's name, %d: its exit status.
inline constexpr const char* kRender3dMsgToolStatus = "%s exited with status %d";
// Meant for a run that ended with status 0 and still left no image that loads, so a clean exit
// alone does not count as success.
inline constexpr const char* kRender3dMsgToolNoPng = "%s did not produce a valid PNG image";
// Fills the first %s of the three texts above, as in "Blender exited with status 1".
inline constexpr const char* kRender3dMsgToolBlender = "Blender";
inline constexpr const char* kRender3dMsgToolPovray = "POV-Ray";

// The Blender options the script checks.
inline constexpr const char* kRender3dMsgOptSizePair = "width and height must be specified together";
inline constexpr const char* kRender3dMsgOptFrame = "frame must be an integer of 0 or greater";
// Names no upper limit, unlike kRender3dMsgPovSize, which gives 16384.
inline constexpr const char* kRender3dMsgOptSize = "width and height must be positive integers";
// The wording excludes zero itself, whereas frame and expressionValue both admit 0.
inline constexpr const char* kRender3dMsgOptLens = "lens must be greater than zero";
inline constexpr const char* kRender3dMsgOptBackground =
    "backgroundR, backgroundG and backgroundB must be specified together";
inline constexpr const char* kRender3dMsgOptWeightAlone = "expressionValue requires expression";
// Both ends belong to the range, and fractions such as 0.5 are meant, unlike the whole numbers of
// the background options.
inline constexpr const char* kRender3dMsgOptWeight = "expressionValue must be a number from 0 to 1";
// %s: the option's name.
inline constexpr const char* kRender3dMsgOptByte = "%s must be an integer from 0 to 255";
// Also a format with one string argument, the option's name, giving for example "invalid numeric
// option: lens".
inline constexpr const char* kRender3dMsgOptNumeric = "invalid numeric option: %s";

// The temporary Python scripts.
// %s: the system's error text.
inline constexpr const char* kRender3dMsgScriptNotWritten = "temporary Python script could not be written: %s";
// Has no placeholder, unlike the text above, so it can be copied as it stands and carries no
// system error text.
inline constexpr const char* kRender3dMsgScriptWrite = "temporary Python script write failed";
inline constexpr const char* kRender3dMsgScriptClose = "temporary Python script close failed";
inline constexpr const char* kRender3dMsgScriptReopen = "temporary Python script could not be reopened";
inline constexpr const char* kRender3dMsgExpressionScriptWrite = "temporary Python expression script write failed";
inline constexpr const char* kRender3dMsgSequenceScriptWrite = "temporary Python sequence script write failed";
inline constexpr const char* kRender3dMsgExpressionInfoClose =
    "temporary Python expression information script close failed";
inline constexpr const char* kRender3dMsgExpressionInfoWrite =
    "temporary Python expression information script write failed";

// What Blender left behind.
inline constexpr const char* kRender3dMsgNoInfoFile = "Blender did not produce an information file";
// %s: the key.
inline constexpr const char* kRender3dMsgInfoValue = "invalid Blender information value: %s";
inline constexpr const char* kRender3dMsgInfoIncomplete = "Blender information file is incomplete";
inline constexpr const char* kRender3dMsgNoVrmaImport = "VRM Animation import is unavailable in the selected Blender";
inline constexpr const char* kRender3dMsgNoVrmAddon =
    "VRM Add-on for Blender is not installed or enabled in the selected Blender";
// %.*s: the frame's path, cut to the given length.
inline constexpr const char* kRender3dMsgNoFirstFrame = "Blender did not create the first frame: %.*s";

// POV-Ray's staged source. A detail with the system's error text is "%s: %s" of the two.
inline constexpr const char* kRender3dMsgWithErrno = "%s: %s";
// Joined with the system's error text. It covers a staged scene that can't be created and also a
// link in the run folder that can't be made.
inline constexpr const char* kRender3dMsgPovNotWritten = "temporary POV source could not be written";
// For the second opening of the staged scene, when the background statement is to be appended.
inline constexpr const char* kRender3dMsgPovNotUpdated = "temporary POV source could not be updated";
// Shared by the file copy, the text and array writer and the background step. The background step
// uses it for a failed close too.
inline constexpr const char* kRender3dMsgPovWrite = "temporary POV source write failed";
// Reported only if the writes before it succeeded. Output is buffered, so a full disk may first
// show up when the file is closed.
inline constexpr const char* kRender3dMsgPovClose = "temporary POV source close failed";
// The scene is opened twice when it is copied. This text belongs to the copy, with the system's
// error added; the earlier probe uses kRender3dMsgPovSourceNotOpened.
inline constexpr const char* kRender3dMsgPovNotOpened = "POV source could not be opened";
inline constexpr const char* kRender3dMsgPovRead = "POV source read failed";
// Only for source kind 2, when no array of the given name is found.
inline constexpr const char* kRender3dMsgPovNoArray = "string array source is not available";
inline constexpr const char* kRender3dMsgPovSourceNotOpened = "source file could not be opened";
// Arises only for a scene file rendered with a transparent background, the one case that needs the
// scene's folder.
inline constexpr const char* kRender3dMsgPovFolderLong = "source directory path is too long";
// Also reported when the absolute form of a link's target could not be obtained.
inline constexpr const char* kRender3dMsgPovPathLong = "temporary path is too long";
// An includePath that is present but empty is an error; leaving the option out is not.
inline constexpr const char* kRender3dMsgPovIncludeEmpty = "includePath is empty";
inline constexpr const char* kRender3dMsgPovLog = "POV-Ray log could not be created";

// --- The error report file (__RENDER3D_ERROR.log) -------------------------------------------------

// %s: the detail.
inline constexpr const char* kRender3dLogReportFailed = "RENDER3D failed: %s\n";
inline constexpr const char* kRender3dLogReportHeader =
    "【RENDER3Dエラー】3Dレンダリングに失敗しました。Blender または POV-Ray の設定、入力データ、下記の詳細を確認してください。\n\n";
// %s: the tool's command line.
inline constexpr const char* kRender3dLogReportCommand = "command=%s\n\n";
