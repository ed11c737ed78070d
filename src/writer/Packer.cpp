// How the members' data travel, in bounded memory:
//
// - A worker reads its member's file in pieces into the encoder, with the
//   CRC, and the encoder's output goes into the member's spool. Encoding
//   stops as soon as the packed bytes reach the file's size: the member is
//   then stored.
// - The archive is written by one thread, member after member. When the
//   archive is the temporary file that is renamed at the end, the member
//   being written gets a header of the right length at once and its spool
//   is drained into the archive as the worker fills it; once the member is
//   done, the header is written again over the first with the packed size
//   and the CRC. A member stored after all has its file copied over the
//   packed bytes.
// - Standard output, a device or a fifo cannot be gone back over, so there
//   a member is written only once it is done.
// - The spools keep up to kSpoolsMemory bytes in memory between them; a
//   member that is not being drained and finds that full goes on in an
//   unnamed temporary file. The spool being drained holds its worker back
//   at kDrainedMemory instead. Workers run up to kAhead members per thread
//   ahead of the one being written.
// - A stored member's file is read a second time for the copy, and its CRC
//   and modification time must come out as they did the first time.
#include "writer/Packer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "encode/Method1Encoder.h"
#include "names/ControlEscapes.h"
#include "output/Crc16.h"

namespace {

const size_t kSpoolsMemory = 16 << 20;
const size_t kDrainedMemory = 2 << 20;
const unsigned kAhead = 8;
const size_t kPiece = 1 << 16;

const Crc16 &crcTable() {
  static const Crc16 table = [] {
    Crc16 c;
    c.buildTable();
    return c;
  }();
  return table;
}

std::runtime_error changedWhileRead(const std::string &path) {
  return std::runtime_error(printablePath(path) +
                            " changed while the archive was made");
}

bool sameTime(const timespec &a, const timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A member's file read once through: exactly the size it had when found,
// with the CRC of those bytes. A file that changes meanwhile is refused: one
// of another size when opened, one that ends early or goes on, or one whose
// size or modification time at the end differ from those at the opening.
class FileReader : public ByteInput {
public:
  explicit FileReader(const PackFile &f)
      : path_(f.path), size_(f.size), data_(f.data) {
    if (data_) {
      fd_ = -1;
      opened_ = {};
      return;
    }
    fd_ = openRegularFile(path_, opened_);
    if ((uint64_t)opened_.st_size != size_) {
      ::close(fd_);
      throw changedWhileRead(path_);
    }
  }
  ~FileReader() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileReader(const FileReader &) = delete;
  FileReader &operator=(const FileReader &) = delete;

  size_t read(uint8_t *to, size_t max) override {
    max = (size_t)std::min<uint64_t>(max, size_ - count_);
    if (max == 0)
      return 0;
    const size_t n = data_ ? (std::memcpy(to, data_->data() + count_, max), max)
                           : readSome(fd_, to, max, path_);
    if (n == 0)
      throw changedWhileRead(path_);
    for (size_t at = 0; at < n; at += 32768)
      crc_ = crcTable().update(crc_, to + at,
                               (uint16_t)std::min<size_t>(32768, n - at));
    count_ += n;
    if (told_)
      told_(n);
    return n;
  }

  // Each piece read is told to it.
  void tellReads(std::function<void(size_t)> told) { told_ = std::move(told); }

  // The rest of the file, for its CRC.
  void skipRest() {
    std::vector<uint8_t> buffer(kPiece);
    while (read(buffer.data(), buffer.size()) != 0) {
    }
  }

  void finish() {
    uint8_t probe;
    struct stat now;
    if (data_ && count_ == size_)
      return;
    if (count_ != size_ || readSome(fd_, &probe, 1, path_) != 0 ||
        fstat(fd_, &now) != 0 || now.st_size != opened_.st_size ||
        !sameTime(now.st_mtim, opened_.st_mtim))
      throw changedWhileRead(path_);
  }

  uint16_t crc() const { return crc_; }
  const timespec &modified() const { return opened_.st_mtim; }

private:
  std::string path_;
  uint64_t size_, count_ = 0;
  std::shared_ptr<const std::vector<uint8_t>> data_; // else the file's
  int fd_;
  struct stat opened_;
  uint16_t crc_ = 0;
  std::function<void(size_t)> told_;
};

// The packed bytes of one member between its worker and the archive.
class Spool : public ByteOutput {
public:
  // From `stopAt` packed bytes on, none are wanted. `memory` counts the
  // bytes all spools hold.
  Spool(uint64_t stopAt, std::atomic<size_t> &memory)
      : stopAt_(stopAt), memory_(memory) {}
  ~Spool() {
    memory_ -= held_;
    if (file_ >= 0)
      ::close(file_);
  }

  bool write(const uint8_t *bytes, size_t count) override {
    std::unique_lock<std::mutex> lock(mutex_);
    size_ += count;
    if (cancelled_ || size_ >= stopAt_)
      return false;
    if (draining_)
      changed_.wait(
          lock, [&] { return cancelled_ || held_ + count <= kDrainedMemory; });
    else if (memory_ + count > kSpoolsMemory)
      spill();
    if (cancelled_)
      return false;
    chunks_.emplace_back(bytes, bytes + count);
    held_ += count;
    memory_ += count;
    lock.unlock();
    changed_.notify_all();
    return true;
  }

  // The worker is done with it.
  void close() { set(closed_); }
  // Nothing more is wanted.
  void cancel() { set(cancelled_); }
  uint64_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_;
  }

  // Hands every byte on in order, as they come, until the worker is done.
  template <class Emit> void drain(Emit emit) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      draining_ = true;
    }
    // Nothing goes into the file any more.
    if (file_ >= 0) {
      std::vector<uint8_t> buffer(kPiece);
      if (::lseek(file_, 0, SEEK_SET) != 0)
        throw std::runtime_error(std::string("cannot read a temporary file: ") +
                                 std::strerror(errno));
      while (const size_t n = readSome(file_, buffer.data(), buffer.size(),
                                       "a temporary file"))
        emit(buffer.data(), n);
    }
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock,
                    [&] { return !chunks_.empty() || closed_ || cancelled_; });
      if (chunks_.empty())
        return;
      const std::vector<uint8_t> chunk = std::move(chunks_.front());
      chunks_.pop_front();
      held_ -= chunk.size();
      memory_ -= chunk.size();
      lock.unlock();
      changed_.notify_all();
      emit(chunk.data(), chunk.size());
    }
  }

