#include "bootstrapper.hpp"

#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "bootstrapper_download.hpp"
#include "build_settings.hpp"
#include "platform/http.hpp"

namespace corvane {

namespace {

struct DownloadProgress {
  std::uint64_t downloaded;
  std::uint64_t total;
};

// Unbounded first-in, first-out hand-over from the download to the event forwarder, so that a
// slow event system never slows the transfer.
class ProgressQueue {
 public:
  void push(DownloadProgress p) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      items_.push_back(p);
      wake = waiting_;
    }
    // Waking only a waiting consumer spares a system call for most pieces of a fast transfer.
    if (wake) ready_.notify_one();
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_one();
  }
  // The next value, or nothing once the queue is closed and empty.
  std::optional<DownloadProgress> pop() {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    ready_.wait(lock, [this] { return closed_ || !items_.empty(); });
    waiting_ = false;
    if (items_.empty()) return std::nullopt;
    const DownloadProgress p = items_.front();
    items_.pop_front();
    return p;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<DownloadProgress> items_;
  bool closed_ = false;
  bool waiting_ = false;
};

void forward_progress(ProgressQueue& queue, const Emitter& app) {
  while (const auto p = queue.pop())
    app.emit(kDownloadProgressEvent, download_progress_payload(p->downloaded, p->total));
}

}  // namespace

std::string download_progress_payload(std::uint64_t downloaded, std::uint64_t total) {
  const float percentage =
      total == 0 ? 0.0f : static_cast<float>(downloaded) / static_cast<float>(total) * 100.0f;
  // Shortest text that reads back as the same float, never in exponent form (a tiny first
  // piece of a big file stays 0.0001, not 1e-04); a whole value keeps its ".0".
  char number[64];
  const auto end =
      std::to_chars(number, number + sizeof number, percentage, std::chars_format::fixed).ptr;
  std::string pct(number, end);
  if (pct.find('.') == std::string::npos) pct += ".0";
  return "{\"progress\":{\"downloaded\":" + std::to_string(downloaded) +
         ",\"total\":" + std::to_string(total) + ",\"percentage\":" + pct + "}}";
}

Status download_with_progress(const Emitter& app, const std::string& url,
                              const std::string& dest_path) {
  ProgressQueue queue;
  std::thread forwarder(forward_progress, std::ref(queue), std::cref(app));

  std::uint64_t total = 0;
  std::uint64_t downloaded = 0;
  const Status result = platform::http_download(
      url, dest_path,
      [&](const platform::HttpHead& head) -> Status {
        // Saving an error page under the installer's name would only fail later, at launch.
        if (head.status < 200 || head.status > 299)
          return Error{"HTTP " + std::to_string(head.status)};
        total = head.content_length.value_or(0);
        return ok();
      },
      [&](std::size_t piece) {
        downloaded += piece;
        queue.push({downloaded, total});
      });

  queue.close();
  forwarder.join();
  return result;
}

Status download_bootstrapper(const Emitter& app, const std::string& dest_path) {
  return download_with_progress(app, std::string(build::kOpenwfOrigin) + kBootstrapperDownloadPath,
                                dest_path);
}

}  // namespace corvane
