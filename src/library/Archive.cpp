// libsfx: the C API of include/sfx/sfx.h over the reading code; sfxtool list
// and test run through it too (library/Handle.h). Nothing here is global:
// each handle holds its image, its converter and its listing, and every call
// catches what the C++ below it throws, so that no exception crosses into C.
#include "sfx/sfx.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "library/Handle.h"
#include "names/ControlEscapes.h"
#include "names/TableCharset.h"
#include "reader/ArchiveImage.h"
#include "reader/JsonListing.h"
#ifndef __wasi__
#include "reader/FileRead.h"
#include "reader/MappedArchive.h"
#endif

namespace {

// The page's build (WASI) is handed its archives in memory: it has no
// files to open, and no openers of them.
#ifndef __wasi__

// Bytes the handle holds itself: what a descriptor that cannot be mapped
// (a pipe) delivered.
class HeldBytes : public ArchiveImage {
public:
  // The base is built before bytes_ exists, so it is given a null pointer and the size, and data_
  // is pointed at the held bytes only once they have been moved in.
  explicit HeldBytes(Bytes bytes)
      : ArchiveImage(nullptr, bytes.size()), bytes_(std::move(bytes)) {
    data_ = bytes_.data();
  }

private:
  Bytes bytes_;
};

// The image of the file open on fd, name saying what failed: a regular file
// mapped, anything else read to its end. Throws std::runtime_error.
std::unique_ptr<ArchiveImage> imageOfDescriptor(int fd,
                                                const std::string &name) {
  // A failing fstat is reported with the errno text, under the name the caller passed, so messages
  // read "descriptor 3: ..." or show the path.
  struct stat st;
  if (fstat(fd, &st) != 0)
    throw std::runtime_error(printablePath(name) + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode))
    throw std::runtime_error(printablePath(name) + ": a directory");
  // Only a regular file is mapped, at the size fstat gave; a pipe or other stream is read to its
  // end in 64 KiB steps, until readSome returns 0, and kept as HeldBytes.
  if (S_ISREG(st.st_mode))
    return std::make_unique<MappedArchive>(fd, (size_t)st.st_size, name);
  Bytes bytes;
  uint8_t buffer[65536];
  while (const size_t n = readSome(fd, buffer, sizeof buffer, name))
    bytes.insert(bytes.end(), buffer, buffer + n);
  return std::make_unique<HeldBytes>(std::move(bytes));
}

#endif

// Both cut-short kinds leave the switch for the shared return, which also catches any value the
// switch does not list.
sfx_end endOf(ArchiveEndKind end) {
  switch (end) {
  case ArchiveEndKind::endByte:
    return SFX_END_SOUND;
  case ArchiveEndKind::endOfFile:
    return SFX_END_NO_END_BYTE;
  case ArchiveEndKind::damagedHeader:
    return SFX_END_DAMAGED_HEADER;
  case ArchiveEndKind::cutShortInHeader:
  case ArchiveEndKind::cutShortInData:
    break;
  }
  return SFX_END_CUT_SHORT;
}

} // namespace

// What a handle holds while an archive is open.
struct OpenArchive {
  // Owns the bytes that the layout, the listing and the walk were all made from.
  std::unique_ptr<ArchiveImage> image;
  std::unique_ptr<NameCodec> codec;
  Listing listing;
  // The reading of members' data, made at the first.
  std::unique_ptr<MemberWalk> walk;
  // Declared after walk, so it is destroyed before the walk whose dos it was built on.
  std::unique_ptr<MemberDecoder> decoder;
};

// open is null while no archive is open; problem holds the text of the last failed call, and
// guarded clears it at the start of each call.
struct sfx_archive {
  std::unique_ptr<OpenArchive> open;
  std::string problem;
};

