// SAVEPDF of texts and pixel arrays and the save sequence every SAVEPDF form shares. A text
// is laid out first (lines, pages, text layers); the pages are then drawn on the one canvas
// and written one at a time, so a long text never holds more than one page picture.
#include "runtime/docwrite/savepdf.h"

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
#include "runtime/docwrite/savepdf_messages.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/imagefile/saveimage.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_driver.h"
#include "runtime/shapes/font_text.h"

namespace {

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

// What each cluster adds to a line's width in the current font, kept per cluster: the
// width of the cluster twice less its width once, so the built-in font's gap between
// glyphs is counted and a system font's advances add up as its drawing lays them.
class ClusterAdvances {
 public:
  double of(const char* cluster, size_t length) {
    rt::string key(cluster, length);
    const auto known = known_.find(key);
    if (known != known_.end()) return known->second;
    TextMetrics once{}, twice{};
    font_measure_text(key.c_str(), &once);
    key.append(cluster, length);
    font_measure_text(key.c_str(), &twice);
    const double advance = twice.width - once.width;
    known_.emplace(rt::string(cluster, length), advance);
    return advance;
  }

 private:
  rt::map<rt::string, double> known_;
};

// Splits text into the lines of the pages: as many clusters as fit the text area in the
// current font, at most 72 and 4094 bytes, a longer source line going on in the next. A
// line ends at LF, CR or CR LF.
rt::vector<TextLine> lay_out_lines(const char* text) {
  rt::vector<TextLine> lines;
  ClusterAdvances advances;
  size_t p = 0;
  int32_t page = 0;
  int32_t y = kPdfTextTop;
  while (text[p]) {
    const size_t start = p;
    int32_t clusters = 0;
    size_t bytes = 0;
    double width = 0;
    while (text[p] && text[p] != '\n' && text[p] != '\r' && clusters < kPdfLineClusters) {
      size_t g = text_grapheme_length(text + p);
      if (g == 0) g = 1;
      // A cluster longer or wider than a whole line still makes progress as a line of its own.
      if (bytes + g + 1 > kPdfLineBytes && clusters > 0) break;
      const double advance = advances.of(text + p, g);
      if (width + advance > kPdfTextWidth && clusters > 0) break;
      p += g;
      bytes += g;
      width += advance;
      ++clusters;
    }
    if (text[p] == '\r') {
      ++p;
      if (text[p] == '\n') ++p;
    } else if (text[p] == '\n') {
      ++p;
    }
    if (y + kPdfLineStep > kPdfTextBottom) {
      ++page;
      y = kPdfTextTop;
    }
    lines.push_back({start, bytes, page, y});
    y += kPdfLineStep;
  }
  return lines;
}

rt::owned_text line_copy(const char* text, const TextLine& line) {
  rt::owned_text copy(static_cast<char*>(mem_alloc(line.length + 1)));
  std::memcpy(copy.get(), text + line.start, line.length);
  copy.get()[line.length] = 0;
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
    font_draw_text(kPdfTextCanvas, kPdfTextLeft, line.y, line_copy(pages->text, line).get());
  }
  int32_t width = 0, height = 0;
  const rt::owned<unsigned char> bytes(pdf_pixel_array_to_rgba(kPdfTextCanvas, &width, &height, message, message_size));
  if (!bytes) return false;
  const bool fits = width == kPdfPageWidth && height == kPdfPageHeight;
  if (fits) std::memcpy(rgba, bytes.get(), static_cast<size_t>(width) * height * 4);
  if (!fits) text_copy_cut(message, message_size, kSavePdfMsgInvalidImageSize);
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

const PdfSaveForm kTextForm = {check_text, write_text, nullptr, kSavePdfMsgTextWrite};
const PdfSaveForm kImageForm = {nullptr, write_image, nullptr, kSavePdfMsgImageWrite};

void report_if(int32_t report, const char* path, int32_t line, const char* message) {
  if (report) pdf_report_failure(path, line, message);
}

char* empty_result() { return temp_copy_short_string(""); }

// One save as the driver's steps see it.
struct PdfSave {
  const PdfSaveForm* form;
  const void* input;
  int32_t report;
  int32_t line;
  char message[kSavePdfMessageBytes];
};

// The form's own check, before the folders.
bool check_form(SafeWrite* write, void* context) {
  auto* save = static_cast<PdfSave*>(context);
  save->message[0] = 0;
  if (!save->form->check || save->form->check(save->input, save->message, sizeof save->message)) return true;
  write->failure = save->message;
  return false;
}

// The method, once the folders exist.
bool check_method(SafeWrite* write, void*) {
  if (opt_code(kOptSavePdf) != kSavePdfSystem) return true;
  write->failure = kSavePdfMsgSystemRefused;
  return false;
}

// The form's writer on the temporary file, which it opens by name, then its notes.
bool write_form(SafeWrite* write, void* context) {
  auto* save = static_cast<PdfSave*>(context);
  save->message[0] = 0;
  if (!save->form->write(write->temp, save->input, save->message, sizeof save->message)) {
    write->failure = save->message[0] ? save->message : save->form->fallback_message;
    return false;
  }
  if (save->form->after_write) save->form->after_write(write->target, save->input, save->line);
  return true;
}

void report_step(const SafeFailure& failure, void* context) {
  const auto* save = static_cast<const PdfSave*>(context);
  report_if(save->report, failure.path, save->line, failure.reason);
}

void notice_step(const char* path, const char* text, void* context) {
  const auto* save = static_cast<const PdfSave*>(context);
  if (save->report) pdf_log_notice(path, save->line, text);
}

// A read-locked target goes to its fallback folder; the checks and the temporary file are
// reported under the sibling's name, the write under the temporary file's.
const SafePolicy kPdfPolicy = {
    .extension = ".pdf",
    .lib = SafeLib::kRefused,
    .read_lock = SafeReadLock::kFallback,
    .lib_refusal = kSafeMsgUnsafeTarget,
    .folders = SafeFolders::kMake,
    .check = check_form,
    .prepare = check_method,
    .report = report_step,
    .notice = notice_step,
};

}  // namespace

