/* The floor of pelvox's job: read a picture file into memory and decode it to RGBA with
   stb_image, as LOADIMAGE does, then nothing else. bench/pelvox_bench.sh compiles it
   against the system's stb_image.h and times it beside pelvox.
   Usage: stb_decode_floor PICTURE   (prints the size and a checksum of the pixels) */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s PICTURE\n", argv[0]);
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (f == NULL || fseek(f, 0, SEEK_END) != 0) {
    perror(argv[1]);
    return 1;
  }
  long len = ftell(f);
  if (len <= 0 || len > 0x7fffffffL || fseek(f, 0, SEEK_SET) != 0) {
    fprintf(stderr, "%s: unusable size\n", argv[1]);
    return 1;
  }
  unsigned char* bytes = malloc((size_t)len);
  if (bytes == NULL || fread(bytes, 1, (size_t)len, f) != (size_t)len) {
    fprintf(stderr, "%s: read failed\n", argv[1]);
    return 1;
  }
  fclose(f);
  int w = 0, h = 0, comp = 0;
  unsigned char* pixels = stbi_load_from_memory(bytes, (int)len, &w, &h, &comp, 4);
  free(bytes);
  if (pixels == NULL) {
    fprintf(stderr, "%s: %s\n", argv[1], stbi_failure_reason());
    return 1;
  }
  /* A sum over every row keeps the decode from being optimised away. */
  unsigned long sum = 0;
  for (long y = 0; y < h; ++y) sum += pixels[(size_t)y * (size_t)w * 4];
  printf("%d x %d, %lu\n", w, h, sum);
  stbi_image_free(pixels);
  return 0;
}
