// SAVEPOWERPOINT: the slide parts, the generated parts that grow with the slide count, the
// package of 2n + 34 entries and the save sequence through a temporary sibling.
#include "runtime/docwrite/savepowerpoint.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/docwrite/office_common.h"
#include "runtime/docwrite/savepowerpoint_messages.h"
#include "runtime/docwrite/pptx_fixed_parts.h"
#include "runtime/io/safe_output_driver.h"

namespace {

// Turns one text, or each element of a string array, into slide XML and packs the slides with
// fixed and generated parts into a .pptx. The four commands replace a null input with "" and meet
// in save_presentation, the #n forms after resolving their path. From there safe_write_file drives
// the save through the callbacks of kPresentationPolicy, which share one PresentationSave:
// build_slides fills its slide list and write_presentation then hands that list to
// ooxml_write_pptx. Part names, content types and relationship ids are produced in separate
// functions from the same slide count, so their numbering has to change together.
#define ORV_PPTX_NAMESPACES                                           \
  "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" " \
  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" " \
  "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
// Becomes part of string literals at compile time. kAppProperties also passes through snprintf, so
// a percent sign added here would have to be doubled there.
#define ORV_XML_DECLARATION "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
// Ends in a slash, so a use adds just the last word of the type. The core-properties relationship
// belongs to the package namespace and is therefore spelled out in kRootRels.
#define ORV_REL_TYPE "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
#define ORV_PML_TYPE "application/vnd.openxmlformats-officedocument.presentationml."

// Stops inside an open a:lstStyle element, which ooxml_slide_xml closes before the paragraphs. The
// text box keeps a margin of 609600 on each side of the slide size in kPresentationTail: 2 *
// 609600 + 10972800 = 12192000 across and 2 * 609600 + 5638800 = 6858000 down.
constexpr const char* kSlideHead =
    ORV_XML_DECLARATION "<p:sld " ORV_PPTX_NAMESPACES ">"
    "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm/></p:grpSpPr><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"\"/><p:cNvSpPr>"
    "<a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"609600\" y=\"609600\"/>"
    "<a:ext cx=\"10972800\" cy=\"5638800\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/>"
    "<a:ln w=\"0\"><a:noFill/><a:prstDash val=\"solid\"/></a:ln></p:spPr><p:txBody><a:bodyPr/><a:lstStyle>";
// Closes the elements kSlideHead left open, in reverse order, so the two constants have to be
// edited as a pair.
constexpr const char* kSlideTail =
    "</p:txBody></p:sp></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
// Sizes are in hundredths of a point, so 1800 is 18 points. Size and colour stand both in the
// paragraph's defaults and in the run itself; a change of look has to touch both.
constexpr const char* kParagraphOpen =
    "<a:p><a:pPr><a:defRPr sz=\"1800\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:defRPr></a:pPr>"
    "<a:r><a:rPr sz=\"1800\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:rPr><a:t>";
constexpr const char* kParagraphClose = "</a:t></a:r></a:p>";

// Targets are relative to the package root, so each has to equal a part name listed in
// ooxml_write_pptx.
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
// One text serves all slides, since it holds nothing that depends on the slide number. The target
// is relative to ppt/slides, hence the step up to reach slideLayouts.
constexpr const char* kSlideRels =
    ORV_XML_DECLARATION
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"" ORV_REL_TYPE "slideLayout\" Target=\"../slideLayouts/slideLayout7.xml\"/>"
    "</Relationships>";

// A part without an Override gets the plain application/xml type of its extension, so each
// presentation part needs its own entry, here or in the generated lines that follow.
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

// The master's rId1 is resolved through kPresentationRelsHead. Its id 2147483648 is 2^31, the
// lowest the format allows for a master, which keeps it apart from the slide ids counted up from
// kFirstSlideId.
constexpr const char* kPresentationHead =
    ORV_XML_DECLARATION "<p:presentation " ORV_PPTX_NAMESPACES " saveSubsetFonts=\"1\" autoCompressPictures=\"0\">"
    "<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst>";
// The slide size 12192000 by 6858000 is 16:9; the text box in kSlideHead is measured against it.
constexpr const char* kPresentationTail =
    "</p:sldIdLst><p:sldSz cx=\"12192000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
    "<p:defaultTextStyle><a:defPPr><a:defRPr lang=\"ja-JP\"/></a:defPPr></p:defaultTextStyle></p:presentation>";
// Uses rId1 and rId3 to rId6 and leaves rId2 free. Another fixed relationship may take rId2, but
// one from rId7 on would collide with the slides unless kFirstSlideRelationship moves too.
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

// Has to match the slideLayout parts in the package, because one content type is declared for each
// number from 1 to this. kSlideRels points at layout 7.
constexpr int32_t kSlideLayoutCount = 11;
// Relationship ids of the slides start after the five fixed ones (rId1, rId3 to rId6).
constexpr int32_t kFirstSlideRelationship = 7;
// The format reserves slide ids below 256, so the first slide takes 256 and the third 258.
constexpr int32_t kFirstSlideId = 256;
// Holds the expanded kAppProperties, roughly 600 bytes; a longer template would be cut off by
// snprintf without an error.
constexpr size_t kAppPropertiesBytes = 1024;
constexpr size_t kSlideNameBytes = 64;
constexpr size_t kSlideRelsNameBytes = 80;
constexpr size_t kFormattedLineBytes = 256;

// Formats with a single number ignore b, which printf permits. A result longer than the buffer is
// cut silently and would leave broken XML; the longest format used here expands to about 150
// bytes, so a longer one calls for checking kFormattedLineBytes.
void append_formatted(OoxmlBuffer* out, const char* format, int32_t a, int32_t b = 0) {
  char line[kFormattedLineBytes];
  std::snprintf(line, sizeof line, format, a, b);
  ooxml_buffer_append(out, line);
}

// The slide list: one owned slide part per slide.
using SlideList = rt::vector<rt::owned_text>;

// The new slide text goes straight into an owned_text, so the list is responsible for it from here
// on. The signature is the callback form office_for_each_element takes.
void slide_list_add(const char* text, void* context) {
  static_cast<SlideList*>(context)->emplace_back(ooxml_slide_xml(text));
}

// One save as the driver's steps see it. Exactly one of text and array_name is used.
struct PresentationSave {
  // Null in the array form, where array_name is set. build_slides tells the forms apart by
  // array_name alone, so an empty but non-null name still means an array.
  const char* text;
  const char* array_name;
  int32_t report;
  int32_t line;
  SlideList slides;
};

// The slides are made once the folders exist, before the temporary file does.
bool build_slides(SafeWrite*, void* context) {
  auto* save = static_cast<PresentationSave*>(context);
  // Tests for null, not for an empty name. The array form hands over its refusal message here, as
  // its elements have not been through the check save_presentation makes on a single text.
  if (save->array_name) {
    office_for_each_element(save->array_name, kSavePowerPointMsgBadElement, slide_list_add, &save->slides);
  } else {
    slide_list_add(save->text, &save->slides);
  }
  // There is no failure to return: a bad element or a missing array ends in a fatal error inside
  // the walk.
  return true;
}

// Relies on build_slides having filled the list and on the policy's stream setting for
// write->stream. The pointer array only borrows the slide texts, so save->slides must stay
// unchanged until the package is written.
bool write_presentation(SafeWrite* write, void* context) {
  auto* save = static_cast<PresentationSave*>(context);
  rt::vector<char*> slides;
  slides.reserve(save->slides.size());
  for (const rt::owned_text& slide : save->slides) slides.push_back(slide.get());
  return ooxml_write_pptx(write->stream, slides.data(), static_cast<int32_t>(slides.size()));
}

// Takes the path from the failure and not from the save, because the driver decides which file
// name a failure belongs to.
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
    .prepare = build_slides,
    .report = report_failure,
};

