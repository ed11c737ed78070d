// The C library's promises: errors as codes with their reasons, members and
// data as sfxtool reads them, a callback that stops the reading, and two
// handles used on two threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sfx/sfx.h>
#include <thread>

#include "PayloadBuilder.h"
#include "Samples.h"
#include "encode/Method1Encoder.h"

namespace {

Bytes archiveBytes() {
  std::mt19937 rng(7);
  const Bytes text = wordsOf(rng, 9000);
  return payloadOf(
      "WORD", {Member::stored("!", bytesOf("Hello\r\n")),
               Member::compressed("DOCS\\A.TXT", text,
                                  encodeMethod1(text.data(), text.size(), 2)),
               Member::stored("B.BIN", noiseOf(rng, 3000)),
               Member::stored("EMPTY", {})});
}

struct Handle {
  sfx_archive *a = sfx_archive_new();
  ~Handle() { sfx_archive_free(a); }
};

int append(void *context, const void *data, size_t size) {
  auto *out = static_cast<Bytes *>(context);
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  out->insert(out->end(), bytes, bytes + size);
  return 0;
}

TEST(Library, ReadsMembersAndTheirData) {
  const Bytes file = archiveBytes();
  Handle h;
  ASSERT_EQ(sfx_archive_open_memory(h.a, file.data(), file.size(), "CP437"),
            SFX_OK)
      << sfx_archive_problem(h.a);
  EXPECT_STREQ(sfx_archive_kind(h.a), "bare payload");
  EXPECT_STREQ(sfx_archive_found(h.a), "atStart");
  EXPECT_EQ(sfx_archive_payload_offset(h.a), 0u);
  EXPECT_STREQ(sfx_archive_code_page(h.a), "CP437");
  ASSERT_EQ(sfx_archive_member_count(h.a), 4u);
  sfx_member m;
  ASSERT_EQ(sfx_archive_member(h.a, 1, &m), SFX_OK);
  EXPECT_STREQ(m.name, "DOCS/A.TXT");
  EXPECT_EQ(std::string((const char *)m.stored, m.stored_size), "DOCS\\A.TXT");
  EXPECT_EQ(m.method, 1);
  EXPECT_EQ(m.unpacked_size, 9000u);
  Bytes data;
  ASSERT_EQ(sfx_archive_read_member(h.a, 1, append, &data), SFX_OK);
  std::mt19937 rng(7);
  EXPECT_TRUE(data == wordsOf(rng, 9000));
  ASSERT_EQ(sfx_archive_member(h.a, 0, &m), SFX_OK);
  EXPECT_TRUE(m.is_message);
  uint64_t end;
  EXPECT_EQ(sfx_archive_end(h.a, &end), SFX_END_SOUND);
  EXPECT_EQ(end, file.size() - 1);
  char *json = nullptr;
  ASSERT_EQ(sfx_archive_listing_json(h.a, "X", 1, &json), SFX_OK);
  EXPECT_NE(std::string(json).find("\"name\": \"DOCS/A.TXT\""),
            std::string::npos);
  sfx_free(json);
}

TEST(Library, SaysWhatIsWrong) {
  const Bytes file = archiveBytes();
  Handle h;
  EXPECT_EQ(sfx_archive_open_memory(nullptr, file.data(), file.size(), nullptr),
            SFX_ERROR_ARGUMENT);
  const Bytes noise = noiseOf(5000, 1);
  EXPECT_EQ(sfx_archive_open_memory(h.a, noise.data(), noise.size(), nullptr),
            SFX_ERROR_NOT_ARCHIVE);
  EXPECT_STREQ(sfx_archive_problem(h.a),
               "not a self-extracting archive or payload");
  EXPECT_EQ(sfx_archive_member_count(h.a), 0u);
  EXPECT_EQ(sfx_archive_open_memory(h.a, file.data(), file.size(), "CP9999"),
            SFX_ERROR_CODE_PAGE);
  EXPECT_EQ(sfx_archive_open_path(h.a, "/nonexistent/x", nullptr),
            SFX_ERROR_IO);
  EXPECT_NE(std::string(sfx_archive_problem(h.a)).find("/nonexistent/x"),
            std::string::npos);

  // A flipped byte in a member's data: its CRC says so.
  Bytes damaged = file;
  damaged[damaged.size() - 200] ^= 0xFF;
  ASSERT_EQ(
      sfx_archive_open_memory(h.a, damaged.data(), damaged.size(), nullptr),
      SFX_OK);
  EXPECT_EQ(sfx_archive_read_member(h.a, 2, nullptr, nullptr),
            SFX_ERROR_DAMAGED);
  EXPECT_NE(std::string(sfx_archive_problem(h.a)).find("CRC"),
            std::string::npos);
  EXPECT_EQ(sfx_archive_read_member(h.a, 4, nullptr, nullptr),
            SFX_ERROR_ARGUMENT);
  EXPECT_EQ(
      sfx_archive_read_member(
          h.a, 1, [](void *, const void *, size_t) { return 1; }, nullptr),
      SFX_ERROR_CALLBACK);
  for (int e = -7; e <= 0; e++)
    EXPECT_STRNE(sfx_strerror(e), "unknown error") << e;
}

// The listing's document, parsed; the handle's problem on failure.
nlohmann::json listing(sfx_archive *a, int flags) {
  char *json = nullptr;
  const int result = sfx_archive_listing_json(a, "X", flags, &json);
  EXPECT_EQ(result, SFX_OK) << sfx_archive_problem(a);
  if (!json)
    return nullptr;
  nlohmann::json document = nlohmann::json::parse(json);
  sfx_free(json);
  return document["archives"][0];
}

// What a viewer shows comes with SFX_LISTING_SHOWN alone: the kind line,
// each member's name and letters as sfxtool list shows them, and where
// extracting with directories puts it or why it writes nothing; the
// keyword's word with SFX_LISTING_KEYWORD alone.
TEST(Library, ListingFlagsAddWhatTheySay) {
  const Bytes file = archiveBytes();
  Handle h;
  ASSERT_EQ(sfx_archive_open_memory(h.a, file.data(), file.size(), "CP437"),
            SFX_OK);
  const nlohmann::json plain = listing(h.a, 0);
  EXPECT_FALSE(plain.contains("layout"));
  EXPECT_FALSE(plain["members"][1].contains("extractTo"));
  EXPECT_FALSE(plain["members"][1].contains("crcMatched"));
  EXPECT_FALSE(plain["keyword"].contains("word"));

  const nlohmann::json keyword = listing(h.a, SFX_LISTING_KEYWORD);
  EXPECT_EQ(keyword["keyword"]["word"], "WORD");
  EXPECT_EQ(keyword["keyword"]["tooLong"], false);
  EXPECT_FALSE(keyword.contains("layout"));

  const nlohmann::json shown = listing(h.a, SFX_LISTING_SHOWN);
  EXPECT_EQ(shown["layout"], "bare payload, payload at byte 0");
  EXPECT_FALSE(shown["keyword"].contains("word"));
  const nlohmann::json &message = shown["members"][0];
  EXPECT_TRUE(message["extractTo"].is_null());
  EXPECT_EQ(message["refusal"], "the message is shown, not written");
  const nlohmann::json &inDirectory = shown["members"][1];
  EXPECT_EQ(inDirectory["shownName"], "DOCS/A.TXT");
  EXPECT_EQ(inDirectory["shownAttribute"], "---A");
  EXPECT_EQ(inDirectory["extractTo"], "DOCS/A.TXT");
  EXPECT_FALSE(inDirectory.contains("refusal"));
  EXPECT_FALSE(inDirectory.contains("crcMatched"));

  const nlohmann::json all =
      listing(h.a, SFX_LISTING_CHECK | SFX_LISTING_KEYWORD | SFX_LISTING_SHOWN);
  EXPECT_EQ(all["members"][1]["crcMatched"], true);
  EXPECT_EQ(all["members"][1]["extractTo"], "DOCS/A.TXT");
  EXPECT_EQ(all["keyword"]["word"], "WORD");
}

// Text is read in the archive's code page: the same byte is another
// character in another one.
TEST(Library, TextIsReadInTheArchivesCodePage) {
  const Bytes file = archiveBytes();
  const char bytes[] = "caf\x82 \x9C";
  struct {
    const char *codePage, *text;
  } cases[] = {{"CP437", "caf\xC3\xA9 \xC2\xA3"},
               {"CP850", "caf\xC3\xA9 \xC2\xA3"},
               {"CP1252", "caf\xE2\x80\x9A \xC5\x93"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.codePage);
    Handle h;
    ASSERT_EQ(
        sfx_archive_open_memory(h.a, file.data(), file.size(), c.codePage),
        SFX_OK)
        << sfx_archive_problem(h.a);
    char *text = nullptr;
    ASSERT_EQ(sfx_archive_text(h.a, bytes, std::strlen(bytes), &text), SFX_OK)
        << sfx_archive_problem(h.a);
    EXPECT_STREQ(text, c.text);
    sfx_free(text);
  }
  Handle closed;
  char *text = nullptr;
  EXPECT_EQ(sfx_archive_text(closed.a, bytes, 1, &text), SFX_ERROR_ARGUMENT);
  EXPECT_EQ(text, nullptr);
}

// "auto" reads an archive of UTF-8 names and message as UTF-8, every
// backslash a separator, also where the byte in front of it is one a DOS code
// page takes for a lead byte (0x88 of "ト"); CP932 reads the same bytes as
// one name. A compressed message counts as a stored one does.
TEST(Library, AutoReadsUtf8NamesWithEveryBackslashASeparator) {
  const std::string message = "Café crème\r\n";
  const Bytes messageBytes(message.begin(), message.end());
  const Bytes file = payloadOf(
      "", {Member::compressed(
               "!", messageBytes,
               encodeMethod1(messageBytes.data(), messageBytes.size(), 2)),
           Member::stored("\xE3\x83\x88\\\xE8\xAA\xAC.TXT", bytesOf("x"))});
  struct {
    const char *codePage, *chosen, *name, *extractTo;
  } cases[] = {
      {nullptr, "UTF-8", "ト/説.TXT", "ト/説.TXT"},
      {"auto", "UTF-8", "ト/説.TXT", "ト/説.TXT"},
      {"UTF-8", "UTF-8", "ト/説.TXT", "ト/説.TXT"},
      {"CP932", "CP932", "繝\\x88\\隱ｬ.TXT", "繝\\x88\\隱ｬ.TXT"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.codePage ? c.codePage : "null");
    Handle h;
    ASSERT_EQ(
        sfx_archive_open_memory(h.a, file.data(), file.size(), c.codePage),
        SFX_OK)
        << sfx_archive_problem(h.a);
    EXPECT_STREQ(sfx_archive_code_page(h.a), c.chosen);
    sfx_member m;
    ASSERT_EQ(sfx_archive_member(h.a, 1, &m), SFX_OK);
    EXPECT_STREQ(m.name, c.name);
    char *json = nullptr;
    ASSERT_EQ(sfx_archive_listing_json(h.a, "X", SFX_LISTING_SHOWN, &json),
              SFX_OK);
    const nlohmann::json listed = nlohmann::json::parse(json)["archives"][0];
    sfx_free(json);
    EXPECT_EQ(listed["codePage"], c.chosen);
    EXPECT_EQ(listed["members"][1]["extractTo"], c.extractTo);
  }
  // The message alone makes an archive of ASCII names UTF-8.
  const Bytes ascii = payloadOf("", {Member::stored("!", messageBytes),
                                     Member::stored("A.TXT", bytesOf("a"))});
  Handle h;
  ASSERT_EQ(sfx_archive_open_memory(h.a, ascii.data(), ascii.size(), "auto"),
            SFX_OK);
  EXPECT_STREQ(sfx_archive_code_page(h.a), "UTF-8");
  char *text = nullptr;
  ASSERT_EQ(sfx_archive_text(h.a, message.data(), message.size(), &text),
            SFX_OK);
  EXPECT_EQ(std::string(text), message);
  sfx_free(text);
}

// The code pages are named in order, CP437 first, each once, and the list
// ends with a null; each opens an archive. UTF-8 is among them.
TEST(Library, NamesItsCodePagesUpToANull) {
  const Bytes file = archiveBytes();
  std::vector<std::string> names;
  for (size_t i = 0; sfx_code_page_name(i); i++)
    names.push_back(sfx_code_page_name(i));
  ASSERT_GT(names.size(), 1u);
  EXPECT_EQ(names.front(), "CP437");
  EXPECT_EQ(std::count(names.begin(), names.end(), "UTF-8"), 1);
  EXPECT_EQ(sfx_code_page_name(names.size()), nullptr);
  EXPECT_EQ(sfx_code_page_name((size_t)-1), nullptr);
  for (const std::string &name : names) {
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    Handle h;
    EXPECT_EQ(
        sfx_archive_open_memory(h.a, file.data(), file.size(), name.c_str()),
        SFX_OK)
        << name;
  }
}

// Nothing is shared between handles: two threads read the same archive
// through their own handles, over and over, and get the same bytes.
TEST(Library, TwoHandlesOnTwoThreads) {
  const Bytes file = archiveBytes();
  Bytes results[2];
  auto read = [&](Bytes *out) {
    Handle h;
    for (int round = 0; round < 50; round++) {
      out->clear();
      if (sfx_archive_open_memory(h.a, file.data(), file.size(), "auto") !=
          SFX_OK)
        return;
      for (size_t i = 0; i < sfx_archive_member_count(h.a); i++)
        if (sfx_archive_read_member(h.a, i, append, out) != SFX_OK)
          return;
    }
  };
  std::thread one(read, &results[0]), two(read, &results[1]);
  one.join();
  two.join();
  EXPECT_EQ(results[0].size(), 7u + 9000u + 3000u);
  EXPECT_TRUE(results[0] == results[1]);
}

} // namespace
