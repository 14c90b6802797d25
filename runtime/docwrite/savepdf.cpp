// SAVEPDF of texts and pixel arrays and the save sequence every SAVEPDF form shares. A text
// is laid out first (lines, pages, text layers); the pages are then drawn on the one canvas
// and written one at a time, so a long text never holds more than one page picture.
#include "runtime/docwrite/savepdf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/position.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/docwrite/office_common.h"
#include "runtime/docwrite/pdf_writer.h"
#include "runtime/docwrite/save_target.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/imagefile/saveimage.h"
#include "runtime/io/safe_output.h"
#include "runtime/platform/files.h"
#include "runtime/shapes/font_text.h"

namespace {

constexpr char kReportFormat[] =
    "SAVEPDF failed: %s: %s / 【PDF保存】PDFを保存できません。保存先、容量、権限、PDF上限を確認してください。";
constexpr char kStdoutRefused[] = "stdout not supported for pdf";
constexpr int32_t kSavePdfSystem = 2;
constexpr const char* kDefaultJapaneseFont = "Yu Gothic";
constexpr const char* kDefaultLatinFont = "Arial";

// --- Text layout ----------------------------------------------------------------------

struct TextLine {
  size_t start;
  size_t length;
  int32_t page;
  int32_t y;  // top of the line
};

// Splits text into the lines of the pages: at most 72 clusters and 4094 bytes each, a
// longer source line going on in the next. Carriage returns at the start of a line are
// skipped, and so is the CR of a CR LF line end.
rt::vector<TextLine> lay_out_lines(const char* text) {
  rt::vector<TextLine> lines;
  size_t p = 0;
  int32_t page = 0;
  int32_t y = kPdfTextTop;
  while (text[p]) {
    while (text[p] == '\r') ++p;
    const size_t start = p;
    int32_t clusters = 0;
    size_t bytes = 0;
    while (text[p] && text[p] != '\n' && clusters < kPdfLineClusters) {
      if (text[p] == '\r' && text[p + 1] == '\n') break;
      size_t g = text_grapheme_length(text + p);
      if (g == 0) g = 1;
      // A cluster longer than a whole line still makes progress as a line of its own.
      if (bytes + g + 1 > kPdfLineBytes && clusters > 0) break;
      p += g;
      bytes += g;
      ++clusters;
    }
    if (text[p] == '\r' && text[p + 1] == '\n') ++p;
    if (text[p] == '\n') ++p;
    if (y + kPdfLineStep > kPdfTextBottom) {
      ++page;
      y = kPdfTextTop;
    }
    lines.push_back({start, bytes, page, y});
    y += kPdfLineStep;
  }
  return lines;
}

char* line_copy(const char* text, const TextLine& line) {
  char* copy = static_cast<char*>(mem_alloc(line.length + 1));
  std::memcpy(copy, text + line.start, line.length);
  copy[line.length] = 0;
  return copy;
}

// Puts the global font and the paint registers (with the drawing target) back on every
// way out of a text SAVEPDF.
class DrawingStateKeeper {
 public:
  DrawingStateKeeper() : font_(*font_state()), paints_(*paint_registers()) {}
  ~DrawingStateKeeper() {
    *font_state() = font_;
    *paint_registers() = paints_;
  }
  DrawingStateKeeper(const DrawingStateKeeper&) = delete;
  DrawingStateKeeper& operator=(const DrawingStateKeeper&) = delete;

