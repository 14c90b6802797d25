// The ZIP reader: the end-record window and the directory's reasons, ZIPLIST in its three
// forms, UNZIP in its three forms with the kind words, names in code page 437, archives of
// other writers (Python's zipfile, zip -r), the round trip with our writer, and hostile
// archives: unsafe names, links in the destination, zip bombs (one stream, overlapping
// entries, the call's bound), wrong CRC-32s, encrypted entries, damaged entries that must
// write nothing and say why, failed writes that must not touch an old file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/options.h"
#include "runtime/zip/zip_reader.h"
#include "support/file_size_limit.h"
#include "zip/zip_testing.h"

using ziptest::array_texts;
using ziptest::make_zip;
using ziptest::quote;
using ziptest::RawEntry;
using ziptest::tree;
using ziptest::ZipTest;

namespace {

namespace fs = std::filesystem;

class ZipReader : public ZipTest {};
class ZipReaderDeath : public ZipTest {};

std::string directory_reason(const std::string& path) {
  ZipDirectory list;
  char reason[512];
  if (zip_read_directory(path.c_str(), &list, reason, sizeof reason)) {
    zip_free_directory(&list);
    return "ok";
  }
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.items, nullptr);
  return reason;
}

std::vector<std::string> listed(const std::string& path, const char* word = nullptr) {
  const char* text = cmd_ziplist_to_string(path.c_str(), word);
  if (!text) return {"<null>"};
  std::vector<std::string> out;
  std::string all = text, part;
  if (all.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t lf = all.find('\n', start);
    out.push_back(all.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return out;
}

bool unzip(const std::string& archive, const char* destination) {
  return !std::isnan(cmd_unzip(archive.c_str(), destination, nullptr));
}

// The reason of the last failed UNZIP, from its recoverable error (whose message says it
// twice, English and Japanese halves).
std::string last_unzip_reason() {
  const RecoverableError* r = rt_recoverable_error();
  EXPECT_EQ(r->code, kUnzipErrorCode);
  EXPECT_STREQ(r->command, "UNZIP");
  EXPECT_STREQ(r->category, "ZIP");
  const std::string message = r->message, head = "UNZIP failed: ", middle = " / 【ZIP処理エラー】";
  const size_t split = message.find(middle);
  if (message.rfind(head, 0) != 0 || split == std::string::npos) return "<" + message + ">";
  const std::string reason = message.substr(head.size(), split - head.size());
  EXPECT_EQ(message.substr(split + middle.size()), reason);
  return reason;
}

// An archive whose count entries all point at one local header and its deflated data.
std::string shared_stream_zip(const std::string& data, int count) {
  std::string one = make_zip({{"bomb.bin", data, 8}});
  const size_t directory = ziptest::get32(one, one.size() - 22 + 16);
  const std::string local = one.substr(0, directory);
  const std::string record = one.substr(directory, one.size() - 22 - directory);
  std::string central;
  for (int i = 0; i < count; ++i) {
    // Names of one length, so the record keeps its size: "bomb.bin" becomes "b%07d".
    char name[16];
    std::snprintf(name, sizeof name, "b%07d", i);
    central += record.substr(0, 46) + name;
  }
  std::string out = local + central;
  std::string end = one.substr(one.size() - 22);
  ziptest::put32(end, 12, static_cast<uint32_t>(central.size()));
  end[8] = end[10] = static_cast<char>(count);
  end[9] = end[11] = static_cast<char>(count >> 8);
  return out + end;
}

}  // namespace

TEST_F(ZipReader, EndRecordWindow) {
  const std::vector<RawEntry> one = {{"a.txt", "alpha"}};
  // The longest comment is still in the window.
  orvtest::write_file("comment.zip", make_zip(one, std::string(65535, 'c')));
  EXPECT_EQ(directory_reason("comment.zip"), "ok");
  EXPECT_EQ(listed("comment.zip"), (std::vector<std::string>{"a.txt"}));
  // A record pattern further back than 65557 bytes from the end is not searched.
  std::string far = make_zip(one) + std::string(65536, 'x');
  orvtest::write_file("far.zip", far);
  EXPECT_EQ(directory_reason("far.zip"), "EOCD not found");
  // Of several patterns in the window the nearest to the end wins: a comment that holds a
  // second end record pointing at a directory of its own.
  std::string inner = make_zip({{"b.txt", "beta"}, {"c.txt", "gamma"}});
  std::string outer = make_zip(one, inner);
  // The inner record's offset counts from its own start: shift it into the outer file.
  const size_t innerStart = outer.size() - inner.size();
  ziptest::put32(outer, outer.size() - 22 + 16, static_cast<uint32_t>(innerStart) + ziptest::get32(inner, inner.size() - 22 + 16));
  orvtest::write_file("nearest.zip", outer);
  EXPECT_EQ(listed("nearest.zip"), (std::vector<std::string>{"b.txt", "c.txt"}));
}

TEST_F(ZipReader, DirectoryReasons) {
  std::string good = make_zip({{"a.txt", "alpha"}, {"b.txt", "beta"}});
  const size_t end = good.size() - 22;
  const size_t directory = end - 2 * 46 - 10;
  auto with = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  auto at32 = [&](size_t at, uint32_t value) {
    std::string s = good;
    ziptest::put32(s, at, value);
    return s;
  };
  const struct {
    const char* label;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"small", "PK\x05\x06", "file too small"},
      {"no record", std::string(100, 'z'), "EOCD not found"},
      {"offset out of range", with(end + 16, std::string("\xFF\xFF\x00\x00", 4)), "central directory offset out of range"},
      {"signature", with(directory, "PK\x09\x09"), "central directory signature mismatch"},
      {"truncated", at32(end + 16, static_cast<uint32_t>(end - 20)), "central directory truncated"},
      {"entry truncated", with(directory + 46 + 5 + 28, std::string("\xFF\x00", 2)), "central directory entry truncated"},
      {"zero entries", with(end + 10, std::string("\x00\x00", 2)) , "ok"},
  };
  for (const auto& c : cases) {
    orvtest::write_file("case.zip", c.bytes);
    EXPECT_EQ(directory_reason("case.zip"), c.reason) << c.label;
  }
  EXPECT_EQ(directory_reason(""), "empty zip path");
  EXPECT_EQ(directory_reason("missing.zip").rfind("open error: ", 0), 0u);
}

