// SAVEPOWERPOINT: the slide parts, the generated parts that grow with the slide count, the
// package of 2n + 34 entries and the save sequence through a temporary sibling.
#include "runtime/docwrite/savepowerpoint.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/docwrite/office_common.h"
#include "runtime/docwrite/pptx_fixed_parts.h"
#include "runtime/io/safe_output_driver.h"

namespace {

constexpr const char* kBadElement =
    "SAVEPOWERPOINT failed: invalid string array element / 【PowerPoint保存】文字列配列内に保存できないデータがあります。";
constexpr const char* kStdoutReason = "stdout not supported for pptx";

#define ORV_PPTX_NAMESPACES                                           \
  "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" " \
  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" " \
  "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
#define ORV_XML_DECLARATION "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
#define ORV_REL_TYPE "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
#define ORV_PML_TYPE "application/vnd.openxmlformats-officedocument.presentationml."

constexpr const char* kSlideHead =
    ORV_XML_DECLARATION "<p:sld " ORV_PPTX_NAMESPACES ">"
    "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm/></p:grpSpPr><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"\"/><p:cNvSpPr>"
    "<a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"609600\" y=\"609600\"/>"
    "<a:ext cx=\"10972800\" cy=\"5638800\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/>"
    "<a:ln w=\"0\"><a:noFill/><a:prstDash val=\"solid\"/></a:ln></p:spPr><p:txBody><a:bodyPr/><a:lstStyle>";
constexpr const char* kSlideTail =
    "</p:txBody></p:sp></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
constexpr const char* kParagraphOpen =
    "<a:p><a:pPr><a:defRPr sz=\"1800\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:defRPr></a:pPr>"
    "<a:r><a:rPr sz=\"1800\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:rPr><a:t>";
constexpr const char* kParagraphClose = "</a:t></a:r></a:p>";

constexpr const char* kRootRels =
    ORV_XML_DECLARATION
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"" ORV_REL_TYPE "officeDocument\" Target=\"ppt/presentation.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"" ORV_REL_TYPE "extended-properties\" Target=\"docProps/app.xml\"/>"
    "</Relationships>";
constexpr const char* kCoreProperties =
    ORV_XML_DECLARATION
    "<cp:coreProperties "
    "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<dc:title>ORVALINDE Presentation</dc:title><dc:creator>ORVALINDE</dc:creator>"
    "<cp:lastModifiedBy>ORVALINDE</cp:lastModifiedBy><cp:revision>1</cp:revision></cp:coreProperties>";
constexpr const char* kSlideRels =
    ORV_XML_DECLARATION
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"" ORV_REL_TYPE "slideLayout\" Target=\"../slideLayouts/slideLayout7.xml\"/>"
    "</Relationships>";

constexpr const char* kContentTypesHead =
    ORV_XML_DECLARATION
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"" ORV_PML_TYPE "presentation.main+xml\"/>"
    "<Override PartName=\"/ppt/presProps.xml\" ContentType=\"" ORV_PML_TYPE "presProps+xml\"/>"
    "<Override PartName=\"/ppt/viewProps.xml\" ContentType=\"" ORV_PML_TYPE "viewProps+xml\"/>"
    "<Override PartName=\"/ppt/tableStyles.xml\" ContentType=\"" ORV_PML_TYPE "tableStyles+xml\"/>"
    "<Override PartName=\"/ppt/theme/theme1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
    "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" ContentType=\"" ORV_PML_TYPE "slideMaster+xml\"/>";
constexpr const char* kContentTypesLayout =
    "<Override PartName=\"/ppt/slideLayouts/slideLayout%d.xml\" ContentType=\"" ORV_PML_TYPE "slideLayout+xml\"/>";
constexpr const char* kContentTypesProperties =
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>";
constexpr const char* kContentTypesSlide =
    "<Override PartName=\"/ppt/slides/slide%d.xml\" ContentType=\"" ORV_PML_TYPE "slide+xml\"/>";

constexpr const char* kPresentationHead =
    ORV_XML_DECLARATION "<p:presentation " ORV_PPTX_NAMESPACES " saveSubsetFonts=\"1\" autoCompressPictures=\"0\">"
    "<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst>";
constexpr const char* kPresentationTail =
    "</p:sldIdLst><p:sldSz cx=\"12192000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
    "<p:defaultTextStyle><a:defPPr><a:defRPr lang=\"ja-JP\"/></a:defPPr></p:defaultTextStyle></p:presentation>";
constexpr const char* kPresentationRelsHead =
    ORV_XML_DECLARATION
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"" ORV_REL_TYPE "slideMaster\" Target=\"slideMasters/slideMaster1.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"" ORV_REL_TYPE "presProps\" Target=\"presProps.xml\"/>"
    "<Relationship Id=\"rId4\" Type=\"" ORV_REL_TYPE "viewProps\" Target=\"viewProps.xml\"/>"
    "<Relationship Id=\"rId5\" Type=\"" ORV_REL_TYPE "theme\" Target=\"theme/theme1.xml\"/>"
    "<Relationship Id=\"rId6\" Type=\"" ORV_REL_TYPE "tableStyles\" Target=\"tableStyles.xml\"/>";
constexpr const char* kPresentationRelsSlide =
    "<Relationship Id=\"rId%d\" Type=\"" ORV_REL_TYPE "slide\" Target=\"slides/slide%d.xml\"/>";
constexpr const char* kAppProperties =
    ORV_XML_DECLARATION
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
    "<Application>ORVALINDE</Application><PresentationFormat>Widescreen</PresentationFormat>"
    "<Slides>%d</Slides><Notes>0</Notes><HiddenSlides>0</HiddenSlides><MMClips>0</MMClips>"
    "<ScaleCrop>false</ScaleCrop><Company></Company><LinksUpToDate>false</LinksUpToDate>"
    "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged><AppVersion>1.0</AppVersion>"
    "</Properties>";

#undef ORV_PPTX_NAMESPACES
#undef ORV_XML_DECLARATION
#undef ORV_REL_TYPE
#undef ORV_PML_TYPE

constexpr int32_t kSlideLayoutCount = 11;
// Relationship ids of the slides start after the five fixed ones (rId1, rId3 to rId6).
constexpr int32_t kFirstSlideRelationship = 7;
constexpr int32_t kFirstSlideId = 256;
constexpr size_t kAppPropertiesBytes = 1024;
constexpr size_t kSlideNameBytes = 64;
constexpr size_t kSlideRelsNameBytes = 80;
constexpr size_t kFormattedLineBytes = 256;

void append_formatted(OoxmlBuffer* out, const char* format, int32_t a, int32_t b = 0) {
  char line[kFormattedLineBytes];
  std::snprintf(line, sizeof line, format, a, b);
  ooxml_buffer_append(out, line);
}

// The slide list: one owned slide part per slide.
struct SlideList {
  char** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

void slide_list_add(const char* text, void* context) {
  auto* list = static_cast<SlideList*>(context);
  if (list->count == list->capacity) {
    list->capacity = list->capacity ? list->capacity * 2 : 16;
    list->items = static_cast<char**>(mem_realloc(list->items, sizeof(char*) * static_cast<size_t>(list->capacity)));
  }
  list->items[list->count++] = ooxml_slide_xml(text);
}

void slide_list_free(SlideList* list) {
  for (int32_t i = 0; i < list->count; ++i) mem_free(list->items[i]);
  mem_free(list->items);
  *list = SlideList{};
}

// One save as the driver's steps see it. Exactly one of text and array_name is used.
struct PresentationSave {
  const char* text;
  const char* array_name;
  int32_t report;
  int32_t line;
  SlideList slides;
};

// The slides are made once the folders exist, before the temporary file does.
bool build_slides(SafeWrite*, void* context) {
  auto* save = static_cast<PresentationSave*>(context);
  if (save->array_name) {
    office_for_each_element(save->array_name, kBadElement, slide_list_add, &save->slides);
  } else {
    slide_list_add(save->text, &save->slides);
  }
  return true;
}

bool write_presentation(SafeWrite* write, void* context) {
  auto* save = static_cast<PresentationSave*>(context);
  return ooxml_write_pptx(write->stream, save->slides.items, save->slides.count);
}

void report_failure(const SafeFailure& failure, void* context) {
  const auto* save = static_cast<const PresentationSave*>(context);
  office_log_failure(kSavePowerPointLog, save->report, save->line, failure.path, failure.reason);
}

// A failed creation is reported under the sibling's name, the writing under the temporary
// file's; everything else under the target.
const SafePolicy kPresentationPolicy = {
    .extension = ".pptx",
    .replaced_extension = ".ppt",
    .lib = SafeLib::kRefused,
    .read_lock = SafeReadLock::kRefused,
    .folders = SafeFolders::kMake,
    .stream = true,
    .names = {.create = kNameSibling, .written = kNameTemp},
    .prepare = build_slides,
    .report = report_failure,
};

char* save_presentation(const char* path, const char* text, const char* array_name, int32_t report, int32_t line) {
  char reason[kOfficeReasonBytes];
  if (!array_name && !ooxml_validate_text(text, reason, sizeof reason)) {
    office_log_failure(kSavePowerPointLog, report, line, path, reason);
    return office_empty_result();
  }
  PresentationSave save{text, array_name, report, line, {}};
  char* written = safe_write_file(path, kPresentationPolicy, write_presentation, &save);
  slide_list_free(&save.slides);
  char* result = written ? office_path_result(written) : office_empty_result();
  mem_free(written);
  return result;
}

char* save_by_index(int32_t n, const char* text, const char* array_name, int32_t report, int32_t line) {
  const char* path = office_argument_target(n, kSavePowerPointLog, kStdoutReason, report, line);
  if (!path) return office_empty_result();
  return save_presentation(path, text, array_name, report, line);
}

}  // namespace

char* ooxml_slide_paragraphs(const char* text) {
  OoxmlBuffer out;
  office_append_paragraphs(&out, text, kParagraphOpen, kParagraphClose, "<a:p/>");
  return ooxml_buffer_take(&out);
}

char* ooxml_slide_xml(const char* text) {
  OoxmlBuffer out;
  ooxml_buffer_append(&out, kSlideHead);
  ooxml_buffer_append(&out, "</a:lstStyle>");
  office_append_paragraphs(&out, text, kParagraphOpen, kParagraphClose, "<a:p/>");
  ooxml_buffer_append(&out, kSlideTail);
  return ooxml_buffer_take(&out);
}

char* ooxml_pptx_content_types(int32_t count) {
  OoxmlBuffer out;
  ooxml_buffer_append(&out, kContentTypesHead);
  for (int32_t i = 1; i <= kSlideLayoutCount; ++i) append_formatted(&out, kContentTypesLayout, i);
  ooxml_buffer_append(&out, kContentTypesProperties);
  for (int32_t i = 1; i <= count; ++i) append_formatted(&out, kContentTypesSlide, i);
  ooxml_buffer_append(&out, "</Types>");
  return ooxml_buffer_take(&out);
}

char* ooxml_pptx_presentation_xml(int32_t count) {
  OoxmlBuffer out;
  ooxml_buffer_append(&out, kPresentationHead);
  for (int32_t i = 1; i <= count; ++i)
    append_formatted(&out, "<p:sldId id=\"%d\" r:id=\"rId%d\"/>", kFirstSlideId - 1 + i, kFirstSlideRelationship - 1 + i);
  ooxml_buffer_append(&out, kPresentationTail);
  return ooxml_buffer_take(&out);
}

char* ooxml_pptx_presentation_rels(int32_t count) {
  OoxmlBuffer out;
  ooxml_buffer_append(&out, kPresentationRelsHead);
  for (int32_t i = 1; i <= count; ++i) append_formatted(&out, kPresentationRelsSlide, kFirstSlideRelationship - 1 + i, i);
  ooxml_buffer_append(&out, "</Relationships>");
  return ooxml_buffer_take(&out);
}

char* ooxml_pptx_app_xml(int32_t count) {
  char text[kAppPropertiesBytes];
  std::snprintf(text, sizeof text, kAppProperties, count);
  return mem_strdup(text);
}

void ooxml_free_package_entries(ZipPackageEntry* list, const bool* owned, int32_t count) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i)
    if (owned && owned[i]) mem_free(const_cast<char*>(list[i].name));
  mem_free(list);
}

