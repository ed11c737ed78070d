/*
 * Carries out the DosServices calls against the in-memory files, directories and console declared
 * in the header. Most services first log their call, which may pass it to onCall and spend the
 * call budget; running out of budget, or endProgram, longjmps back into run, which answers
 * exitCode. Files are keyed by normalized path, and open_ maps each handle, counted up from
 * nextHandle_, to a path and its own position. The fault fields are read by the services they
 * affect.
 */
#include "platform/sim/SimDos.h"

#include <cstring>
#include <stdexcept>

#include "archive/StubInfo.h"

// Slashes become backslashes and only a to z are upper-cased, so "a/b.txt" becomes "A\B.TXT";
// every path lookup goes through this.
std::string SimDos::normalize(const std::string &path) {
  std::string n;
  for (char c : path) {
    if (c == '/')
      c = '\\';
    else if (c >= 'a' && c <= 'z')
      c = (char)(c - 'a' + 'A');
    n += c;
  }
  return n;
}

void SimDos::log(Service s, DosHandle h, uint32_t count, const char *path,
                 const void *buffer, uint64_t position) {
  calls.push_back({s, h, count, path ? std::string(path) : std::string(), 0,
                   buffer, position});
  // onCall sees the call before the budget check, so it also sees the call that ends the run.
  if (onCall)
    onCall(calls.back());
  // With a budget of 2 the first two calls go on (2 then 1 is not 0), and the third is logged,
  // drops the budget to -1 and ends the run.
  if (callBudget >= 0 && callBudget-- == 0) {
    exitCode = kRunaway;
    std::longjmp(exit_, 1);
  }
}

bool SimDos::parentExists(const std::string &n) const {
  // The parent is everything before the last backslash: "DIR\F" needs "DIR" among the directories,
  // while "\F" and "C:\F" have a root as parent.
  const size_t cut = n.rfind('\\');
  if (cut == std::string::npos)
    return true; // current directory
  const std::string parent = n.substr(0, cut);
  if (parent.empty() || (parent.size() == 2 && parent[1] == ':'))
    return true; // a root
  return directories.count(parent) != 0;
}

void SimDos::addFile(const std::string &path,
                     const std::vector<uint8_t> &data) {
  // Only the data is replaced, so a file already there keeps its attribute, time and date.
  files[normalize(path)].data = data;
}

int SimDos::run(Extractor &x) {
  exitCode = -1;
  // setjmp answers 0 on the way in and 1 when a service jumps back; an extractor that returns
  // without ending the program leaves exitCode at -1.
  if (setjmp(exit_) == 0)
    runExtractor(x, *this);
  return exitCode;
}

std::vector<uint32_t> SimDos::readRequests(const std::string &path) const {
  // Handles are never reused, so a handle names one opened file.
  std::set<DosHandle> handles;
  const std::string n = normalize(path);
  // A failed open is logged with handle 0, so 0 can be collected here too.
  for (const Call &c : calls)
    if (c.service == openCall && normalize(c.path) == n)
      handles.insert(c.handle);
  std::vector<uint32_t> counts;
  for (const Call &c : calls)
    if (c.service == readCall && handles.count(c.handle))
      counts.push_back(c.count);
  return counts;
}

bool SimDos::hasFile(const std::string &path) const {
  return files.count(normalize(path)) != 0;
}

const SimDos::File &SimDos::file(const std::string &path) const {
  auto it = files.find(normalize(path));
  if (it == files.end())
    throw std::runtime_error("no file " + path);
  return it->second;
}

void SimDos::displayOutput(uint8_t c) {
  log(displayOutputCall, 0, c);
  console += (char)c;
}

int SimDos::readKey() {
  log(readKeyCall, 0, 0);
  if (keys.empty())
    return kNoMoreKeys;
  const int k = keys.front();
  keys.pop_front();
  return k;
}

uint8_t SimDos::getSwitchCharacter() {
  log(switchCharacterCall, 0, 0);
  return switchCharacter;
}

void SimDos::makeDirectory(const char *path) {
  log(makeDirectoryCall, 0, 0, path);
  const std::string n = normalize(path);
  // Each refusal is silent: an empty name, an existing file or directory, a missing parent or a
  // bare drive such as "C:".
  if (n.empty() || files.count(n) || directories.count(n) || !parentExists(n) ||
      (n.size() == 2 && n[1] == ':'))
    return;
  directories.insert(n);
}

bool SimDos::createFile(const char *path, uint8_t attribute,
                        DosHandle *handle) {
  log(createCall, 0, attribute, path);
  const std::string n = normalize(path);
  if (n.empty() || n.back() == '\\' || failCreate.count(n) ||
      directories.count(n) || !parentExists(n))
    return false;
  auto it = files.find(n);
  if (it != files.end() && (it->second.attribute & kReadOnlyAttribute))
    return false; // read-only
  // An existing file is truncated and given the new attribute, but its time and date stay.
  File &f = files[n];
  f.data.clear();
  f.attribute = attribute;
  *handle = nextHandle_++;
  open_[*handle] = Open{n, 0, true};
  return true;
}

bool SimDos::openForReading(const char *path, DosHandle *handle) {
  const std::string n = normalize(path);
  // Only files open; directories and missing paths fail. The log entry is written after this check
  // so it can record the new handle, or 0 on failure.
  const bool ok = !n.empty() && files.count(n);
  if (ok) {
    *handle = nextHandle_++;
    open_[*handle] = Open{n, 0, false};
  }
  log(openCall, ok ? *handle : 0, 0, path);
  return ok;
}

void SimDos::close(DosHandle handle) {
  log(closeCall, handle, 0);
  open_.erase(handle);
}

