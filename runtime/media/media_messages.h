// The user-visible texts of the media room's smaller command families, one place each, a
// section per family: LOADMOVIE, the sound files (LOADSOUND, SOUND, SAVESOUND), OPENCV, and
// READBARCODE with READQRCODE. MOVIE's texts are in movie_messages.h, RENDER3D's in
// render3d_messages.h.
#pragma once

// --- LOADMOVIE -------------------------------------------------------------------------------

inline constexpr const char* kLoadMovieMsgPixelMode =
    "LOADMOVIE failed: invalid pixel mode / 【動画読込】ピクセルモードが不正です。";
// The texts put English first and Japanese after the slash; a change of meaning has to be made in
// both halves.
inline constexpr const char* kLoadMovieMsgEmptyPath = "LOADMOVIE failed: empty path / 【動画読込】動画のパスが空です。";
inline constexpr const char* kLoadMovieMsgNoFfmpeg =
    "LOADMOVIE failed: ffmpeg not found / 【動画読込】ffmpeg が見つかりません。";
// Separate from the ffmpeg text, since the two programs are looked for separately and the user
// must know which one to install.
inline constexpr const char* kLoadMovieMsgNoFfprobe =
    "LOADMOVIE failed: ffprobe not found / 【動画読込】ffprobe が見つかりません。";
inline constexpr const char* kLoadMovieMsgUnresolved =
    "LOADMOVIE failed: movie path could not be resolved / 【動画読込】動画のパスを解決できません。";
// For a probe that gave no usable facts, as opposed to a missing ffprobe, which has its own text
// above.
inline constexpr const char* kLoadMovieMsgNoInfo =
    "LOADMOVIE failed: ffprobe could not read movie info / 【動画読込】動画情報を取得できませんでした。";
inline constexpr const char* kLoadMovieMsgNotStarted =
    "LOADMOVIE failed: could not start ffmpeg / 【動画読込】ffmpeg を起動できませんでした。";
// %s: ffmpeg's error text.
inline constexpr const char* kLoadMovieMsgExtractFailed =
    "LOADMOVIE failed: %s / 【動画読込】フレーム抽出に失敗しました。";
// The Japanese half says more than the English: loading a movie from standard input is not
// supported. The by-index command declares this case fatal, while media_info_by_index accepts 0.
inline constexpr const char* kLoadMovieMsgIndexZero =
    "LOADMOVIE failed: #0 is not supported / 【動画読込】標準入力からの動画読込には未対応です。";
// Also declared fatal for the by-index command: the number is given, but it does not point to a
// real file.
inline constexpr const char* kLoadMovieMsgNoSourcePath =
    "LOADMOVIE failed: source path is unavailable / 【動画読込】このファイル番号は実ファイルを指していません。";

// --- LOADSOUND -------------------------------------------------------------------------------

inline constexpr const char* kLoadSoundMsgPathResolve =
    "LOADSOUND failed: path resolve error / 【LOADSOUND】ファイルパスを解決できません。";
inline constexpr const char* kLoadSoundMsgOpen = "LOADSOUND failed: open error / 【LOADSOUND】ファイルを開けません。";
// The Japanese half is the same as in the tell text below, as both mean that the file size could
// not be found; the English word alone tells the two steps apart.
inline constexpr const char* kLoadSoundMsgSeek =
    "LOADSOUND failed: seek error / 【LOADSOUND】ファイルサイズを取得できません。";
inline constexpr const char* kLoadSoundMsgTell =
    "LOADSOUND failed: tell error / 【LOADSOUND】ファイルサイズを取得できません。";
inline constexpr const char* kLoadSoundMsgRead =
    "LOADSOUND failed: read error / 【LOADSOUND】ファイル読み込みに失敗しました。";
// The Japanese half names what is accepted: uncompressed PCM in WAV or AIFF/AIFC. If the accepted
// formats change, this wording has to follow.
inline constexpr const char* kLoadSoundMsgFormat =
    "LOADSOUND failed: unsupported format / 【LOADSOUND】WAV または AIFF/AIFC の非圧縮PCMのみ対応です。";
inline constexpr const char* kLoadSoundMsgHeader = "LOADSOUND failed: invalid header / 【LOADSOUND】ヘッダが不正です。";
inline constexpr const char* kLoadSoundMsgSampleFormat =
    "LOADSOUND failed: invalid sample format / 【LOADSOUND】サンプル形式が不正です。";
// Integer and floating-point samples have separate texts, so the message shows which kind of depth
// was refused.
inline constexpr const char* kLoadSoundMsgPcmDepth =
    "LOADSOUND failed: unsupported PCM bit depth / 【LOADSOUND】未対応のPCMビット深度です。";
inline constexpr const char* kLoadSoundMsgFloatDepth =
    "LOADSOUND failed: unsupported float bit depth / 【LOADSOUND】未対応の浮動小数ビット深度です。";
