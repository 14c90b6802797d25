// SAVEWORD (.docx) and SAVEODT (.odt): the body of paragraphs, the three parts of each
// package and the save sequence through a temporary sibling.
#include "runtime/docwrite/saveword.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/docwrite/office_common.h"
#include "runtime/docwrite/saveword_messages.h"
#include "runtime/io/safe_output_driver.h"

namespace {

// Builds word-processing packages from a text or a string array and saves them through the
// safe-file driver. The eight commands end in save_text_document, the index forms after resolving
// their argument to a path. A TextDocument table, kDocx or kOdt, supplies what differs between the
// formats. The driver steps share one TextSave: check_text validates, build_document fills body
// and parts, and write_package zips those parts, so it depends on the build having run. The body
// functions at the end give the paragraphs alone, without the surrounding document.
constexpr const char* kDocxContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";
// Target must equal the name docx_parts gives the document part, or a reader cannot find the body.
constexpr const char* kDocxRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";
// Leaves w:document and w:body open; kDocxDocumentTail closes them after the paragraphs.
constexpr const char* kDocxDocumentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
// The section properties have to be the last child of w:body, so they belong to the tail.
constexpr const char* kDocxDocumentTail = "<w:sectPr/></w:body></w:document>";

// The same media type stands in kOdtManifest for the path "/"; change both together.
constexpr const char* kOdtMimetype = "application/vnd.oasis.opendocument.text";
// Opens four nested elements, of which office:text takes the paragraphs; kOdtContentTail closes
// them in reverse order.
constexpr const char* kOdtContentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
    "<office:body><office:text>";
constexpr const char* kOdtContentTail = "</office:text></office:body></office:document-content>";
// Lists the package itself and content.xml; a further content part added to odt_parts would need
// its own entry here.
constexpr const char* kOdtManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
    "manifest:version=\"1.2\">"
    "<manifest:file-entry manifest:media-type=\"application/vnd.oasis.opendocument.text\" "
    "manifest:full-path=\"/\"/>"
    "<manifest:file-entry manifest:media-type=\"text/xml\" manifest:full-path=\"content.xml\"/>"
    "</manifest:manifest>";

// What tells the two documents apart.
struct TextDocument {
  // Name of the log file that failures of this kind go to.
  const char* log;
  const char* stdout_reason;
  // Message handed to office_for_each_element for an array element that cannot be saved.
  const char* bad_element;
  // Copied into the policy of each save, so the driver applies the extension rule of this format.
  char* (*check_path)(const char*, char*, size_t);
  // Open and close wrap one line and must balance; empty_paragraph is the self-contained form.
  const char* paragraph_open;
  const char* paragraph_close;
  const char* empty_paragraph;
  // Writes one line into its paragraph: escaped for Word, with ODF's white-space elements
  // for ODT, whose readers collapse literal white space.
  void (*append_line)(OoxmlBuffer* buffer, const char* line, size_t length);
  // Fills parts (three) around the body; the texts stay valid while body does.
  void (*parts)(const char* body, ZipPackageEntry* parts);
};

void docx_parts(const char* body, ZipPackageEntry* parts) {
  // The part names are tied to the constants above: the Override in kDocxContentTypes and the
  // Target in kDocxRels both name word/document.xml.
  parts[0] = office_package_text("[Content_Types].xml", kDocxContentTypes);
  parts[1] = office_package_text("_rels/.rels", kDocxRels);
  parts[2] = office_package_text("word/document.xml", body);
}

void odt_parts(const char* body, ZipPackageEntry* parts) {
  // OpenDocument wants mimetype as the first entry of the package, so this order must stay.
  parts[0] = office_package_text("mimetype", kOdtMimetype);
  parts[1] = office_package_text("content.xml", body);
  parts[2] = office_package_text("META-INF/manifest.xml", kOdtManifest);
}

// The initialisers are positional and must follow the field order of TextDocument.
// xml:space="preserve" keeps Word from dropping spaces at the ends of a line.
const TextDocument kDocx = {
    kSaveWordLog,
    kSaveWordMsgStdout,
    kSaveWordMsgBadElement,
    ooxml_check_docx_path,
    "<w:p><w:r><w:t xml:space=\"preserve\">",
    "</w:t></w:r></w:p>",
    "<w:p/>",
    ooxml_buffer_append_escaped,
    docx_parts,
};

// No space attribute is needed here, because odf_buffer_append_text writes white space as
// elements.
const TextDocument kOdt = {
    kSaveOdtLog,
    kSaveWordMsgOdtStdout,
    kSaveWordMsgOdtBadElement,
    odf_check_odt_path,
    "<text:p>",
    "</text:p>",
    "<text:p/>",
    odf_buffer_append_text,
    odt_parts,
};

// Both parts functions fill exactly this many entries, and TextSave sizes its array by it.
constexpr int32_t kTextDocumentParts = 3;

// Carries the format and the growing buffer through the void pointer of the element callback.
struct BodyBuild {
  const TextDocument* kind;
  OoxmlBuffer buffer;
};

// Called for the array elements in turn; they append to the same buffer, so their paragraphs
// follow one another in one body.
void append_element(const char* text, void* context) {
  auto* build = static_cast<BodyBuild*>(context);
  const TextDocument& kind = *build->kind;
  office_append_paragraphs(&build->buffer, text, kind.paragraph_open, kind.paragraph_close, kind.empty_paragraph,
                           kind.append_line);
}

char* body_from_text(const TextDocument& kind, const char* text) {
  OoxmlBuffer buffer;
  office_append_paragraphs(&buffer, text, kind.paragraph_open, kind.paragraph_close, kind.empty_paragraph,
                           kind.append_line);
  // The caller takes over the returned text; build_document holds it in an owned_text.
  return ooxml_buffer_take(&buffer);
}

char* body_from_array(const TextDocument& kind, const char* array_name) {
  BodyBuild build{&kind, {}};
  // The format's own message goes along, so a refused element is reported under the right command
  // name.
  office_for_each_element(array_name, kind.bad_element, append_element, &build);
  return ooxml_buffer_take(&build.buffer);
}

// The whole document part: head, paragraphs, tail.
char* document_part(const TextDocument& kind, const char* paragraphs) {
  OoxmlBuffer buffer;
  // The kind is recognised by address, not by content. A copy of kDocx would get the ODT head and
  // tail, so pass the constants themselves by reference.
  const bool docx = &kind == &kDocx;
  ooxml_buffer_append(&buffer, docx ? kDocxDocumentHead : kOdtContentHead);
  ooxml_buffer_append(&buffer, paragraphs);
  ooxml_buffer_append(&buffer, docx ? kDocxDocumentTail : kOdtContentTail);
  return ooxml_buffer_take(&buffer);
}

// One save as the driver's steps see it. Exactly one of text and array_name is used.
struct TextSave {
  const TextDocument* kind;
  // Null for an array save, as array_name is for a text save. The later steps choose by array_name
  // alone.
  const char* text;
  const char* array_name;
  int32_t report;
  int32_t line;
  rt::owned_text body;  // the document part the parts point into
  // Filled by build_document; they hold pointers into body and so must not be used after it is
  // replaced.
  ZipPackageEntry parts[kTextDocumentParts];
  // Lives here and not in check_text because write->failure points to it after that step has
  // returned.
  char reason[kOfficeReasonBytes];
};

bool check_text(SafeWrite* write, void* context) {
  auto* save = static_cast<TextSave*>(context);
  // Only a text is validated at this point. Array elements are dealt with while the body is built,
  // through the bad_element message.
  if (save->array_name || ooxml_validate_text(save->text, save->reason, sizeof save->reason)) return true;
  write->failure = save->reason;
  return false;
}

// The document is built once its folders exist, before the temporary file does.
bool build_document(SafeWrite*, void* context) {
  auto* save = static_cast<TextSave*>(context);
  const TextDocument& kind = *save->kind;
  // Needed only until document_part has copied the paragraphs between head and tail, so it is
  // released when this step ends.
  const rt::owned_text paragraphs(save->array_name ? body_from_array(kind, save->array_name)
                                                   : body_from_text(kind, save->text));
  // Must come before kind.parts, which stores the pointer; replacing body afterwards would leave
  // the document entry dangling.
  save->body.reset(document_part(kind, paragraphs.get()));
  kind.parts(save->body.get(), save->parts);
  return true;
}

bool write_package(SafeWrite* write, void* context) {
  auto* save = static_cast<TextSave*>(context);
  return zip_write_package(write->stream, save->parts, kTextDocumentParts);
}

void report_failure(const SafeFailure& failure, void* context) {
  const auto* save = static_cast<const TextSave*>(context);
  // The report flag is passed on instead of being tested here.
  office_log_failure(save->kind->log, save->report, save->line, failure.path, failure.reason);
}

// Lib and read-locked targets are both an unsafe target. The checks and the temporary file
// are reported under the sibling's name, the writing under the temporary file's and a
// failed replace under the path as given. The path check is the document kind's.
const SafePolicy kTextDocumentPolicy = {
    .lib = SafeLib::kRefused,
    .read_lock = SafeReadLock::kRefused,
    .lib_refusal = kSafeMsgUnsafeTarget,
    .lock_refusal = kSafeMsgUnsafeTarget,
    .folders = SafeFolders::kMake,
    .stream = true,
    .check = check_text,
    .prepare = build_document,
    .report = report_failure,
};

// The save sequence of a path form. Exactly one of text and array_name is used.
char* save_text_document(const TextDocument& kind, const char* path, const char* text, const char* array_name,
                         int32_t report, int32_t line) {
  // body starts null, and parts and reason start empty; the driver steps fill them in.
  TextSave save{&kind, text, array_name, report, line, nullptr, {}, ""};
  // A local copy, because check_path differs by format and the shared policy is constant.
  SafePolicy policy = kTextDocumentPolicy;
  policy.check_path = kind.check_path;
  const rt::owned_text written(safe_write_file(path, policy, write_package, &save));
  // A null result means the save failed and gives the empty text; the reason goes out through
  // report_failure.
  return written ? office_path_result(written.get()) : office_empty_result();
}

char* save_by_index(const TextDocument& kind, int32_t n, const char* text, const char* array_name, int32_t report,
                    int32_t line) {
  // Receives the log name, the #0 reason and the report flag, so a null result needs no further
  // logging here.
  const char* path = office_argument_target(n, kind.log, kind.stdout_reason, report, line);
  if (!path) return office_empty_result();
  return save_text_document(kind, path, text, array_name, report, line);
}

}  // namespace