// A single text is validated before the driver starts, so a refused text creates neither folders
// nor a temporary file. The driver receives the address of a local PresentationSave, which is
// valid only during this call. A null result needs no logging here, since report_failure is the
// policy's reporter.
char* save_presentation(const char* path, const char* text, const char* array_name, int32_t report, int32_t line) {
  char reason[kOfficeReasonBytes];
  if (!array_name && !ooxml_validate_text(text, reason, sizeof reason)) {
    office_log_failure(kSavePowerPointLog, report, line, path, reason);
    return office_empty_result();
  }
  PresentationSave save{text, array_name, report, line, {}};
  const rt::owned_text written(safe_write_file(path, kPresentationPolicy, write_presentation, &save));
  return written ? office_path_result(written.get()) : office_empty_result();
}

// The resolver is given the log name, the reason for #0 and the report flag, so a null path just
// becomes the empty result here.
char* save_by_index(int32_t n, const char* text, const char* array_name, int32_t report, int32_t line) {
  const char* path = office_argument_target(n, kSavePowerPointLog, kSavePowerPointMsgStdout, report, line);
  if (!path) return office_empty_result();
  return save_presentation(path, text, array_name, report, line);
}

}  // namespace

// Uses the same arguments as ooxml_slide_xml, without the surrounding slide; the two calls have to
// stay alike for both to yield the same paragraphs.
char* ooxml_slide_paragraphs(const char* text) {
  OoxmlBuffer out;
  office_append_paragraphs(&out, text, kParagraphOpen, kParagraphClose, "<a:p/>");
  return ooxml_buffer_take(&out);
}

