// fontconfig + FreeType behind the font layer's small interface. One configuration and one
// library per process, built on first use and again when FONTCONFIG_FILE changes; faces
// and matched fonts are cached for the life of the configuration.
#include "runtime/platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Matches fonts through fontconfig, loads and sizes them through FreeType, and measures or paints
// text one code point at a time. Opening a font first makes sure the shared configuration and
// library exist, then consults the caches, which remember failures as null entries. Measuring and
// rendering both go through the same glyph loader, which picks the font's own face or a fallback
// and applies synthetic styles, so their advances agree. Faces belong to the face cache and may be
// shared by several fonts. All state sits in one process-wide object without locking, so calls
// must not run concurrently.
struct PlatFont {
  FT_Face face = nullptr;
  bool synth_bold = false;
  bool synth_italic = false;
  int32_t pixel_height = 0;
  FcPattern* pattern = nullptr;   // the substituted request, for the fallback sort
  FcFontSet* fallbacks = nullptr;  // sorted lazily on the first missing code point
};

namespace {

// Fallback fonts looked at for one missing code point.
constexpr int kMaxFallbackFonts = 256;

struct FontLayer {
  bool loaded = false;
  bool atexit_registered = false;
  std::string config_env;  // FONTCONFIG_FILE when the configuration was built ("\1" unset)
  FcConfig* config = nullptr;
  FT_Library library = nullptr;
  // The pixel height is part of the key because a face carries one active size; sharing it between
  // heights would resize it under another font.
  std::map<std::string, FT_Face> faces;     // file \0 index \0 pixel height
  std::map<std::string, PlatFont*> fonts;   // family \0 bold italic \0 pixel height (null: none)
  PlatFontAllocator allocator{};
  FT_MemoryRec_ memory{};
};

FontLayer& layer() {
  // The state is constructed before the exit handler is registered, so at exit the handler runs
  // before the state is destroyed.
  static FontLayer state;
  return state;
}

void* ft_alloc(FT_Memory, long size) {
  // The allocator is looked up on each call, so it must not change while the library holds memory:
  // a block would then be freed by a different allocator than the one that made it.
  const PlatFontAllocator& a = layer().allocator;
  return a.alloc ? a.alloc(static_cast<size_t>(size)) : std::malloc(static_cast<size_t>(size));
}
void ft_free(FT_Memory, void* block) {
  const PlatFontAllocator& a = layer().allocator;
  if (a.free) {
    a.free(block);
  } else {
    std::free(block);
  }
}
void* ft_realloc(FT_Memory, long, long new_size, void* block) {
  const PlatFontAllocator& a = layer().allocator;
  return a.realloc ? a.realloc(block, static_cast<size_t>(new_size))
                   : std::realloc(block, static_cast<size_t>(new_size));
}

std::string current_env() {
  const char* v = std::getenv("FONTCONFIG_FILE");
  // The marker keeps an unset variable distinct from one set to an empty string, so a switch
  // between the two also triggers a rebuild.
  return v ? std::string(v) : std::string("\1");
}

// Fonts only borrow their face, so a face is closed once, through the face cache, even when
// several fonts use it. The library must still be alive here.
void release_fonts(FontLayer& s) {
  for (auto& [key, font] : s.fonts) {
    if (!font) continue;
    if (font->pattern) FcPatternDestroy(font->pattern);
    if (font->fallbacks) FcFontSetDestroy(font->fallbacks);
    delete font;
  }
  s.fonts.clear();
  for (auto& [key, face] : s.faces) {
    if (face) FT_Done_Face(face);
  }
  s.faces.clear();
}

bool ensure_loaded() {
  FontLayer& s = layer();
  const std::string env = current_env();
  // A failed load is remembered as well: with the same environment value the answer stays false
  // without another attempt.
  if (s.loaded && env == s.config_env) return s.config && s.library;
  // Rebuilding frees every font handed out before, so callers must not use an old pointer after an
  // open that sees a changed environment. The flag is set afterwards because the release clears
  // it.
  plat_font_release_all();
  s.loaded = true;
  s.config_env = env;
  if (!s.atexit_registered) {
    s.atexit_registered = true;
    std::atexit(plat_font_release_all);
  }
  s.config = FcInitLoadConfigAndFonts();
  s.memory.user = nullptr;
  s.memory.alloc = ft_alloc;
  s.memory.free = ft_free;
  s.memory.realloc = ft_realloc;
  if (FT_New_Library(&s.memory, &s.library) != 0) {
    s.library = nullptr;
    return false;
  }
  // FT_New_Library starts without modules; until the defaults are added there is no driver that
  // could open a font file.
  FT_Add_Default_Modules(s.library);
  FT_Set_Default_Properties(s.library);
  return s.config != nullptr;
}

FT_Face open_face(const char* file, int index, int32_t pixel_height) {
  FontLayer& s = layer();
  // A zero byte cannot occur in a path, so the parts of the key cannot run into each other.
  std::string key = std::string(file) + '\0' + std::to_string(index) + '\0' + std::to_string(pixel_height);
  auto it = s.faces.find(key);
  if (it != s.faces.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(s.library, file, index, &face) != 0) {
    face = nullptr;
  } else if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_height)) != 0) {
    FT_Done_Face(face);
    face = nullptr;
  }
  // Null is stored too, so a file that failed to open is not tried again for each missing
  // character.
  s.faces.emplace(std::move(key), face);
  return face;
}