namespace {

// Records the text and returns the code, so a failing step can end its call in one return.
int fail(sfx_archive *archive, int error, const std::string &problem) {
  archive->problem = problem;
  return error;
}

// Recognises the image, walks its headers and names its members.
int openImage(sfx_archive *archive, std::unique_ptr<ArchiveImage> image,
              const char *codePage) {
  // Everything is built in a fresh OpenArchive, and it reaches the handle only at the end, so any
  // failure or throw leaves the handle with no archive open.
  auto open = std::make_unique<OpenArchive>();
  open->image = std::move(image);
  const ArchiveImage &bytes = *open->image;
  ArchiveLayout layout;
  const std::string why =
      findArchiveLayout(bytes.data(), bytes.size(), &layout);
  // findArchiveLayout returns an empty string when it found an archive, and otherwise the reason
  // it did not.
  if (!why.empty())
    return fail(archive, SFX_ERROR_NOT_ARCHIVE, why);
  // A null code page means "auto".
  const std::string page = codePage ? codePage : "auto";
  if (!NameCodec::known(page))
    return fail(archive, SFX_ERROR_CODE_PAGE, "unknown code page " + page);
  // "auto" chooses by the stored names and the message: a first walk finds
  // them.
  std::vector<std::string> stored, texts;
  // The codec has to exist before names can be shown, so this first walk only gathers the raw
  // stored names. Message texts are gathered only when the page is chosen automatically.
  for (const MemberEntry &m : walkMembers(bytes, layout))
    stored.push_back(m.name);
  if (NameCodec::automatic(page))
    texts = messageTexts(bytes, layout);
  open->codec = std::make_unique<NameCodec>(page, stored, texts);
  open->listing = listArchive(bytes, layout, *open->codec);
  // The only place the handle gets its archive.
  archive->open = std::move(open);
  return SFX_OK;
}

// A text of the caller's to own, in memory from malloc.
int handOver(sfx_archive *archive, const std::string &text, char **out) {
  *out = static_cast<char *>(std::malloc(text.size() + 1));
  // On failure *out is left null, which is what sfx_free expects.
  if (!*out)
    return fail(archive, SFX_ERROR_MEMORY, "memory ran out");
  // The copy includes the terminating zero; the caller releases it with sfx_free.
  std::memcpy(*out, text.c_str(), text.size() + 1);
  return SFX_OK;
}

// Runs body, turning what it throws into an error of the handle's.
template <typename Body> int guarded(sfx_archive *archive, Body body) {
  // A null handle has nowhere to keep a problem text, so only the code is returned.
  if (!archive)
    return SFX_ERROR_ARGUMENT;
  // Cleared first, so the text that sfx_archive_problem returns belongs to this call only.
  archive->problem.clear();
  try {
    return body();
  } catch (const std::bad_alloc &) {
    // bad_alloc is caught ahead of std::exception, from which it derives, so that running out of
    // memory gets its own code. Any other std::exception becomes SFX_ERROR_IO, with its what() as
    // the problem.
    return fail(archive, SFX_ERROR_MEMORY, "memory ran out");
  } catch (const std::exception &e) {
    return fail(archive, SFX_ERROR_IO, e.what());
  }
}

// A member's data handed to the caller's callback.
class CallbackSink : public DataSink {
public:
  CallbackSink(sfx_write_fn write, void *context)
      : write_(write), context_(context) {}
  // An empty string tells the reader to go on. A callback that returns nonzero stops the read with
  // a text, and a null callback drops the data.
  std::string put(const char *bytes, size_t count) override {
    if (write_ && write_(context_, bytes, count) != 0)
      return "the callback asked to stop";
    return "";
  }

private:
  sfx_write_fn write_;
  void *context_;
};

} // namespace

const Listing *handleListing(const sfx_archive *archive) {
  return archive && archive->open ? &archive->open->listing : nullptr;
}

// The walk and decoder are made at the first read and kept. Each read restarts the walk at the
// member's listed header and reads that header again, then checks the member with the sink and
// progress attached.
int handleReadMember(sfx_archive *archive, size_t index, DataSink *sink,
                     ProgressSink *progress, MemberCheck *check) {
  return guarded(archive, [&] {
    if (!archive->open || index >= archive->open->listing.members.size())
      return fail(archive, SFX_ERROR_ARGUMENT, "no such member");
    OpenArchive &open = *archive->open;
    if (!open.walk) {
      open.walk =
          std::make_unique<MemberWalk>(*open.image, open.listing.layout);
      open.decoder = std::make_unique<MemberDecoder>(open.walk->dos());
    }
    ImageDos &dos = open.walk->dos();
    const MemberEntry &listed = open.listing.members[index].entry;
    open.walk->restartAt(listed.headerOffset);
    MemberEntry m;
    if (!open.walk->next(open.decoder->header(), m))
      return fail(archive, SFX_ERROR_DAMAGED, "its header cannot be read");
    dos.setSink(sink);
    dos.setProgress(progress);
    *check = open.decoder->check(listed);
    // Read while the sink is still attached. It is tested before soundness, so a read stopped by
    // the callback reports SFX_ERROR_CALLBACK rather than damage.
    const std::string sinkError = dos.sinkError();
    // Both are caller's objects that can go away after this call, such as the CallbackSink on
    // sfx_archive_read_member's stack, so the dos keeps neither.
    dos.setSink(nullptr);
    dos.setProgress(nullptr);
    if (!sinkError.empty())
      return fail(archive, SFX_ERROR_CALLBACK, sinkError);
    if (!check->sound())
      return fail(archive, SFX_ERROR_DAMAGED, checkText(*check));
    return (int)SFX_OK;
  });
}

