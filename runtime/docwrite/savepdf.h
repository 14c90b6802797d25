// SAVEPDF of a text (laid out on A4 page pictures with an invisible text layer) and of a
// pixel array (one page), and what every SAVEPDF form shares: the target path check, the
// save sequence through an exclusive temporary sibling with the read-lock redirect, the
// failure report (recoverable error 2003 and "__SAVEPDF_ERROR.log") and the #n forms.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* kSavePdfLog = "__SAVEPDF_ERROR.log";
constexpr int32_t kSavePdfErrorCode = 2003;
constexpr size_t kSavePdfMessageBytes = 1024;
constexpr size_t kSavePdfReportBytes = 2048;

// The text pages: the canvas every page is drawn on, and the layout.
constexpr const char* kPdfTextCanvas = "__ovlnd_pdf_text_canvas__";
constexpr int32_t kPdfPageWidth = 595;
constexpr int32_t kPdfPageHeight = 842;
constexpr int32_t kPdfTextLeft = 50;
constexpr int32_t kPdfTextTop = 50;
constexpr int32_t kPdfLineStep = 16;
constexpr int32_t kPdfTextBottom = 792;
// A line's glyphs stay within the text area, the left margin kept on the right as well.
constexpr int32_t kPdfTextWidth = kPdfPageWidth - 2 * kPdfTextLeft;
constexpr int32_t kPdfLineClusters = 72;
constexpr size_t kPdfLineBytes = 4095;  // a line's bytes plus one stay within this
constexpr double kPdfFontSize = 12;
constexpr int32_t kPdfBaselineDrop = 12;

// Text and pixel array to a path, and to command-line argument #n (#0 is refused). The
// result is a statement-temporary text: the path written, or "" after a failure that is
// recorded and logged when report is non-zero.
char* cmd_savepdf(const char* path, const char* text, int32_t report, int32_t line);
char* cmd_savepdf_by_index(int32_t n, const char* text, int32_t report, int32_t line);
char* cmd_savepdf_image(const char* path, const char* array_name, int32_t report, int32_t line);
char* cmd_savepdf_image_by_index(int32_t n, const char* array_name, int32_t report, int32_t line);

// Records recoverable error 2003 with kSavePdfMsgReport (path and message filled in) and
// appends the "Save failed" lines to "__SAVEPDF_ERROR.log".
void pdf_report_failure(const char* path, int32_t line, const char* message);
// Appends the "Notice" lines to "__SAVEPDF_ERROR.log"; records nothing.
void pdf_log_notice(const char* path, int32_t line, const char* message);

// Lays the text out and writes its pages into path (a temporary sibling made for the
// target): 1, or 0 with a message. The global font and the drawing target are the same
// afterwards; the canvas array stays in the current frame with the last page drawn.
int32_t pdf_render_text_pages(const char* path, const char* text, char* message, size_t message_size);

// One SAVEPDF form, for the shared save sequence: what it checks before anything is
// created (null: nothing; false with the message), how it writes the created temporary
// file (1 or 0 with a message), what it logs after a good write, naming the target (null: nothing) and its
// message when the writer left none.
struct PdfSaveForm {
  bool (*check)(const void* input, char* message, size_t message_size);
  int32_t (*write)(const char* path, const void* input, char* message, size_t message_size);
  void (*after_write)(const char* path, const void* input, int32_t line);
  const char* fallback_message;
};
// The save sequence of a path form; input is handed to the form's functions.
char* pdf_save_with(const PdfSaveForm& form, const char* path, const void* input, int32_t report, int32_t line);
// The #n form: the resolver's message under "", #0 refused under "#0", else the path form on
// argument n.
char* pdf_save_by_index_with(const PdfSaveForm& form, int32_t n, const void* input, int32_t report, int32_t line);