uint16_t SimDos::read(DosHandle handle, void *buffer, uint16_t count) {
  auto it = open_.find(handle);
  // The position logged is the one the read starts from.
  log(readCall, handle, count, nullptr, buffer,
      it == open_.end() ? 0 : it->second.position);
  if (it == open_.end())
    return 0;
  auto f = files.find(it->second.path);
  if (f == files.end())
    return 0;
  const std::vector<uint8_t> &data = f->second.data;
  uint64_t n = 0;
  // A position at or past the end delivers nothing.
  if (it->second.position < data.size())
    n = std::min<uint64_t>(count, data.size() - it->second.position);
  // readRoom is shared by every read: with 10 left, a read of 8 delivers 8 and the next at most 2.
  if (readRoom >= 0) {
    n = std::min<uint64_t>(n, (uint64_t)readRoom);
    readRoom -= (long)n;
  }
  if (n)
    std::memcpy(buffer, data.data() + it->second.position, n);
  it->second.position += n;
  // log pushed this read's entry last, so back() is it.
  calls.back().delivered = (uint32_t)n;
  return (uint16_t)n;
}

bool SimDos::write(DosHandle handle, const void *buffer, uint16_t count,
                   uint16_t *written) {
  log(writeCall, handle, count);
  const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
  // Handle 1 writes to the console whether or not anything is open.
  if (handle == kStandardOutput) {
    if (failConsoleWrite)
      return false;
    uint16_t n = count;
    if (consoleWriteRoom >= 0) {
      n = (uint16_t)std::min<long>(n, consoleWriteRoom);
      consoleWriteRoom -= n;
    }
    console.append(reinterpret_cast<const char *>(bytes), n);
    *written = n;
    return true;
  }
  auto it = open_.find(handle);
  if (it == open_.end() || !it->second.writable ||
      failWriteTo.count(it->second.path))
    return false;
  // With fileWritesLeft at 1 the first write passes and the second fails; resetting to 0 keeps
  // every later write failing instead of reaching -1, which means no limit.
  if (fileWritesLeft >= 0 && fileWritesLeft-- == 0) {
    fileWritesLeft = 0;
    return false;
  }
  uint16_t n = count;
  if (fileWriteRoom >= 0) {
    n = (uint16_t)std::min<long>(n, fileWriteRoom);
    fileWriteRoom -= n;
  }
  std::vector<uint8_t> &data = files[it->second.path].data;
  const uint64_t pos = it->second.position;
  // Writing past the end fills the gap with zero bytes.
  if (data.size() < pos + n)
    data.resize(pos + n);
  if (n) // an empty file has no storage to copy into
    std::memcpy(data.data() + pos, bytes, n);
  it->second.position += n;
  if (count == 0)
    data.resize(pos); // a write of 0 bytes sets the length
  *written = n;
  return true;
}

void SimDos::deleteFile(const char *path) {
  log(deleteCall, 0, 0, path);
  auto it = files.find(normalize(path));
  // Read-only files are left in place.
  if (it != files.end() && !(it->second.attribute & kReadOnlyAttribute))
    files.erase(it);
}

bool SimDos::keepFile(const char *path) {
  const std::string n = normalize(path);
  // keepFile is not logged; a path in failKeep loses its file and reports failure.
  if (!failKeep.count(n))
    return true;
  files.erase(n);
  return false;
}

bool SimDos::seekFromStart(DosHandle handle, uint32_t offset) {
  log(seekFromStartCall, handle, offset);
  auto it = open_.find(handle);
  if (failSeek || it == open_.end())
    return false;
  // The position may be set past the end; reads there deliver 0.
  it->second.position = offset;
  return true;
}

void SimDos::seekForward(DosHandle handle, uint32_t offset) {
  log(seekForwardCall, handle, offset);
  auto it = open_.find(handle);
  if (it != open_.end())
    it->second.position += offset;
}

bool SimDos::pathExists(const char *path) {
  log(pathExistsCall, 0, 0, path);
  const std::string n = normalize(path);
  return files.count(n) || directories.count(n);
}

void SimDos::setAttributes(const char *path, uint8_t attribute) {
  log(setAttributesCall, 0, attribute, path);
  auto it = files.find(normalize(path));
  if (it != files.end())
    it->second.attribute = attribute;
}

void SimDos::setDateTime(DosHandle handle, uint16_t time, uint16_t date) {
  // The logged count holds the date in its high 16 bits and the time in the low 16.
  log(setDateTimeCall, handle, (uint32_t)date << 16 | time);
  auto it = open_.find(handle);
  if (it == open_.end())
    return;
  File &f = files[it->second.path];
  f.time = time;
  f.date = date;
}

void SimDos::resizeMemory(uint16_t paragraphs) {
  log(resizeMemoryCall, 0, paragraphs);
}

void SimDos::runCommand(const uint8_t *countedCommand) {
  log(runCommandCall, 0, countedCommand[0]);
  // The first byte is the command's length and that many characters follow it.
  commandsRun.emplace_back(reinterpret_cast<const char *>(countedCommand + 1),
                           countedCommand[0]);
}

void SimDos::endProgram(uint8_t code) {
  log(endProgramCall, 0, code);
  exitCode = code;
  std::longjmp(exit_, 1);
}

const uint8_t *SimDos::commandTail() { return tail.data(); }

const char *SimDos::ownPath() {
  return ownPathValue.empty() ? nullptr : ownPathValue.c_str();
}

void setStubInfo(uint32_t payloadOffset, const char *fallbackName) {
  fillStubInfo(stubInfo, payloadOffset, fallbackName);
}