extern "C" {

// Returns static text for every code. A code outside the list gives "unknown error".
const char *sfx_strerror(int error) {
  switch (error) {
  case SFX_OK:
    return "no error";
  case SFX_ERROR_ARGUMENT:
    return "a null handle or pointer, or an index past the members";
  case SFX_ERROR_MEMORY:
    return "memory ran out";
  case SFX_ERROR_IO:
    return "the file could not be opened or read";
  case SFX_ERROR_NOT_ARCHIVE:
    return "not a self-extracting archive or payload";
  case SFX_ERROR_CODE_PAGE:
    return "unknown code page";
  case SFX_ERROR_DAMAGED:
    return "damaged";
  case SFX_ERROR_CALLBACK:
    return "stopped by the callback";
  }
  return "unknown error";
}

const char *sfx_version(void) { return "1.0"; }

// With nothrow, running out of memory gives null instead of an exception crossing into C.
sfx_archive *sfx_archive_new(void) { return new (std::nothrow) sfx_archive(); }

void sfx_archive_free(sfx_archive *archive) { delete archive; }

// Each open drops the archive held before, so a failed open leaves none.
int sfx_archive_open_memory(sfx_archive *archive, const void *data, size_t size,
                            const char *code_page) {
  return guarded(archive, [&] {
    archive->open.reset();
    if (!data && size)
      return fail(archive, SFX_ERROR_ARGUMENT, "no bytes given");
    // Zero bytes with a null pointer are allowed, and the image is then given this static byte, so
    // its data pointer is never null.
    static const uint8_t nothing = 0;
    return openImage(
        archive,
        std::make_unique<ArchiveImage>(
            data ? static_cast<const uint8_t *>(data) : &nothing, size),
        code_page);
  });
}

#ifndef __wasi__
// The descriptor stays the caller's: nothing here closes it.
int sfx_archive_open_fd(sfx_archive *archive, int fd, const char *code_page) {
  return guarded(archive, [&] {
    archive->open.reset();
    return openImage(archive,
                     imageOfDescriptor(fd, "descriptor " + std::to_string(fd)),
                     code_page);
  });
}

int sfx_archive_open_path(sfx_archive *archive, const char *path,
                          const char *code_page) {
  return guarded(archive, [&] {
    archive->open.reset();
    if (!path)
      return fail(archive, SFX_ERROR_ARGUMENT, "no path given");
    // O_CLOEXEC keeps the descriptor from leaking into programs started with exec.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return fail(archive, SFX_ERROR_IO,
                  "cannot open " + printablePath(path) + ": " +
                      std::strerror(errno));
    std::unique_ptr<ArchiveImage> image;
    // The descriptor is closed whether the image was made or its making threw; the exception then
    // goes on to guarded.
    try {
      image = imageOfDescriptor(fd, path);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    return openImage(archive, std::move(image), code_page);
  });
}
#endif

// Every getter returns "" or 0 for a null handle or when no archive is open. The pointers into the
// handle last until the next open or free.
const char *sfx_archive_problem(const sfx_archive *archive) {
  return archive ? archive->problem.c_str() : "";
}

const char *sfx_archive_kind(const sfx_archive *archive) {
  return archive && archive->open ? archive->open->listing.kind.c_str() : "";
}

const char *sfx_archive_found(const sfx_archive *archive) {
  return archive && archive->open ? foundId(archive->open->listing.layout.found)
                                  : "";
}

uint64_t sfx_archive_payload_offset(const sfx_archive *archive) {
  return archive && archive->open ? archive->open->listing.layout.payloadStart
                                  : 0;
}

const char *sfx_archive_warning(const sfx_archive *archive) {
  return archive && archive->open
             ? archive->open->listing.layout.disagreement.c_str()
             : "";
}

const char *sfx_archive_code_page(const sfx_archive *archive) {
  return archive && archive->open ? archive->open->listing.codePage.c_str()
                                  : "";
}

size_t sfx_archive_member_count(const sfx_archive *archive) {
  return archive && archive->open ? archive->open->listing.members.size() : 0;
}

// Fills member with pointers into the handle's listing, which stay valid while this archive is
// open. Bad arguments return the code without setting a problem text.
int sfx_archive_member(const sfx_archive *archive, size_t index,
                       sfx_member *member) {
  if (!archive || !archive->open || !member ||
      index >= archive->open->listing.members.size())
    return SFX_ERROR_ARGUMENT;
  const ListedMember &listed = archive->open->listing.members[index];
  const MemberEntry &m = listed.entry;
  member->name = listed.shown.c_str();
  member->stored = reinterpret_cast<const uint8_t *>(m.name.data());
  member->stored_size = m.name.size();
  member->method = m.method;
  member->packed_size = m.packedSize;
  member->unpacked_size = m.unpackedSize;
  member->dos_date = m.fileDate;
  member->dos_time = m.fileTime;
  member->attribute = m.attribute;
  member->has_crc = m.carriesCrc;
  // Zero when the member carries no CRC, so has_crc tells a stored zero apart.
  member->crc = m.carriesCrc ? m.storedCrc : 0;
  member->is_message = m.message;
  member->is_autorun = m.batch;
  member->header_offset = m.headerOffset;
  member->data_offset = m.dataOffset;
  return SFX_OK;
}

sfx_end sfx_archive_end(const sfx_archive *archive, uint64_t *offset) {
  // With no archive, the answer is a sound end at offset 0.
  if (!archive || !archive->open) {
    if (offset)
      *offset = 0;
    return SFX_END_SOUND;
  }
  const ArchiveEnd &end = archive->open->listing.end;
  if (offset)
    *offset = end.offset;
  return endOf(end.kind);
}

// The check is dropped: the caller learns the outcome from the return code and
// sfx_archive_problem.
int sfx_archive_read_member(sfx_archive *archive, size_t index,
                            sfx_write_fn write, void *context) {
  CallbackSink sink(write, context);
  MemberCheck check;
  return handleReadMember(archive, index, &sink, nullptr, &check);
}

// *json is nulled first, so on any failure the caller sees null. The listing is copied, so the
// check results and shown path do not change the handle's own listing.
int sfx_archive_listing_json(sfx_archive *archive, const char *path_shown,
                             int flags, char **json) {
  return guarded(archive, [&] {
    if (!json)
      return fail(archive, SFX_ERROR_ARGUMENT, "nowhere to put the listing");
    *json = nullptr;
    if (!archive->open)
      return fail(archive, SFX_ERROR_ARGUMENT, "no archive is open");
    OpenArchive &open = *archive->open;
    const MemberFilter every = [](const ListedMember &) { return true; };
    JsonOptions options;
    options.check = (flags & SFX_LISTING_CHECK) != 0;
    options.keyword = (flags & SFX_LISTING_KEYWORD) != 0;
    options.shown = (flags & SFX_LISTING_SHOWN) != 0;
    Listing listing = open.listing;
    listing.path = path_shown ? path_shown : "";
    if (options.check)
      checkMembers(listing, *open.image, every);
    const int handed = handOver(archive,
                                jsonDocument(nlohmann::ordered_json::array(
                                    {listingJson(listing, options, every)})),
                                json);
    // A damaged archive still hands over its JSON, which the caller must free, and then returns
    // SFX_ERROR_DAMAGED.
    if (handed != SFX_OK)
      return handed;
    if (listingSound(listing, options.check))
      return (int)SFX_OK;
    const std::string problem = listing.endProblem();
    return fail(archive, SFX_ERROR_DAMAGED,
                problem.empty() ? "a member is damaged" : problem);
  });
}

int sfx_archive_text(sfx_archive *archive, const void *data, size_t size,
                     char **text) {
  return guarded(archive, [&] {
    if (!text)
      return fail(archive, SFX_ERROR_ARGUMENT, "nowhere to put the text");
    *text = nullptr;
    if (!data && size)
      return fail(archive, SFX_ERROR_ARGUMENT, "no bytes given");
    if (!archive->open)
      return fail(archive, SFX_ERROR_ARGUMENT, "no archive is open");
    // Zero bytes give an empty text even with a null data pointer.
    const std::string bytes =
        size ? std::string(static_cast<const char *>(data), size)
             : std::string();
    return handOver(archive, archive->open->codec->text(bytes), text);
  });
}

// UTF-8 goes in behind the first table name, or first if there are none. For example, tables CP437
// and CP850 give CP437, UTF-8, CP850. An index past the end gives null.
const char *sfx_code_page_name(size_t index) {
  try {
    // The tables' code pages, CP437 first, and UTF-8, which needs no table,
    // behind it.
    static const std::vector<std::string> names = [] {
      std::vector<std::string> all = tableCharsetNames();
      all.insert(all.begin() + (all.empty() ? 0 : 1), "UTF-8");
      return all;
    }();
    return index < names.size() ? names[index].c_str() : nullptr;
  } catch (...) {
    // If building the list throws, null is returned, and since the static was not initialised the
    // next call tries to build it again.
    return nullptr;
  }
}

// Releases what handOver allocated; free of null does nothing.
void sfx_free(void *memory) { std::free(memory); }

} // extern "C"
