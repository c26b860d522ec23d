#include "bootstrapper.hpp"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bootstrapper_download.hpp"
#include "bootstrapper_launch.hpp"
#include "build_settings.hpp"
#include "json_read.hpp"
#include "long_work.hpp"
#include "platform/download_mark.hpp"
#include "platform/files.hpp"
#include "platform/http.hpp"
#include "platform/path.hpp"
#include "platform/process.hpp"
#include "platform/tree.hpp"
#include "support_log.hpp"
#include "system_info.hpp"

namespace corvane {

namespace {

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
  while (const auto p = queue.pop()) app.emit(download_progress(p->downloaded, p->total));
}

bool is_hex_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Earlier builds kept a download's body in "<name>.<8 hex digits>.part", a new name at each
// attempt, and an interrupted one left it behind. The last of this destination's go now.
void remove_old_part_files(const std::string& dest_path) {
  const std::string folder = platform::parent_folder(dest_path);
  const std::string prefix = std::string(platform::file_name(dest_path)) + ".";
  auto listing = platform::DirectoryListing::open(folder);
  if (!listing) return;
  for (;;) {
    auto name = listing.value().next();
    if (!name || !name.value()) return;
    const std::string_view entry = *name.value();
    if (entry.size() == prefix.size() + 13 && entry.starts_with(prefix) &&
        entry.ends_with(".part") && is_hex_digits(entry.substr(prefix.size(), 8)))
      static_cast<void>(platform::remove_file(platform::join_path(folder, entry)));  // tidying only
  }
}

}  // namespace

BootstrapperDownloadProgress download_progress(std::uint64_t downloaded, std::uint64_t total) {
  const float percentage =
      total == 0 ? 0.0f : static_cast<float>(downloaded) / static_cast<float>(total) * 100.0f;
  // The double nearest the float's shortest decimal form is written back as that form.
  char number[64];
  const auto end = std::to_chars(number, number + sizeof number, percentage).ptr;
  double shortest = 0;
  std::from_chars(number, end, shortest);
  return {{downloaded, total, shortest}};
}

Status download_with_progress(const Emitter& app, const std::string& url,
                              const std::string& dest_path, const platform::OnBody& accept,
                              const platform::HttpLimits& limits) {
  const LongWork work;
  remove_old_part_files(dest_path);
  platform::HttpLimits bounded = limits;
  bounded.stop = [&work] { return work.cancelled(); };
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
      },
      [&](const platform::ReadAt& body) { return accept ? accept(body) : ok(); }, bounded);

  queue.close();
  forwarder.join();
  // However the transfer ended, a stop the player asked for reads as one.
  const Status answer =
      !result && work.cancelled() ? Status(Error{std::string(kCancelled)}) : result;
  support_log::note("download: " + std::to_string(downloaded) + " of " + std::to_string(total) +
                    " bytes from " + url + (answer ? "" : ", " + answer.error()));
  if (!answer) return answer;
  // The mark only feeds the system's own checks: an installer on a volume without streams
  // (a FAT or exFAT drive) is no less the file that was checked here.
  if (Status marked = platform::mark_downloaded(dest_path, url); !marked)
    support_log::note("download: no download mark on " + dest_path + ", " + marked.error());
  return answer;
}

namespace {

std::optional<std::string> published_sha256(const std::optional<ServerInfo>& server) {
  return server ? server->bootstrapper_sha256 : std::nullopt;
}

}  // namespace

Status download_bootstrapper(const Emitter& app, const std::string& dest_path,
                             const std::optional<ServerInfo>& server) {
  // A cut, foreign or unexpected body never replaces the installer already there.
  return download_with_progress(app, std::string(build::kOpenwfOrigin) + kBootstrapperDownloadPath,
                                dest_path, accept_installer(published_sha256(server)));
}

Status run_installer_with_wine(const Emitter& app, const std::string& install_dir,
                               const std::string& url,
                               const std::optional<std::string>& expected_sha256) {
  const auto line = [&](std::string_view text) {
    app.emit(LinuxBootstrapperOutput{std::string(text)});
  };
  // Told before a long download that could not be used anyway. Found here, as an absolute path,
  // before Wine is started in the install folder: a file named "wine" there is not it.
  const std::optional<std::string> wine = platform::find_program("wine");
  if (!wine) return Error{kWineMissing};
  const std::string installer = platform::join_path(install_dir, kInstallerFileName);
  if (Status s = download_with_progress(app, url, installer, accept_installer(expected_sha256)); !s)
    return s;
  line("Installeur enregistré : " + installer);
  line("Lancement de l'installeur avec Wine...");
  // The folder reaches Wine only as its working folder, never inside an argument it could parse.
  auto run = platform::run_streaming_lines(*wine, {"./" + std::string(kInstallerFileName)},
                                           install_dir, line);
  if (!run) return run.failure();
  const platform::ExitStatus& end = run.value();
  if (end.signaled)
    return Error{"l'installeur a été arrêté par le signal " + std::to_string(end.code)};
  if (end.code != 0)
    return Error{"l'installeur s'est terminé avec le code " + std::to_string(end.code)};
  return ok();
}

Status run_linux_bootstrapper(const Emitter& app, const std::string& install_dir,
                              const std::optional<ServerInfo>& server) {
  if (is_windows()) return Error{kLinuxOnlyRefusal};
  return run_installer_with_wine(app, install_dir,
                                 std::string(build::kOpenwfOrigin) + kBootstrapperDownloadPath,
                                 published_sha256(server));
}

}  // namespace corvane
