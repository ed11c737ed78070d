#include "tool/CheckInOrder.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "library/Handle.h"
#include "tool/EachArchive.h"

unsigned defaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores ? cores : 1;
}

namespace {

// Members a thread may check ahead of the one last reported: enough to keep
// every thread busy past a long member, few enough that the results waiting
// to be said stay a handful.
const size_t kAheadPerThread = 4;

// Bytes a thread decodes before it tells the shared progress of them.
const uint64_t kProgressBatch = 1 << 20;

// Whether a second handle on the file sees the same members as the first:
// the file may have been replaced or have changed between the two opens.
bool sameMembers(const Listing &a, const Listing &b) {
  if (a.members.size() != b.members.size())
    return false;
  for (size_t i = 0; i < a.members.size(); i++) {
    const MemberEntry &x = a.members[i].entry, &y = b.members[i].entry;
    if (x.headerOffset != y.headerOffset || x.dataOffset != y.dataOffset ||
        x.packedSize != y.packedSize || x.unpackedSize != y.unpackedSize)
      return false;
  }
  return true;
}

class Checks {
public:
  Checks(const std::vector<size_t> &indexes, size_t threads,
         ProgressSink *progress)
      : indexes_(indexes), slots_(threads * kAheadPerThread),
        progress_(progress) {}

  // Checks members on archive until there are none left or the work stops.
  void work(sfx_archive *archive) {
    SharedProgress progress(*this);
    for (;;) {
      size_t position;
      {
        std::unique_lock<std::mutex> lock(state_);
        room_.wait(lock, [&] {
          return stopped_ || next_ == indexes_.size() ||
                 next_ - reported_ < slots_.size();
        });
        if (stopped_ || next_ == indexes_.size())
          return;
        position = next_++;
      }
      Slot result;
      try {
        result.check = checkMember(archive, indexes_[position],
                                   progress_ ? &progress : nullptr);
      } catch (...) {
        result.error = std::current_exception();
      }
      progress.flush();
      {
        std::lock_guard<std::mutex> lock(state_);
        result.done = true;
        slots_[position % slots_.size()] = std::move(result);
      }
      done_.notify_one();
    }
  }

  // Reports each member in turn on the calling thread.
  void report(const CheckReport &report) {
    for (size_t position = 0; position < indexes_.size(); position++) {
      Slot result;
      {
        std::unique_lock<std::mutex> lock(state_);
        Slot &slot = slots_[position % slots_.size()];
        done_.wait(lock, [&] { return slot.done; });
        result = std::move(slot);
        slot = Slot();
        reported_++;
      }
      room_.notify_all();
      if (result.error)
        std::rethrow_exception(result.error);
      std::lock_guard<std::mutex> lock(output_);
      if (!report(indexes_[position], result.check))
        return;
    }
  }

  // Lets every thread end at its next member.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(state_);
      stopped_ = true;
    }
    room_.notify_all();
  }

private:
  struct Slot {
    bool done = false;
    MemberCheck check;
    std::exception_ptr error;
  };

  // One thread's share of the progress, passed on in batches so that the
  // threads seldom wait on each other for it.
  class SharedProgress : public ProgressSink {
  public:
    explicit SharedProgress(Checks &checks) : checks_(checks) {}
    void advance(uint64_t amount) override {
      held_ += amount;
      if (held_ >= kProgressBatch)
        flush();
    }
    void flush() {
      if (!held_)
        return;
      std::lock_guard<std::mutex> lock(checks_.output_);
      checks_.progress_->advance(held_);
      held_ = 0;
    }

  private:
    Checks &checks_;
    uint64_t held_ = 0;
  };

  const std::vector<size_t> &indexes_;
  std::vector<Slot> slots_; // position % size: checked, not yet reported
  ProgressSink *progress_;

  std::mutex state_; // guards what follows
  std::condition_variable room_, done_;
  size_t next_ = 0;     // the next position a thread takes
  size_t reported_ = 0; // positions reported
  bool stopped_ = false;

  std::mutex output_; // held while reporting or telling the progress
};

// The threads of one check, stopped and joined however it ends.
class Crew {
public:
  explicit Crew(Checks &checks) : checks_(checks) {}
  ~Crew() {
    checks_.stop();
    for (std::thread &t : threads_)
      t.join();
  }
  Crew(const Crew &) = delete;
  Crew &operator=(const Crew &) = delete;

  // False when the system gives no more threads.
  bool start(std::function<void()> body) {
    try {
      threads_.emplace_back(std::move(body));
      return true;
    } catch (const std::system_error &) {
      return false;
    }
  }

private:
  Checks &checks_;
  std::vector<std::thread> threads_;
};

} // namespace

void checkInOrder(const std::string &path, const std::string &codePage,
                  sfx_archive *archive, const std::vector<size_t> &indexes,
                  unsigned jobs, ProgressSink *progress,
                  const CheckReport &report) {
  const size_t threads = jobs < indexes.size() ? jobs : indexes.size();
  if (threads > 1) {
    const Listing &listing = *handleListing(archive);
    Checks checks(indexes, threads, progress);
    Crew crew(checks);
    if (crew.start([&] { checks.work(archive); })) {
      for (size_t i = 1; i < threads; i++) {
        // A thread that cannot open the file again, or finds other members
        // in it, leaves the work to the others.
        const bool started = crew.start([&] {
          Handle own(nullptr, &sfx_archive_free);
          try {
            own = openArchive(path, codePage, true);
          } catch (...) {
            return;
          }
          if (sameMembers(listing, *handleListing(own.get())))
            checks.work(own.get());
        });
        if (!started)
          break;
      }
      checks.report(report);
      return;
    }
  }
  for (const size_t index : indexes)
    if (!report(index, checkMember(archive, index, progress)))
      return;
}