private:
  const uint64_t stopAt_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> chunks_;
  uint64_t size_ = 0; // offered by the worker
  size_t held_ = 0;   // in chunks_
  std::atomic<size_t> &memory_;
  int file_ = -1;
  bool draining_ = false, closed_ = false, cancelled_ = false;

  void set(bool &flag) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      flag = true;
    }
    changed_.notify_all();
  }

  void spill() {
    if (file_ < 0)
      file_ = unnamedTemporaryFile();
    for (const std::vector<uint8_t> &c : chunks_)
      writeAll(file_, c.data(), c.size(), "a temporary file");
    chunks_.clear();
    memory_ -= held_;
    held_ = 0;
  }
};

} // namespace

struct Packer::Work {
  struct Member {
    std::unique_ptr<Spool> spool; // when it is compressed
    PackedData data = {0, 0, 0, 0};
    timespec modified = {0, 0};
    std::string error;
    bool done = false;
  };

  const std::vector<PackFile> &files;
  const PackOptions options;
  ThreadBudget budget;
  std::atomic<size_t> spoolsMemory{0};
  std::mutex packedMutex; // one call of options.packed at a time
  std::vector<Member> members;
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0, writing = 0, ahead;
  bool stop = false;

  Work(const std::vector<PackFile> &f, const PackOptions &o)
      : files(f), options(o), budget(std::max(1u, o.threads)),
        members(f.size()), ahead(kAhead * std::max(1u, o.threads)) {
    for (size_t i = 0; i < files.size(); i++)
      if (!options.store && files[i].size > 0)
        members[i].spool.reset(new Spool(files[i].size, spoolsMemory));
  }

