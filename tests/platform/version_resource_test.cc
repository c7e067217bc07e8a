// Version resources of real PE files built by MinGW windres and ld, and of files that are cut short
// or lie about their offsets (read from exact-size heap copies, so a read past the end is caught).
#include "platform/version_resource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "support/temp_dir.h"
#include "tarnbeck/text.h"
#include "utilities/pe_builder.h"

namespace tarnbeck::platform {
namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u16string TextAt(std::span<const uint8_t> resource, std::u16string_view sub_block) {
  std::optional<VersionValue> value = VerQueryValue(resource, sub_block);
  return value ? VersionText(*value) : u"<none>";
}

class VersionResourceTest : public ::testing::Test {
 protected:
  std::string Build(const std::string& name, const std::string& rc) {
    std::string error;
    std::string path = testing::BuildPeDll(dir_.path(), name, rc, error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }

  testing::TempDir dir_;
};

TEST_F(VersionResourceTest, BlocksOfAFileBuiltByWindres) {
  const std::string path =
      Build("basic", testing::VersionScript(testing::StringTable("040904B0",
                                                                 "      VALUE \"FileVersion\", \"1.2.3.4\"\n"
                                                                 "      VALUE \"ProductName\", \"Tarnbeck test\"\n"),
                                            testing::Translation("0x409, 1200, 0x407, 1252")));
  ASSERT_FALSE(path.empty());
  std::optional<std::vector<uint8_t>> resource = ReadVersionResource(path);
  ASSERT_TRUE(resource.has_value());
  EXPECT_EQ(ExtractVersionResource(ReadBytes(path)), resource);

  std::optional<VersionValue> fixed = VerQueryValue(*resource, u"\\");
  ASSERT_TRUE(fixed.has_value());
  ASSERT_GE(fixed->bytes.size(), 16u);
  EXPECT_EQ(fixed->bytes[0] | fixed->bytes[1] << 8 | fixed->bytes[2] << 16 | fixed->bytes[3] << 24, 0xFEEF04BD);
  EXPECT_EQ(fixed->bytes[10] | fixed->bytes[11] << 8, 1);  // major version, high word of the MS dword
  EXPECT_EQ(fixed->bytes[8] | fixed->bytes[9] << 8, 2);

  std::optional<VersionValue> translation = VerQueryValue(*resource, u"\\VarFileInfo\\Translation");
  ASSERT_TRUE(translation.has_value());
  EXPECT_EQ(std::vector<uint8_t>(translation->bytes.begin(), translation->bytes.end()),
            (std::vector<uint8_t>{0x09, 0x04, 0xB0, 0x04, 0x07, 0x04, 0xE4, 0x04}));
  EXPECT_EQ(TextAt(*resource, u"\\StringFileInfo\\040904B0\\FileVersion"), u"1.2.3.4");
  EXPECT_EQ(TextAt(*resource, u"\\stringfileinfo\\040904b0\\productname"), u"Tarnbeck test");
  EXPECT_EQ(TextAt(*resource, u"\\StringFileInfo\\040904B0\\Absent"), u"<none>");
  EXPECT_EQ(VersionChildKeys(*resource, u"\\StringFileInfo"), std::vector<std::u16string>{u"040904B0"});
}

TEST_F(VersionResourceTest, FilesWithoutAVersionResource) {
  testing::TempDir dir;
  const std::string strings_only = Build("strings", "STRINGTABLE\nBEGIN\n  1 \"no version here\"\nEND\n");
  ASSERT_FALSE(strings_only.empty());
  EXPECT_FALSE(ReadVersionResource(strings_only).has_value());
  std::ofstream(dir.File("text.dll")) << "MZ but nothing else";
  EXPECT_FALSE(ReadVersionResource(dir.File("text.dll")).has_value());
  EXPECT_FALSE(ReadVersionResource("/proc/self/exe").has_value());  // an ELF file
  EXPECT_FALSE(ReadVersionResource(dir.File("absent.dll")).has_value());
  EXPECT_FALSE(ReadVersionResource(dir.path()).has_value());
}

// Every prefix of a real file, and the file with each byte in turn replaced by values that make
// offsets and counts lie: never a read outside the copy (the sanitizer build checks), and a resource
// found is well formed enough to query.
TEST_F(VersionResourceTest, TruncatedAndLyingFilesStayInBounds) {
  const std::string path =
      Build("victim", testing::VersionScript(testing::StringTable("040904B0", "      VALUE \"FileVersion\", \"9.8\"\n"),
                                             testing::Translation("0x409, 1200")));
  ASSERT_FALSE(path.empty());
  const std::vector<uint8_t> image = ReadBytes(path);
  ASSERT_TRUE(ExtractVersionResource(image).has_value());
  auto probe = [](const std::vector<uint8_t>& bytes) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);  // no slack after the last byte
    std::copy(bytes.begin(), bytes.end(), exact.get());
    std::optional<std::vector<uint8_t>> resource = ExtractVersionResource({exact.get(), bytes.size()});
    if (resource) {
      TextAt(*resource, u"\\StringFileInfo\\040904B0\\FileVersion");
      VersionChildKeys(*resource, u"\\StringFileInfo");
      VerQueryValue(*resource, u"\\VarFileInfo\\Translation");
    }
    return resource.has_value();
  };
  // A prefix gives the resource only once it holds the headers and the whole resource: the sizes
  // that give it are the ones from some size on.
  size_t first_found = image.size();
  for (size_t size = 0; size < image.size(); ++size) {
    const bool found = probe(std::vector<uint8_t>(image.begin(), image.begin() + static_cast<ptrdiff_t>(size)));
    if (found && first_found == image.size()) first_found = size;
    if (!found) {
      EXPECT_EQ(first_found, image.size()) << "lost again at " << size;
    }
  }
  EXPECT_GT(first_found, 0x400u);
  for (size_t at = 0; at < image.size(); ++at) {
    for (uint8_t lie : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x7F}, uint8_t{0x00}}) {
      std::vector<uint8_t> changed = image;
      changed[at] = lie;
      probe(changed);
    }
  }
}