TEST_F(ZipReader, ZeroEntriesListAndExtractNothing) {
  // No entries, and a directory offset far past the end that is never looked at.
  std::string bytes = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  ziptest::put32(bytes, 16, 1000000);
  orvtest::write_file("none.zip", bytes);
  EXPECT_EQ(listed("none.zip"), std::vector<std::string>{});
  EXPECT_TRUE(unzip("none.zip", "out"));
  EXPECT_EQ(tree("out"), std::vector<std::string>{});
}

TEST_F(ZipReader, ZiplistHashKeysAndCount) {
  orvtest::write_file("h.zip", make_zip({{"docs/", "", 0, 0x41ED0010}, {"docs/a.txt", "alpha", 8}, {"bare", "", 0, 0x41ED0010}}));
  cmd_ziplist_to_hash("z", "h.zip", nullptr);
  HashVar* h = hash_find("z");
  ASSERT_TRUE(h);
  hash_rebuild_sorted_view(h);
  EXPECT_EQ(hash_get_text("z", "count"), std::string("3"));
  EXPECT_EQ(hash_get_text("z", "1"), std::string("docs/"));
  EXPECT_EQ(hash_get_text("z", "1.kind"), std::string("DIR"));
  EXPECT_EQ(hash_get_number("z", "1.isDir"), -1.0);
  EXPECT_EQ(hash_get_text("z", "2.path"), std::string("docs/a.txt"));
  EXPECT_EQ(hash_get_text("z", "2.kind"), std::string("FILE"));
  EXPECT_EQ(hash_get_number("z", "2.isDir"), 0.0);
  EXPECT_EQ(hash_get_number("z", "2.method"), 8.0);
  EXPECT_EQ(hash_get_number("z", "2.flags"), 0.0);
  EXPECT_EQ(hash_get_number("z", "2.crc32"), static_cast<double>(ziptest::crc_of("alpha")));
  EXPECT_EQ(hash_get_number("z", "2.compressedSize"), static_cast<double>(ziptest::raw_deflate("alpha").size()));
  EXPECT_EQ(hash_get_number("z", "2.uncompressedSize"), 5.0);
  // A folder known only by its attributes.
  EXPECT_EQ(hash_get_text("z", "3.kind"), std::string("DIR"));
  // Files only: the old keys are gone, n counts matches.
  cmd_ziplist_to_hash("z", "h.zip", "files");
  EXPECT_EQ(hash_get_text("z", "count"), std::string("1"));
  EXPECT_EQ(hash_get_text("z", "1"), std::string("docs/a.txt"));
  EXPECT_EQ(hash_get_text("z", "2"), std::string(""));
  // Unsigned 32-bit fields stay unsigned.
  orvtest::write_file("u.zip", make_zip({{"x", "x", 0, 0, -1, 0xFFFFFFFFll}}));
  cmd_ziplist_to_hash("u", "u.zip", "ALL");
  EXPECT_EQ(hash_get_number("u", "1.crc32"), 4294967295.0);
}