bool ooxml_write_pptx(FILE* stream, char* const* slides, int32_t count) {
  const int32_t entries = 2 * count + kPptxEntriesBesideSlides;
  auto* list = static_cast<ZipPackageEntry*>(mem_calloc(static_cast<size_t>(entries), sizeof(ZipPackageEntry)));
  auto* owned = static_cast<bool*>(mem_calloc(static_cast<size_t>(entries), sizeof(bool)));
  char* content_types = ooxml_pptx_content_types(count);
  char* presentation = ooxml_pptx_presentation_xml(count);
  char* presentation_rels = ooxml_pptx_presentation_rels(count);
  char* app = ooxml_pptx_app_xml(count);
  int32_t k = 0;
  list[k++] = office_package_text("[Content_Types].xml", content_types);
  list[k++] = office_package_text("_rels/.rels", kRootRels);
  list[k++] = office_package_text("ppt/presentation.xml", presentation);
  list[k++] = office_package_text("ppt/_rels/presentation.xml.rels", presentation_rels);
  list[k++] = office_package_text("docProps/core.xml", kCoreProperties);
  list[k++] = office_package_text("docProps/app.xml", app);
  for (const PptxFixedPart& part : kPptxFixedParts) list[k++] = office_package_part(part.name, part.text, part.size);
  for (int32_t i = 1; i <= count; ++i) {
    char* slide_name = static_cast<char*>(mem_alloc(kSlideNameBytes));
    std::snprintf(slide_name, kSlideNameBytes, "ppt/slides/slide%d.xml", i);
    owned[k] = true;
    list[k++] = office_package_text(slide_name, slides[i - 1]);
    char* rels_name = static_cast<char*>(mem_alloc(kSlideRelsNameBytes));
    std::snprintf(rels_name, kSlideRelsNameBytes, "ppt/slides/_rels/slide%d.xml.rels", i);
    owned[k] = true;
    list[k++] = office_package_text(rels_name, kSlideRels);
  }
  const bool ok = zip_write_package(stream, list, entries);
  const int error = errno;  // what the failed write said, for the caller's report
  ooxml_free_package_entries(list, owned, entries);
  mem_free(owned);
  mem_free(content_types);
  mem_free(presentation);
  mem_free(presentation_rels);
  mem_free(app);
  errno = error;
  return ok;
}

char* cmd_savepowerpoint(const char* path, const char* text, int32_t report, int32_t line) {
  return save_presentation(path, text ? text : "", nullptr, report, line);
}
char* cmd_savepowerpoint_array(const char* path, const char* array_name, int32_t report, int32_t line) {
  return save_presentation(path, nullptr, array_name ? array_name : "", report, line);
}
char* cmd_savepowerpoint_by_index(int32_t n, const char* text, int32_t report, int32_t line) {
  return save_by_index(n, text ? text : "", nullptr, report, line);
}
char* cmd_savepowerpoint_array_by_index(int32_t n, const char* array_name, int32_t report, int32_t line) {
  return save_by_index(n, nullptr, array_name ? array_name : "", report, line);
}
