// The office text readers: entries of one whole-file read through the ZIP entry reader, the
// slide list, the four markup extractors with their tag tests and entity decoding, and the
// statements with their messages.
#include "runtime/docread/office_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/text.h"
#include "runtime/core/wide_text.h"
#include "runtime/docread/readtext_messages.h"
#include "runtime/docread/xlsx_workbook.h"
#include "runtime/io/file_bytes.h"
#include "runtime/io/safe_output.h"
#include "runtime/zip/zip_entry.h"

namespace {

constexpr size_t kEntityNameMax = 31;
// The extraction buffer never passes the text limit; past it the reader's out-of-memory
// message is raised.
constexpr size_t kExtractMaxBytes = 67108864;
constexpr uint32_t kReplacement = 0xFFFD;

// A whole file read into tracked memory.
struct WholeFile {
  size_t size = 0;
  rt::owned<unsigned char> data;
  explicit WholeFile(const char* path) : data(file_read_all(path, &size)) {}
};

// True when the tag at p opens with name followed by a name end.
bool tag_is(const char* p, const char* name) {
  size_t n = strlen(name);
  return strncmp(p, name, n) == 0 && xml_is_name_end(p[n]);
}

// The growing text of one extraction, bounded by the text limit. `mark` tells whether the
// last byte is a mark of the document's structure (the LF of a paragraph or row, the tab
// between cells) rather than a tab or break the document's text holds: a paragraph after
// text that ends in a tab or a line break still starts a line of its own.
struct Extract {
  rt::string out;
  const char* oom_message;
  bool mark = false;
  void check(size_t added) {
    if (out.size() + added > kExtractMaxBytes) rt_raise_error(oom_message);
  }
  void push(char c) {
    check(1);
    out.push_back(c);
    mark = false;
  }
  void push_mark(char c) {
    push(c);
    mark = true;
  }
  void append(const char* bytes, size_t n) {
    check(n);
    out.append(bytes, n);
    mark = false;
  }
  bool ends_with(char c) const { return !out.empty() && out.back() == c; }
  // The LF that opens a paragraph: none at the start or right after another mark.
  void open_paragraph() {
    if (!out.empty() && !mark) push_mark('\n');
  }
  // The LF that opens a table row: none at the start or right after a paragraph's LF.
  void open_row() {
    if (!out.empty() && !(mark && ends_with('\n'))) push_mark('\n');
  }
  char* take(const char* trailing) {
    size_t n = out.size();
    while (n > 0 && strchr(trailing, out[n - 1]) != nullptr) --n;
    char* text = static_cast<char*>(mem_alloc(n + 1));
    memcpy(text, out.data(), n);
    text[n] = '\0';
    return text;
  }
};

// Finds ';' at or after from; remembers a failed search so that a text full of lone '&'
// is scanned once.
struct SemicolonFinder {
  const char* miss_from = nullptr;
  const char* find(const char* from, const char* limit) {
    if (limit == nullptr) {
      if (miss_from != nullptr && from >= miss_from) return nullptr;
      const char* s = strchr(from, ';');
      if (s == nullptr) miss_from = from;
      return s;
    }
    const void* s = memchr(from, ';', static_cast<size_t>(limit - from));
    return static_cast<const char*>(s);
  }
};

// Appends [begin, end) with entities decoded; a ';' must lie before limit (none: anywhere
// later in the NUL-terminated entry). Returns where the scan goes on.
const char* append_decoded(Extract& x, const char* begin, const char* end, const char* limit, SemicolonFinder& semi) {
  const char* p = begin;
  while (p < end) {
    if (*p == '&') {
      const char* s = semi.find(p + 1, limit);
      if (s != nullptr) {
        x.check(4);
        office_append_entity(x.out, p + 1, static_cast<size_t>(s - p - 1));
        p = s + 1;
        continue;
      }
    }
    const char* amp = static_cast<const char*>(memchr(p + 1, '&', static_cast<size_t>(end - p - 1)));
    const char* stop = amp != nullptr ? amp : end;
    x.append(p, static_cast<size_t>(stop - p));
    p = stop;
  }
  return p;
}

bool all_digits(const char* p, size_t n, int base) {
  if (n == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = p[i];
    bool ok = base == 16 ? ascii_is_hex_digit(c) : ascii_is_digit(c);
    if (!ok) return false;
  }
  return true;
}

// Word and PowerPoint text runs: from the end of the run tag to the closing tag.
char* extract_runs(const char* xml, const char* oom, bool word) {
  Extract x{rt::string(), oom};
  SemicolonFinder semi;
  const char* run_tag = word ? "<w:t" : "<a:t";
  const char* run_end = word ? "</w:t>" : "</a:t>";
  bool in_table = false;
  int64_t cells = 0;
  const char* p = xml;
  while ((p = strchr(p, '<')) != nullptr) {
    const char* gt = strchr(p, '>');
    if (gt == nullptr) break;
    if (tag_is(p, run_tag)) {
      const char* content = gt + 1;
      const char* close = strstr(content, run_end);
      if (close == nullptr) break;
      append_decoded(x, content, close, close, semi);
      p = close + strlen(run_end);
      continue;
    }
    if (word) {
      if (tag_is(p, "<w:tr")) {
        x.open_row();
        cells = 0;
        in_table = true;
      } else if (tag_is(p, "<w:tc")) {
        if (in_table && cells > 0) x.push_mark('\t');
        ++cells;
      } else if (tag_is(p, "<w:p")) {
        x.open_paragraph();
      } else if (tag_is(p, "<w:br") || tag_is(p, "<w:cr")) {
        x.push('\n');
      } else if (tag_is(p, "<w:tabs") && gt[-1] != '/') {
        // The tab stops of a paragraph's properties hold w:tab elements that are no text.
        const char* close = strstr(gt + 1, "</w:tabs>");
        p = close != nullptr ? close + 1 : gt + 1;
        continue;
      } else if (tag_is(p, "<w:tab")) {
        x.push('\t');
      }
    } else {
      if (tag_is(p, "<a:p")) {
        if (!x.out.empty() && !x.ends_with('\n')) x.push('\n');
      } else if (tag_is(p, "<a:br")) {
        x.push('\n');
      } else if (tag_is(p, "<a:tab")) {
        x.push('\t');
      }
    }
    p = gt + 1;
  }
  return x.take(word ? "\n\t " : "\n\r\t ");
}

// True for the tags that open or close a paragraph or heading of an OpenDocument text.
bool odf_paragraph_bound(const char* p) {
  return tag_is(p, "<text:p") || tag_is(p, "<text:h") || tag_is(p, "</text:p") || tag_is(p, "</text:h");
}

// True for the tags that stand for characters: spaces, a tab, a line break.
bool odf_character_tag(const char* p) {
  return tag_is(p, "<text:s") || tag_is(p, "<text:tab") || tag_is(p, "<text:line-break");
}

// ODT and ODP: every byte outside a tag is text; on_tag handles the tags. White space is
// the document's as OpenDocument defines it: inside a paragraph each run of space, tab, CR
// and LF is one space, also across the tags around it, and a run at the paragraph's start
// (or outside any paragraph) is none; the spaces, tabs and breaks of their own elements
// stay whole.
template <class OnTag>
char* extract_flat(const char* xml, const char* oom, OnTag on_tag) {
  Extract x{rt::string(), oom};
  SemicolonFinder semi;
  bool ignore_space = true;
  const char* p = xml;
  while (*p != '\0') {
    if (*p == '<') {
      const char* gt = strchr(p, '>');
      if (gt == nullptr) break;
      on_tag(x, p, gt);
      if (odf_paragraph_bound(p)) ignore_space = true;
      else if (odf_character_tag(p)) ignore_space = false;
      p = gt + 1;
      continue;
    }
    if (ascii_is_xml_space(*p)) {
      while (ascii_is_xml_space(*p)) ++p;
      if (!ignore_space) x.push(' ');
      ignore_space = true;
      continue;
    }
    ignore_space = false;
    if (*p == '&') {
      p = append_decoded(x, p, p + 1, nullptr, semi);
      continue;
    }
    const char* q = p + 1;
    while (*q != '\0' && *q != '<' && *q != '&' && !ascii_is_xml_space(*q)) ++q;
    x.append(p, static_cast<size_t>(q - p));
    p = q;
  }
  return x.take("\n\t ");
}

struct OfficeReader {
  const OfficeReaderMessages& messages;
  bool registers_path;
};

const OfficeReader kWord = {kReadTextMsgWord, true};
const OfficeReader kPowerPoint = {kReadTextMsgPowerPoint, false};
const OfficeReader kOdt = {kReadTextMsgOdt, true};
const OfficeReader kOdp = {kReadTextMsgOdp, true};

// The opening steps every reader shares: the path checks, the existence test and the
// registration as read input.
void open_document(const OfficeReader& reader, const char* path) {
  if (path == nullptr || *path == '\0') rt_raise_error(reader.messages.empty_path);
  FILE* test = file_open_utf8(path, "rb");
  if (test == nullptr) rt_raise_error(reader.messages.not_found);
  fclose(test);
  if (reader.registers_path) file_register_read_path(path);
}

const char* argument_path(const OfficeReader& reader, int32_t n) {
  if (n == 0) rt_raise_error(reader.messages.index_zero);
  int32_t index = 0;
  char reason[128];
  if (!file_resolve_argument_index(n, &index, reason, sizeof reason) || index == 0) rt_raise_error(reader.messages.bad_index);
  return rt_argument_path(index);
}

using Extractor = char* (*)(const char*, const char*);

char* read_single_entry(const OfficeReader& reader, const char* path, const char* entry, Extractor extract,
                        bool empty_is_bad) {
  open_document(reader, path);
  size_t length = 0;
  rt::owned<unsigned char> bytes(office_zip_read_entry(path, entry, &length));
  if (!bytes || (empty_is_bad && length == 0)) {
    bytes.reset();
    rt_raise_error(reader.messages.bad_package);
  }
  return extract(reinterpret_cast<const char*>(bytes.get()), reader.messages.out_of_memory);
}

char* docx_extract(const char* xml, const char* oom) { return extract_runs(xml, oom, true); }
char* pptx_extract(const char* xml, const char* oom) { return extract_runs(xml, oom, false); }

char* odt_extract(const char* xml, const char* oom) {
  bool in_table = false;
  int64_t cells = 0;
  return extract_flat(xml, oom, [&](Extract& x, const char* p, const char* gt) {
    if (tag_is(p, "<text:p") || tag_is(p, "<text:h")) {
      x.open_paragraph();
    } else if (tag_is(p, "<text:line-break")) {
      x.push('\n');
    } else if (tag_is(p, "<text:tab")) {
      x.push('\t');
    } else if (tag_is(p, "<text:s")) {
      int32_t count = xml_attr_int(p, gt, "text:c", 1);
      x.check(static_cast<size_t>(count));
      x.out.append(static_cast<size_t>(count), ' ');
      x.mark = false;
    } else if (tag_is(p, "<table:table-row")) {
      x.open_row();
      cells = 0;
      in_table = true;
    } else if (tag_is(p, "<table:table-cell") || tag_is(p, "<table:covered-table-cell")) {
      int32_t repeat = xml_attr_int(p, gt, "table:number-columns-repeated", 1);
      for (int32_t i = 0; i < repeat; ++i) {
        if (in_table && cells > 0) x.push_mark('\t');
        ++cells;
      }
    }
  });
}

char* odp_extract(const char* xml, const char* oom) {
  bool seen_page = false;
  return extract_flat(xml, oom, [&](Extract& x, const char* p, const char*) {
    if (tag_is(p, "<draw:page")) {
      size_t n = x.out.size();
      bool two_lf = n >= 2 && x.out[n - 1] == '\n' && x.out[n - 2] == '\n';
      if (seen_page && n > 0 && !two_lf) {
        x.push_mark('\n');
        x.push_mark('\n');
      }
      seen_page = true;
    } else if (tag_is(p, "<text:p") || tag_is(p, "<text:h") || tag_is(p, "<text:list-item")) {
      x.open_paragraph();
    } else if (tag_is(p, "<text:line-break")) {
      x.push('\n');
    } else if (tag_is(p, "<text:tab")) {
      x.push('\t');
    }
  });
}


// Keeps the record when it is a slide ("ppt/slides/slideN.xml").
bool collect_slide(void* context, const ZipRecord& record) {
  rt::owned_text copy(static_cast<char*>(mem_alloc(record.nameLength + 1)));
  memcpy(copy.get(), record.name, record.nameLength);
  copy.get()[record.nameLength] = '\0';
  int32_t number = pptx_slide_number(copy.get());
  if (number > 0) static_cast<rt::vector<PptxSlideEntry>*>(context)->push_back({number, copy.release()});
  return true;
}

}  // namespace