char* ooxml_slide_xml(const char* text) {
  OoxmlBuffer out;
  ooxml_buffer_append(&out, kSlideHead);
  // Closes the element kSlideHead leaves open; without it the paragraphs would land inside the
  // list style and the XML would not be well formed.
  ooxml_buffer_append(&out, "</a:lstStyle>");
  office_append_paragraphs(&out, text, kParagraphOpen, kParagraphClose, "<a:p/>");
  ooxml_buffer_append(&out, kSlideTail);
  return ooxml_buffer_take(&out);
}

// Slide numbers run from 1 to count, as in the part names of ooxml_write_pptx. A slide missing
// here would fall back to the plain XML type.
char* ooxml_pptx_content_types(int32_t count) {
  OoxmlBuffer out;
  ooxml_buffer_append(&out, kContentTypesHead);
  for (int32_t i = 1; i <= kSlideLayoutCount; ++i) append_formatted(&out, kContentTypesLayout, i);
  ooxml_buffer_append(&out, kContentTypesProperties);
  for (int32_t i = 1; i <= count; ++i) append_formatted(&out, kContentTypesSlide, i);
  ooxml_buffer_append(&out, "</Types>");
  return ooxml_buffer_take(&out);
}

// Slide i gets id 255 + i and relationship rId(6 + i): slide 1 is 256 with rId7, slide 3 is 258
// with rId9. ooxml_pptx_presentation_rels must compute the same rId, or the presentation would
// point at the wrong slide. The order of the entries is the order of the show.
char* ooxml_pptx_presentation_xml(int32_t count) {
  OoxmlBuffer out;
  ooxml_buffer_append(&out, kPresentationHead);
  for (int32_t i = 1; i <= count; ++i)
    append_formatted(&out, "<p:sldId id=\"%d\" r:id=\"rId%d\"/>", kFirstSlideId - 1 + i, kFirstSlideRelationship - 1 + i);
  ooxml_buffer_append(&out, kPresentationTail);
  return ooxml_buffer_take(&out);
}

// Counterpart of the slide list in ooxml_pptx_presentation_xml: for i = 3 it ties rId9 to
// slides/slide3.xml. Targets are relative to the ppt folder.
char* ooxml_pptx_presentation_rels(int32_t count) {
  OoxmlBuffer out;
  ooxml_buffer_append(&out, kPresentationRelsHead);
  for (int32_t i = 1; i <= count; ++i) append_formatted(&out, kPresentationRelsSlide, kFirstSlideRelationship - 1 + i, i);
  ooxml_buffer_append(&out, "</Relationships>");
  return ooxml_buffer_take(&out);
}

