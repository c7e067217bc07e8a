/*
 * Finds the version resource in a PE image, looks up blocks inside it and builds such resources.
 * PeImage does the finding through a read callback, so a file on disk and an image in memory share
 * one parser: headers first, then the resource directories, then the block itself. Lookups work on
 * the extracted bytes: FindBlock walks down a path of keys, with ReadBlock checking each block
 * against the end of its parent. BuildVersionResource goes the other way and nests finished blocks
 * from the inside out, with the same layout and padding that ReadBlock expects.
 */
#include "platform/version_resource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "tarnbeck/text.h"

namespace tarnbeck::platform {
namespace {

// Reads `size` bytes at `offset` of the file into `out`; false when they are not all there.
using ReadAt = std::function<bool(uint64_t offset, size_t size, std::vector<uint8_t>& out)>;

constexpr uint32_t kResourceTypeVersion = 16;  // RT_VERSION
constexpr size_t kMaxSections = 96;            // the loader's limit
constexpr size_t kMaxResourceEntries = 4096;   // far more than any real directory has
constexpr size_t kMaxVersionBytes = 0x10000;   // VS_VERSIONINFO states its length in 16 bits

// Little-endian reads without a bounds check: the caller makes sure that the two (here) or four
// (U32) bytes exist.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is cast before the shift, since as a promoted int a value of 0x80 or more would
  // be shifted into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

struct Section {
  uint32_t virtual_address = 0;
  uint32_t virtual_size = 0;
  uint32_t raw_size = 0;
  uint32_t raw_offset = 0;
};

// Walks a PE image by offsets, seeing it through `read_` alone. ReadHeaders must succeed before
// FindVersion runs, because it fills in the resource table's place and the sections that turn an
// RVA into a file offset. It appends to `sections_`, so an object serves for one VersionResource
// call.
class PeImage {
 public:
  explicit PeImage(ReadAt read) : read_(std::move(read)) {}

  std::optional<std::vector<uint8_t>> VersionResource() {
    if (!ReadHeaders()) return std::nullopt;
    return FindVersion();
  }

