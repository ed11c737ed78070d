/*
 * Keeps one archive session for the page in a single static Session. sfx_archive_buffer drops
 * everything built from the previous archive and allocates the buffer the page fills. sfx_open
 * builds the image, layout, name choice, listing, walk and decoder over that buffer, and
 * sfx_decode reuses the walk and decoder to re-read any listed member. Every JSON answer is
 * written into Session::result, so the pointer handed back stays valid only until the next call
 * that writes it. A throw is turned into a kept reason and a trap, since the module cannot unwind.
 */
#include "SfxWeb.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "names/TableCharset.h"
#include "reader/ArchiveImage.h"
#include "reader/JsonListing.h"
#include "reader/Listing.h"
#include "reader/MemberScan.h"

using json = nlohmann::ordered_json;

namespace {

// A member's bytes, kept for the page.
class KeptBytes : public DataSink {
public:
  // Appends each chunk to what is already kept and returns an empty string every time.
  std::string put(const char *bytes, size_t count) override {
    bytes_.append(bytes, count);
    return "";
  }
  std::string bytes_;
};

// The archive open now, and what was said of it last.
struct Session {
  // The archive's bytes, from malloc so that a file too large for the
  // memory is refused rather than ending the module.
  std::unique_ptr<uint8_t, decltype(&std::free)> archive{nullptr, &std::free};
  size_t archiveSize = 0;
  std::unique_ptr<ArchiveImage> image;
  ArchiveLayout layout{};
  std::unique_ptr<MemberChoice> choice;
  Listing listing;
  std::unique_ptr<MemberWalk> walk;
  std::unique_ptr<MemberDecoder> decoder;
  std::string result;
  KeptBytes kept;
};

Session &session() {
  // A function-local static, built on the first call and shared by every export for the module's
  // life.
  static Session s;
  return s;
}

std::string fault;

const char *said(const json &value) {
  // The replace handler swaps invalid UTF-8, such as raw names, for replacement characters instead
  // of making dump throw.
  session().result = value.dump(-1, ' ', false, json::error_handler_t::replace);
  return session().result.c_str();
}

} // namespace

extern "C" {

__attribute__((export_name("sfx_archive_buffer"))) uint8_t *
sfx_archive_buffer(uint32_t size) {
  Session &s = session();
  // Released in the reverse of the order sfx_open builds them, the decoder first and the image
  // last, before the buffer they were built over is replaced.
  s.decoder.reset();
  s.walk.reset();
  s.listing = Listing();
  s.choice.reset();
  s.image.reset();
  s.kept.bytes_ = std::string();
  // malloc(0) may return null, so at least one byte is asked for; on failure archiveSize becomes
  // 0, and sfx_open then sees an empty archive.
  s.archive.reset(static_cast<uint8_t *>(std::malloc(size ? size : 1)));
  s.archiveSize = s.archive ? size : 0;
  return s.archive.get();
}

__attribute__((export_name("sfx_open"))) int sfx_open(const char *name,
                                                      const char *codePage) {
  Session &s = session();
  s.image = std::make_unique<ArchiveImage>(s.archive.get(), s.archiveSize);
  const std::string why =
      findArchiveLayout(s.image->data(), s.image->size(), &s.layout);
  if (!why.empty()) {
    said({{"refusal", why}});
    // After a fresh buffer, choice is still null here, so a later sfx_decode answers "no such
    // member".
    return 2;
  }
  if (!NameCodec::known(codePage)) {
    said({{"refusal", std::string("unknown code page ") + codePage}});
    return 2;
  }
  NameOptions names;
  names.codePage = codePage;
  s.choice = std::make_unique<MemberChoice>(*s.image, s.layout, names);
  s.listing = listArchive(*s.image, s.layout, s.choice->codec());
  s.listing.path = name;
  JsonOptions options;
  options.keyword = true;
  options.shown = true;
  // The filter accepts every member, so the listing holds all of them.
  const json listing = listingJson(s.listing, options,
                                   [](const ListedMember &) { return true; });
  s.walk = std::make_unique<MemberWalk>(*s.image, s.layout);
  s.decoder = std::make_unique<MemberDecoder>(s.walk->dos());
  said(listing);
  return s.listing.end.sound() ? 0 : 1;
}

__attribute__((export_name("sfx_decode"))) int sfx_decode(uint32_t index,
                                                          int keep) {
  Session &s = session();
  s.kept.bytes_ = std::string();
  // The index is checked against the listing, so out-of-range indices never reach the walk.
  if (!s.choice || index >= s.listing.members.size()) {
    said({{"crcMatched", false}, {"problem", "no such member"}});
    return 1;
  }
  const MemberEntry &listed = s.listing.members[index].entry;
  ImageDos &dos = s.walk->dos();
  // Restarting at the listed header lets members be decoded in any order, each header re-read into
  // m.
  s.walk->restartAt(listed.headerOffset);
  MemberEntry m;
  s.walk->next(s.decoder->header(), m);
  // The sink is set only while the member is checked, so no other reading adds bytes to what the
  // page gets.
  dos.setSink(keep ? &s.kept : nullptr);
  const MemberCheck problem = s.decoder->check(m);
  dos.setSink(nullptr);
  // With keep 2, the raw bytes are replaced by their text in the chosen code page.
  if (keep == 2)
    s.kept.bytes_ = s.choice->codec().text(s.kept.bytes_);
  json check;
  addCheck(check, problem, m.carriesCrc);
  said(check);
  return problem.sound() ? 0 : 1;
}

__attribute__((export_name("sfx_result"))) const char *sfx_result(void) {
  return session().result.c_str();
}

__attribute__((export_name("sfx_data"))) const uint8_t *sfx_data(void) {
  return (const uint8_t *)session().kept.bytes_.data();
}

__attribute__((export_name("sfx_data_size"))) uint32_t sfx_data_size(void) {
  return (uint32_t)session().kept.bytes_.size();
}

__attribute__((export_name("sfx_code_pages"))) const char *
sfx_code_pages(void) {
  // "auto" comes first and "raw" last, with the table names between them.
  json pages = json::array({"auto"});
  for (const std::string &page : tableCharsetNames())
    pages.push_back(page);
  pages.push_back("raw");
  return said(pages);
}

__attribute__((export_name("sfx_fault"))) const char *sfx_fault(void) {
  return fault.c_str();
}

// The module has no unwinding: a throw ends the call with a trap, after the
// reason is kept for sfx_fault. The page starts a fresh module then. The
// tool's reading code throws only std::exception and its kin.
void *__cxa_allocate_exception(size_t size) throw() {
  return std::malloc(size);
}

[[noreturn]] void __cxa_throw(void *thrown, std::type_info *type,
                              void (*)(void *)) {
  // typeid compares exact types, so a class derived from any of these but not listed is reported
  // as "an internal fault".
  const bool fromStd =
      *type == typeid(std::runtime_error) || *type == typeid(std::exception) ||
      *type == typeid(std::logic_error) || *type == typeid(std::out_of_range) ||
      *type == typeid(std::invalid_argument) ||
      *type == typeid(std::length_error);
  fault = fromStd ? static_cast<std::exception *>(thrown)->what()
                  : "an internal fault";
  __builtin_trap();
}
}
