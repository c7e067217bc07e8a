/*
 * Turns a zip archive on disk into a list of named byte strings and packs such a list into a new
 * zip in memory, with libzip handling the format. Read takes the whole file through ReadFile,
 * opens the archive over that buffer, and tests an entry's name and stated size before inflating
 * it into parts_. Find and Put work on that list by exact name, and Archive writes it out in list
 * order without touching the disk. Libzip's handles are plain pointers, so the failure paths
 * release them by hand, except for the archive being read, which a unique_ptr holds.
 */
#include "docengine/package.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::docengine {
namespace {

// A part name that would leave the package when copied out: absolute, a drive, or a ".." step.
bool LeavesPackage(std::string_view name) {
  // front() needs a non-empty name; Read skips empty names before it calls this.
  if (name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':')) return true;
  size_t start = 0;
  // Compares whole steps, cut at either slash: "a/../b" gives "a", then "..", and is refused,
  // while "a..b" is a single step and passes.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// 2000-01-01 00:00 UTC: every entry gets it, so that the output does not depend on the clock.
constexpr time_t kEntryTime = 946684800;
// Deflate's fastest level: a document is written on every request, and the levels above cost several
// times the time for a few per cent of size.
constexpr zip_uint32_t kDeflateLevel = 1;

std::u16string Quoted(const std::string& path) {
  std::u16string quoted = u"'";
  quoted += FromUtf8(path);
  quoted += u'\'';
  return quoted;
}

std::string ReadFile(const std::string& path) {
  // The error_code forms report failure without throwing; any error here, not just a missing file,
  // is raised as not found.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    Raise(err::kFileNotFound, u"the template " + Quoted(path) + u" does not exist");
  }
  if (std::filesystem::is_directory(status)) {
    Raise(err::kPathFileAccess, u"the template " + Quoted(path) + u" is a folder");
  }
  // A size that cannot be told is let through, because the read loop applies the same limit to the
  // bytes it gets.
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxPackageBytes) {
    Raise(err::kInvalidArgument, u"the template " + Quoted(path) + u" is larger than " +
                                     FromUtf8(std::to_string(kMaxPackageBytes >> 20)) + u" MB");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Raise(err::kPathFileAccess,
          u"the template " + Quoted(path) + u" cannot be read: " + FromUtf8(std::strerror(errno)));
  }
  std::string bytes;
  char buffer[1 << 16];
  // The last, short block makes read() fail but still leaves its bytes in gcount(): 70000 bytes
  // arrive as 65536, then 4464, then 0, which ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxPackageBytes) break;  // it grew since its size was read
  }
  if (in.bad() || bytes.size() > kMaxPackageBytes) {
    Raise(err::kPathFileAccess, u"the template " + Quoted(path) + u" cannot be read whole");
  }
  return bytes;
}

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

std::string ErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The text belongs to the error object, so it is copied before zip_error_fini.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

void RaiseNotDocument(const std::string& path, std::u16string_view why) {
  Raise(err::kInvalidArgument,
        u"the template " + Quoted(path) + u" is not a word-processing document: " + std::u16string(why));
}

