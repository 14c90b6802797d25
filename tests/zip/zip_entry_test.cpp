// The entry reader every ZIP reader shares: each failure kind over hand-made archives in
// memory (a wrong CRC-32 and an encrypted entry among them), the one size limit at and past
// its bound, and the open-file stream (UNZIP's way) giving the bytes the in-memory read
// gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/core/memory.h"
#include "runtime/zip/zip_entry.h"
#include "zip/zip_testing.h"

using ziptest::central_header;
using ziptest::make_zip;
using ziptest::RawEntry;

namespace {

struct Read {
  ZipEntryFailure failure;
  std::string bytes;
};

// Reads one entry and checks what holds for each call: a returned buffer has a zero byte just past
// count and is released here, and a null return leaves count at 0.
Read read_entry(const std::string& archive, const char* name,
                ZipOversized oversized = ZipOversized::kEndsLookup) {
  // Starts at a value other than 0, so the check after a null return shows that the reader wrote
  // count itself.
  size_t count = 7;
  ZipEntryFailure failure = kZipEntryOk;
  unsigned char* bytes = zip_entry_read(reinterpret_cast<const unsigned char*>(archive.data()), archive.size(), name,
                                        oversized, &count, &failure);
  Read r{failure, ""};
  if (bytes) {
    EXPECT_EQ(bytes[count], 0);
    r.bytes.assign(reinterpret_cast<char*>(bytes), count);
    mem_free(bytes);
  } else {
    EXPECT_EQ(count, 0u);
  }
  return r;
}

// The context is the std::string that collects the output; true tells the stream to go on.
bool append_sink(void* context, const unsigned char* bytes, size_t length) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), length);
  return true;
}

bool refusing_sink(void*, const unsigned char*, size_t) { return false; }

}  // namespace

TEST(ZipEntry, FailureKinds) {
  const std::string body(5000, 'q');
  const std::string packed = ziptest::raw_deflate(body);
  // The order matters below: with the record of packed.txt damaged, stored.txt is still found
  // before it, while the search for empty has to cross it.
  const std::string good = make_zip({{"stored.txt", "plain", 0}, {"packed.txt", body, 8}, {"empty", ""}});
  std::string badCentral = good;
  badCentral[central_header(good, "packed.txt")] = 'X';
  std::string badLocal = good;
  // Offset 0 is the signature of the first local header, that of stored.txt; the directory stays
  // intact, so the entry is found and fails only when its local header is read.
  badLocal[0] = 'X';
  RawEntry encrypted{"e", "ciphertext", 8};
  encrypted.flags = kZipFlagEncrypted;
  RawEntry encryptedLocal{"e", "ciphertext", 0};
  std::string localOnly = make_zip({encryptedLocal});
  // The directory record still says unencrypted, so a reader that looked at it alone would return
  // the ciphertext.
  localOnly[6] = 1;  // the local header's flags alone
  std::string pastEnd = make_zip({{"a", "abc"}});
  // Offset 20 of a central record is the compressed size. The archive is 30+1+3 bytes of entry,
  // 46+1 of directory and 22 of end record, 103 in all; data starting at 31 with a claimed length
  // of 103 would end at 134.
  ziptest::put32(pastEnd, central_header(pastEnd, "a") + 20, static_cast<uint32_t>(pastEnd.size()));
  // The declared size is an upper limit, not an exact length: 5000 bytes declared as 4999
  // overflow, declared as 9000 they pass. The "too short" archive has 21 bytes, one less than an
  // end record.
  const struct Case {
    const char* label;
    std::string archive;
    const char* name;
    ZipEntryFailure failure;
    std::string bytes;
  } cases[] = {
      {"stored", good, "stored.txt", kZipEntryOk, "plain"},
      {"deflated", good, "packed.txt", kZipEntryOk, body},
      {"empty entry", good, "empty", kZipEntryOk, ""},
      {"names are exact", good, "STORED.TXT", kZipEntryMissing, ""},
      {"no name", good, "", kZipEntryMissing, ""},
      {"no end record", good.substr(0, good.size() - 1), "stored.txt", kZipEntryNoDirectory, ""},
      {"too short", good.substr(0, 21), "stored.txt", kZipEntryNoDirectory, ""},
      {"damaged record before it", badCentral, "empty", kZipEntryDamaged, ""},
      {"records before the damage", badCentral, "stored.txt", kZipEntryOk, "plain"},
      {"local signature", badLocal, "stored.txt", kZipEntryLocalHeader, ""},
      {"data past the end", pastEnd, "a", kZipEntryDataRange, ""},
      {"method", make_zip({{"m", "x", 12}}), "m", kZipEntryMethod, ""},
      {"corrupt deflate", make_zip({{"c", "new", 8, 0, -1, -1, "\xFF\xFF\xFF\xFF"}}), "c", kZipEntryCorrupt, ""},
      {"truncated deflate", make_zip({{"t", body, 8, 0, -1, -1, packed.substr(0, packed.size() / 2)}}), "t",
       kZipEntryCorrupt, ""},
      {"inflates past its declared size", make_zip({{"d", body, 8, 0, 4999}}), "d", kZipEntryOverflow, ""},
      {"declared larger than it inflates", make_zip({{"d", body, 8, 0, 9000}}), "d", kZipEntryOk, body},
      {"stored, wrong CRC-32", make_zip({{"s", "stored", 0, 0, -1, 0x12345678}}), "s", kZipEntryCrc, ""},
      {"deflated, wrong CRC-32", make_zip({{"d", body, 8, 0, -1, ziptest::crc_of(body) ^ 0x80}}), "d", kZipEntryCrc,
       ""},
      {"empty, CRC-32 not 0", make_zip({{"z", "", 0, 0, -1, 1}}), "z", kZipEntryCrc, ""},
      {"encrypted", make_zip({encrypted}), "e", kZipEntryEncrypted, ""},
      {"encrypted by its local header", localOnly, "e", kZipEntryEncrypted, ""},
  };
  for (const Case& c : cases) {
    Read r = read_entry(c.archive, c.name);
    EXPECT_EQ(r.failure, c.failure) << c.label;
    EXPECT_EQ(r.bytes, c.bytes) << c.label;
  }
  ZipEntryFailure failure = kZipEntryOk;
  // A null count is accepted, and no archive at all is reported like one without an end record.
  EXPECT_EQ(zip_entry_read(nullptr, 0, "a", ZipOversized::kEndsLookup, nullptr, &failure), nullptr);
  EXPECT_EQ(failure, kZipEntryNoDirectory);
}