unsigned char* office_zip_read_entry(const char* path, const char* entry_name, size_t* length) {
  *length = 0;
  if (path == nullptr || *path == '\0' || entry_name == nullptr || *entry_name == '\0') return nullptr;
  const WholeFile file(path);
  if (!file.data) return nullptr;
  return zip_entry_read(file.data.get(), file.size, entry_name, ZipOversized::kRefusesItsEntry, length, nullptr);
}

int32_t pptx_slide_number(const char* name) {
  static const char kPrefix[] = "ppt/slides/slide";
  static const char kSuffix[] = ".xml";
  const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
  size_t n = strlen(name);
  if (n <= prefix + suffix) return -1;
  if (strncmp(name, kPrefix, prefix) != 0 || strcmp(name + n - suffix, kSuffix) != 0) return -1;
  const char* digits = name + prefix;
  char* end = nullptr;
  errno = 0;
  long number = strtol(digits, &end, 10);
  if (end != name + n - suffix || errno != 0 || number < 1 || number > kOfficeRepeatMax) return -1;
  return static_cast<int32_t>(number);
}

bool pptx_list_slides(const char* path, PptxSlideEntry** slides, int32_t* count) {
  *slides = nullptr;
  *count = 0;
  if (path == nullptr || *path == '\0') return false;
  const WholeFile file(path);
  if (!file.data) return false;
  rt::vector<PptxSlideEntry> list;
  // A damaged record ends the list where it stands.
  if (zip_walk_records(file.data.get(), file.size, collect_slide, &list) == kZipEntryNoDirectory) return false;
  if (list.empty()) return false;
  // Exchange sort: every later entry with a smaller number is swapped into place.
  for (size_t i = 0; i < list.size(); ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (list[j].number < list[i].number) std::swap(list[i], list[j]);
  auto* out = static_cast<PptxSlideEntry*>(mem_alloc(sizeof(PptxSlideEntry) * list.size()));
  memcpy(static_cast<void*>(out), list.data(), sizeof(PptxSlideEntry) * list.size());
  *slides = out;
  *count = static_cast<int32_t>(list.size());
  return true;
}

void pptx_free_slides(PptxSlideEntry* slides, int32_t count) {
  if (slides == nullptr) return;
  for (int32_t i = 0; i < count; ++i) mem_free(slides[i].name);
  mem_free(slides);
}

int32_t xml_attr_int(const char* tag_start, const char* tag_end, const char* name, int32_t fallback) {
  size_t n = strlen(name);
  for (const char* p = tag_start; tag_end - p > static_cast<ptrdiff_t>(n + 2); ++p) {
    if (memcmp(p, name, n) != 0 || p[n] != '=' || p[n + 1] != '"') continue;
    const char* digits = p + n + 2;
    char* end = nullptr;
    errno = 0;
    long value = strtol(digits, &end, 10);
    if (end != digits && end < tag_end && *end == '"' && errno == 0 && value >= 1 && value <= kOfficeRepeatMax)
      return static_cast<int32_t>(value);
  }
  return fallback;
}

void office_append_entity(rt::string& out, const char* name, size_t name_length) {
  if (name_length > kEntityNameMax) name_length = kEntityNameMax;
  char buffer[kEntityNameMax + 1];
  memcpy(buffer, name, name_length);
  buffer[name_length] = '\0';
  static const struct {
    const char* name;
    char c;
  } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& e : kNamed) {
    if (strcmp(buffer, e.name) == 0) {
      out.push_back(e.c);
      return;
    }
  }
  if (buffer[0] == '#') {
    bool hex = buffer[1] == 'x' || buffer[1] == 'X';
    const char* digits = buffer + (hex ? 2 : 1);
    size_t count = name_length - static_cast<size_t>(digits - buffer);
    if (all_digits(digits, count, hex ? 16 : 10)) {
      errno = 0;
      long long value = strtoll(digits, nullptr, hex ? 16 : 10);
      uint32_t code = kReplacement;
      if (errno == 0 && value >= 1 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF))
        code = static_cast<uint32_t>(value);
      char bytes[4];
      int written = utf8_encode(code, bytes);
      out.append(bytes, static_cast<size_t>(written));
      return;
    }
  }
  out.push_back(' ');
}