// The face and glyph index that draw the code point: the font's own face, else the first
// sorted fallback whose character set holds it, else the face's missing glyph.
FT_Face face_for(PlatFont* font, char32_t cp, FT_UInt* glyph) {
  *glyph = FT_Get_Char_Index(font->face, cp);
  // Index 0 is FreeType's missing glyph, so it starts the fallback search.
  if (*glyph != 0) return font->face;
  FontLayer& s = layer();
  // Sorting is costly, so its result is kept with the font and reused for later missing code
  // points.
  if (!font->fallbacks && font->pattern) {
    FcResult result = FcResultNoMatch;
    font->fallbacks = FcFontSort(s.config, font->pattern, FcTrue, nullptr, &result);
  }
  if (font->fallbacks) {
    const int n = font->fallbacks->nfont < kMaxFallbackFonts ? font->fallbacks->nfont : kMaxFallbackFonts;
    for (int i = 0; i < n; ++i) {
      FcPattern* p = font->fallbacks->fonts[i];
      FcCharSet* set = nullptr;
      // The character set is checked from the pattern first, which avoids opening files that do
      // not claim the code point.
      if (FcPatternGetCharSet(p, FC_CHARSET, 0, &set) != FcResultMatch || !FcCharSetHasChar(set, cp)) continue;
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(p, FC_INDEX, 0, &index);
      FT_Face face = open_face(reinterpret_cast<const char*>(file), index, font->pixel_height);
      if (!face) continue;
      // The opened face is asked again, since its active character map may lack what the pattern
      // lists.
      FT_UInt g = FT_Get_Char_Index(face, cp);
      if (g != 0) {
        *glyph = g;
        return face;
      }
    }
  }
  *glyph = 0;
  return font->face;
}

// Loads the glyph of cp into its face's slot with the synthetic styles applied.
FT_GlyphSlot load_glyph(PlatFont* font, char32_t cp) {
  FT_UInt glyph = 0;
  FT_Face face = face_for(font, cp, &glyph);
  // Loading overwrites the face's single glyph slot. The returned slot is therefore valid only
  // until the next load on that face, and the synthetic styles below do not pile up from call to
  // call.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) return nullptr;
  // Emboldening also widens the advance, so it has to happen before callers read it.
  if (font->synth_bold) FT_GlyphSlot_Embolden(face->glyph);
  if (font->synth_italic) FT_GlyphSlot_Oblique(face->glyph);
  return face->glyph;
}

// Advances are in 1/64 pixel and round to the nearest pixel: 650 gives 682 >> 6 = 10, and 680
// gives 712 >> 6 = 11.
int64_t advance_pixels(const FT_GlyphSlot slot) { return (slot->advance.x + 32) >> 6; }

