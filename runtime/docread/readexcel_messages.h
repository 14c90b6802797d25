// Texts of the Excel readers, one place each: READEXCELDATA's fatal errors, READEXCELSTYLE's,
// and the Japanese half of a READEXCELDATA failure that holds none.
#pragma once

// READEXCELDATA.
inline constexpr const char* kReadExcelMsgWorkbookUnreadable =
    "READEXCELDATA failed: workbook could not be read / 【Excel読込】xlsx を読み取れませんでした。";
inline constexpr const char* kReadExcelMsgSheetXmlMissing =
    "READEXCELDATA failed: sheet XML missing / 【Excel読込】シートXMLを読み取れませんでした。";
// A grid that writes its empty positions above kExcelMaxGridPositions.
inline constexpr const char* kReadExcelMsgGridTooLarge =
    "READEXCELDATA failed: sheet grid too large / 【Excel読込】シートの範囲が大きすぎます。";

// READEXCELSTYLE.
inline constexpr const char* kReadExcelMsgStyleWorkbookUnreadable =
    "READEXCELSTYLE failed: workbook could not be read / 【Excel属性読込】xlsx を読み取れませんでした。";
inline constexpr const char* kReadExcelMsgStyleRangeFailed =
    "READEXCELSTYLE range/hash direct read failed / 【Excel属性読込】範囲またはハッシュ取得に失敗しました。";

// The words every READEXCELDATA failure starts with, and the Japanese half the fatal report
// gives such a message when it holds none.
inline constexpr const char* kReadExcelMsgFailed = "READEXCELDATA failed";
inline constexpr const char* kReadExcelMsgJapanese = "【Excel読込エラー】エクセルデータの解析に失敗しました。";
