// Speed and size of method 1 beside gzip, on whole files.
//
//   sfxbench [--runs N] [--best-runs N] [--decode-runs N] [--greedy] FILE...
//
// For each file: the packed size and encode speed at every level, the
// decode speed of the core decoder in the host's form, the fast one
// (readMemberData, as the extractor reads a member, writing through
// writeBlock to a sink) over the default level's stream as one member, and
// gzip -6 and gzip -d on the same file, the two decoders taking turns. Speeds
// are medians of N runs, in MB/s of unpacked bytes (1 MB = 10^6 bytes), by CPU
// time: this process's for our encoder and decoder, the child processes'
// (user and system) for gzip, so that other load on the machine slows
// neither side. gzip reads the file from the page cache and writes to
// /dev/null; our decoder reads the packed stream from memory and drops what
// it writes. The last column gives the decode ratio by wall-clock time as
// well. With --greedy, a line under each file gives the size of a plain
// greedy parse (the longest match at every step, searched without a bound),
// the yardstick that the levels' sizes are best read against.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "DecodeRig.h"
#include "encode/MatchTree.h"
#include "encode/Method1Encoder.h"
#include "encode/SymbolWriter.h"

namespace {

double now() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double cpuNow() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double childrenCpu() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Wall-clock and CPU seconds of one run.
struct Times {
  double wall, cpu;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One member through the core decoder, writes dropped; returns the running
// CRC.
uint16_t decodeOnce(DecodeRig &rig, const Bytes &packed, size_t size) {
  rig.dos.serve(packed.data(), packed.size());
  rig.decode((uint32_t)packed.size(), (uint32_t)size);
  if (rig.dos.bytesWritten != size || rig.x->run.dataFault != dataSound) {
    fprintf(stderr, "decoded %zu bytes, expected %zu\n", rig.dos.bytesWritten,
            size);
    exit(1);
  }
  return rig.x->run.runningCrc;
}

Times timeCommand(const std::string &command) {
  const double wall = now(), cpu = childrenCpu();
  if (system(command.c_str()) != 0) {
    fprintf(stderr, "failed: %s\n", command.c_str());
    exit(1);
  }
  return {now() - wall, childrenCpu() - cpu};
}

size_t fileSize(const std::string &path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  return (size_t)f.tellg();
}

// A plain greedy parse: at every step the longest match (the nearest among
// equals) from a tree searched without a bound, else a literal.
size_t greedySize(const Bytes &data) {
  Bytes out;
  if (data.empty())
    return 0;
  MemoryInput in(data.data(), data.size());
  SharedCount consumed;
  std::unique_ptr<Source> src(new Source(in, consumed));
  std::unique_ptr<MatchTree> tree(new MatchTree(*src, UINT32_MAX));
  VectorOutput sink(out);
  std::unique_ptr<SymbolWriter> w(new SymbolWriter(sink));
  src->fill(0);
  for (size_t pos = 0; pos < kPresetSpaces; pos++)
    tree->insert(pos);
  for (size_t pos = kPresetSpaces; src->fill(pos);) {
    consumed.raise(pos);
    Match m[kMaxMatch];
    const unsigned n = tree->findAndInsert(pos, m);
    if (n == 0) {
      w->literal(src->byte(pos++));
      continue;
    }
    w->match(m[n - 1].length, m[n - 1].distance);
    for (size_t k = 1; k < m[n - 1].length; k++)
      tree->insert(pos + k);
    pos += m[n - 1].length;
  }
  w->finish();
  return out.size();
}

} // namespace

int main(int argc, char **argv) {
  int runs = 5, bestRuns = 1, decodeRuns = -1;
  bool greedy = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--runs") && i + 1 < argc)
      runs = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--best-runs") && i + 1 < argc)
      bestRuns = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--decode-runs") && i + 1 < argc)
      decodeRuns = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--greedy"))
      greedy = true;
    else
      files.push_back(argv[i]);
  }
  DecodeRig rig;
  rig.dos.record = false;