 private:
  FontState font_;
  PaintRegisters paints_;
};

void paint_canvas_white(ArrayDesc* canvas) {
  const int64_t base = array_option_base();
  const int64_t cells = static_cast<int64_t>(kPdfPageWidth) * kPdfPageHeight * 4;
  array_visit_slots_mut(canvas, ElemKind::kU8, [&](auto span) {
    for (int64_t k = 0; k < cells; ++k)
      if (auto* slot = span_slot(span, base + k)) slot_set_number(*slot, 255.0);
  });
  if (canvas->used_count < cells) canvas->used_count = static_cast<int32_t>(cells);
}

struct TextPages {
  const char* text;
  const rt::vector<TextLine>* lines;
  rt::vector<size_t> first_line;  // per page, plus one past the last
};

bool draw_text_page(int32_t index, unsigned char* rgba, void* context, char* message, size_t message_size) {
  auto* pages = static_cast<TextPages*>(context);
  ArrayDesc* canvas = array_find_or_error(kPdfTextCanvas);
  paint_canvas_white(canvas);
  for (size_t j = pages->first_line[index]; j < pages->first_line[index + 1]; ++j) {
    const TextLine& line = (*pages->lines)[j];
    if (line.length == 0) continue;
    char* copy = line_copy(pages->text, line);
    font_draw_text(kPdfTextCanvas, kPdfTextLeft, line.y, copy);
    mem_free(copy);
  }
  int32_t width = 0, height = 0;
  unsigned char* bytes = pdf_pixel_array_to_rgba(kPdfTextCanvas, &width, &height, message, message_size);
  if (!bytes) return false;
  const bool fits = width == kPdfPageWidth && height == kPdfPageHeight;
  if (fits) std::memcpy(rgba, bytes, static_cast<size_t>(width) * height * 4);
  mem_free(bytes);
  if (!fits) text_copy_cut(message, message_size, "invalid image size");
  return fits;
}

// --- Forms --------------------------------------------------------------------------------

bool check_text(const void* input, char* message, size_t message_size) {
  return ooxml_validate_text(static_cast<const char*>(input), message, message_size);
}

int32_t write_text(const char* path, const void* input, char* message, size_t message_size) {
  return pdf_render_text_pages(path, static_cast<const char*>(input), message, message_size);
}

int32_t write_image(const char* path, const void* input, char* message, size_t message_size) {
  return pdf_write_image_pdf(path, static_cast<const char*>(input), message, message_size);
}

const PdfSaveForm kTextForm = {check_text, write_text, nullptr, "built-in text PDF write error"};
const PdfSaveForm kImageForm = {nullptr, write_image, nullptr, "built-in pixel-array PDF write error"};

void report_if(int32_t report, const char* path, int32_t line, const char* message) {
  if (report) pdf_report_failure(path, line, message);
}

char* empty_result() { return temp_copy_short_string(""); }

// The form's body on the temporary sibling's name (already derived from target): the form's
// own check, the output checks, the folders, the method, then the exclusive temporary file
// and its writer. The created file's path (owned) when the document was written; null after
// a report.
char* run_body(const PdfSaveForm& form, const char* temp_name, const char* target, const void* input, int32_t report,
               int32_t line) {
  char message[kSavePdfMessageBytes];
  message[0] = 0;
  if (form.check && !form.check(input, message, sizeof message)) {
    report_if(report, temp_name, line, message);
    return nullptr;
  }
  char* checked = pdf_check_path(temp_name, message, sizeof message);
  if (!checked) {
    report_if(report, temp_name, line, message);
    return nullptr;
  }
  const char* refusal = nullptr;
  if (file_is_lib_target(checked)) {
    refusal = "write to lib directory denied";
  } else if (file_is_read_locked(checked)) {
    refusal = "read-locked source file";
  } else if (!file_make_parent_dirs(target, message, sizeof message)) {
    refusal = message;
  } else if (opt_code(kOptSavePdf) == kSavePdfSystem) {
    refusal = kPdfSystemRefused;
  }
  mem_free(checked);
  if (refusal) {
    report_if(report, temp_name, line, refusal);
    return nullptr;
  }
  char* temp = file_create_temp_sibling(target);
  if (!temp) {
    std::snprintf(message, sizeof message, "open error: %s", plat_error_text(errno));
    report_if(report, temp_name, line, message);
    return nullptr;
  }
  message[0] = 0;
  if (!form.write(temp, input, message, sizeof message)) {
    report_if(report, temp, line, message[0] ? message : form.fallback_message);
    file_remove_temp(temp);
    mem_free(temp);
    return nullptr;
  }
  if (form.after_write) form.after_write(temp, input, line);
  return temp;
}

}  // namespace

char* pdf_check_path(const char* path, char* message, size_t message_size) {
  return save_target_check_path(path, ".pdf", message, message_size);
}

void pdf_report_failure(const char* path, int32_t line, const char* message) {
  const char* shown_path = path && *path ? path : "(no path)";
  const char* shown_message = message && *message ? message : "unknown error";
  char text[kSavePdfReportBytes];
  std::snprintf(text, sizeof text, kReportFormat, shown_path, shown_message);
  rt_record_recoverable_error(kSavePdfErrorCode, text, "SAVEPDF", rt_source_path, line, "PDF");
  imgfile_log_save_failure(kSavePdfLog, line, path ? path : "", message ? message : "", false);
}

void pdf_log_notice(const char* path, int32_t line, const char* message) {
  imgfile_log_save_failure(kSavePdfLog, line, path ? path : "", message ? message : "", true);
}

