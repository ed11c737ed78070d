#include "tool/StubFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/StubInfo.h"

int openRegularFile(const std::string &path, struct stat &st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("cannot open " + path + ": " +
                             std::strerror(errno));
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error("not a regular file: " + path);
  }
  return fd;
}

Bytes readWholeFile(const std::string &path) {
  struct stat st;
  const int fd = openRegularFile(path, st);
  Bytes data((size_t)st.st_size);
  size_t done = 0;
  for (;;) {
    if (done == data.size())
      data.resize(done + 65536); // the file grew since fstat
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw std::runtime_error("cannot read " + path + ": " +
                               std::strerror(error));
    }
    if (n == 0)
      break;
    done += (size_t)n;
  }
  ::close(fd);
  data.resize(done);
  return data;
}

AtomicFile::AtomicFile(const std::string &path)
    : path_(path), temp_(path + ".tmp" + std::to_string(getpid())) {
  file_ = std::fopen(temp_.c_str(), "wb");
  if (!file_)
    throw std::runtime_error("cannot create " + temp_ + ": " +
                             std::strerror(errno));
}

AtomicFile::~AtomicFile() {
  if (file_) {
    std::fclose(file_);
    std::remove(temp_.c_str());
  }
}

void AtomicFile::write(const uint8_t *bytes, size_t count) {
  if (count != 0 && std::fwrite(bytes, 1, count, file_) != count)
    throw std::runtime_error("cannot write " + temp_ + ": " +
                             std::strerror(errno));
}

void AtomicFile::commit(bool executable) {
  FILE *f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) {
    const int error = errno;
    std::remove(temp_.c_str());
    throw std::runtime_error("cannot write " + temp_ + ": " +
                             std::strerror(error));
  }
  ::chmod(temp_.c_str(), executable ? 0755 : 0644);
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    std::remove(temp_.c_str());
    throw std::runtime_error("cannot rename to " + path_ + ": " +
                             std::strerror(error));
  }
}

void writeFileAtomically(const std::string &path, const Bytes &data,
                         bool executable) {
  AtomicFile out(path);
  out.write(data);
  out.commit(executable);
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

Bytes patchStub(const Bytes &stub, const std::string &fallbackName) {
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
  return out;
}

Bytes joinStubAndPayload(const Bytes &stub, const Bytes &payload,
                         const std::string &fallbackName) {
  Bytes out = patchStub(stub, fallbackName);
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