  printf("%-10s %11s | %-22s %-22s %-22s | %9s %9s | %-22s %9s | %6s %6s %6s "
         "%6s | %s\n",
         "file", "bytes", "fast: size MB/s", "default: size MB/s",
         "best: size MB/s", "decode", "gzip -d", "gzip -6: size MB/s", "",
         "dec/gz", "enc/gz", "def/gz", "best/gz", "dec/gz by wall clock");
  for (const std::string &path : files) {
    std::ifstream f(path, std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(f)), {});
    const double mb = data.size() / 1e6;
    size_t sizes[4] = {};
    double encodeSpeed[4] = {};
    Bytes defaultStream;
    for (int level : {kFastLevel, kDefaultLevel, kBestLevel}) {
      std::vector<double> t;
      const int n = level == kBestLevel ? bestRuns : runs;
      if (n == 0)
        continue;
      for (int r = 0; r < n; r++) {
        const double start = cpuNow();
        Bytes packed = encodeMethod1(data.data(), data.size(), level);
        t.push_back(cpuNow() - start);
        sizes[level] = packed.size();
        if (level == kDefaultLevel)
          defaultStream.swap(packed);
      }
      encodeSpeed[level] = mb / median(t);
    }
    const std::string gz = "/tmp/sfxbench." + std::to_string(getpid()) + ".gz";
    std::vector<double> gzipTimes;
    for (int r = 0; r < runs; r++)
      gzipTimes.push_back(timeCommand("gzip -6 -c '" + path + "' > " + gz).cpu);
    const size_t gzSize = fileSize(gz);

    // Our decoder and gzip -d take turns, so that both see the machine in
    // the same state.
    const uint16_t expectedCrc = referenceCrc16(data);
    std::vector<double> t, tWall, gunzipTimes, gunzipWallTimes;
    for (int r = 0; r < (decodeRuns < 0 ? runs : decodeRuns); r++) {
      const double start = cpuNow(), startWall = now();
      const uint16_t crc = decodeOnce(rig, defaultStream, data.size());
      t.push_back(cpuNow() - start);
      tWall.push_back(now() - startWall);
      if (crc != expectedCrc) {
        fprintf(stderr, "%s: decoded CRC differs\n", path.c_str());
        return 1;
      }
      const Times g = timeCommand("gzip -d -c " + gz + " > /dev/null");
      gunzipTimes.push_back(g.cpu);
      gunzipWallTimes.push_back(g.wall);
    }
    remove(gz.c_str());
    const double decodeSpeed = mb / median(t);
    const double decodeWallSpeed = mb / median(tWall);
    const double gzipSpeed = mb / median(gzipTimes);
    const double gunzipSpeed = mb / median(gunzipTimes);
    const double gunzipWallSpeed = mb / median(gunzipWallTimes);

    const std::string name = path.substr(path.find_last_of('/') + 1);
    printf(
        "%-10s %11zu | %10zu %7.1f     %10zu %7.1f     %10zu %7.2f     | "
        "%9.1f %9.1f | %10zu %7.1f     %9s | %6.2f %6.2f %6.3f %6.3f | "
        "%.2f (%.1f / %.1f)\n",
        name.c_str(), data.size(), sizes[kFastLevel], encodeSpeed[kFastLevel],
        sizes[kDefaultLevel], encodeSpeed[kDefaultLevel], sizes[kBestLevel],
        encodeSpeed[kBestLevel], decodeSpeed, gunzipSpeed, gzSize, gzipSpeed,
        "", decodeSpeed / gunzipSpeed, encodeSpeed[kDefaultLevel] / gzipSpeed,
        (double)sizes[kDefaultLevel] / gzSize,
        (double)sizes[kBestLevel] / gzSize, decodeWallSpeed / gunzipWallSpeed,
        decodeWallSpeed, gunzipWallSpeed);
    if (greedy) {
      const size_t g = greedySize(data);
      printf("%-10s greedy parse, longest match at every step: %zu (%.3f of "
             "gzip -6)\n",
             name.c_str(), g, (double)g / gzSize);
    }
    fflush(stdout);
  }
  return 0;
}