int32_t pdf_render_text_pages(const char* path, const char* text, char* message, size_t message_size) {
  if (message && message_size) message[0] = 0;
  if (!text) text = "";
  DrawingStateKeeper keeper;
  ArrayDesc* canvas = cmd_screen(kPdfTextCanvas, kPdfPageWidth, kPdfPageHeight, nullptr, 0, nullptr, nullptr,
                                 nullptr, nullptr, 0, 255, 0);
  paint_canvas_white(canvas);
  const char* font = nullptr;
  if (text_has_non_ascii(text)) {
    font = *opt_font(1) ? opt_font(1) : kDefaultJapaneseFont;
  } else {
    font = *opt_font(0) ? opt_font(0) : kDefaultLatinFont;
  }
  font_set_state(font, "Regular", kPdfFontSize, 1, 0, 0, 0);

  const rt::vector<TextLine> lines = lay_out_lines(text);
  TextPages pages{text, &lines, {}};
  const int32_t page_count = lines.empty() ? 1 : lines.back().page + 1;
  rt::vector<PdfText> layers(static_cast<size_t>(page_count));
  pages.first_line.assign(static_cast<size_t>(page_count) + 1, lines.size());
  for (size_t j = lines.size(); j-- > 0;) pages.first_line[static_cast<size_t>(lines[j].page)] = j;
  for (int32_t i = page_count - 1; i > 0; --i)  // a page without lines starts where the next does
    if (pages.first_line[i - 1] > pages.first_line[i]) pages.first_line[i - 1] = pages.first_line[i];
  for (const TextLine& line : lines) {
    if (line.length == 0) continue;
    char* copy = line_copy(text, line);
    pdf_text_layer_line(&layers[static_cast<size_t>(line.page)], kPdfTextLeft, line.y + kPdfBaselineDrop,
                        kPdfFontSize, kPdfPageHeight, copy);
    mem_free(copy);
  }
  rt::vector<const PdfText*> layer_list;
  for (const PdfText& layer : layers) layer_list.push_back(&layer);
  const int32_t result = pdf_write_pages_from(path, draw_text_page, &pages, layer_list.data(), page_count,
                                              kPdfPageWidth, kPdfPageHeight, message, message_size);
  for (PdfText& layer : layers) pdf_text_free(&layer);
  return result;
}

char* pdf_save_with(const PdfSaveForm& form, const char* path, const void* input, int32_t report, int32_t line) {
  char* target = save_target_resolve(path, ".pdf", report, line, pdf_report_failure, pdf_log_notice);
  if (!target) return empty_result();
  char* temp_name = file_temp_sibling_path(target);
  if (!temp_name) {
    report_if(report, target, line, "temporary path allocation error");
    mem_free(target);
    return empty_result();
  }
  char* temp = run_body(form, temp_name, target, input, report, line);
  mem_free(temp_name);
  char* result = nullptr;
  if (temp && file_replace_atomic(temp, target)) {
    result = temp_copy_short_string(target);
  } else {
    if (temp) {
      file_remove_temp(temp);
      report_if(report, target, line, "atomic replace error");
    }
    result = empty_result();
  }
  mem_free(temp);
  mem_free(target);
  return result;
}

char* pdf_save_by_index_with(const PdfSaveForm& form, int32_t n, const void* input, int32_t report, int32_t line) {
  char reason[kSavePdfMessageBytes];
  int32_t index = 0;
  if (!file_resolve_argument_index(n, &index, reason, sizeof reason)) {
    report_if(report, "", line, reason);
    return empty_result();
  }
  if (index == 0) {
    report_if(report, "#0", line, kStdoutRefused);
    return empty_result();
  }
  return pdf_save_with(form, rt_argument_path(index), input, report, line);
}

char* cmd_savepdf(const char* path, const char* text, int32_t report, int32_t line) {
  return pdf_save_with(kTextForm, path, text ? text : "", report, line);
}
char* cmd_savepdf_by_index(int32_t n, const char* text, int32_t report, int32_t line) {
  return pdf_save_by_index_with(kTextForm, n, text ? text : "", report, line);
}
char* cmd_savepdf_image(const char* path, const char* array_name, int32_t report, int32_t line) {
  return pdf_save_with(kImageForm, path, array_name ? array_name : "", report, line);
}
char* cmd_savepdf_image_by_index(int32_t n, const char* array_name, int32_t report, int32_t line) {
  return pdf_save_by_index_with(kImageForm, n, array_name ? array_name : "", report, line);
}