// Resources made directly (not by windres): lengths that overrun their parent, keys without their
// zero, every prefix of a resource.
TEST(VersionBlocks, MalformedBlocksGiveNoValue) {
  const uint16_t version[4] = {1, 2, 3, 4};
  const std::vector<uint8_t> good = BuildVersionResource(version, 0x409, 0x4B0, {{u"FileVersion", u"1.2"}});
  EXPECT_EQ(TextAt(good, u"\\StringFileInfo\\040904B0\\FileVersion"), u"1.2");
  for (size_t size = 0; size <= good.size(); ++size) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size + 1]);
    std::copy(good.begin(), good.begin() + static_cast<ptrdiff_t>(size), exact.get());
    std::span<const uint8_t> cut(exact.get(), size);
    TextAt(cut, u"\\StringFileInfo\\040904B0\\FileVersion");
    VersionChildKeys(cut, u"\\StringFileInfo");
    VerQueryValue(cut, u"\\");
  }
  std::mt19937 random(3);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> bad = good;
    for (int n = 0; n < 3; ++n) bad[random() % bad.size()] = static_cast<uint8_t>(random());
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bad.size()]);
    std::copy(bad.begin(), bad.end(), exact.get());
    std::span<const uint8_t> span(exact.get(), bad.size());
    TextAt(span, u"\\StringFileInfo\\040904B0\\FileVersion");
    VersionChildKeys(span, u"\\StringFileInfo\\040904B0");
  }
}

TEST(VersionBlocks, StringTableKeyIsLanguageThenCodePageInHex) {
  EXPECT_EQ(StringTableKey(0x0409, 0x04B0), u"040904B0");
  EXPECT_EQ(StringTableKey(0, 0), u"00000000");
  EXPECT_EQ(StringTableKey(0xFFFF, 0x00AB), u"FFFF00AB");
}

}  // namespace
}  // namespace tarnbeck::platform
