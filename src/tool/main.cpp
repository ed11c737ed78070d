// sfxtool: makes, lists, tests and extracts self-extracting archives.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <stdexcept>

#include "tool/StubFile.h"

static std::string baseName(const std::string &path) {
  const size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

int main(int argc, char **argv) {
  CLI::App app{"sfxtool: make, list, test and extract self-extracting "
               "archives"};
  app.require_subcommand(1);

  std::string payload, out, stub = "host", name;
  bool nameGiven = false;
  CLI::App *wrap = app.add_subcommand(
      "wrap", "Join an extractor stub and a raw payload into a "
              "self-extracting file");
  wrap->add_option("PAYLOAD", payload,
                   "raw payload: keyword, members, end byte")
      ->required();
  wrap->add_option("-o,--output", out, "the self-extracting file to write")
      ->required();
  wrap->add_option("--stub", stub, "host, dos or the path of a stub")
      ->capture_default_str();
  wrap->add_option("--name", name,
                   "fallback name the extractor looks for (8.3); default: "
                   "OUT's own name when it is a valid 8.3 name")
      ->each([&](const std::string &) { nameGiven = true; });

  CLI11_PARSE(app, argc, argv);
  try {
    if (*wrap) {
      if (!nameGiven)
        name = isDos83Name(baseName(out)) ? baseName(out) : std::string();
      else if (!isDos83Name(name))
        throw std::runtime_error("--name must be a DOS 8.3 name: " + name);
      const Bytes joined = joinStubAndPayload(readWholeFile(resolveStub(stub)),
                                              readWholeFile(payload), name);
      writeFileAtomically(out, joined, true);
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "sfxtool: %s\n", e.what());
    return 1;
  }
  return 0;
}