void pdf_report_failure(const char* path, int32_t line, const char* message) {
  const char* shown_path = path && *path ? path : kSavePdfMsgNoPath;
  const char* shown_message = message && *message ? message : kSavePdfMsgUnknown;
  char text[kSavePdfReportBytes];
  std::snprintf(text, sizeof text, kSavePdfMsgReport, shown_path, shown_message);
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
    pdf_text_layer_line(&layers[static_cast<size_t>(line.page)], kPdfTextLeft, line.y + kPdfBaselineDrop,
                        kPdfFontSize, kPdfPageHeight, line_copy(text, line).get());
  }
  rt::vector<const PdfText*> layer_list;
  for (const PdfText& layer : layers) layer_list.push_back(&layer);
  return pdf_write_pages_from(path, draw_text_page, &pages, layer_list.data(), page_count, kPdfPageWidth,
                              kPdfPageHeight, message, message_size);
}

char* pdf_save_with(const PdfSaveForm& form, const char* path, const void* input, int32_t report, int32_t line) {
  PdfSave save{&form, input, report, line, ""};
  const rt::owned_text written(safe_write_file(path, kPdfPolicy, write_form, &save));
  return written ? temp_copy_short_string(written.get()) : empty_result();
}

char* pdf_save_by_index_with(const PdfSaveForm& form, int32_t n, const void* input, int32_t report, int32_t line) {
  char reason[kSavePdfMessageBytes];
  int32_t index = 0;
  if (!file_resolve_argument_index(n, &index, reason, sizeof reason)) {
    report_if(report, "", line, reason);
    return empty_result();
  }
  if (index == 0) {
    report_if(report, "#0", line, kSavePdfMsgStdout);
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
