// The names and the message of an archive for DOS: converted from the
// host's UTF-8 into a DOS code page, refused with the character and the file
// named, and, with --dos-names map, short names that DOS can take. Other
// extractors get the host's bytes as they are; wrap keeps the payload's and
// warns when they do not suit the stub.
#include "tool_support.h"

#include "names/Charset.h"
#include "names/CodePageEncoder.h"
#include "names/PathComponents.h"
#include "writer/DosNames.h"

using namespace tooltest;

namespace {

struct ConvertCase {
  const char *what;
  const char *codePage;
  bool shortNames;
  std::vector<std::string> names;  // as found, backslashes between dirs
  std::vector<std::string> stored; // when nothing is refused
  std::vector<std::string> errors; // exactly, in order
  std::vector<std::string> mapped; // "original -> stored"
};

void PrintTo(const ConvertCase &c, std::ostream *os) { *os << c.what; }

std::vector<std::string> tenLongNames() {
  std::vector<std::string> names;
  for (int i = 0; i < 10; i++)
    names.push_back("Long file " + std::to_string(i) + ".txt");
  return names;
}

std::vector<std::string> tenShortNames() {
  std::vector<std::string> names;
  for (int i = 1; i <= 9; i++)
    names.push_back("LONGFI~" + std::to_string(i) + ".TXT");
  names.push_back("LONGF~10.TXT");
  return names;
}

std::vector<std::string> tenMapped() {
  std::vector<std::string> lines;
  const std::vector<std::string> from = tenLongNames(), to = tenShortNames();
  for (size_t i = 0; i < from.size(); i++)
    lines.push_back(from[i] + " -> " + to[i]);
  return lines;
}

const ConvertCase kConvert[] = {
    {"Cp437", "CP437", false, {"café.txt"}, {"caf\x82.txt"}, {}, {}},
    {"Cp850",
     "CP850",
     false,
     {"Ñandú.txt"},
     {"\xA5"
      "and\xA3.txt"},
     {},
     {}},
    {"Cp866", "CP866", false, {"файл.txt"}, {"\xE4\xA0\xA9\xAB.txt"}, {}, {}},
    {"Cp932",
     "CP932",
     false,
     {"日本語\\表.txt"},
     {"\x93\xFA\x96\x7B\x8C\xEA\\\x95\x5C.txt"},
     {},
     {}},
    {"CharacterTheCodePageLacks",
     "CP437",
     false,
     {"ツール.txt"},
     {},
     {"characters CP437 cannot hold, 'ツ' (U+30C4), 'ー' (U+30FC) and 'ル' "
      "(U+30EB), in the name in/ツール.txt"},
     {}},
    {"LookAlikeIsRefused",
     "CP932",
     false,
     {"¥.txt"},
     {},
     {"a character CP932 cannot hold, '¥' (U+00A5), in the name in/¥.txt"},
     {}},
    {"DirectoryNamedOnce",
     "CP437",
     false,
     {"€\\a.txt", "€\\b.txt"},
     {},
     {"a character CP437 cannot hold, '€' (U+20AC), in the name in/€"},
     {}},
    {"AllProblemsAtOnce",
     "CP437",
     false,
     {"a\\—.txt", "b\\ok.txt", "caf\xE9.txt", "long name.txt", "x\\€.txt"},
     {},
     {"a character CP437 cannot hold, '—' (U+2014), in the name in/a/—.txt",
      "a name that is not UTF-8, which cannot be converted to CP437: "
      "in/caf\xE9.txt",
      "not a DOS 8.3 name: in/long name.txt",
      "a character CP437 cannot hold, '€' (U+20AC), in the name in/x/€.txt"},
     {}},
    {"CollisionsInOneDirectory",
     "CP437",
     true,
     {"Long name one.txt", "Long name two.txt", "longna~1.txt",
      "sub\\Long name one.txt"},
     {"LONGNA~2.TXT", "LONGNA~3.TXT", "longna~1.txt", "sub\\LONGNA~1.TXT"},
     {},
     {"Long name one.txt -> LONGNA~2.TXT", "Long name two.txt -> LONGNA~3.TXT",
      "sub/Long name one.txt -> sub\\LONGNA~1.TXT"}},
    {"Directories",
     "CP437",
     true,
     {"Documentation\\Read me.txt", "Documentation\\guide.txt",
      "Documents\\a.txt"},
     {"DOCUME~1\\README~1.TXT", "DOCUME~1\\guide.txt", "DOCUME~2\\a.txt"},
     {},
     {"Documentation -> DOCUME~1",
      "Documentation/Read me.txt -> DOCUME~1\\README~1.TXT",
      "Documents -> DOCUME~2"}},
    {"ExtensionCutAndDots",
     "CP437",
     true,
     {"report.html", "archive.tar.gz", ".profile", "a.b.c.d"},
     {"REPORT~1.HTM", "ARCHIV~1.GZ", "PROFIL~1", "ABC~1.D"},
     {},
     {"report.html -> REPORT~1.HTM", "archive.tar.gz -> ARCHIV~1.GZ",
      ".profile -> PROFIL~1", "a.b.c.d -> ABC~1.D"}},
    {"ReservedCharacters",
     "CP437",
     true,
     {"a+b=c[1].txt", "x;y,z.t|t"},
     {"A_B_C_~1.TXT", "X_Y_Z~1.T_T"},
     {},
     {"a+b=c[1].txt -> A_B_C_~1.TXT", "x;y,z.t|t -> X_Y_Z~1.T_T"}},
    {"TenthNameKeepsEightCharacters",
     "CP437",
     true,
     tenLongNames(),
     tenShortNames(),
     {},
     tenMapped()},
    {"DoubleByteCharactersAreNotSplit",
     "CP932",
     true,
     {"日本語のファイル.txt", "aあいうえお.txt"},
     {"\x93\xFA\x96\x7B\x8C\xEA~1.TXT", "A\x82\xA0\x82\xA2~1.TXT"},
     {},
     {"日本語のファイル.txt -> 日本語~1.TXT",
      "aあいうえお.txt -> Aあい~1.TXT"}},
    {"DirectoryEndingInALeadByte",
     "CP437",
     true,
     {"café\\menu.txt", "cafe\\menu.txt"},
     {"CAF\x82~1\\menu.txt", "cafe\\menu.txt"},
     {},
     {"café -> CAFé~1"}},
    // What the code page cannot hold is refused, short names or not.
    {"MapStillRefuses",
     "CP437",
     true,
     {"Long ツ name.txt"},
     {},
     {"a character CP437 cannot hold, 'ツ' (U+30C4), in the name "
      "in/Long ツ name.txt"},
     {}},
};

class ConvertNames : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertNames, StoredNamesErrorsAndMapping) {
  const ConvertCase &c = GetParam();
  std::vector<InputFile> members;
  for (const std::string &name : c.names) {
    std::string path = "in/" + name;
    std::replace(path.begin(), path.end(), '\\', '/');
    members.push_back({path, name, 1, 0, false, std::string(), nullptr});
  }
  const std::unique_ptr<CodePageEncoder> encoder =
      openCodePageEncoder(c.codePage);
  ASSERT_TRUE(encoder);
  std::vector<std::string> errors;
  const DosNamesResult r =
      convertDosNames(members, *encoder, c.shortNames, errors);
  EXPECT_EQ(errors, c.errors);
  if (!c.errors.empty())
    return;
  std::vector<std::string> stored, mapped;
  for (const InputFile &m : members)
    stored.push_back(m.name);
  EXPECT_EQ(stored, c.stored);
  for (const NameMapEntry &e : r.mapped)
    mapped.push_back(e.original + " -> " + e.stored);
  EXPECT_EQ(mapped, c.mapped);
  // Every name stored is one DOS takes, and no directory's swallows the
  // separator behind it, its components found as the extractor finds them.
  const std::unique_ptr<Charset> back = openCharset(c.codePage);
  for (size_t i = 0; i < members.size(); i++) {
    const InputFile &m = members[i];
    EXPECT_EQ(m.original, c.names[i]);
    std::vector<std::string> parts;
    mapComponents(
        m.name,
        [&](const std::string &part) {
          parts.push_back(part);
          return part;
        },
        0);
    for (size_t k = 0; k < parts.size(); k++) {
      bool clean = true;
      const std::string text = back->toUtf8(parts[k], &clean);
      EXPECT_TRUE(clean && isDosNameOf(encoder->encode(text).characters))
          << text;
      EXPECT_TRUE(k + 1 == parts.size() || !swallowsSeparator(parts[k]))
          << text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertNames, testing::ValuesIn(kConvert),
                         [](const testing::TestParamInfo<ConvertCase> &i) {
                           return std::string(i.param.what);
                         });

void put(const ScratchDir &dir, const std::string &path,
         const std::string &text) {
  makeParents(dir.path, path);
  writeBytes(dir / path, bytesOf(text));
}

std::string fileText(const std::string &path) { return contentOf(path); }

// A member header's name as it stands in the archive: its length byte, then
// its bytes.
std::string storedName(const std::string &name) {
  return std::string(1, (char)name.size()) + name;
}

// A name and a message, stored (so that their bytes stand in the archive
// as they are) for each extractor: DOS gets them in its code page, the host
// the UTF-8 bytes it was given.
struct StubCase {
  const char *what;
  std::vector<std::string> extra; // flags
  std::string name, message;      // as given, in UTF-8
  std::string storedName, storedMessage;
};

void PrintTo(const StubCase &c, std::ostream *os) { *os << c.what; }

const StubCase kStubs[] = {
    {"DosCp437",
     {"--stub", "dos"},
     "café.txt",
     "Café crème naïve\r\n",
     "caf\x82.txt",
     "Caf\x82 cr\x8Ame na\x8Bve\r\n"},
    {"DosCp850InLowerCase",
     {"--stub", "dos", "--codepage", "cp850"},
     "Ñandú.txt",
     "Ñandú",
     "\xA5"
     "and\xA3.txt",
     "\xA5"
     "and\xA3"},
    {"DosCp852",
     {"--stub", "dos", "--codepage", "CP852"},
     "Łódź.txt",
     "Zażółć gęślą jaźń",
     "\x9D\xA2"
     "d\xAB.txt",
     "Za\xBE\xA2\x88\x86 g\xA9\x98l\xA5 ja\xAB\xE4"},
    {"DosCp932",
     {"--stub", "dos", "--codepage", "CP932"},
     "日本語.txt",
     "日本語",
     "\x93\xFA\x96\x7B\x8C\xEA.txt",
     "\x93\xFA\x96\x7B\x8C\xEA"},
    {"Host",
     {},
     "café.txt",
     "Café crème naïve\r\n",
     "café.txt",
     "Café crème naïve\r\n"},
};

class MakeForStub : public testing::TestWithParam<StubCase> {};

TEST_P(MakeForStub, StoresNamesAndMessageInTheStubsEncoding) {
  const StubCase &c = GetParam();
  ScratchDir dir;
  put(dir, "in/" + c.name, "x");
  put(dir, "msg.txt", c.message);
  std::vector<std::string> args = {"make", "-q",        "--store", "-o",
                                   "ARC",  "--message", "msg.txt", "in"};
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  const ProgramResult r = runTool(args, dir.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string archive = fileText(dir / "ARC");
  EXPECT_TRUE(contains(archive, storedName(c.storedName)));
  EXPECT_TRUE(contains(archive, c.storedMessage));
  // The host's bytes are gone where they were converted.
  if (c.storedName != c.name) {
    EXPECT_FALSE(contains(archive, c.name));
    EXPECT_FALSE(contains(archive, c.message));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MakeForStub, testing::ValuesIn(kStubs),
                         [](const testing::TestParamInfo<StubCase> &i) {
                           return std::string(i.param.what);
                         });

// What DOS cannot hold, in names and in the message, is said all at once,
// each with its character and its file, and nothing is written.
TEST(MakeForDos, RefusesWhatTheCodePageCannotHoldAllAtOnce) {
  ScratchDir dir;
  put(dir, "in/ツ.txt", "x");
  put(dir, "in/long name.txt", "x");
  put(dir, "msg.txt", "ok\nCafé — naïve\n…and — again\n");
  const ProgramResult r =
      runTool({"make", "-o", "ARC", "--stub", "dos", "--message", "msg.txt",
               "in", "--keyword", std::string(90, 'k')},
              dir.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "sfxtool: cannot make ARC:\n"
                   "  not a DOS 8.3 name: in/long name.txt\n"
                   "  a character CP437 cannot hold, 'ツ' (U+30C4), in the "
                   "name in/ツ.txt\n"
                   "  characters CP437 cannot hold, '—' (U+2014) on line 2 "
                   "and '…' (U+2026) on line 3, in the message msg.txt\n"
                   "  keyword longer than 79 bytes\n"
                   "  --dos-names map gives every name that DOS cannot take "
                   "a short one (LONGNA~1.TXT)\n");
  EXPECT_EQ(fileText(dir / "ARC"), "<missing>");
}

// --dos-names map: the short names are shown, written to the list's file
// and stored as NAMES.TXT in the code page, with CR LF.
TEST(MakeForDos, MapsLongNamesAndListsThem) {
  ScratchDir dir;
  put(dir, "in/Documentation/Read me first.txt", "x");
  put(dir, "in/Résumé final.txt", "x");
  const ProgramResult r =
      runTool({"make", "--store", "-o", "ARC", "--stub", "dos", "--dos-names",
               "map", "--name-map", "map.txt", "--name-map-member", "in"},
              dir.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Documentation -> DOCUME~1\n"
                              "Documentation/Read me first.txt -> "
                              "DOCUME~1\\README~1.TXT\n"
                              "Résumé final.txt -> RéSUMé~1.TXT\n"))
      << r.out;
  EXPECT_EQ(fileText(dir / "map.txt"),
            "Documentation\tDOCUME~1\n"
            "Documentation/Read me first.txt\tDOCUME~1\\README~1.TXT\n"
            "Résumé final.txt\tRéSUMé~1.TXT\n");
  const std::string archive = fileText(dir / "ARC");
  EXPECT_TRUE(contains(archive, storedName("DOCUME~1\\README~1.TXT")));
  EXPECT_TRUE(contains(archive, storedName("R\x82SUM\x82~1.TXT")));
  EXPECT_TRUE(contains(archive, storedName("NAMES.TXT")));
  EXPECT_TRUE(contains(
      archive, "Documentation\tDOCUME~1\r\n"
               "Documentation/Read me first.txt\tDOCUME~1\\README~1."
               "TXT\r\nR\x82sum\x82 final.txt\tR\x82SUM\x82~1.TXT\r\n"));
}

// The options of DOS names ask for a DOS stub, and a list of short names
// for the short names, in a place of its own.
TEST(MakeForDos, RefusesDosOptionsThatCannotApply) {
  ScratchDir dir;
  put(dir, "in/a.txt", "x");
  struct {
    std::vector<std::string> flags;
    const char *error;
  } const cases[] = {
      {{"--codepage", "CP850"}, "are for a DOS stub"},
      {{"--stub", "dos", "--name-map", "m.txt"},
       "list the short names that --dos-names map gives"},
      {{"--stub", "dos", "--dos-names", "map", "--name-map", "ARC"},
       "--name-map names the output"},
      {{"--stub", "dos", "--dos-names", "map", "--name-map", "in/a.txt"},
       "--name-map: the output is the input in/a.txt"},
      {{"--stub", "dos", "--codepage", "UTF-8"}, "no DOS code page UTF-8"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {"make", "-o", "ARC", "in"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ProgramResult r = runTool(args, dir.path);
    EXPECT_NE(r.exitCode, 0) << c.error;
    EXPECT_TRUE(contains(r.err, c.error)) << r.err;
    EXPECT_EQ(fileText(dir / "ARC"), "<missing>") << c.error;
  }
  const ProgramResult both =
      runTool({"make", "-o", "-", "--stub", "dos", "--dos-names", "map",
               "--name-map", "-", "in"},
              dir.path);
  EXPECT_EQ(both.exitCode, 1);
  EXPECT_TRUE(contains(both.err, "would both write to standard output"))
      << both.err;
  EXPECT_EQ(both.out, "");
}

// wrap keeps the payload byte for byte and says when its names do not suit
// the stub.
TEST(Wrap, WarnsWhenTheNamesDoNotSuitTheStub) {
  ScratchDir dir;
  put(dir, "utf8/café.txt", "x");
  put(dir, "dos/café.txt", "x");
  put(dir, "ascii/plain.txt", "x");
  put(dir, "japanese/日本.txt", "x");
  ASSERT_EQ(runTool({"make", "-o", "U", "utf8"}, dir.path).exitCode, 0);
  ASSERT_EQ(runTool({"make", "-o", "J", "--stub", "dos", "--codepage", "CP932",
                     "japanese"},
                    dir.path)
                .exitCode,
            0);
  ASSERT_EQ(
      runTool({"make", "-o", "D", "--stub", "dos", "dos"}, dir.path).exitCode,
      0);
  ASSERT_EQ(runTool({"make", "-o", "A", "ascii"}, dir.path).exitCode, 0);
  struct {
    const char *archive, *stub, *warning;
  } const cases[] = {
      {"U", "dos",
       "sfxtool: warning: names in UTF-8, such as café.txt, which DOS shows "
       "and writes in its code page (sfxtool make --stub dos converts them; "
       "wrap keeps the payload's bytes)\n"},
      {"D", "host", ""}, // CP437: every host extractor converts them
      {"J", "host",
       "sfxtool: warning: names in CP932, such as \\x93\\xFA\\x96{.txt, "
       "which the Linux extractor for x86-64 writes as they are (the others "
       "convert them to UTF-8)\n"},
      {"U", "host", ""},
      {"D", "dos", ""},
      {"A", "dos", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " for " + c.stub);
    ASSERT_EQ(runTool({"payload", c.archive, "-o", "P"}, dir.path).exitCode, 0);
    const ProgramResult r =
        runTool({"wrap", "P", "--stub", c.stub, "-o", "W"}, dir.path);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, c.warning);
    const std::string payload = fileText(dir / "P"),
                      wrapped = fileText(dir / "W");
    ASSERT_GE(wrapped.size(), payload.size());
    EXPECT_EQ(wrapped.substr(wrapped.size() - payload.size()), payload);
  }
}

} // namespace

namespace {

// Many names alike in one directory: each gets its own short name, the base
// cut shorter as the number grows, and the names taken are not tried over
// and over.
TEST(ShortNames, ManyNamesAlikeStayUnique) {
  const std::unique_ptr<CodePageEncoder> encoder = openCodePageEncoder("CP437");
  ASSERT_TRUE(encoder);
  std::vector<InputFile> members;
  for (int i = 0; i < 20000; i++) {
    const std::string name =
        "Long file name " + std::to_string(100000 + i) + ".txt";
    members.push_back(
        {"in/" + name, name, 1, 0, false, std::string(), nullptr});
  }
  std::vector<std::string> errors;
  convertDosNames(members, *encoder, true, errors);
  EXPECT_TRUE(errors.empty());
  std::set<std::string> stored;
  for (const InputFile &m : members) {
    EXPECT_LE(m.name.size(), 12u) << m.name;
    stored.insert(m.name);
  }
  EXPECT_EQ(stored.size(), members.size());
  EXPECT_EQ(members[8].name, "LONGFI~9.TXT");
  EXPECT_EQ(members[9].name, "LONGF~10.TXT");
  EXPECT_EQ(members[999].name, "LON~1000.TXT");
  EXPECT_EQ(members[19999].name, "LO~20000.TXT");
}

} // namespace