int32_t ceil_pixels(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

// A bar of thickness rows from row top over columns x0 .. x1 - 1.
void fill_bar(uint8_t* coverage, int32_t width, int32_t height, int64_t x0, int64_t x1, int32_t top,
              int32_t thickness) {
  // Rows and columns outside the buffer are clipped: x0 = -3, x1 = 5 and width 4 fill columns 0 to
  // 3.
  for (int32_t r = top; r < top + thickness; ++r) {
    if (r < 0 || r >= height) continue;
    for (int64_t x = x0 < 0 ? 0 : x0; x < x1 && x < width; ++x) coverage[static_cast<size_t>(r) * width + x] = 255;
  }
}

}  // namespace

void plat_font_set_allocator(const PlatFontAllocator* allocator) {
  layer().allocator = allocator ? *allocator : PlatFontAllocator{};
}

PlatFont* plat_font_open(const char* family, bool bold, bool italic, int32_t pixel_height) {
  if (!family || pixel_height <= 0 || !ensure_loaded()) return nullptr;
  FontLayer& s = layer();
  std::string key = std::string(family) + '\0' + (bold ? 'b' : '-') + (italic ? 'i' : '-') + '\0' +
                    std::to_string(pixel_height);
  auto it = s.fonts.find(key);
  // The hit may be null, which repeats an earlier failure without asking fontconfig again.
  if (it != s.fonts.end()) return it->second;
  PlatFont* font = nullptr;
  FcPattern* pattern = FcPatternCreate();
  if (pattern) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixel_height);
    // Fontconfig requires both substitutions before matching; they apply the configured aliases
    // and fill in the properties left open.
    FcConfigSubstitute(s.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(s.config, pattern, &result);
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      int index = 0;
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      // The file string belongs to the match pattern, so the face is opened before that pattern is
      // destroyed.
      FT_Face face = open_face(reinterpret_cast<const char*>(file), index, pixel_height);
      if (face) {
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        font = new PlatFont;
        font->face = face;
        font->pixel_height = pixel_height;
        // Bold is synthesized only when the match is lighter than demibold, so a medium face is
        // thickened and a demibold one is left alone. Likewise, only an upright match is slanted.
        font->synth_bold = bold && weight < FC_WEIGHT_DEMIBOLD;
        font->synth_italic = italic && slant == FC_SLANT_ROMAN;
        font->pattern = pattern;
        // The font owns the pattern from here on; clearing the local keeps the cleanup below from
        // destroying it.
        pattern = nullptr;
      }
    }
    if (match) FcPatternDestroy(match);
    if (pattern) FcPatternDestroy(pattern);
  }
  s.fonts.emplace(std::move(key), font);
  return font;
}

void plat_font_vertical_metrics(const PlatFont* font, int32_t* ascent, int32_t* descent) {
  int32_t a = 0, d = 0;
  if (font && font->face && font->face->size) {
    a = ceil_pixels(font->face->size->metrics.ascender);
    // FreeType's descender is normally negative, so it is negated to give a positive depth: -200
    // becomes (200 + 63) >> 6 = 4 pixels.
    d = ceil_pixels(-font->face->size->metrics.descender);
  }
  if (ascent) *ascent = a;
  if (descent) *descent = d;
}

bool plat_font_text_width(PlatFont* font, const char32_t* text, size_t count, int64_t* width) {
  if (!font || !width) return false;
  int64_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    FT_GlyphSlot slot = load_glyph(font, text[i]);
    // A glyph that fails to load adds nothing, just as rendering skips it without moving the pen.
    if (slot) sum += advance_pixels(slot);
  }
  *width = sum;
  return true;
}