TEST_F(ZipReader, KindWords) {
  orvtest::write_file("k.zip", make_zip({{"dir/", ""}, {"dir/f.txt", "f"}, {"Dir2", "", 0, 0x41ED0010}}));
  const struct {
    const char* word;
    std::vector<std::string> names;
  } cases[] = {
      {nullptr, {"dir/", "dir/f.txt", "Dir2"}}, {"", {"dir/", "dir/f.txt", "Dir2"}},
      {"dir", {"dir/", "Dir2"}},                 {"Dir", {"dir/", "Dir2"}},
      {"directories", {"dir/", "Dir2"}},        {"フォルダ", {"dir/", "Dir2"}},
      {"ディレクトリ", {"dir/", "Dir2"}},         {"FOLDERS", {"dir/", "dir/f.txt", "Dir2"}},
      {"files", {"dir/f.txt"}},                  {"ファイル", {"dir/f.txt"}},
      {"all", {"dir/", "dir/f.txt", "Dir2"}},    {"すべて", {"dir/", "dir/f.txt", "Dir2"}},
      {"全部", {"dir/", "dir/f.txt", "Dir2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(listed("k.zip", c.word), c.names) << (c.word ? c.word : "(none)");
  cmd_ziplist_to_array("arr", "k.zip", "DIRS");
  EXPECT_EQ(array_texts("arr"), (std::vector<std::string>{"dir/", "Dir2"}));
  EXPECT_EQ(array_find("arr")->used_count, 2);
  cmd_ziplist_to_array("arr", "k.zip", "FILE");
  EXPECT_EQ(array_texts("arr"), (std::vector<std::string>{"dir/f.txt"}));
  orvtest::write_file("dirs.zip", make_zip({{"a/", ""}}));
  cmd_ziplist_to_array("arr", "dirs.zip", "FILES");
  EXPECT_EQ(array_texts("arr"), std::vector<std::string>{});
  EXPECT_EQ(array_find("arr")->used_count, 0);
  EXPECT_EQ(listed("missing.zip"), std::vector<std::string>{"<null>"});
}

TEST_F(ZipReader, ArrayFormsCountFromOptionBase) {
  opt_set_base(1);
  orvtest::write_file("b.zip", make_zip({{"x.txt", "x"}, {"y.txt", "y"}}));
  cmd_ziplist_to_array("arr", "b.zip", nullptr);
  ArrayDesc* a = array_find("arr");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->upper_index, 2);
  EXPECT_STREQ(array_slot_text(a, 1), "x.txt");
  EXPECT_STREQ(array_slot_text(a, 2), "y.txt");
  cmd_unzip_to_array("out", "b.zip", "dest", nullptr);
  a = array_find("out");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->upper_index, 2);
  EXPECT_STREQ(array_slot_text(a, 1), "dest/x.txt");
}

TEST_F(ZipReader, UnzipFormsAndKinds) {
  orvtest::write_file("d.zip", make_zip({{"docs/", ""}, {"docs/a.txt", "alpha", 8}}));
  cmd_unzip_to_array("files", "d.zip", "out", nullptr);
  EXPECT_EQ(array_texts("files"), (std::vector<std::string>{"out/docs/a.txt"}));
  cmd_unzip_to_array("all", "d.zip", "out", "ALL");
  EXPECT_EQ(array_texts("all"), (std::vector<std::string>{"out/docs/", "out/docs/a.txt"}));
  EXPECT_EQ(orvtest::read_file("out/docs/a.txt"), "alpha");
  const char* text = cmd_unzip_to_string("d.zip", "out2/", "all");
  ASSERT_TRUE(text);
  EXPECT_STREQ(text, "out2/docs/\nout2/docs/a.txt");
  // A missing destination is the current folder; an empty one fails.
  text = cmd_unzip_to_string("d.zip", nullptr, nullptr);
  ASSERT_TRUE(text);
  EXPECT_STREQ(text, "docs/a.txt");
  EXPECT_EQ(cmd_unzip_to_string("d.zip", "", nullptr), nullptr);
  EXPECT_TRUE(std::isnan(cmd_unzip("d.zip", "", nullptr)));
  EXPECT_TRUE(std::isnan(cmd_unzip("", "x", nullptr)));
  EXPECT_EQ(cmd_unzip_to_string("missing.zip", "x", nullptr), nullptr);
  cmd_unzip_to_array("none", "missing.zip", "x", nullptr);
  EXPECT_EQ(array_texts("none"), std::vector<std::string>{});
  // The kind word does not restrict the status form.
  EXPECT_EQ(cmd_unzip("d.zip", "out3", "DIRS"), -1.0);
  EXPECT_EQ(orvtest::read_file("out3/docs/a.txt"), "alpha");
}

TEST_F(ZipReader, DeclaredSizeIsNotCheckedButTheCrcIs) {
  const std::string body(5000, 'q');
  orvtest::write_file("w.zip", make_zip({{"wrong_size.txt", body, 8, 0, 100}}));
  ASSERT_TRUE(unzip("w.zip", "out"));
  EXPECT_EQ(orvtest::read_file("out/wrong_size.txt"), body);
  // A wrong CRC-32 fails its entry as corrupt data does: no file, the reason named, and
  // Info-ZIP's test finds the same fault.
  for (const RawEntry& e : {RawEntry{"wrong_crc.txt", "stored", 0, 0, -1, 0x12345678},
                            RawEntry{"wrong_crc.txt", body, 8, 0, -1, ziptest::crc_of(body) ^ 1}}) {
    SCOPED_TRACE(e.method);
    orvtest::write_file("c.zip", make_zip({e}));
    std::string peer;
    EXPECT_NE(orvtest::run_command("unzip -t c.zip 2>&1", &peer), 0) << peer;
    EXPECT_FALSE(unzip("c.zip", "out"));
    EXPECT_EQ(last_unzip_reason(), "CRC-32 mismatch: wrong_crc.txt");
    EXPECT_FALSE(fs::exists("out/wrong_crc.txt"));
    EXPECT_TRUE(ziptest::leftovers(dir_.path()).empty());
  }
}

TEST_F(ZipReader, UnsafeNamesRefuseTheWholeArchive) {
  const char* hostile[] = {"../evil.txt", "/abs", "a\\b", "C:x", "a/..", "a/.", "./", "x/../../evil.txt", ".."};
  fs::create_directory("box");
  fs::current_path("box");
  for (const char* name : hostile) {
    SCOPED_TRACE(name);
    orvtest::write_file("../h.zip", make_zip({{"a.txt", "first"}, {name, "evil"}}));
    EXPECT_FALSE(unzip("../h.zip", "out"));
    EXPECT_EQ(last_unzip_reason(), std::string("unsafe archive path: ") + name);
    EXPECT_FALSE(fs::exists("out"));
    EXPECT_FALSE(fs::exists("a.txt"));
    cmd_unzip_to_array("r", "../h.zip", "out", "ALL");
    EXPECT_EQ(array_texts("r"), std::vector<std::string>{});
    EXPECT_EQ(cmd_unzip_to_string("../h.zip", "out", nullptr), nullptr);
  }
  // Nothing but the error log that holds the reasons.
  EXPECT_EQ(tree(dir_.path()), (std::vector<std::string>{"box/", "box/__BASIC_ERROR.log", "box/__UNZIP_ERROR.log", "h.zip"}));
}

TEST_F(ZipReader, LinksInTheDestinationAreNeverFollowed) {
  fs::create_directories("outside");
  orvtest::write_file("outside/target.txt", "untouched");
  fs::create_directories("dest");
  fs::create_directory_symlink(dir_.path() + "/outside", "dest/link");
  // A folder step that is a link fails the archive; the outside folder stays as it was.
  for (const std::vector<RawEntry>& entries :
       {std::vector<RawEntry>{{"link/x", "x"}}, std::vector<RawEntry>{{"link/", ""}},
        std::vector<RawEntry>{{"link/target.txt", "overwritten"}}}) {
    orvtest::write_file("l.zip", make_zip(entries));
    EXPECT_FALSE(unzip("l.zip", "dest"));
    EXPECT_EQ(tree("outside"), std::vector<std::string>{"target.txt"});
    EXPECT_EQ(orvtest::read_file("outside/target.txt"), "untouched");
  }
  // A link at the file's own name is replaced by the file, not written through.
  fs::create_symlink(dir_.path() + "/outside/target.txt", "dest/f.txt");
  orvtest::write_file("f.zip", make_zip({{"f.txt", "fresh", 8}}));
  EXPECT_TRUE(unzip("f.zip", "dest"));
  EXPECT_FALSE(fs::is_symlink("dest/f.txt"));
  EXPECT_EQ(orvtest::read_file("dest/f.txt"), "fresh");
  EXPECT_EQ(orvtest::read_file("outside/target.txt"), "untouched");
  // The destination itself may be a link: it is the program's choice.
  fs::create_directory_symlink(dir_.path() + "/outside", "via");
  EXPECT_TRUE(unzip("f.zip", "via"));
  EXPECT_EQ(orvtest::read_file("outside/f.txt"), "fresh");
}

TEST_F(ZipReader, FailedEntriesKeepTheOldFileAndLeaveNoTemporary) {
  fs::create_directories("dest");
  orvtest::write_file("dest/a.txt", "old contents");
  const struct {
    const char* label;
    RawEntry entry;
  } cases[] = {
      {"corrupt deflate", {"a.txt", "new", 8, 0, -1, -1, "\xFF\xFF\xFF\xFF"}},
      {"truncated deflate", {"a.txt", "new", 8, 0, -1, -1, ziptest::raw_deflate(std::string(10000, 'n')).substr(0, 20)}},
      {"unknown method", {"a.txt", "new", 12}},
      {"wrong CRC-32", {"a.txt", "new", 0, 0, -1, 0x12345678}},
  };
  for (const auto& c : cases) {
    orvtest::write_file("bad.zip", make_zip({c.entry}));
    EXPECT_FALSE(unzip("bad.zip", "dest")) << c.label;
    EXPECT_EQ(orvtest::read_file("dest/a.txt"), "old contents") << c.label;
    EXPECT_TRUE(ziptest::leftovers(dir_.path()).empty()) << c.label;
  }
  // A fault found only while extracting (corrupt deflate, a wrong CRC-32): the entries
  // before it stay, the failing one leaves nothing of its own.
  for (const RawEntry& bad : {RawEntry{"a.txt", "new", 8, 0, -1, -1, "\xFF"}, RawEntry{"a.txt", "new", 0, 0, -1, 7}}) {
    fs::remove("dest/b.txt");
    orvtest::write_file("half.zip", make_zip({{"b.txt", "bee"}, bad}));
    EXPECT_FALSE(unzip("half.zip", "dest"));
    EXPECT_EQ(orvtest::read_file("dest/b.txt"), "bee");
    EXPECT_EQ(orvtest::read_file("dest/a.txt"), "old contents");
    EXPECT_TRUE(ziptest::leftovers(dir_.path()).empty());
  }
  // A full disk while writing: the old file stays whole.
  orvtest::write_file("big.zip", make_zip({{"a.txt", std::string(300000, 'z'), 8}}));
  EXPECT_EXIT(
      {
        orvtest::ScopedFileSizeLimit limit(100000);
        std::_Exit(unzip("big.zip", "dest") ? 2 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(orvtest::read_file("dest/a.txt"), "old contents");
  EXPECT_TRUE(ziptest::leftovers(dir_.path()).empty());
  // A data area or local header outside the archive.
  std::string cut = make_zip({{"c.txt", "ccc"}});
  cut[18] = '\x7F';  // compressed size in the local header is ignored...
  orvtest::write_file("cut.zip", cut);
  EXPECT_TRUE(unzip("cut.zip", "dest"));
  std::string far = make_zip({{"c.txt", "ccc"}});
  far[far.size() - 22 - 46 - 5 + 42] = '\x7F';  // ...the central local-header offset is not
  orvtest::write_file("far.zip", far);
  EXPECT_FALSE(unzip("far.zip", "dest2"));
}

TEST_F(ZipReader, ZipBombStopsNearItsDeclaredSize) {
  // Declares 1 KiB, inflates to 1 GiB: fails after at most 1 KiB + 1 MiB of output, and
  // the partial file goes.
  const std::string bomb = ziptest::raw_deflate_zero_mebibytes(1024);
  RawEntry e{"bomb.bin", "", 8, 0, 1024};
  e.packed = bomb;
  orvtest::write_file("bomb.zip", make_zip({e}));
  fs::create_directory("dest");
  // Under a file-size limit of exactly the allowance, a write past it would fail with a
  // write error: the reason shows the inflate stopped first.
  EXPECT_EXIT(
      {
        orvtest::ScopedFileSizeLimit limit(1024 + 1048576);
        ZipDirectory list;
        char reason[512] = "";
        bool read = zip_read_directory("bomb.zip", &list, reason, sizeof reason);
        bool extracted = read && zip_extract_entries("bomb.zip", "dest", &list, reason, sizeof reason);
        std::_Exit(read && !extracted && std::string(reason).find("far beyond the declared size") != std::string::npos ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(unzip("bomb.zip", "dest"));
  EXPECT_EQ(tree("dest"), std::vector<std::string>{});
  // Within the slack it extracts: a declared size a little short is no bomb.
  RawEntry near{"near.bin", std::string(1024 + 1048576, '\0'), 8, 0, 1024};
  orvtest::write_file("near.zip", make_zip({near}));
  EXPECT_TRUE(unzip("near.zip", "dest"));
  EXPECT_EQ(fs::file_size("dest/near.bin"), 1024u + 1048576u);
  // The bomb is a sound stream: 4 MiB of it declared as such extracts whole.
  RawEntry four{"four.bin", "", 8, 0, 4 << 20, ziptest::crc_of(std::string(4 << 20, '\0'))};
  four.packed = ziptest::raw_deflate_zero_mebibytes(4);
  orvtest::write_file("four.zip", make_zip({four}));
  EXPECT_TRUE(unzip("four.zip", "dest"));
  EXPECT_EQ(orvtest::read_file("dest/four.bin"), std::string(4 << 20, '\0'));
}

TEST_F(ZipReader, OverlappingEntriesAreRefusedBeforeAnyOutput) {
  // The bomb's shape: 40 directory records share one deflate stream (1 MiB of zeros in
  // about a kilobyte), so the archive would write 40 times what its stream inflates to.
  const std::string bomb = shared_stream_zip(std::string(1 << 20, '\0'), 40);
  ASSERT_LT(bomb.size(), 8000u);
  // A quoted overlap: a's stored data holds a local header and data of b, where b's record
  // points.
  const std::string inner = make_zip({{"b.txt", "bee"}}).substr(0, 30 + 5 + 3);
  std::string quoted = make_zip({{"a.txt", inner}, {"b.txt", "bee"}});
  ziptest::put32(quoted, ziptest::central_header(quoted, "b.txt") + 42, 30 + 5);
  const struct {
    const char* label;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"shared stream", bomb, "overlapping entry data (possible zip bomb): b0000001"},
      {"quoted", quoted, "overlapping entry data (possible zip bomb): b.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    orvtest::write_file("o.zip", c.bytes);
    std::string peer;
    EXPECT_NE(orvtest::run_command("unzip -t o.zip 2>&1", &peer), 0) << peer;
    EXPECT_FALSE(unzip("o.zip", "out"));
    EXPECT_EQ(last_unzip_reason(), c.reason);
    cmd_unzip_to_array("r", "o.zip", "out", "ALL");
    EXPECT_EQ(array_texts("r"), std::vector<std::string>{});
    EXPECT_EQ(cmd_unzip_to_string("o.zip", "out", nullptr), nullptr);
    EXPECT_FALSE(fs::exists("out"));
  }
  // Listing is no extraction: ZIPLIST shows every record.
  orvtest::write_file("o.zip", bomb);
  EXPECT_EQ(listed("o.zip").size(), 40u);
}

TEST_F(ZipReader, OneUnzipWritesAtMostItsBound) {
  // Deflated entries of one byte each declaring 4 GiB - 1: four stay within the bound and
  // extract (a declared size larger than the data is no fault), a fifth passes it and the
  // archive is refused before anything is written.
  std::vector<RawEntry> entries;
  for (int i = 0; i < 5; ++i) entries.push_back({"e" + std::to_string(i) + ".txt", "x", 8, 0, 0xFFFFFFFFll});
  static_assert(4 * 0xFFFFFFFFull <= kZipExtractMaxBytes && 5 * 0xFFFFFFFFull > kZipExtractMaxBytes);
  orvtest::write_file("four.zip", make_zip(std::vector<RawEntry>(entries.begin(), entries.begin() + 4)));
  EXPECT_TRUE(unzip("four.zip", "four"));
  EXPECT_EQ(orvtest::read_file("four/e3.txt"), "x");
  orvtest::write_file("five.zip", make_zip(entries));
  EXPECT_FALSE(unzip("five.zip", "five"));
  EXPECT_EQ(last_unzip_reason(), "archive extracts to more than 17179869184 bytes: e4.txt");
  EXPECT_FALSE(fs::exists("five"));
}

TEST_F(ZipReader, EncryptedEntriesAreRefused) {
  // Info-ZIP's own encryption, and one locked entry behind an open one.
  ASSERT_TRUE(orvtest::have_program("zip")) << "scripts/install-deps installs zip";
  orvtest::write_file("secret.txt", "the plain text");
  ASSERT_EQ(orvtest::run_command("zip -q -P password locked.zip secret.txt 2>&1"), 0);
  RawEntry locked{"locked.txt", "ciphertext", 0};
  locked.flags = kZipFlagEncrypted;
  orvtest::write_file("mixed.zip", make_zip({{"open.txt", "open"}, locked}));
  const struct {
    const char* archive;
    const char* reason;
  } cases[] = {
      {"locked.zip", "encrypted entry not supported: secret.txt"},
      {"mixed.zip", "encrypted entry not supported: locked.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    EXPECT_FALSE(unzip(c.archive, "out"));
    EXPECT_EQ(last_unzip_reason(), c.reason);
    EXPECT_FALSE(fs::exists("out"));
  }
}

TEST_F(ZipReader, DamagedArchiveWritesNothingAndSaysWhy) {
  const std::vector<RawEntry> three = {{"m1.txt", "one"}, {"m2.txt", "two", 8}, {"m3.txt", "three"}};
  const std::string good = make_zip(three);
  const size_t m3 = ziptest::central_header(good, "m3.txt");
  std::string noLocal = good;
  noLocal[ziptest::get32(good, m3 + 42)] = 'X';
  std::string pastEnd = good;
  ziptest::put32(pastEnd, m3 + 20, 100000);
  std::string method = good;
  method[m3 + 10] = 12;
  std::string locked = good;
  locked[m3 + 8] = 1;
  const struct {
    const char* label;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"local header", noLocal, "local header missing: m3.txt"},
      {"data range", pastEnd, "entry data out of range: m3.txt"},
      {"method", method, "unsupported method 12: m3.txt"},
      {"encrypted", locked, "encrypted entry not supported: m3.txt"},
      {"unsafe name", make_zip({three[0], three[1], {"../m3.txt", "three"}}), "unsafe archive path: ../m3.txt"},
      {"no directory", good.substr(0, good.size() - 1), "EOCD not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    orvtest::write_file("m.zip", c.bytes);
    EXPECT_FALSE(unzip("m.zip", "out"));
    EXPECT_EQ(last_unzip_reason(), c.reason);
    EXPECT_FALSE(fs::exists("out"));
  }
  // A folder whose path with "/dummy" behind it passes 8191 bytes, after two files.
  const std::string longFolder = std::string(8183, 'f') + "/";
  orvtest::write_file("m.zip", make_zip({three[0], three[1], {longFolder, ""}}));
  EXPECT_FALSE(unzip("m.zip", "out"));
  EXPECT_EQ(std::string(rt_recoverable_error()->message).rfind("UNZIP failed: folder path too long: fff", 0), 0u);
  EXPECT_FALSE(fs::exists("out"));
  // The reason reaches the error log, and the list forms say it too.
  orvtest::write_file("m.zip", noLocal);
  rt_clear_recoverable_error();
  EXPECT_EQ(cmd_unzip_to_string("m.zip", "out", nullptr), nullptr);
  EXPECT_EQ(last_unzip_reason(), "local header missing: m3.txt");
  rt_clear_recoverable_error();
  cmd_unzip_to_array("r", "m.zip", "out", nullptr);
  EXPECT_EQ(last_unzip_reason(), "local header missing: m3.txt");
  EXPECT_FALSE(fs::exists("out"));
  const std::string log = orvtest::read_file("__BASIC_ERROR.log");
  EXPECT_NE(log.find("recoverable error: command=UNZIP code=2102"), std::string::npos) << log;
  EXPECT_NE(log.find("message=UNZIP failed: local header missing: m3.txt / "), std::string::npos) << log;
  EXPECT_NE(orvtest::read_file(kUnzipLog).find("UNZIP failed: local header missing: m3.txt / 【ZIP処理エラー】"),
            std::string::npos);
  // The arguments' own faults.
  EXPECT_FALSE(unzip("", "out"));
  EXPECT_EQ(last_unzip_reason(), "empty zip path");
  EXPECT_FALSE(unzip("missing.zip", "out"));
  EXPECT_EQ(last_unzip_reason().rfind("open error: ", 0), 0u);
}

TEST_F(ZipReader, NamesWithoutTheUtf8FlagAreCodePage437) {
  auto entry = [](const std::string& name, uint16_t flags, uint8_t host) {
    RawEntry e{name, "x"};
    e.flags = flags;
    e.host = host;
    return e;
  };
  const std::string cafe = "caf\xC3\xA9.txt", japanese = "\xE6\x97\xA5\xE6\x9C\xAC.txt";
  orvtest::write_file("n.zip", make_zip({
                                   entry("caf\x82.txt", 0, 0),             // MS-DOS: code page 437
                                   entry(japanese, kZipFlagUtf8, 0),       // the flag: UTF-8 as it is
                                   entry("unix_" + cafe, 0, 3),            // Unix, well-formed: kept
                                   entry("unix\x82.txt", 0, 3),            // Unix, not UTF-8: code page 437
                                   entry("\x9C\xE1/\xDB.bin", 0, 11),      // NTFS, a folder step too
                                   entry("flag\xFF.txt", kZipFlagUtf8, 0),  // ill-formed under the flag
                               }));
  const std::vector<std::string> names = {cafe,
                                          japanese,
                                          "unix_" + cafe,
                                          "unix\xC3\xA9.txt",
                                          "\xC2\xA3\xC3\x9F/\xE2\x96\x88.bin",
                                          "flag\xFF.txt"};
  EXPECT_EQ(listed("n.zip"), names);
  ASSERT_TRUE(unzip("n.zip", "out"));
  std::vector<std::string> files = {"\xC2\xA3\xC3\x9F/"};
  for (const std::string& n : names) files.push_back(n);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(tree("out"), files);
  // Python's zipfile reads the names of MS-DOS hosts and of the flag the same way.
  orvtest::write_file("p.zip", make_zip({entry("caf\x82.txt", 0, 0), entry(japanese, kZipFlagUtf8, 0),
                                         entry("\x9C\xE1/\xDB.bin", 0, 11)}));
  std::string peer;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 -c \"import zipfile,sys\n"
                                 "sys.stdout.buffer.write('\\n'.join(zipfile.ZipFile('p.zip').namelist()).encode())\"",
                                 &peer),
            0);
  EXPECT_EQ(peer, cmd_ziplist_to_string("p.zip", nullptr));
  // A decoded name meets the same safety test.
  orvtest::write_file("u.zip", make_zip({entry("\x82/../x.txt", 0, 0)}));
  EXPECT_FALSE(unzip("u.zip", "u"));
  EXPECT_FALSE(fs::exists("u"));
}

TEST_F(ZipReader, ArchivesOfOtherWriters) {
  ASSERT_TRUE(orvtest::have_program("zip")) << "scripts/install-deps installs zip";
  fs::create_directories("src/sub/deeper");
  orvtest::write_file("src/text.txt", std::string(20000, 't') + "end");
  orvtest::write_file("src/sub/empty.txt", "");
  orvtest::write_file("src/sub/deeper/日本語.txt", "こんにちは");
  ASSERT_EQ(orvtest::run_command("cd src && zip -q -r ../byzip.zip . 2>&1"), 0);
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 -c \"import zipfile,os\n"
                                 "with zipfile.ZipFile('bypy.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
                                 "  for d,_,fs in os.walk('src'):\n"
                                 "    for f in fs:\n"
                                 "      p=os.path.join(d,f); z.write(p, os.path.relpath(p,'src'))\n\""),
            0);
  for (const char* archive : {"byzip.zip", "bypy.zip"}) {
    SCOPED_TRACE(archive);
    std::string dest = std::string("out_") + archive;
    ASSERT_TRUE(unzip(archive, dest.c_str()));
    std::string diff;
    EXPECT_EQ(orvtest::run_command("diff -r src " + quote(dest) + " 2>&1", &diff), 0) << diff;
  }
}

TEST_F(ZipReader, RoundTripThroughOurWriter) {
  fs::create_directories("tree/空のフォルダ");
  fs::create_directories("tree/写真/2024/夏");
  orvtest::write_file("tree/写真/2024/夏/海.txt", "波の音");
  orvtest::write_file("tree/写真/empty.bin", "");
  orvtest::write_file("tree/readme.md", "# readme\n");
  std::string binary;
  for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>(i * 7));
  orvtest::write_file("tree/写真/2024/blob.bin", binary);
  ziptest::set_string_array("src", {"tree"});
  ASSERT_EQ(cmd_zip("tree.zip", "src"), -1.0);
  std::string out;
  EXPECT_EQ(orvtest::run_command("unzip -t tree.zip 2>&1", &out), 0) << out;
  EXPECT_EQ(orvtest::run_command("/usr/bin/python3 -m zipfile -t tree.zip 2>&1", &out), 0) << out;
  ASSERT_TRUE(unzip("tree.zip", "restored"));
  EXPECT_EQ(orvtest::run_command("diff -r tree restored/tree 2>&1", &out), 0) << out;
  EXPECT_TRUE(fs::is_directory("restored/tree/空のフォルダ"));
}

TEST_F(ZipReaderDeath, ZiplistFailuresAreFatal) {
  orvtest::write_file("junk.zip", std::string(100, 'j'));
  EXPECT_EXIT(cmd_ziplist_to_hash("h", "junk.zip", nullptr), ::testing::ExitedWithCode(1),
              orvtest::exact("ZIPLIST failed: EOCD not found / 【ZIP処理エラー】EOCD not found"));
  EXPECT_EXIT(cmd_ziplist_to_array("a", "junk.zip", nullptr), ::testing::ExitedWithCode(1),
              orvtest::exact("ZIPLIST failed: EOCD not found / 【ZIP処理エラー】EOCD not found"));
  EXPECT_EXIT(zip_raise_error(nullptr, nullptr), ::testing::ExitedWithCode(1),
              orvtest::exact("ZIP failed: unknown error / 【ZIP処理エラー】処理に失敗しました。"));
  // The text form is a short temporary: 8192 bytes of names or more stop the program.
  std::vector<RawEntry> many;
  for (int i = 0; i < 100; ++i) many.push_back({std::string(81, 'n') + std::to_string(i + 100), ""});
  orvtest::write_file("long.zip", make_zip(many));
  EXPECT_EXIT(cmd_ziplist_to_string("long.zip", nullptr), ::testing::ExitedWithCode(1), "Temporary string too long");
  many.erase(many.begin() + 96, many.end());  // 96 * 85 - 1 = 8159 bytes: fits
  orvtest::write_file("fits.zip", make_zip(many));
  EXPECT_EQ(listed("fits.zip").size(), 96u);
}

TEST_F(ZipReader, JoiningOutputPaths) {
  const struct {
    const char* base;
    const char* name;
    const char* joined;
  } cases[] = {
      {nullptr, "a.txt", "a.txt"}, {"", "a.txt", "a.txt"},        {".", "a.txt", "a.txt"},
      {"out", "a.txt", "out/a.txt"}, {"out/", "a.txt", "out/a.txt"}, {"out\\", "a.txt", "out\\a.txt"},
  };
  for (const auto& c : cases) {
    char* j = zip_join_base_dir(c.base, c.name);
    ASSERT_TRUE(j);
    EXPECT_STREQ(j, c.joined);
    mem_free(j);
  }
  EXPECT_EQ(zip_join_base_dir(std::string(8000, 'd').c_str(), std::string(200, 'n').c_str()), nullptr);
}