void text_trim_trailing_space(char* text) {
  size_t n = strlen(text);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '\t' || text[n - 1] == ' ')) --n;
  text[n] = '\0';
}

char* docx_extract_text(const char* xml) { return docx_extract(xml, kReadTextMsgExtractOom); }
char* pptx_extract_text(const char* xml) { return pptx_extract(xml, kReadTextMsgExtractOom); }
char* odt_extract_text(const char* xml) { return odt_extract(xml, kReadTextMsgExtractOom); }
char* odp_extract_text(const char* xml) { return odp_extract(xml, kReadTextMsgExtractOom); }

char* cmd_readword(const char* path) { return read_single_entry(kWord, path, "word/document.xml", docx_extract, false); }
char* cmd_readword_by_index(int32_t n) { return cmd_readword(argument_path(kWord, n)); }
char* cmd_readodt(const char* path) { return read_single_entry(kOdt, path, "content.xml", odt_extract, true); }
char* cmd_readodt_by_index(int32_t n) { return cmd_readodt(argument_path(kOdt, n)); }
char* cmd_readodp(const char* path) { return read_single_entry(kOdp, path, "content.xml", odp_extract, true); }
char* cmd_readodp_by_index(int32_t n) { return cmd_readodp(argument_path(kOdp, n)); }