inline constexpr const char* kLoadSoundMsgStdinRead =
    "LOADSOUND failed: stdin read error / 【LOADSOUND】標準入力の読み込みに失敗しました。";
// Empty input is kept apart from a failed read of standard input, which has the text above.
inline constexpr const char* kLoadSoundMsgStdinEmpty =
    "LOADSOUND failed: stdin is empty / 【LOADSOUND】標準入力にサウンドデータがありません。";
inline constexpr const char* kLoadSoundMsgTempOpen =
    "LOADSOUND failed: temp file open error / 【LOADSOUND】一時ファイルを開けません。";
// Concerns writing the temporary file; failing to open it has its own text, which helps to tell a
// full disk from a bad folder.
inline constexpr const char* kLoadSoundMsgTempWrite =
    "LOADSOUND failed: temp file write error / 【LOADSOUND】一時ファイルへの書き込みに失敗しました。";
// A timed-out read whose recoverable record holds no text.
inline constexpr const char* kLoadSoundMsgTimeout = "LOADSOUND failed: I/O timeout";

// --- SOUND -----------------------------------------------------------------------------------

inline constexpr const char* kSoundMsgBadRate = "SOUND failed: invalid sample rate / 【SOUND】サンプルレートが不正です。";
inline constexpr const char* kSoundMsgBadLength = "SOUND failed: invalid sample length / 【SOUND】サンプル数が不正です。";
// For an array that exists but was not set up as sound, unlike the two texts above, which are
// about bad numbers.
inline constexpr const char* kSoundMsgNotSound =
    "SOUND failed: array is not initialized as sound / 【SOUND】サウンド配列として初期化されていません。";

// --- SAVESOUND -------------------------------------------------------------------------------

inline constexpr const char* kSaveSoundMsgEmptyPath = "SAVESOUND failed: empty path / 【SAVESOUND】保存先が空です。";
// Refusal of a destination inside the lib directory, not a failed write.
inline constexpr const char* kSaveSoundMsgLib =
    "SAVESOUND failed: write to lib directory denied / 【SAVESOUND】lib ディレクトリへは保存できません。";
// The Japanese half explains the lock: the file is in use as an input source, so saving over it is
// refused.
inline constexpr const char* kSaveSoundMsgLocked =
    "SAVESOUND failed: read-locked source file / 【SAVESOUND】読み込み元として使用中のファイルには保存できません。";
inline constexpr const char* kSaveSoundMsgTempPath =
    "SAVESOUND failed: temporary path allocation error / 【SAVESOUND】一時ファイル名を作成できません。";
// %s: the reason the replace failed.
inline constexpr const char* kSaveSoundMsgReplace =
    "SAVESOUND failed: atomic replace error: %s / 【SAVESOUND】一時ファイルから保存先への置換に失敗しました。";
// The Japanese half speaks of the left and right channels: the two must share one sample rate, and
// by the next text also one length.
inline constexpr const char* kSaveSoundMsgRateMismatch =
    "SAVESOUND failed: sample rate mismatch / 【SAVESOUND】左右チャンネルのサンプルレートが一致しません。";
inline constexpr const char* kSaveSoundMsgLengthMismatch =
    "SAVESOUND failed: channel length mismatch / 【SAVESOUND】左右チャンネルの長さが一致しません。";
inline constexpr const char* kSaveSoundMsgOpen = "SAVESOUND failed: open error / 【SAVESOUND】出力ファイルを開けません。";
// The accepted extensions .wav, .aiff and .aif are listed in the Japanese half alone, so a new one
// must be added there.
inline constexpr const char* kSaveSoundMsgExtension =
    "SAVESOUND failed: unsupported extension / 【SAVESOUND】拡張子は .wav / .aiff / .aif のみ対応です。";
// Buffered data may reach the disk only at the close, so a failure there can mean an incomplete
// file even when the earlier writes succeeded.
inline constexpr const char* kSaveSoundMsgClose =
    "SAVESOUND failed: close error / 【SAVESOUND】出力ファイルの確定に失敗しました。";
inline constexpr const char* kSaveSoundMsgStdoutWrite =
    "SAVESOUND failed: stdout write error / 【SAVESOUND】標準出力への書き込みに失敗しました。";
inline constexpr const char* kSaveSoundMsgTooLong = "SAVESOUND failed: sound is too long / 【SAVESOUND】サウンドが長すぎます。";
// %s: the reason the output could not be made (its folders, the safe-output steps).
inline constexpr const char* kSaveSoundMsgFailed = "SAVESOUND failed: %s";

// --- OPENCV ----------------------------------------------------------------------------------

inline constexpr const char* kOpencvMsgUnsupported =
    "OPENCV failed: unsupported mode / 【OPENCVエラー】未対応のモードです。";
