// Helpers of the ZIP tests: a byte-level archive builder that can write what our writer
// never would (deflated data through zlib's own deflate, wrong sizes and CRCs, hostile
// names, folder attributes without '/', comments), string arrays, the peers' verdicts,
// and folder listings.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace ziptest {

using ZipTest = orvtest::RuntimeWorkDirTest;

// Raw deflate (no zlib header) of bytes by zlib's own deflate.
inline std::string raw_deflate(const std::string& bytes, int level = 6) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, bytes.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Raw deflate of n MiB of zero bytes, made without deflating them all: a full flush makes
// a block that needs no history, so one MiB's block repeated n times, then an empty final
// block, is the whole stream.
inline std::string raw_deflate_zero_mebibytes(uint64_t n) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string zeros(1 << 20, '\0');
  std::string block(deflateBound(&z, zeros.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(zeros.data());
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef*>(block.data());
  z.avail_out = static_cast<uInt>(block.size());
  EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
  EXPECT_EQ(z.avail_in, 0u);
  block.resize(z.total_out);
  deflateEnd(&z);
  std::string out;
  out.reserve(block.size() * n + 2);
  for (uint64_t i = 0; i < n; ++i) out += block;
  out += std::string("\x03\x00", 2);
  return out;
}

inline uint32_t crc_of(const std::string& bytes) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// One entry of a hand-made archive.
struct RawEntry {
  std::string name;
  std::string data;           // the uncompressed bytes
  int method;                 // 0 stored, 8 deflated (by zlib), anything else as given
  uint32_t attributes;
  int64_t declaredSize;       // uncompressed size written; -1: the real one
  int64_t crc;                // -1: the real one
  std::string packed;         // when not empty: the stored bytes as they are
  uint16_t flags = 0;         // general-purpose flags, in both headers
  uint8_t host = 0;           // "version made by", upper byte (0 MS-DOS, 3 Unix)
  RawEntry(std::string n, std::string d = "", int m = 0, uint32_t a = 0, int64_t declared = -1, int64_t c = -1,
           std::string p = "")
      : name(std::move(n)), data(std::move(d)), method(m), attributes(a), declaredSize(declared), crc(c),
        packed(std::move(p)) {}
};

inline void le16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void le32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline uint32_t get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

// A classic archive of entries, with an optional comment after the end record.
inline std::string make_zip(const std::vector<RawEntry>& entries, const std::string& comment = "") {
  std::string out, central;
  for (const RawEntry& e : entries) {
    std::string packed = !e.packed.empty() ? e.packed : e.method == 8 ? raw_deflate(e.data) : e.data;
    uint32_t crc = e.crc >= 0 ? static_cast<uint32_t>(e.crc) : crc_of(e.data);
    uint32_t declared = e.declaredSize >= 0 ? static_cast<uint32_t>(e.declaredSize) : static_cast<uint32_t>(e.data.size());
    uint32_t offset = static_cast<uint32_t>(out.size());
    le32(out, 0x04034B50);
    le16(out, 20);
    le16(out, e.flags);
    le16(out, static_cast<uint32_t>(e.method));
    le32(out, 0);
    le32(out, crc);
    le32(out, static_cast<uint32_t>(packed.size()));
    le32(out, declared);
    le16(out, static_cast<uint32_t>(e.name.size()));
    le16(out, 0);
    out += e.name;
    out += packed;
    le32(central, 0x02014B50);
    le16(central, 20u | static_cast<uint32_t>(e.host) << 8);
    le16(central, 20);
    le16(central, e.flags);
    le16(central, static_cast<uint32_t>(e.method));
    le32(central, 0);
    le32(central, crc);
    le32(central, static_cast<uint32_t>(packed.size()));
    le32(central, declared);
    le16(central, static_cast<uint32_t>(e.name.size()));
    le16(central, 0);
    le16(central, 0);
    le16(central, 0);
    le16(central, 0);
    le32(central, e.attributes);
    le32(central, offset);
    central += e.name;
  }
  uint32_t directoryOffset = static_cast<uint32_t>(out.size());
  out += central;
  le32(out, 0x06054B50);
  le16(out, 0);
  le16(out, 0);
  le16(out, static_cast<uint32_t>(entries.size()));
  le16(out, static_cast<uint32_t>(entries.size()));
  le32(out, static_cast<uint32_t>(central.size()));
  le32(out, directoryOffset);
  le16(out, static_cast<uint32_t>(comment.size()));
  out += comment;
  return out;
}

// The offset of the central header of name in an archive of make_zip.
inline size_t central_header(const std::string& archive, const std::string& name) {
  const std::string signature = "PK\x01\x02";
  for (size_t at = archive.find(signature); at != std::string::npos; at = archive.find(signature, at + 1)) {
    const size_t length = static_cast<unsigned char>(archive[at + 28]) | static_cast<unsigned char>(archive[at + 29]) << 8;
    if (length == name.size() && archive.compare(at + 46, length, name) == 0) return at;
  }
  ADD_FAILURE() << "no central header of " << name;
  return 0;
}

// A string array holding texts from OPTION BASE 0 on.
inline void set_string_array(const char* name, const std::vector<std::string>& texts) {
  cmd_dim(name, static_cast<double>(texts.size()) - 1);
  for (size_t i = 0; i < texts.size(); ++i) array_set_string_at(name, static_cast<double>(i), texts[i].c_str());
}

// The texts of an array from OPTION BASE over its upper index.
inline std::vector<std::string> array_texts(const char* name) {
  std::vector<std::string> out;
  ArrayDesc* a = array_find(name);
  if (!a) return out;
  for (int64_t s = array_option_base(); s <= a->upper_index; ++s) {
    const char* t = array_slot_text(a, s);
    out.push_back(t ? t : "<number>");
  }
  return out;
}

// Every path below root (relative, folders with a trailing '/'), sorted.
inline std::vector<std::string> tree(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = std::filesystem::relative(it->path(), root).string();
    if (it->is_directory() && !it->is_symlink()) rel += "/";
    out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Names under root holding the temporary-sibling infix.
inline std::vector<std::string> leftovers(const std::string& root) {
  std::vector<std::string> out;
  for (const std::string& p : tree(root))
    if (p.find(".ovlndtmp.") != std::string::npos) out.push_back(p);
  return out;
}

inline std::string quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace ziptest
