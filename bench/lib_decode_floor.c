/* The decode floor of pelvox's job with the reference libraries: read a picture file into
   memory and decode it to RGBA with libjpeg-turbo (JPEG) or libpng (PNG), then nothing else.
   bench/pelvox_bench.sh compiles it against the system's libraries and times it beside
   pelvox, with the pixel buffer on ordinary pages and (--huge) on pages advised to be huge,
   as the runtime advises its large picture blocks.
   Usage: lib_decode_floor [--huge] PICTURE   (prints the size and a checksum of the pixels) */
#include <stddef.h>
#include <stdio.h>
#include <jpeglib.h>
#include <png.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

static int huge = 0;

/* The RGBA buffer: plain malloc, or an anonymous mapping advised huge (the 2 MiB pages the
   runtime's plat_advise_huge_pages asks for). */
static unsigned char* pixels_new(size_t bytes) {
  if (!huge) return malloc(bytes);
  void* p = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return NULL;
  madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

static void pixels_free(unsigned char* p, size_t bytes) {
  if (!huge) {
    free(p);
  } else if (p != NULL) {
    munmap(p, bytes);
  }
}

struct jpeg_fail {
  struct jpeg_error_mgr mgr;
  jmp_buf back;
};

static void jpeg_fail_exit(j_common_ptr info) {
  struct jpeg_fail* fail = (struct jpeg_fail*)info->err;
  (*info->err->output_message)(info);
  longjmp(fail->back, 1);
}

static unsigned char* decode_jpeg(const unsigned char* bytes, size_t len, int* w, int* h) {
  struct jpeg_decompress_struct info;
  struct jpeg_fail fail;
  unsigned char* volatile out = NULL;
  volatile size_t out_bytes = 0;
  info.err = jpeg_std_error(&fail.mgr);
  fail.mgr.error_exit = jpeg_fail_exit;
  if (setjmp(fail.back)) {
    jpeg_destroy_decompress(&info);
    pixels_free(out, out_bytes);
    return NULL;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, (unsigned long)len);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  *w = (int)info.output_width;
  *h = (int)info.output_height;
  out_bytes = (size_t)*w * (size_t)*h * 4;
  out = pixels_new(out_bytes);
  if (out == NULL) longjmp(fail.back, 1);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out + (size_t)info.output_scanline * (size_t)*w * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

struct png_source {
  const unsigned char* bytes;
  size_t length, at;
};

static void png_from_memory(png_structp png, png_bytep out, png_size_t count) {
  struct png_source* src = png_get_io_ptr(png);
  if (count > src->length - src->at) png_error(png, "read past the end");
  memcpy(out, src->bytes + src->at, count);
  src->at += count;
}

/* libpng's row interface, as pelvox reads PNG (its simplified png_image interface is slower):
   every kind expanded to 8-bit RGBA. */
static unsigned char* decode_png(const unsigned char* bytes, size_t len, int* w, int* h) {
  struct png_source src = {bytes, len, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  unsigned char* volatile out = NULL;
  png_bytep* volatile rows = NULL;
  volatile size_t out_bytes = 0;
  if (info == NULL || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, NULL);
    pixels_free(out, out_bytes);
    free(rows);
    return NULL;
  }
  png_set_read_fn(png, &src, png_from_memory);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *w = (int)png_get_image_width(png, info);
  *h = (int)png_get_image_height(png, info);
  const size_t stride = (size_t)*w * 4;
  if (png_get_rowbytes(png, info) != stride) png_error(png, "not RGBA");
  out_bytes = stride * (size_t)*h;
  out = pixels_new(out_bytes);
  rows = malloc(sizeof(png_bytep) * (size_t)*h);
  if (out == NULL || rows == NULL) png_error(png, "no memory");
  for (int y = 0; y < *h; ++y) rows[y] = out + stride * (size_t)y;
  png_read_image(png, rows);
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, NULL);
  free(rows);
  return out;
}

int main(int argc, char** argv) {
  int arg = 1;
  if (arg < argc && strcmp(argv[arg], "--huge") == 0) {
    huge = 1;
    ++arg;
  }
  if (arg + 1 != argc) {
    fprintf(stderr, "usage: %s [--huge] PICTURE\n", argv[0]);
    return 2;
  }
  const char* name = argv[arg];
  FILE* f = fopen(name, "rb");
  if (f == NULL || fseek(f, 0, SEEK_END) != 0) {
    perror(name);
    return 1;
  }
  long len = ftell(f);
  if (len <= 8 || len > 0x7fffffffL || fseek(f, 0, SEEK_SET) != 0) {
    fprintf(stderr, "%s: unusable size\n", name);
    return 1;
  }
  unsigned char* bytes = malloc((size_t)len);
  if (bytes == NULL || fread(bytes, 1, (size_t)len, f) != (size_t)len) {
    fprintf(stderr, "%s: read failed\n", name);
    return 1;
  }
  fclose(f);
  int w = 0, h = 0;
  unsigned char* pixels = NULL;
  if (bytes[0] == 0xFF && bytes[1] == 0xD8) {
    pixels = decode_jpeg(bytes, (size_t)len, &w, &h);
  } else if (memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0) {
    pixels = decode_png(bytes, (size_t)len, &w, &h);
  } else {
    fprintf(stderr, "%s: neither JPEG nor PNG\n", name);
  }
  free(bytes);
  if (pixels == NULL) return 1;
  /* A sum over every row keeps the decode from being optimised away. */
  unsigned long sum = 0;
  for (long y = 0; y < h; ++y) sum += pixels[(size_t)y * (size_t)w * 4];
  printf("%d x %d, %lu\n", w, h, sum);
  pixels_free(pixels, (size_t)w * (size_t)h * 4);
  return 0;
}