char* cmd_saveword(const char* path, const char* text, int32_t report, int32_t line) {
  // A null text is saved as an empty one.
  return save_text_document(kDocx, path, text ? text : "", nullptr, report, line);
}
char* cmd_saveword_array(const char* path, const char* array_name, int32_t report, int32_t line) {
  // The name must not stay null: a null array_name marks a text save, and the null text would then
  // be used.
  return save_text_document(kDocx, path, nullptr, array_name ? array_name : "", report, line);
}
char* cmd_saveodt(const char* path, const char* text, int32_t report, int32_t line) {
  return save_text_document(kOdt, path, text ? text : "", nullptr, report, line);
}
char* cmd_saveodt_array(const char* path, const char* array_name, int32_t report, int32_t line) {
  return save_text_document(kOdt, path, nullptr, array_name ? array_name : "", report, line);
}
char* cmd_saveword_by_index(int32_t n, const char* text, int32_t report, int32_t line) {
  // The index forms replace null in the same way before the argument is resolved.
  return save_by_index(kDocx, n, text ? text : "", nullptr, report, line);
}
char* cmd_saveword_array_by_index(int32_t n, const char* array_name, int32_t report, int32_t line) {
  return save_by_index(kDocx, n, nullptr, array_name ? array_name : "", report, line);
}
char* cmd_saveodt_by_index(int32_t n, const char* text, int32_t report, int32_t line) {
  return save_by_index(kOdt, n, text ? text : "", nullptr, report, line);
}
char* cmd_saveodt_array_by_index(int32_t n, const char* array_name, int32_t report, int32_t line) {
  return save_by_index(kOdt, n, nullptr, array_name ? array_name : "", report, line);
}

// Gives only the w:p elements, for a caller that supplies its own document around them and takes
// over the returned text. Unlike the commands, it passes a null argument on unchanged.
char* ooxml_docx_body_from_text(const char* text) { return body_from_text(kDocx, text); }
char* ooxml_docx_body_from_lines(const char* array_name) { return body_from_array(kDocx, array_name); }
char* odf_body_from_text(const char* text) { return body_from_text(kOdt, text); }
char* odt_build_from_array(const char* array_name) { return body_from_array(kOdt, array_name); }
