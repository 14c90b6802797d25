// What the office savers (SAVEWORD, SAVEODT, SAVEPOWERPOINT, SAVEEXCEL) share: the document
// text check, newlines and lines, XML escaping, the growable output buffer, the target path
// checks with their extension rules (the safe-output driver's), the save-failure log lines
// and the #n resolution of the status commands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/memory.h"
#include "runtime/zip/zip_writer.h"

// Longest text a document may hold.
constexpr size_t kOfficeMaxTextBytes = 16777216;
// Reason buffers of the savers.
constexpr size_t kOfficeReasonBytes = 1024;
constexpr size_t kOfficeIndexReasonBytes = 256;
// First capacity of the output buffer; it doubles from there.
constexpr uint64_t kOfficeBufferFirstCapacity = 1024;

// The log of each status saver.
constexpr const char* kSaveWordLog = "__SAVEWORD_ERROR.log";
constexpr const char* kSaveOdtLog = "__SAVEODT_ERROR.log";
constexpr const char* kSavePowerPointLog = "__SAVEPOWERPOINT_ERROR.log";
constexpr const char* kSaveExcelLog = "__SAVEEXCEL_ERROR.log";

// Byte length (1..4) of the well-formed UTF-8 sequence at bytes[0], none of which lies at or
// past end; 0 when the bytes there are not one (bad lead, missing continuation, overlong
// form, surrogate, past U+10FFFF, cut off by end).
size_t utf8_sequence_length(const unsigned char* bytes, const unsigned char* end);
// The same scan for a writer that mends what it copies: the byte length of the sequence at
// bytes[0] when *well_formed comes back true, else of its maximal ill-formed part (at least
// 1), which stands for one U+FFFD. 0 only at end.
size_t utf8_scan(const unsigned char* bytes, const unsigned char* end, bool* well_formed);

// The control rule every office writer applies to the texts it saves, for the well-formed
// character of length bytes at bytes[0]: true when no document may hold it, that is a
// control byte other than TAB, LF and CR, or U+FFFE or U+FFFF (well-formed UTF-8, but no XML
// character). The writers refuse such a text with kOfficeMsgInvalidControl.
bool office_refused_character(const unsigned char* bytes, size_t length);
// True when text (null counts as empty) holds a character the control rule refuses; its
// ill-formed UTF-8 is passed over (a writer that mends it asks only this rule).
bool office_has_refused_character(const char* text);

// The document text check: true when text (null counts as empty) is at most 16 MiB of
// well-formed UTF-8 that the control rule above passes. Otherwise false with the first
// fault's reason: kOfficeMsgTextTooLarge, kOfficeMsgInvalidControl or kOfficeMsgInvalidUtf8
// (office_messages.h).
bool ooxml_validate_text(const char* text, char* reason, size_t reason_size);
// New tracked text: CR LF and a lone CR become LF.
char* ooxml_normalize_newlines(const char* text);
// New tracked text: & < > and the double quote as entities; every other byte as it is.
char* ooxml_escape_xml(const char* text);

// Growable NUL-terminated bytes in tracked memory; capacity 1024 at the first append,
// doubling until the text and its terminator fit. The buffer owns its bytes: they go with
// it unless ooxml_buffer_take hands them on. Move-only.
struct OoxmlBuffer {
  char* data = nullptr;
  uint64_t length = 0;
  uint64_t capacity = 0;