  // A worker keeps its slot from one member to the next, and gives it up
  // to an encoder that wants to search ahead only while it waits.
  void run() {
    bool holding = false;
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> lock(mutex);
        auto ready = [&] {
          return stop || next >= files.size() || next < writing + ahead;
        };
        if (!ready() && holding) {
          budget.give();
          holding = false;
        }
        changed.wait(lock, ready);
        if (stop || next >= files.size()) {
          if (holding)
            budget.give();
          return;
        }
        i = next++;
      }
      if (!holding)
        budget.take();
      holding = true;
      pack(i);
      {
        std::lock_guard<std::mutex> lock(mutex);
        members[i].done = true;
      }
      changed.notify_all();
    }
  }

  void pack(size_t i) {
    Member &m = members[i];
    const PackFile &f = files[i];
    try {
      FileReader reader(f);
      if (options.packed)
        reader.tellReads([this](size_t n) {
          std::lock_guard<std::mutex> lock(packedMutex);
          options.packed(n);
        });
      PackedData d = {0, (uint32_t)f.size, (uint32_t)f.size, 0};
      // The rest of a file that is stored is read for its CRC, unless the
      // archive is given up.
      if (m.spool && encodeMethod1(reader, *m.spool, options.level, &budget))
        d = {1, (uint32_t)m.spool->size(), (uint32_t)f.size, 0};
      else if (!stopping())
        reader.skipRest();
      reader.finish();
      d.crc = reader.crc();
      m.data = d;
      m.modified = reader.modified();
    } catch (const std::exception &e) {
      m.error = e.what();
    }
    if (m.spool)
      m.spool->close();
  }

  bool stopping() {
    std::lock_guard<std::mutex> lock(mutex);
    return stop;
  }

  Member &waitDone(size_t i) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return members[i].done; });
    if (!members[i].error.empty())
      throw std::runtime_error(members[i].error);
    return members[i];
  }

  // A stored member's file, read again.
  void copyStored(size_t i, AtomicFile &out) {
    FileReader reader(files[i]);
    std::vector<uint8_t> buffer(kPiece);
    while (const size_t n = reader.read(buffer.data(), buffer.size()))
      out.write(buffer.data(), n);
    reader.finish();
    if (reader.crc() != members[i].data.crc ||
        !sameTime(reader.modified(), members[i].modified))
      throw changedWhileRead(files[i].path);
  }
};

Packer::Packer(const std::vector<PackFile> &files, const PackOptions &options)
    : work_(new Work(files, options)) {
  const size_t n =
      std::min<size_t>(std::max(1u, options.threads), files.size());
  for (size_t k = 0; k < n; k++)
    work_->threads.emplace_back([this] { work_->run(); });
}

Packer::~Packer() {
  {
    std::lock_guard<std::mutex> lock(work_->mutex);
    work_->stop = true;
  }
  work_->changed.notify_all();
  for (Work::Member &m : work_->members)
    if (m.spool)
      m.spool->cancel();
  for (std::thread &t : work_->threads)
    t.join();
}

PackedData
Packer::write(size_t i, AtomicFile &out,
              const std::function<Bytes(const PackedData &)> &header) {
  Work &w = *work_;
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.writing = i;
  }
  w.changed.notify_all();
  Work::Member &m = w.members[i];
  auto emit = [&](const uint8_t *bytes, size_t n) { out.write(bytes, n); };
  if (m.spool && out.canSeek()) {
    const uint64_t headerAt = out.position();
    out.write(header({1, 0, 0, 0}));
    const uint64_t dataAt = out.position();
    m.spool->drain(emit);
    w.waitDone(i);
    if (m.data.method == 0) {
      out.seek(dataAt);
      w.copyStored(i, out);
    }
    out.writeAt(headerAt, header(m.data));
  } else {
    w.waitDone(i);
    out.write(header(m.data));
    if (m.data.method == 1)
      m.spool->drain(emit);
    else
      w.copyStored(i, out);
  }
  m.spool.reset();
  return m.data;
}