Package Package::Read(const std::string& path) {
  // The zip source points into these bytes without copying them, so they are declared before the
  // archive and outlive it.
  const std::string bytes = ReadFile(path);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    throw Error(err::kOutOfMemory);
  }
  // On success the archive takes over the source; on failure it is still the caller's to free.
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    zip_source_free(source);
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    RaiseNotDocument(path, FromUtf8(code == ZIP_ER_NOZIP ? "it is no zip archive"
                                                         : "the zip archive is damaged (" + ErrorText(code) + ")"));
  }
  zip_error_fini(&error);

  Package package;
  size_t inflated = 0;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
      RaiseNotDocument(path, u"an entry cannot be read");
    }
    std::string name = stat.name;
    if (name.empty() || name.back() == '/') {
      continue;  // a folder entry
    }
    if (LeavesPackage(name)) {
      RaiseNotDocument(path, FromUtf8("the part " + name + " is named outside the package"));
    }
    // Tested on the stated size, before a buffer of that size is allocated below.
    if (stat.size > kMaxPartBytes) {
      RaiseNotDocument(path,
                       FromUtf8("the part " + name + " is larger than " + std::to_string(kMaxPartBytes >> 20) + " MB"));
    }
    // The sum cannot overflow, since each part is already within its own limit and the first
    // excess raises: parts of 60, 60 and 10 MB stop at the third, at 130 MB.
    inflated += static_cast<size_t>(stat.size);
    if (inflated > kMaxInflatedBytes) {
      RaiseNotDocument(
          path, FromUtf8("its parts are larger than " + std::to_string(kMaxInflatedBytes >> 20) + " MB together"));
    }
    zip_file_t* file = zip_fopen_index(archive.get(), index, 0);
    if (file == nullptr) {
      RaiseNotDocument(path, FromUtf8("the part " + name + " cannot be opened (" + zip_strerror(archive.get()) + ")"));
    }
    std::string data(static_cast<size_t>(stat.size), '\0');
    const zip_int64_t read = zip_fread(file, data.data(), data.size());
    char extra;
    // The stated size may be untrue, so one more byte is asked for. Only 0, the end of the data,
    // is accepted; a further byte or an error (a negative result) means damage.
    const zip_int64_t more = read == static_cast<zip_int64_t>(data.size()) ? zip_fread(file, &extra, 1) : 0;
    // Taken before zip_fclose, which frees the text along with the file.
    const std::string why = read < 0 ? zip_file_strerror(file) : std::string();
    zip_fclose(file);
    if (read != static_cast<zip_int64_t>(data.size()) || more != 0) {
      RaiseNotDocument(path, FromUtf8("the part " + name + " is damaged" + (why.empty() ? "" : " (" + why + ")")));
    }
    package.parts_.emplace_back(std::move(name), std::move(data));
  }
  return package;
}

// The pointer leads into parts_: a Put that adds a part may move the list and leave it dangling.
const std::string* Package::Find(std::string_view name) const {
  for (const auto& [part, bytes] : parts_) {
    if (part == name) return &bytes;
  }
  return nullptr;
}

void Package::Put(std::string_view name, std::string bytes) {
  for (auto& [part, old] : parts_) {
    if (part == name) {
      // The part keeps its place in the list, and so its place in the archive.
      old = std::move(bytes);
      return;
    }
  }
  parts_.emplace_back(std::string(name), std::move(bytes));
}

std::string Package::Archive() const {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (target == nullptr) {
    zip_error_fini(&error);
    throw Error(err::kOutOfMemory);
  }
  // zip_close gives up the archive's hold on the target; this second hold keeps the finished
  // buffer alive to be read back.
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  // Takes the archive only while it is open: null when it failed to open or once zip_close has
  // succeeded, as it must not be discarded then.
  const auto fail = [&](zip_t* open) {
    if (open != nullptr) zip_discard(open);
    zip_source_free(target);
    Raise(err::kOutOfMemory, u"the document cannot be packed");
  };
  if (archive == nullptr) fail(nullptr);
  for (const auto& [name, bytes] : parts_) {
    // Refers to the part's bytes without copying them; they are read in zip_close, so parts_ must
    // not change before that.
    zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (data == nullptr) fail(archive);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      // The archive owns the data source only once zip_file_add succeeds.
      zip_source_free(data);
      fail(archive);
    }
    if (zip_file_set_mtime(archive, index, kEntryTime, 0) != 0 ||
        zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, kDeflateLevel) != 0) {
      fail(archive);
    }
  }
  // Compression and writing happen here; a failed close leaves the archive open, so it still has
  // to be discarded.
  if (zip_close(archive) != 0) fail(archive);

  std::string out;
  if (zip_source_open(target) != 0) fail(nullptr);
  // The length is found by seeking to the end, then the position is set back for the read.
  zip_source_seek(target, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(target);
  zip_source_seek(target, 0, SEEK_SET);
  if (size > 0) {
    out.resize(static_cast<size_t>(size));
    if (zip_source_read(target, out.data(), out.size()) != size) {
      zip_source_close(target);
      fail(nullptr);
    }
  }
  zip_source_close(target);
  zip_source_free(target);
  return out;
}

}  // namespace tarnbeck::docengine
