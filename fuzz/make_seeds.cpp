// Writes the seed corpora of the fuzz targets into DIR/<target>/, made with
// the project's own encoder and the test support's payload writer, and
// the files that sfxtool make then packs into an archive of its own:
//
//   make_seeds DIR                  seeds, and DIR/tool-input/ for sfxtool
//   make_seeds DIR --payload FILE   the payload sfxtool made, as seeds
//
// The seeds are small so that fuzzing starts fast; the fuzzers grow them.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PayloadBuilder.h"
#include "Samples.h"
#include "archive/LittleEndian.h"
#include "archive/StubInfo.h"
#include "autorun/AutoRunBatch.h"
#include "encode/Method1Encoder.h"
#include "names/TableCharset.h"

namespace {

std::string root;
int written = 0;

void writeSeed(const std::string &target, const std::string &name,
               const Bytes &data) {
  const std::string dir = root + "/" + target;
  mkdir(root.c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/" + name;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() ||
      std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  written++;
}

Member packed(const std::string &name, const Bytes &data, int level) {
  return Member::compressed(name, data,
                            encodeMethod1(data.data(), data.size(), level));
}

Bytes le32(uint32_t v) {
  return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16),
          (uint8_t)(v >> 24)};
}

// The driver target's input: flags, fault amount, tail, keys, payload.
Bytes driverInput(uint8_t flags, uint16_t amount, const std::string &tail,
                  const std::string &keys, const Bytes &payload) {
  Bytes out{flags, (uint8_t)amount, (uint8_t)(amount >> 8),
            (uint8_t)tail.size(), (uint8_t)keys.size()};
  out.insert(out.end(), tail.begin(), tail.end());
  out.insert(out.end(), keys.begin(), keys.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes joined(Bytes front, const Bytes &back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// A 64-bit little-endian ELF header with one segment that holds the whole of
// program, the header included.
Bytes withElfHeader(Bytes program) {
  const size_t kHeader = 64, kProgramHeader = 56;
  std::fill(program.begin(), program.begin() + kHeader + kProgramHeader, 0);
  const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  std::copy(std::begin(ident), std::end(ident), program.begin());
  putLe32(program.data() + 0x20, (uint32_t)kHeader); // e_phoff
  putLe16(program.data() + 0x36, (uint16_t)kProgramHeader);
  putLe16(program.data() + 0x38, 1); // e_phnum
  uint8_t *segment = program.data() + kHeader;
  putLe32(segment, 1);                               // PT_LOAD
  putLe32(segment + 0x20, (uint32_t)program.size()); // p_filesz
  return program;
}

// A patch block put into program at at, filled in for a payload at offset.
Bytes withPatchBlock(Bytes program, size_t at, uint32_t offset) {
  uint8_t *block = program.data() + at;
  std::fill(block, block + kStubInfoSize, 0);
  std::copy(std::begin(kStubMagic), std::end(kStubMagic), block);
  std::memcpy(block + kStubRenameToField, "Rename to ", 10);
  fillStubInfo(block, offset, "SFX.EXE");
  return program;
}

// The names target's input: a code page's index, flags, a stored name.
Bytes namesInput(size_t page, uint8_t flags, const std::string &name) {
  Bytes out{(uint8_t)page, flags};
  out.insert(out.end(), name.begin(), name.end());
  return out;
}

size_t pageIndex(const char *name) {
  const std::vector<std::string> &pages = tableCharsetNames();
  for (size_t i = 0; i < pages.size(); i++)
    if (pages[i] == name)
      return i;
  std::fprintf(stderr, "no table for %s\n", name);
  std::exit(1);
}

} // namespace

Bytes readFile(const char *path) {
  Bytes data;
  FILE *f = std::fopen(path, "rb");
  if (!f) {
    std::perror(path);
    std::exit(1);
  }
  int c;
  while ((c = std::getc(f)) != EOF)
    data.push_back((uint8_t)c);
  std::fclose(f);
  return data;
}

// The payload of an archive that sfxtool made: a whole run with the keyword
// on the command line, and its members for the header reader.
int seedsFromPayload(const char *path) {
  const Bytes payload = readFile(path);
  writeSeed("driver", "made_by_sfxtool",
            driverInput(0, 0, "-x GO", "Y", payload));
  writeSeed("discovery", "bare_payload_by_sfxtool", payload);
  const auto zero = std::find(payload.begin(), payload.end(), 0);
  if (zero != payload.end())
    writeSeed("header", "made_by_sfxtool", Bytes(zero + 1, payload.end()));
  std::printf("%d seeds from %s\n", written, path);
  return 0;
}

int main(int argc, char **argv) {
  if (argc == 4 && std::string(argv[2]) == "--payload") {
    root = argv[1];
    return seedsFromPayload(argv[3]);
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR [--payload FILE]\n");
    return 2;
  }
  root = argv[1];

  const Bytes text = wordsOf(1500, 1);
  const Bytes bin = noiseOf(300, 2);
  const Bytes spaces(700, ' ');
  const Bytes mixed = [&] {
    Bytes m = wordsOf(600, 3);
    const Bytes n = noiseOf(100, 4);
    m.insert(m.end(), n.begin(), n.end());
    m.insert(m.end(), text.begin(), text.begin() + 400);
    return m;
  }();
  const std::vector<Bytes> samples = {text,  bin,        spaces,
                                      mixed, Bytes{'A'}, wordsOf(40, 5)};

  // Files for sfxtool make: two members, a message and a batch.
  writeSeed("tool-input", "TEXT.TXT", text);
  writeSeed("tool-input", "NOISE.BIN", bin);
  writeSeed("tool-input", "MESSAGE.TXT", wordsOf(80, 9));
  writeSeed("tool-input", "RUN.BAT", Bytes{'r', 'e', 'm', '\r', '\n'});

  // Round trip: the raw inputs.
  for (size_t i = 0; i < samples.size(); i++)
    writeSeed("roundtrip", "sample" + std::to_string(i), samples[i]);

  // Decoder: sizes, then the encoder's stream, at every level; one with a
  // packedSize that claims more than follows, one that claims less, and one
  // cut short.
  for (size_t i = 0; i < samples.size(); i++)
    for (int level : {kFastLevel, kDefaultLevel, kBestLevel}) {
      const Bytes s =
          encodeMethod1(samples[i].data(), samples[i].size(), level);
      Bytes in = le32((uint32_t)samples[i].size());
      const Bytes p = le32((uint32_t)s.size());
      in.insert(in.end(), p.begin(), p.end());
      in.insert(in.end(), s.begin(), s.end());
      writeSeed("decode",
                "sample" + std::to_string(i) + "_l" + std::to_string(level),
                in);
      if (i == 0 && level == kDefaultLevel) {
        Bytes more = in, less = in, cut = in;
        more[4] = (uint8_t)(more[4] + 100);
        less[4] = (uint8_t)(less[4] - 10);
        cut.resize(cut.size() / 2);
        writeSeed("decode", "claims_more", more);
        writeSeed("decode", "claims_less", less);
        writeSeed("decode", "cut_short", cut);
      }
    }

  // Header reader: member sequences behind the keyword.
  Member noCrc = Member::stored("NOCRC.TXT", wordsOf(30, 6));
  noCrc.crc = false;
  const std::vector<Member> members = {
      Member::stored("README.TXT", wordsOf(200, 7)),
      packed("DIR\\TEXT.TXT", text, kDefaultLevel),
      Member::stored("!", wordsOf(60, 8)),
      noCrc,
      Member::stored(kBatchName, Bytes{'e', 'c', 'h', 'o', '\r', '\n'}),
  };
  {
    const Bytes p = payloadOf("", members);
    writeSeed("header", "members", Bytes(p.begin() + 1, p.end()));
    const Bytes one = Member::stored("X", Bytes{}).bytes();
    writeSeed("header", "empty_member", one);
  }

  // Driver: whole runs.
  const Bytes archive = payloadOf("GO", members);
  writeSeed("driver", "plain", driverInput(0, 0, "", "Y", archive));
  writeSeed("driver", "autorun_keep_paths",
            driverInput(0, 0, "/x /eOUT GO", "Y", archive));
  writeSeed("driver", "existing_files",
            driverInput(2, 0, "-x", "nYy", payloadOf("", members)));
  writeSeed("driver", "disk_full", driverInput(4, 100, "", "Y", archive));
  writeSeed("driver", "archive_short", driverInput(8, 200, "", "Y", archive));
  writeSeed("driver", "archive_cut_in_member",
            driverInput(8, 30, "", "Y", archive));
  {
    // A byte of the stored data flipped: the CRC no longer matches.
    Bytes flipped = payloadOf("", members);
    flipped[flipped.size() - 3] ^= 0x20;
    writeSeed("driver", "crc_mismatch", driverInput(0, 0, "", "Y", flipped));
  }
  writeSeed("driver", "console_short", driverInput(12, 10, "", "Y", archive));
  writeSeed(
      "driver", "climbing_names",
      driverInput(1, 0, "-xa", "",
                  payloadOf("", {Member::stored("..\\UP.TXT", bin),
                                 Member::stored("C:\\ROOT\\R.TXT", bin),
                                 Member::stored("\\ABS\\.\\A.TXT", bin),
                                 Member::stored("\x81\\..\\K.TXT", bin)})));
  writeSeed("driver", "packed_levels",
            driverInput(0, 0, "", "",
                        payloadOf("",
                                  {packed("F.TXT", mixed, kFastLevel),
                                   packed("B.TXT", mixed, kBestLevel),
                                   packed("S.TXT", spaces, 2)},
                                  false)));

  // Discovery: files of every layout that payload discovery knows, with a
  // small payload that has a message, a directory, a batch and a member
  // without a CRC.
  const Bytes small = payloadOf(
      "GO", {Member::stored("!", wordsOf(20, 10)),
             packed("DIR\\T.TXT", wordsOf(300, 11), kDefaultLevel), noCrc,
             Member::stored(kBatchName, Bytes{'r', 'e', 'm', '\r', '\n'})});
  writeSeed("discovery", "bare_payload", small);
  writeSeed("discovery", "layout_1869", joined(noiseOf(1869, 12), small));
  writeSeed("discovery", "mz_image_end",
            joined(withMzHeader(noiseOf(600, 13), 600), small));
  writeSeed("discovery", "scan_behind_program", joined(padded(700, 14), small));
  writeSeed(
      "discovery", "dos_stub_block",
      joined(withPatchBlock(withMzHeader(noiseOf(512, 15), 512), 100, 512),
             small));
  writeSeed(
      "discovery", "host_stub_block",
      joined(withPatchBlock(withElfHeader(noiseOf(400, 16)), 200, 400), small));
  writeSeed("discovery", "block_without_image",
            joined(withPatchBlock(noiseOf(300, 17), 50, 300), small));
  {
    // A decoy where the MZ header says the image ends, and the payload the
    // block names behind it.
    const Bytes decoy = payloadOf("", {Member::stored("DECOY.TXT", bin)});
    Bytes file = withPatchBlock(withMzHeader(noiseOf(512, 18), 512), 100,
                                (uint32_t)(512 + decoy.size()));
    file = joined(joined(file, decoy), small);
    writeSeed("discovery", "decoy_at_image_end", file);
  }
  {
    Bytes cut = joined(noiseOf(1869, 19), small);
    cut.resize(cut.size() - 40);
    writeSeed("discovery", "layout_1869_cut_short", cut);
    Bytes flipped = small;
    flipped[flipped.size() - 3] ^= 0x20;
    writeSeed("discovery", "crc_mismatch", flipped);
  }

  // Names: every layout of name the core's path building treats apart, in
  // code pages of one byte and of two.
  const char *const names[] = {"DIR\\SUB\\FILE.TXT",
                               "..\\UP.TXT",
                               "C:\\ROOT\\R.TXT",
                               "`:\\ROOT\\R.TXT",
                               "\\ABS\\.\\A",
                               "\x81\\..\\K.TXT",
                               "A/B\\C",
                               "DIR\\",
                               "\x82t\x82\\\x8E\xA1.TXT",
                               "..+AAA-\\+AC4ALg-",
                               "A\x01\x1B(B",
                               "\x93\xFA\x96\x7B\\\x83\x5C"};
  const char *const pages[] = {"CP437", "CP932", "CP949", "CP1252"};
  for (size_t p = 0; p < sizeof pages / sizeof *pages; p++)
    for (size_t n = 0; n < sizeof names / sizeof *names; n++)
      writeSeed("names", std::string(pages[p]) + "_" + std::to_string(n),
                namesInput(pageIndex(pages[p]), 0, names[n]));
  writeSeed("names", "batch", namesInput(0, 1, "AUTOVOXT.BAT\\X"));
  writeSeed("names", "stripped", namesInput(0, 2, "DIR\\..\\F"));
  std::printf("%d seeds in %s\n", written, root.c_str());
  return 0;
}