  OoxmlBuffer() = default;
  OoxmlBuffer(OoxmlBuffer&& other) noexcept : data(other.data), length(other.length), capacity(other.capacity) {
    other.data = nullptr;
    other.length = other.capacity = 0;
  }
  OoxmlBuffer& operator=(OoxmlBuffer&& other) noexcept {
    if (this != &other) {
      mem_free(data);
      data = other.data;
      length = other.length;
      capacity = other.capacity;
      other.data = nullptr;
      other.length = other.capacity = 0;
    }
    return *this;
  }
  OoxmlBuffer(const OoxmlBuffer&) = delete;
  OoxmlBuffer& operator=(const OoxmlBuffer&) = delete;
  ~OoxmlBuffer() { mem_free(data); }
};
void ooxml_buffer_append(OoxmlBuffer* buffer, const char* text);
void ooxml_buffer_append_bytes(OoxmlBuffer* buffer, const char* bytes, size_t count);
// Appends text with the escapes of ooxml_escape_xml, without a copy in between.
void ooxml_buffer_append_escaped(OoxmlBuffer* buffer, const char* text, size_t count);
// Appends text as the content of an OpenDocument paragraph, whose readers collapse white
// space: the escapes of ooxml_escape_xml, each TAB as <text:tab/>, each LF, CR or CR LF as
// <text:line-break/>, a lone space between two other characters as it is, and every other
// run of n spaces (leading, trailing, beside a tab or a line break, or longer than one) as
// <text:s/> (n = 1) or <text:s text:c="n"/>.
void odf_buffer_append_text(OoxmlBuffer* buffer, const char* text, size_t count);
// Hands the text over (the caller frees it with mem_free); the buffer is empty again. An
// empty buffer gives a new empty text.
char* ooxml_buffer_take(OoxmlBuffer* buffer);
// Frees the bytes now; the buffer is empty again.
void ooxml_buffer_free(OoxmlBuffer* buffer);

// Calls line(begin, length) for each line of an LF-normalised text, split at every LF: the
// text after the last LF is a line too, so "" is one empty line.
template <typename F>
void ooxml_for_each_line(const char* text, F&& line) {
  const char* start = text ? text : "";
  for (const char* p = start;; ++p) {
    if (*p == '\n' || *p == 0) {
      line(start, static_cast<size_t>(p - start));
      if (*p == 0) return;
      start = p + 1;
    }
  }
}

// The target path check of the status savers: "empty path", "parent path not allowed"
// (holding "../" or "/..", or equal to ".."), "invalid file name" (nothing after the last
// '/'). The extension (from the file name's last '.') is kept when it equals keep in any
// case, replaced by keep when it equals replace in any case (replace may be null), and keep
// is appended otherwise. New tracked path, or null with the reason.
char* office_check_path(const char* path, const char* keep, const char* replace, char* reason,
                        size_t reason_size);
char* ooxml_check_docx_path(const char* path, char* reason, size_t reason_size);
char* odf_check_odt_path(const char* path, char* reason, size_t reason_size);
char* ooxml_check_pptx_path(const char* path, char* reason, size_t reason_size);

// A package part over bytes the caller keeps: name and data as given, the CRC-32 computed.
ZipPackageEntry office_package_part(const char* name, const char* data, size_t size);
ZipPackageEntry office_package_text(const char* name, const char* text);

// The two save-failure lines of a saver in its log (only when report is non-zero).
void office_log_failure(const char* log_name, int32_t report, int32_t line, const char* path,
                        const char* reason);
void ooxml_log_saveword_failure(const char* path, int32_t line, const char* reason);
void odf_log_saveodt_failure(const char* path, int32_t line, const char* reason);
void ooxml_log_savepowerpoint_failure(const char* path, int32_t line, const char* reason);
void ooxml_log_saveexcel_failure(const char* path, int32_t line, const char* reason);

// #n of a status saver: the text of command-line argument n, or null after logging (when
// report is set) the resolver's reason with the path "", or stdout_reason with "#0".
const char* office_argument_target(int32_t n, const char* log_name, const char* stdout_reason,
                                   int32_t report, int32_t line);

// The empty result text of a failed status saver, and the saved path as a result text.
char* office_empty_result();
char* office_path_result(const char* path);

// Appends the paragraphs of one text: each line of its LF-normalised form becomes
// empty_paragraph, or open + the line written by append_line (escaped by default) + close.
void office_append_paragraphs(OoxmlBuffer* buffer, const char* text, const char* open, const char* close,
                              const char* empty_paragraph,
                              void (*append_line)(OoxmlBuffer*, const char*, size_t) = ooxml_buffer_append_escaped);
// Calls element(text) for each element of a string array, from OPTION BASE on, as many as
// its usable count, each read as a byte text (NULL as "") and passed through the document
// text check first, whose failure is the fatal bad_element. An array without elements gives
// one call with "". A missing array is fatal "Array not found".
void office_for_each_element(const char* array_name, const char* bad_element, void (*element)(const char*, void*),
                             void* context);
