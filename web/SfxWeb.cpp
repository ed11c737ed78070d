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
#include "output/OutputPath.h"
#include "reader/ArchiveImage.h"
#include "reader/JsonListing.h"
#include "reader/MemberScan.h"

using json = nlohmann::ordered_json;

namespace {

// A member's bytes, kept for the page.
class KeptBytes : public DataSink {
public:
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
  std::unique_ptr<MemberScanner> scan;
  std::unique_ptr<MemberDecoder> decoder;
  std::string result;
  KeptBytes kept;
};

Session &session() {
  static Session s;
  return s;
}

std::string fault;

const char *said(const json &value) {
  session().result = value.dump(-1, ' ', false, json::error_handler_t::replace);
  return session().result.c_str();
}

// Where extracting with directories puts a member, as the extractor builds
// the path (the batch in the output directory itself, every other file
// below it, stripped of what would lead elsewhere), read in the archive's
// code page with "/" between its components. Empty when no file is written;
// *why says so.
std::string extractionPath(MemberHeader &h, bool batch, const NameCodec &codec,
                           const char **why) {
  if (h.isMessage()) {
    *why = "the message is shown, not written";
    return "";
  }
  static RunOptions options;
  std::memset(&options, 0, sizeof options);
  options.keepPaths = true;
  const char *path = batch ? batchOutputPath(h) : buildOutputPath(options, h);
  if (!path) {
    *why = "its path is too long";
    return "";
  }
  // Separators are found as the extractor finds them: a byte behind a lead
  // byte is part of a character.
  const std::string readable = codec.readable(path);
  if (readable.empty() || readable.back() == '/') {
    *why = "its name leaves no file name";
    return "";
  }
  return readable;
}

// The members' entries in the listing, with what the page needs besides.
void describeMembers(json &listing) {
  Session &s = session();
  MemberScanner scan(*s.image, s.layout);
  auto header = std::make_unique<MemberHeader>();
  MemberEntry entry;
  json &members = listing["members"];
  for (size_t i = 0; i < members.size() && scan.next(*header, entry); i++) {
    json &m = members[i];
    m["shownName"] = s.choice->shownName(entry);
    m["shownAttribute"] = formatAttributes(entry.attribute);
    const char *why = nullptr;
    const std::string path =
        extractionPath(*header, entry.batch, s.choice->codec(), &why);
    if (path.empty()) {
      m["extractTo"] = nullptr;
      m["refusal"] = why;
    } else {
      m["extractTo"] = path;
    }
    scan.dos().setPosition(entry.dataOffset + entry.packedSize);
  }
}

} // namespace

extern "C" {

__attribute__((export_name("sfx_archive_buffer"))) uint8_t *
sfx_archive_buffer(uint32_t size) {
  Session &s = session();
  s.decoder.reset();
  s.scan.reset();
  s.choice.reset();
  s.image.reset();
  s.kept.bytes_ = std::string();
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
    return 2;
  }
  if (!NameCodec::known(codePage)) {
    said({{"refusal", std::string("unknown code page ") + codePage}});
    return 2;
  }
  ListOptions options;
  options.names.codePage = codePage;
  options.showKeyword = true;
  s.choice = std::make_unique<MemberChoice>(*s.image, s.layout, options.names);
  bool sound = true;
  std::string problem; // the listing's "end" tells it
  json listing =
      listingOf(name, *s.image, s.layout, *s.choice, options, &sound, &problem);
  listing["layout"] = layoutName(s.layout);
  describeMembers(listing);
  s.scan = std::make_unique<MemberScanner>(*s.image, s.layout);
  s.decoder = std::make_unique<MemberDecoder>(s.scan->dos());
  said(listing);
  return sound ? 0 : 1;
}

__attribute__((export_name("sfx_decode"))) int sfx_decode(uint32_t index,
                                                          int keep) {
  Session &s = session();
  s.kept.bytes_ = std::string();
  if (!s.choice || index >= s.choice->members().size()) {
    said({{"crcMatched", false}, {"problem", "no such member"}});
    return 1;
  }
  const MemberEntry &listed = s.choice->members()[index];
  ImageDos &dos = s.scan->dos();
  dos.setPosition(listed.headerOffset);
  MemberEntry m;
  s.scan->next(s.decoder->header(), m);
  dos.setSink(keep ? &s.kept : nullptr);
  const std::string problem = s.decoder->decode(m);
  dos.setSink(nullptr);
  if (keep == 2)
    s.kept.bytes_ = s.choice->codec().text(s.kept.bytes_);
  json check;
  addCheck(check, problem, m.carriesCrc);
  said(check);
  return problem.empty() ? 0 : 1;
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
