// Private folders and link-safe opens: a folder is used only when it is a real folder of
// ours that no one else may write, a read never goes through a link, and links are made
// only where nothing has the name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "runtime/platform/files.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(PlatPrivateFiles, OwnedPrivateFolder) {
  orvtest::ScopedWorkDir dir;
  EXPECT_EQ(plat_make_owned_private_dir("fresh"), 1);
  struct stat st;
  ASSERT_EQ(stat("fresh", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(plat_make_owned_private_dir("fresh"), 1);  // an existing one of ours is fine

  struct Case {
    const char* name;
    mode_t mode;
  } open_ones[] = {{"group_writable", 0770}, {"world_writable", 0777}, {"sticky_world", 01777}};
  for (const Case& c : open_ones) {
    ASSERT_EQ(mkdir(c.name, 0700), 0);
    ASSERT_EQ(chmod(c.name, c.mode), 0);
    EXPECT_EQ(plat_make_owned_private_dir(c.name), 0) << c.name;
  }
  ASSERT_EQ(mkdir("target", 0700), 0);
  fs::create_directory_symlink("target", "link");
  EXPECT_EQ(plat_make_owned_private_dir("link"), 0);
  orvtest::write_file("file", "x");
  EXPECT_EQ(plat_make_owned_private_dir("file"), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir("theirs", 0700), 0);
    ASSERT_EQ(chown("theirs", 65534, 65534), 0);
    EXPECT_EQ(plat_make_owned_private_dir("theirs"), 0);
  }
  EXPECT_EQ(plat_make_owned_private_dir(""), 0);
  EXPECT_EQ(plat_make_owned_private_dir(nullptr), 0);
}

TEST(PlatPrivateFiles, ReadsNeverFollowALinkAndLinksNeverReplace) {
  orvtest::ScopedWorkDir dir;
  orvtest::write_file("real", "bytes");
  FILE* f = plat_open_read_nofollow("real");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u);
  std::fclose(f);
  EXPECT_EQ(plat_make_symlink("real", "alias"), 0);
  EXPECT_EQ(fs::read_symlink("alias"), "real");
  EXPECT_EQ(plat_open_read_nofollow("alias"), nullptr);
  EXPECT_EQ(plat_open_read_nofollow("."), nullptr);  // not a regular file
  EXPECT_EQ(plat_open_read_nofollow("missing"), nullptr);
  EXPECT_EQ(plat_make_symlink("other", "alias"), -1);  // the name is taken
  EXPECT_EQ(fs::read_symlink("alias"), "real");
  EXPECT_EQ(plat_make_symlink("", "x"), -1);
  EXPECT_EQ(plat_effective_uid(), static_cast<uint32_t>(geteuid()));
}

}  // namespace