 private:
  bool ReadHeaders() {
    std::vector<uint8_t> dos;
    if (!read_(0, 64, dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    const uint64_t pe = U32(dos, 0x3C);
    std::vector<uint8_t> head;
    if (!read_(pe, 24, head) || std::memcmp(head.data(), "PE\0\0", 4) != 0) return false;
    const size_t sections = U16(head, 6);
    const size_t optional_size = U16(head, 20);
    std::vector<uint8_t> optional;
    if (optional_size < 2 || !read_(pe + 24, optional_size, optional)) return false;
    size_t directories = 0;
    switch (U16(optional, 0)) {
      case 0x10B:  // PE32
        // Where the data directories start in the optional header. The four bytes before them hold
        // their number, which is why `directories - 4` is read below.
        directories = 96;
        break;
      case 0x20B:  // PE32+
        directories = 112;
        break;
      default:
        return false;
    }
    // The resource table is data directory 2.
    if (optional_size < directories + 3 * 8 || U32(optional, directories - 4) < 3) return false;
    // Each directory takes 8 bytes, an RVA and a size, so number 2 starts 16 bytes in: at 112 of a
    // PE32 optional header, at 128 of a PE32+ one.
    resource_rva_ = U32(optional, directories + 16);
    resource_size_ = U32(optional, directories + 20);
    if (resource_rva_ == 0 || resource_size_ == 0) return false;
    if (sections == 0 || sections > kMaxSections) return false;
    std::vector<uint8_t> table;
    if (!read_(pe + 24 + optional_size, sections * 40, table)) return false;
    for (size_t i = 0; i < sections; ++i) {
      const size_t at = i * 40;
      sections_.push_back(Section{U32(table, at + 12), U32(table, at + 8), U32(table, at + 16), U32(table, at + 20)});
    }
    return true;
  }

  // Reads `size` bytes at an RVA; they must lie in one section's raw data.
  bool ReadRva(uint64_t rva, size_t size, std::vector<uint8_t>& out) const {
    for (const Section& section : sections_) {
      const uint64_t start = section.virtual_address;
      // The larger size decides which section owns the address. With a virtual size of 0x1000 and
      // a raw size of 0x200, an address 0x300 into the section belongs to it but is refused below,
      // as the file holds no bytes for it.
      const uint64_t extent = std::max(section.virtual_size, section.raw_size);
      if (rva < start || rva - start >= extent) continue;
      const uint64_t into = rva - start;
      if (into + size > section.raw_size) return false;
      return read_(section.raw_offset + into, size, out);
    }
    return false;
  }

  // Reads `size` bytes at `offset` into the resource table.
  bool ReadResource(uint64_t offset, size_t size, std::vector<uint8_t>& out) const {
    // Offsets come as 64-bit numbers, so a 32-bit offset from the file plus a size cannot wrap
    // round and pass this check.
    if (offset + size > resource_size_) return false;
    return ReadRva(resource_rva_ + offset, size, out);
  }

  // The entries of the directory at `offset`: (name or id, offset to data) pairs.
  bool Directory(uint32_t offset, std::vector<std::pair<uint32_t, uint32_t>>& entries) const {
    std::vector<uint8_t> header;
    if (!ReadResource(offset, 16, header)) return false;
    const size_t named = U16(header, 12);
    const size_t ids = U16(header, 14);
    // Both counts come from the file; the limit keeps the next read to 4096 * 8 bytes, 32 KiB.
    if (named + ids > kMaxResourceEntries) return false;
    std::vector<uint8_t> raw;
    if (!ReadResource(uint64_t{offset} + 16, (named + ids) * 8, raw)) return false;
    entries.clear();
    for (size_t i = 0; i < named + ids; ++i) {
      entries.emplace_back(U32(raw, i * 8), U32(raw, i * 8 + 4));
    }
    return true;
  }

  std::optional<std::vector<uint8_t>> FindVersion() const {
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    if (!Directory(0, entries)) return std::nullopt;
    uint32_t next = 0;
    bool found = false;
    for (const auto& [name, data] : entries) {
      if (name == kResourceTypeVersion) {  // an id, not a name (the high bit is clear)
        next = data;
        found = true;
        break;
      }
    }
    // Below the type: the first name, then the first language, each a subdirectory.
    for (int level = 0; level < 2; ++level) {
      // A set high bit marks a subdirectory and the other 31 bits are its offset in the resource
      // table: 0x80000018 is the directory at 0x18.
      if (!found || (next & 0x80000000u) == 0) return std::nullopt;
      if (!Directory(next & 0x7FFFFFFFu, entries) || entries.empty()) return std::nullopt;
      next = entries.front().second;
    }
    // Below the language there must be a data entry, not one more directory.
    if ((next & 0x80000000u) != 0) return std::nullopt;
    std::vector<uint8_t> data_entry;
    if (!ReadResource(next, 16, data_entry)) return std::nullopt;
    // Unlike the directory offsets, this is an RVA of the image, so the block is read with ReadRva
    // and not ReadResource.
    const uint32_t rva = U32(data_entry, 0);
    // Cutting the size loses nothing of the block, whose 16-bit length is at most 65535.
    const size_t size = std::min<size_t>(U32(data_entry, 4), kMaxVersionBytes);
    std::vector<uint8_t> block;
    if (size < 6 || !ReadRva(rva, size, block)) return std::nullopt;
    // The block's own length, and its key.
    const size_t length = U16(block, 0);
    if (length < 6 || length > block.size()) return std::nullopt;
    block.resize(length);
    static constexpr char16_t kKey[] = u"VS_VERSION_INFO";
    const size_t key_bytes = sizeof(kKey);  // with its zero
    // The key takes 32 bytes, 15 characters and the zero, so a block shorter than 38 bytes is
    // refused before the comparison reads it.
    if (6 + key_bytes > length) return std::nullopt;
    for (size_t i = 0; i < key_bytes / 2; ++i) {
      if (U16(block, 6 + 2 * i) != kKey[i]) return std::nullopt;
    }
    return block;
  }

  ReadAt read_;
  uint32_t resource_rva_ = 0;
  uint32_t resource_size_ = 0;
  std::vector<Section> sections_;
};

// ---------------------------------------------------------------------------------------------------
// Blocks of a version resource: wLength, wValueLength, wType, a zero-ended UTF-16 key, padding to
// 32 bits, the value, padding, the children. Offsets below are from the resource's start.

struct Block {
  size_t end = 0;  // after the block (its wLength, within its parent)
  std::u16string key;
  size_t value = 0;
  size_t value_size = 0;  // bytes, kept within the block
  bool is_text = false;
  size_t children = 0;  // first child, <= end
};

// Rounds up to a multiple of four: 38 becomes 40, and 40 stays.
constexpr size_t Align4(size_t offset) { return (offset + 3) & ~size_t{3}; }

// The block at `at`, which must end by `limit`.
std::optional<Block> ReadBlock(std::span<const uint8_t> r, size_t at, size_t limit) {
  if (at > limit || limit - at < 6) return std::nullopt;
  auto u16 = [&](size_t offset) { return static_cast<uint16_t>(r[offset] | r[offset + 1] << 8); };
  const size_t length = u16(at);
  // The minimum of 6 also keeps the loops over children moving, since each step goes on from the
  // end of the child just read.
  if (length < 6 || length > limit - at) return std::nullopt;
  Block block;
  block.end = at + length;
  const size_t value_length = u16(at + 2);
  block.is_text = u16(at + 4) == 1;
  size_t offset = at + 6;
  for (;;) {
    if (offset + 2 > block.end) return std::nullopt;  // the key has no zero
    char16_t c = u16(offset);
    offset += 2;
    if (c == 0) break;
    block.key += c;
  }
  // The padding may reach past a block that ends with its key, hence the limit. In the root the
  // key ends at 38 and the value starts at 40.
  block.value = std::min(Align4(offset), block.end);
  // Text lengths count characters; some compilers write bytes, so keep within the block either way.
  const size_t value_bytes = block.is_text ? value_length * 2 : value_length;
  block.value_size = std::min(value_bytes, block.end - block.value);
  // With a value cut off at the block's end this equals `end`, and the block has no children.
  block.children = std::min(Align4(block.value + block.value_size), block.end);
  return block;
}

// Goes down one level per turn and returns the block reached when the path is used up. For
// "\VarFileInfo\Translation" the first turn searches the root's children, the second those of
// VarFileInfo, and the third finds an empty path. An empty path or "\" gives the root.
std::optional<Block> FindBlock(std::span<const uint8_t> resource, std::u16string_view path) {
  std::optional<Block> block = ReadBlock(resource, 0, resource.size());
  while (block) {
    while (!path.empty() && path.front() == u'\\') path.remove_prefix(1);
    if (path.empty()) return block;
    size_t slash = path.find(u'\\');
    std::u16string_view name = path.substr(0, slash);
    // The rest keeps its leading backslash, which the next turn strips; several in a row count as
    // one.
    path = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash);
    std::optional<Block> found;
    for (size_t at = block->children; at < block->end;) {
      std::optional<Block> child = ReadBlock(resource, at, block->end);
      // Without a valid length there is no telling where the next child starts, so the search of
      // this level ends.
      if (!child) break;
      if (EqualsIgnoreAsciiCase(child->key, name)) {
        found = std::move(child);
        break;
      }
      at = Align4(child->end);
    }
    // No match leaves `block` empty, which ends the outer loop.
    block = std::move(found);
  }
  return std::nullopt;
}

// Builder helpers.
void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, static_cast<uint16_t>(value));
  Put16(out, static_cast<uint16_t>(value >> 16));
}
void Pad4(std::vector<uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// A block with `value` (text when `is_text`, then `value_units` counts characters) and the already
// built `children`, each padded.
std::vector<uint8_t> MakeBlock(std::u16string_view key, const std::vector<uint8_t>& value, uint16_t value_units,
                               bool is_text, const std::vector<std::vector<uint8_t>>& children) {
  std::vector<uint8_t> out;
  // Room for the length, which is filled in at the end when the size is known.
  Put16(out, 0);
  Put16(out, value_units);
  Put16(out, is_text ? 1 : 0);
  for (char16_t c : key) Put16(out, c);
  Put16(out, 0);
  Pad4(out);
  out.insert(out.end(), value.begin(), value.end());
  for (const auto& child : children) {
    // Padding goes before a child and not after the last one, so it counts in this block's length
    // but not in the child's. Since each child starts at a multiple of four, the alignment inside
    // it still holds in the parent.
    Pad4(out);
    out.insert(out.end(), child.begin(), child.end());
  }
  out[0] = static_cast<uint8_t>(out.size());
  out[1] = static_cast<uint8_t>(out.size() >> 8);
  return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadVersionResource(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  const uint64_t file_size = static_cast<uint64_t>(info.st_size);
  PeImage image([fd, file_size](uint64_t offset, size_t size, std::vector<uint8_t>& out) {
    // Compares with the bytes left rather than adding, since `offset + size` could wrap round.
    if (offset > file_size || size > file_size - offset) return false;
    out.resize(size);
    size_t done = 0;
    while (done < size) {
      ssize_t got = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      // Zero means the file ended before the size that fstat gave, and counts as a failure like an
      // error does.
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  });
  // The callback reads through `fd`, so the file is closed after this call.
  std::optional<std::vector<uint8_t>> resource = image.VersionResource();
  ::close(fd);
  return resource;
}

std::optional<std::vector<uint8_t>> ExtractVersionResource(std::span<const uint8_t> data) {
  PeImage image([data](uint64_t offset, size_t size, std::vector<uint8_t>& out) {
    if (offset > data.size() || size > data.size() - offset) return false;
    out.assign(data.begin() + static_cast<ptrdiff_t>(offset), data.begin() + static_cast<ptrdiff_t>(offset + size));
    return true;
  });
  return image.VersionResource();
}

std::optional<VersionValue> VerQueryValue(std::span<const uint8_t> resource, std::u16string_view sub_block) {
  std::optional<Block> block = FindBlock(resource, sub_block);
  if (!block) return std::nullopt;
  // The bytes are a view into `resource`, not a copy, and are valid as long as the caller keeps
  // it.
  return VersionValue{resource.subspan(block->value, block->value_size), block->is_text};
}

std::vector<std::u16string> VersionChildKeys(std::span<const uint8_t> resource, std::u16string_view sub_block) {
  std::vector<std::u16string> keys;
  std::optional<Block> block = FindBlock(resource, sub_block);
  if (!block) return keys;
  for (size_t at = block->children; at < block->end;) {
    std::optional<Block> child = ReadBlock(resource, at, block->end);
    // Stops at a malformed child and returns the keys gathered so far.
    if (!child) break;
    keys.push_back(child->key);
    at = Align4(child->end);
  }
  return keys;
}

std::u16string StringTableKey(uint16_t language, uint16_t code_page) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  const uint32_t key = static_cast<uint32_t>(language) << 16 | code_page;
  std::u16string text;
  // Takes four bits at a time from the top: language 0x0409 and code page 1200 (0x04B0) give
  // "040904B0".
  for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(key >> shift) & 0xF];
  return text;
}

std::u16string VersionText(const VersionValue& value) {
  std::u16string text;
  // `i + 1` leaves out an odd last byte, which is half a character.
  for (size_t i = 0; i + 1 < value.bytes.size(); i += 2) {
    char16_t c = static_cast<char16_t>(value.bytes[i] | value.bytes[i + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  return text;
}

std::vector<uint8_t> BuildVersionResource(const uint16_t file_version[4], uint16_t language, uint16_t code_page,
                                          const std::vector<std::pair<std::u16string, std::u16string>>& strings) {
  std::vector<uint8_t> fixed;
  Put32(fixed, 0xFEEF04BD);  // signature
  Put32(fixed, 0x00010000);  // structure version
  const uint32_t ms = static_cast<uint32_t>(file_version[0]) << 16 | file_version[1];
  const uint32_t ls = static_cast<uint32_t>(file_version[2]) << 16 | file_version[3];
  Put32(fixed, ms);          // file version
  Put32(fixed, ls);
  Put32(fixed, ms);          // product version
  Put32(fixed, ls);
  Put32(fixed, 0x3F);        // flags mask
  Put32(fixed, 0);           // flags
  Put32(fixed, 0x00040004);  // NT, Windows32
  Put32(fixed, 2);           // a DLL
  Put32(fixed, 0);           // subtype
  Put32(fixed, 0);           // date
  Put32(fixed, 0);

  std::vector<std::vector<uint8_t>> texts;
  for (const auto& [name, text] : strings) {
    std::vector<uint8_t> value;
    for (char16_t c : text) Put16(value, c);
    Put16(value, 0);
    // The length counts characters with the closing zero: "1.0" has 4, stored in 8 bytes.
    texts.push_back(MakeBlock(name, value, static_cast<uint16_t>(text.size() + 1), true, {}));
  }
  // From here on each block is built before its parent, because MakeBlock copies finished
  // children.
  std::vector<uint8_t> table = MakeBlock(StringTableKey(language, code_page), {}, 0, true, texts);
  std::vector<uint8_t> string_info = MakeBlock(u"StringFileInfo", {}, 0, true, {table});
  std::vector<uint8_t> translation;
  Put16(translation, language);
  Put16(translation, code_page);
  // Binary, so the length counts bytes: two 16-bit numbers make 4.
  std::vector<uint8_t> var = MakeBlock(u"Translation", translation, 4, false, {});
  std::vector<uint8_t> var_info = MakeBlock(u"VarFileInfo", {}, 0, true, {var});
  return MakeBlock(u"VS_VERSION_INFO", fixed, static_cast<uint16_t>(fixed.size()), false, {string_info, var_info});
}

}  // namespace tarnbeck::platform
