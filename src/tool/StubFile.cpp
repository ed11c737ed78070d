#include "tool/StubFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/StubInfo.h"

Bytes readWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot open " + path + ": " +
                             std::strerror(errno));
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFileAtomically(const std::string &path, const Bytes &data,
                         bool executable) {
  const std::string temp = path + ".tmp" + std::to_string(getpid());
  FILE *f = std::fopen(temp.c_str(), "wb");
  if (!f)
    throw std::runtime_error("cannot create " + temp + ": " +
                             std::strerror(errno));
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  if (std::fclose(f) != 0 || !ok) {
    std::remove(temp.c_str());
    throw std::runtime_error("cannot write " + path);
  }
  if (executable)
    ::chmod(temp.c_str(), 0755);
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    throw std::runtime_error("cannot rename to " + path + ": " +
                             std::strerror(errno));
  }
}

size_t findStubInfo(const Bytes &stub) {
  size_t found = SIZE_MAX;
  const uint8_t *begin = stub.data();
  for (size_t i = 0; i + kStubInfoSize <= stub.size(); i++) {
    if (std::memcmp(begin + i, kStubMagic, sizeof kStubMagic) != 0)
      continue;
    if (found != SIZE_MAX)
      throw std::runtime_error("the stub holds more than one patch block");
    found = i;
  }
  if (found == SIZE_MAX)
    throw std::runtime_error("not an extractor stub: no patch block found");
  return found;
}

uint32_t stubPayloadOffset(const Bytes &file, size_t infoOffset) {
  const uint8_t *p = file.data() + infoOffset + kStubOffsetField;
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}

bool isDos83Name(const std::string &name) {
  static const char kRefused[] = " \"*+,/:;<=>?[\\]|";
  size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext =
      dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 ||
      (dot != std::string::npos && ext.empty()) ||
      ext.find('.') != std::string::npos)
    return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || (std::strchr(kRefused, c) && c != 0))
      return false;
  return true;
}

Bytes joinStubAndPayload(const Bytes &stub, const Bytes &payload,
                         const std::string &fallbackName) {
  if (fallbackName.size() >= kFallbackNameSize)
    throw std::runtime_error("fallback name longer than 12 bytes: " +
                             fallbackName);
  if (stub.size() > UINT32_MAX)
    throw std::runtime_error("stub too large");
  const size_t info = findStubInfo(stub);
  Bytes out(stub);
  const uint32_t offset = (uint32_t)stub.size();
  for (int i = 0; i < 4; i++)
    out[info + kStubOffsetField + i] = (uint8_t)(offset >> (8 * i));
  uint8_t *name = out.data() + info + kStubFallbackNameField;
  std::memset(name, 0, kFallbackNameSize);
  std::memcpy(name, fallbackName.data(), fallbackName.size());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

static std::string ownDirectory() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0)
    return ".";
  std::string path(buffer, (size_t)n);
  const size_t cut = path.rfind('/');
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

std::string resolveStub(const std::string &stub) {
  if (stub == "host")
    return ownDirectory() + "/sfxstub";
  if (stub == "dos")
    return ownDirectory() + "/SFXSTUB.EXE";
  return stub;
}