char* cmd_readpowerpoint(const char* path) {
  open_document(kPowerPoint, path);
  PptxSlideEntry* slides = nullptr;
  int32_t count = 0;
  if (!pptx_list_slides(path, &slides, &count)) rt_raise_error(kPowerPoint.messages.bad_package);
  // The package is read once for every slide of this call (the slide list read it too;
  // a file that changed between the two reads only drops the slides it no longer holds).
  const WholeFile package(path);
  Extract x{rt::string(), kPowerPoint.messages.out_of_memory};
  for (int32_t i = 0; i < count && package.data; ++i) {
    size_t length = 0;
    rt::owned<unsigned char> bytes(zip_entry_read(package.data.get(), package.size, slides[i].name,
                                                  ZipOversized::kRefusesItsEntry, &length, nullptr));
    if (!bytes) continue;
    const rt::owned_text text(pptx_extract(reinterpret_cast<const char*>(bytes.get()), kPowerPoint.messages.out_of_memory));
    bytes.reset();
    if (*text != '\0') {
      if (!x.out.empty()) x.append("\n\n", 2);
      x.append(text.get(), strlen(text.get()));
    }
  }
  pptx_free_slides(slides, count);
  return x.take("\n\r\t ");
}
char* cmd_readpowerpoint_by_index(int32_t n) { return cmd_readpowerpoint(argument_path(kPowerPoint, n)); }