TEST(ZipEntry, OneSizeLimitEndingTheLookupOrRefusingItsEntry) {
  const std::string archive = make_zip({{"first", "1"}, {"second", "2"}, {"third", "3"}});
  constexpr ZipOversized kEnds = ZipOversized::kEndsLookup, kOwn = ZipOversized::kRefusesItsEntry;
  for (size_t field : {20u, 24u}) {  // compressed, inflated
    std::string at = archive;
    // Only the directory's claim changes; second still holds one byte. So the accepted limit is
    // shown by finding third behind it, not by reading second.
    ziptest::put32(at, central_header(archive, "second") + field, kZipEntryMaxBytes);
    std::string past = archive;
    ziptest::put32(past, central_header(archive, "second") + field, kZipEntryMaxBytes + 1);
    for (ZipOversized rule : {kEnds, kOwn}) {
      EXPECT_EQ(read_entry(at, "third", rule).bytes, "3") << field;  // the limit itself passes
      EXPECT_EQ(read_entry(past, "first", rule).bytes, "1") << field;
      EXPECT_EQ(read_entry(past, "second", rule).failure, kZipEntryTooLarge) << field;
    }
    // The oversized record is that of second, yet the search for third reports it, because the
    // scan stops there.
    EXPECT_EQ(read_entry(past, "third", kEnds).failure, kZipEntryTooLarge) << field;
    EXPECT_EQ(read_entry(past, "third", kOwn).bytes, "3") << field;  // a large member passed over
  }
}

TEST(ZipEntry, OpenFileStreamsWhatMemoryReads) {
  std::string body;
  for (int i = 0; i < 300000; ++i) body.push_back(static_cast<char>('a' + (i * 7 + i / 13) % 26));
  const std::string archive = make_zip({{"s", body, 0}, {"d", body, 8}});
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(archive.data(), 1, archive.size(), file), archive.size());
  // One archive has an open file and no bytes, the other bytes and no file. Nothing rewinds the
  // file after the write, so each stream call has to position it itself.
  const ZipArchive onDisk{nullptr, file, "test.zip", "UNZIP", archive.size()};
  const ZipArchive inMemory{reinterpret_cast<const unsigned char*>(archive.data()), nullptr, nullptr, nullptr,
                            archive.size()};
  for (const char* name : {"s", "d"}) {
    ZipRecord record{};
    // One record, found in memory, serves both sources, as its offsets count from the start of the
    // same archive.
    ASSERT_EQ(zip_find_record(inMemory.bytes, archive.size(), name, ZipOversized::kEndsLookup, &record), kZipEntryOk);
    for (const ZipArchive* source : {&onDisk, &inMemory}) {
      ZipEntryData data{};
      ASSERT_EQ(zip_entry_locate(*source, record, &data), kZipEntryOk);
      std::string out;
      EXPECT_EQ(zip_entry_stream(*source, data, body.size(), append_sink, &out), kZipEntryOk) << name;
      EXPECT_EQ(out, body) << name;
      if (record.method == 8) {
        out.clear();
        EXPECT_EQ(zip_entry_stream(*source, data, body.size() - 1, append_sink, &out), kZipEntryOverflow);
        // Output may reach the sink before the limit is hit, but at most 299999 of the 300000
        // bytes.
        EXPECT_LE(out.size(), body.size() - 1);
      }
      EXPECT_EQ(zip_entry_stream(*source, data, body.size(), refusing_sink, nullptr), kZipEntrySinkFailed) << name;
      // The whole output is checked against the CRC-32 once the sink has had it.
      ZipEntryData wrong = data;
      // A mismatch is known only after all 300000 bytes were handed over, so a caller has to be
      // able to discard what its sink took.
      wrong.crc32 ^= 1;
      out.clear();
      EXPECT_EQ(zip_entry_stream(*source, wrong, body.size(), append_sink, &out), kZipEntryCrc) << name;
      EXPECT_EQ(out, body) << name;
    }
  }
  std::fclose(file);
}
