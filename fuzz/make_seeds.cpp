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
#include "autorun/AutoRunBatch.h"
#include "encode/Method1Encoder.h"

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

Bytes textSample(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  const char *words[] = {"archive ", "member ", "window ", "of ",
                         "the ",     "\r\n",    "DOS ",    "header "};
  Bytes out;
  while (out.size() < size) {
    const char *w = words[rng() % 8];
    out.insert(out.end(), w, w + strlen(w));
  }
  out.resize(size);
  return out;
}

Bytes noise(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (uint8_t &b : out)
    b = (uint8_t)rng();
  return out;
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

  const Bytes text = textSample(1500, 1);
  const Bytes bin = noise(300, 2);
  const Bytes spaces(700, ' ');
  const Bytes mixed = [&] {
    Bytes m = textSample(600, 3);
    const Bytes n = noise(100, 4);
    m.insert(m.end(), n.begin(), n.end());
    m.insert(m.end(), text.begin(), text.begin() + 400);
    return m;
  }();
  const std::vector<Bytes> samples = {text,  bin,        spaces,
                                      mixed, Bytes{'A'}, textSample(40, 5)};

  // Files for sfxtool make: two members, a message and a batch.
  writeSeed("tool-input", "TEXT.TXT", text);
  writeSeed("tool-input", "NOISE.BIN", bin);
  writeSeed("tool-input", "MESSAGE.TXT", textSample(80, 9));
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
  Member noCrc = Member::stored("NOCRC.TXT", textSample(30, 6));
  noCrc.crc = false;
  const std::vector<Member> members = {
      Member::stored("README.TXT", textSample(200, 7)),
      packed("DIR\\TEXT.TXT", text, kDefaultLevel),
      Member::stored("!", textSample(60, 8)),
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
  std::printf("%d seeds in %s\n", written, root.c_str());
  return 0;
}