// Formats in a stack buffer and returns a copy the caller owns, like the other generators.
char* ooxml_pptx_app_xml(int32_t count) {
  char text[kAppPropertiesBytes];
  std::snprintf(text, sizeof text, kAppProperties, count);
  return mem_strdup(text);
}

// The generated texts and part names live in an inner block and are released at its end, after the
// archive is written. Cleanup could change errno, so it is saved inside the block and put back
// afterwards; it means something to the caller only when the result is false. The count is not
// checked here.
bool ooxml_write_pptx(FILE* stream, char* const* slides, int32_t count) {
  bool ok = false;
  int error = 0;  // what the failed write said, for the caller's report
  {
    const rt::owned_text content_types(ooxml_pptx_content_types(count));
    const rt::owned_text presentation(ooxml_pptx_presentation_xml(count));
    const rt::owned_text presentation_rels(ooxml_pptx_presentation_rels(count));
    const rt::owned_text app(ooxml_pptx_app_xml(count));
    // The per-slide part names, kept while the list points at them.
    rt::vector<rt::owned_text> names;
    // Two names per slide, one for the part and one for its relationships. Widening before the
    // multiplication keeps the product out of 32-bit arithmetic.
    names.reserve(2 * static_cast<size_t>(count));
    // Allocates the text, stores it in names and returns a borrowed pointer, which stays valid
    // because names outlives the write.
    auto name = [&](size_t size, const char* format, int32_t i) {
      names.emplace_back(static_cast<char*>(mem_alloc(size)));
      std::snprintf(names.back().get(), size, format, i);
      return names.back().get();
    };
    rt::vector<ZipPackageEntry> list;
    // Three slides make 2 * 3 + 34 = 40 entries. At kPptxMaxSlides it is 65534, and one slide more
    // gives 65536, past what 16 bits hold.
    list.reserve(2 * static_cast<size_t>(count) + kPptxEntriesBesideSlides);
    list.push_back(office_package_text("[Content_Types].xml", content_types.get()));
    list.push_back(office_package_text("_rels/.rels", kRootRels));
    list.push_back(office_package_text("ppt/presentation.xml", presentation.get()));
    list.push_back(office_package_text("ppt/_rels/presentation.xml.rels", presentation_rels.get()));
    list.push_back(office_package_text("docProps/core.xml", kCoreProperties));
    list.push_back(office_package_text("docProps/app.xml", app.get()));
    for (const PptxFixedPart& part : kPptxFixedParts) list.push_back(office_package_part(part.name, part.text, part.size));
    for (int32_t i = 1; i <= count; ++i) {
      // Part numbers start at 1 and the array at 0, so slide1.xml comes from slides[0].
      list.push_back(office_package_text(name(kSlideNameBytes, "ppt/slides/slide%d.xml", i), slides[i - 1]));
      list.push_back(office_package_text(name(kSlideRelsNameBytes, "ppt/slides/_rels/slide%d.xml.rels", i), kSlideRels));
    }
    ok = zip_write_package(stream, list.data(), static_cast<int32_t>(list.size()));
    // Has to be read right after the write, before the destructors at the end of this block run.
    error = errno;
  }
  errno = error;
  return ok;
}

// Null text becomes "" because the validation and the slide builder get it as a text; the null
// array name selects the text form.
char* cmd_savepowerpoint(const char* path, const char* text, int32_t report, int32_t line) {
  return save_presentation(path, text ? text : "", nullptr, report, line);
}
// A null name becomes "" and not null, which would select the text form with a null text.
char* cmd_savepowerpoint_array(const char* path, const char* array_name, int32_t report, int32_t line) {
  return save_presentation(path, nullptr, array_name ? array_name : "", report, line);
}
char* cmd_savepowerpoint_by_index(int32_t n, const char* text, int32_t report, int32_t line) {
  return save_by_index(n, text ? text : "", nullptr, report, line);
}
// Keeps the array form for a null name in the same way, so the name is looked up and not mistaken
// for a text save.
char* cmd_savepowerpoint_array_by_index(int32_t n, const char* array_name, int32_t report, int32_t line) {
  return save_by_index(n, nullptr, array_name ? array_name : "", report, line);
}