bool plat_font_render(PlatFont* font, const char32_t* text, size_t count, uint8_t* coverage,
                      int32_t width, int32_t height, int64_t pen_x, int32_t baseline_y,
                      bool underline, bool strike) {
  if (!font || !coverage || width <= 0 || height <= 0) return false;
  const int64_t start_x = pen_x;
  for (size_t i = 0; i < count; ++i) {
    FT_GlyphSlot slot = load_glyph(font, text[i]);
    if (!slot) continue;
    const int64_t advance = advance_pixels(slot);
    // Glyphs wholly left or right of the buffer are only advanced over (a glyph reaches at
    // most two cell heights beyond its pen position).
    const int64_t reach = 2 * static_cast<int64_t>(font->pixel_height);
    // With a pixel height of 16 the reach is 32, so in a buffer 100 wide a pen at 140 is skipped
    // because 108 is not below 100.
    if (pen_x - reach < width && pen_x + advance + reach >= 0 &&
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bm = slot->bitmap;
      const int64_t bx = pen_x + slot->bitmap_left;
      // bitmap_top counts upwards from the baseline while rows count downwards: baseline 20 and
      // top 12 start the glyph at row 8.
      const int64_t by = static_cast<int64_t>(baseline_y) - slot->bitmap_top;
      for (unsigned r = 0; r < bm.rows; ++r) {
        const int64_t y = by + r;
        if (y < 0 || y >= height) continue;
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
        for (unsigned c = 0; c < bm.width; ++c) {
          const int64_t x = bx + c;
          if (x < 0 || x >= width) continue;
          uint8_t v = 0;
          if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            // Monochrome rows hold eight pixels per byte, leftmost in the highest bit: column 10
            // is byte 1, mask 0x20.
            v = (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
          } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            // Other grey depths are stretched to 0..255: with 17 levels, value 8 becomes 8 * 255 /
            // 16 = 127.
            v = bm.num_grays == 256 ? row[c] : static_cast<uint8_t>(row[c] * 255 / (bm.num_grays - 1));
          }
          uint8_t& dst = coverage[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
          if (v > dst) dst = v;
        }
      }
    }
    // The pen moves even for glyphs that were not drawn, so the following ones and the bars keep
    // their place.
    pen_x += advance;
  }
  // Bars take their metrics from the font's own face, even where fallback faces drew the glyphs,
  // so each runs at one height.
  FT_Face face = font->face;
  if ((underline || strike) && face->size) {
    const FT_Fixed scale = face->size->metrics.y_scale;
    if (underline) {
      // Font units become 1/64 pixels through the scale. The sign flips because positions below
      // the baseline are negative in the font but larger row numbers in the buffer.
      const int32_t position = static_cast<int32_t>(-FT_MulFix(face->underline_position, scale) / 64);
      int32_t thickness = static_cast<int32_t>((FT_MulFix(face->underline_thickness, scale) + 32) / 64);
      if (thickness < 1) thickness = 1;
      // The position is the bar's middle: baseline 20, position 3 and thickness 2 fill rows 22 and
      // 23.
      fill_bar(coverage, width, height, start_x, pen_x, baseline_y + position - thickness / 2, thickness);
    }
    if (strike) {
      int32_t position = 0, thickness = 0;
      const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      // FreeType marks an absent OS/2 table with version 0xFFFF, so a non-null pointer alone does
      // not suffice.
      if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
        position = static_cast<int32_t>((FT_MulFix(os2->yStrikeoutPosition, scale) + 32) / 64);
        thickness = static_cast<int32_t>((FT_MulFix(os2->yStrikeoutSize, scale) + 32) / 64);
      } else {
        int32_t ascent = 0;
        plat_font_vertical_metrics(font, &ascent, nullptr);
        // Without usable strikeout metrics the bar sits at three tenths of the ascent: ascent 20
        // and baseline 30 put it on row 24.
        position = ascent * 3 / 10;
        thickness = 1;
      }
      if (thickness < 1) thickness = 1;
      fill_bar(coverage, width, height, start_x, pen_x, baseline_y - position - thickness / 2, thickness);
    }
  }
  return true;
}

// Fonts and faces go before the library they were made with. Cleared pointers make repeated calls
// harmless, and the chosen allocator stays in place for the next load.
void plat_font_release_all() {
  FontLayer& s = layer();
  release_fonts(s);
  if (s.library) FT_Done_Library(s.library);
  s.library = nullptr;
  if (s.config) FcConfigDestroy(s.config);
  s.config = nullptr;
  s.loaded = false;
}