// The four mode names appear in both halves and must be kept the same. The adjacent literals are
// joined with nothing between them, so the space before the break belongs to the text.
inline constexpr const char* kOpencvMsgNumericForm =
    "OPENCV() numeric form supports HASPERSON / HASFACE / HASMOTION / HASTEMPLATE / 【OPENCVエラー】数値形式は "
    "HASPERSON / HASFACE / HASMOTION / HASTEMPLATE に対応しています。";
// The six modes of the hash form, again written out twice; they differ from the names the numeric
// form takes.
inline constexpr const char* kOpencvMsgHashForm =
    "OPENCV() hash form supports PERSONDETECT / FACEDETECT / CASCADE / MOTIONDETECT / CONTOURS / TEMPLATE / "
    "【OPENCVエラー】連想配列形式は PERSONDETECT / FACEDETECT / CASCADE / MOTIONDETECT / CONTOURS / TEMPLATE "
    "に対応しています。";
inline constexpr const char* kOpencvMsgCascadeXml =
    "OPENCV failed: CASCADE requires XML path / 【OPENCVエラー】CASCADE では XML パスが必要です。";
inline constexpr const char* kOpencvMsgHelperPath =
    "OPENCV failed: helper path too long / 【OPENCVエラー】ヘルパーパスが長すぎます。";
// The recoverable texts of a failed run: by the phrase the bridge's error output holds,
// else the generic one.
inline constexpr const char* kOpencvMsgGeneric =
    "OPENCV failed / 【OPENCVエラー】処理に失敗しました。__BASIC_ERROR.log を確認してください。";
// Sends the user to the help page on required external commands; the barcode texts below name the
// same page, so a renamed page has to be changed in each of them.
inline constexpr const char* kOpencvMsgNoCv2 =
    "OPENCV failed: OpenCV(cv2) is not available / 【OPENCVエラー】OpenCV(cv2) が利用できません。"
    "__ORVALINDE解説/46_必要な外部コマンド を確認してください。";
inline constexpr const char* kOpencvMsgCascadeLoad =
    "OPENCV failed: cascade XML could not be loaded / 【OPENCVエラー】カスケードXMLを読み込めません。";
inline constexpr const char* kOpencvMsgTemplateLoad =
    "OPENCV failed: template could not be loaded / 【OPENCVエラー】テンプレート画像を読み込めません。";
// The base image and the image compared with it have separate texts, so the user can tell which of
// the two files to look at.
inline constexpr const char* kOpencvMsgBaseImageLoad =
    "OPENCV failed: base image could not be loaded / 【OPENCVエラー】基準画像を読み込めません。";
inline constexpr const char* kOpencvMsgTargetImageLoad =
    "OPENCV failed: target image could not be loaded / 【OPENCVエラー】比較対象画像を読み込めません。";
inline constexpr const char* kOpencvMsgImageLoad =
    "OPENCV failed: image could not be loaded / 【OPENCVエラー】画像を読み込めません。";
// Why a run gave no result (the failure text handed back to the caller).
inline constexpr const char* kOpencvMsgNoPython = "python or python3 command is not available";
// This group is plain English with no command name in front and no Japanese half, unlike the user
// texts above.
inline constexpr const char* kOpencvMsgScriptNotWritten = "bridge script could not be written";
inline constexpr const char* kOpencvMsgCommandFailed = "OpenCV bridge command failed";
// The short reason for a refused mode; the full bilingual wording is kOpencvMsgUnsupported.
inline constexpr const char* kOpencvMsgUnsupportedMode = "unsupported mode";
// The one note per run of the program (%s: the Python command, then the OpenCV version).
inline constexpr const char* kOpencvNoteVersion = "[NOTE] OPENCV python=%s version=%s";

// --- READBARCODE and READQRCODE --------------------------------------------------------------

inline constexpr const char* kReadBarcodeMsgNoZbar =
    "READBARCODE failed: zbarimg command is required / 【READBARCODE関数エラー】zbarimg コマンドが必要です。"
    "__ORVALINDE解説/46_必要な外部コマンド を確認してください。";
// Same wording as the READBARCODE text except for the function name, so the error names the
// function the user called.
inline constexpr const char* kReadQrMsgNoZbar =
    "READQRCODE failed: zbarimg command is required / 【READQRCODE関数エラー】zbarimg コマンドが必要です。"
    "__ORVALINDE解説/46_必要な外部コマンド を確認してください。";
// The six mode names stand in both halves. The dollar sign is part of the BASIC argument name
// mode$ and has no formatting role.
inline constexpr const char* kReadQrMsgMode =
    "READQRCODE mode must be AUTO / TEXT / BASE64 / RAW / UTF8 / SHIFTJIS / 【READQRCODE関数エラー】mode$ には "
    "AUTO / TEXT / BASE64 / RAW / UTF8 / SHIFTJIS を指定してください。";
// Concerns the decoding of BASE64 text, not a missing zbarimg or a wrong mode name.
inline constexpr const char* kReadQrMsgBase64 =
    "READQRCODE failed: BASE64 text could not be decoded / 【READQRCODE関数エラー】BASE64 データをデコードできませんでした。";
