// The call protocol between page and host, with a stand-in engine: no window, so it runs on
// every system (under Wine too). The engine's event loop is a thread of the test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command_args.hpp"
#include "host/web_view_host.hpp"
#include "platform/path.hpp"
#include "support/test_support.hpp"

namespace corvane::host {
namespace {

constexpr std::string_view kOrigin = "app://main";

// Stand-in commands, so that a test decides what a call does and when it ends.
std::shared_future<void> g_release;
std::string echo(std::string text) { return text; }
std::optional<std::string> optional_echo(std::optional<std::string> text) { return text; }
std::string waits(const Emitter& app) {
  g_release.wait();
  app.emit(LinuxBootstrapperOutput{"after the wait"});
  return "waited";
}
// Says it started, waits, then emits a stream of events.
std::string streams(const Emitter& app) {
  app.emit(DepotMoveProgress{0, 1000});
  g_release.wait();
  for (std::uint64_t done = 1; done <= 1000; ++done) app.emit(DepotMoveProgress{done, 1000});
  return "streamed";
}
std::string ticks(const Emitter& app) {
  app.emit(DepotMoveProgress{1, 2});
  app.emit(DepotMoveProgress{2, 2});
  return "done";
}

const std::vector<Command>& test_table() {
  using enum Runs;
  static const std::vector<Command> table = {
      command<echo>("echo", Serial, "text"),
      command<optional_echo>("optional_echo", Serial, "text"),
      command<waits>("waits", Task),
      command<ticks>("ticks", Task),
      command<streams>("streams", Task),
  };
  return table;
}

// The engine's event loop, with the page it shows: a thread of the test that runs the host's
// posted work when woken and keeps every message delivered to the page. Like a real loop, it has
// stopped before the host is destroyed, and it outlives the host.
class Loop {
 public:
  Loop()
      : thread_([this] {
          std::unique_lock lock(m_);
          for (;;) {
            woken_.wait(lock, [this] { return wakes_ > 0 || stopping_; });
            if (stopping_) return;
            --wakes_;
            const std::function<void()> turn = turn_;
            lock.unlock();
            turn();
            lock.lock();
          }
        }) {}
  ~Loop() { stop(); }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // What one turn of the loop runs.
  void serve(std::function<void()> turn) {
    std::lock_guard lock(m_);
    turn_ = std::move(turn);
  }
  // From any thread; once the loop has stopped, nothing runs any more.
  void wake() {
    {
      std::lock_guard lock(m_);
      ++wakes_;
    }
    woken_.notify_all();
  }
  void stop() {
    {
      std::lock_guard lock(m_);
      stopping_ = true;
    }
    woken_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  std::thread::id id() const { return thread_.get_id(); }

  void page_receives(Json message) {
    std::lock_guard lock(m_);
    delivered_.push_back(std::move(message));
    delivered_more_.notify_all();
  }
  std::vector<Json> delivered() {
    std::lock_guard lock(m_);
    return delivered_;
  }
  // Waits until `n` messages have reached the page (a task's answer comes from a worker).
  std::vector<Json> delivered(std::size_t n) {
    std::unique_lock lock(m_);
    EXPECT_TRUE(delivered_more_.wait_for(lock, std::chrono::seconds(60),
                                         [&] { return delivered_.size() >= n; }))
        << delivered_.size() << " of " << n << " messages";
    return delivered_;
  }

 private:
  std::mutex m_;
  std::condition_variable woken_;
  std::condition_variable delivered_more_;
  std::function<void()> turn_;
  int wakes_ = 0;
  bool stopping_ = false;
  std::vector<Json> delivered_;
  std::thread thread_;  // last: starts once the rest exists
};

// The engine: the page's messages come from the test, scripts go to the loop's page.
class FakeEngine : public WebViewHost {
 public:
  FakeEngine(Key key, Loop& loop) : WebViewHost(key, test_table()), loop_(loop) {
    loop_.serve([this] { run_posted(); });
  }

  // On the loop's thread, as a real engine opens its window.
  Status open(const app::Settings& settings) override {
    on_loop([&] { attach(settings); });
    return ok();
  }
  Status run() override { return ok(); }

  // Runs `fn` on the loop, as the engine would deliver a page message, and waits for it.
  void on_loop(std::function<void()> fn) {
    std::promise<void> done;
    post([&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }
  void page_sends(std::string_view text, std::string_view origin = kOrigin, bool main = true) {
    on_loop([&] { receive(origin, main, text); });
  }
  void close() {
    on_loop([&] { window_closed(); });
  }

  std::vector<Json> delivered() { return loop_.delivered(); }
  std::vector<Json> delivered(std::size_t n) { return loop_.delivered(n); }
  std::thread::id loop_id() const { return loop_.id(); }
  std::vector<std::string> services;
  // What the user does in the folder picker (nothing: cancelled) and the window's width.
  std::optional<std::string> picked = "/chosen";
  int width = 720;

 protected:
  void run_script(const std::string& script) override {
    EXPECT_EQ(std::this_thread::get_id(), loop_.id());
    // Exactly one call of the bridge's entry point, with JSON data as its only argument.
    const std::string prefix = "window.__corvaneDeliver(";
    ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
    ASSERT_EQ(script.substr(script.size() - 2), ");") << script;
    loop_.page_receives(
        Json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2)));
  }
  void wake() override { loop_.wake(); }
  Status launch_url(const std::string& url) override {
    services.push_back("launch " + url);
    return ok();
  }
  void pick_folder(const std::string& title, FolderChosen done) override {
    services.push_back("pick " + title);
    done(picked);
  }
  Status write_clipboard(const std::string& text) override {
    services.push_back("clipboard " + text);
    return ok();
  }
  void close_window() override { services.push_back("close"); }
  Json window_state() override { return Json{{"label", "main"}, {"width", width}}; }

 private:
  Loop& loop_;
};

app::Settings test_settings() {
  app::Settings s;
  s.scheme = "app";
  s.host = "main";
  s.openable_urls = {"https://corvane.example/webui/corvane-register.html", "steam://nav/console"};
  return s;
}

// A message of page load `page`; `rest` is the members after the id.
std::string message(std::string_view page, std::uint64_t id, std::string_view rest) {
  return R"({"page":")" + std::string(page) + R"(","id":)" + std::to_string(id) + "," +
         std::string(rest) + "}";
}

Json answer(std::uint64_t id, bool ok, Json value, std::string page = "p") {
  return Json{{"page", std::move(page)}, {"answer", id}, {"ok", ok}, {"value", std::move(value)}};
}
Json event(std::string name, Json payload, std::string page = "p") {
  return Json{
      {"page", std::move(page)}, {"event", std::move(name)}, {"payload", std::move(payload)}};
}

// A host with its window open, as the program holds one; its loop stops first when it goes.
class Opened {
 public:
  Opened() { EXPECT_TRUE(engine_->open(test_settings()).ok()); }
  ~Opened() { loop_.stop(); }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  FakeEngine* operator->() { return engine_.get(); }
  Loop& loop() { return loop_; }
  // The host goes as the program's does: its loop has ended, and calls may still be running.
  void destroy() {
    loop_.stop();
    engine_.reset();
  }

 private:
  Loop loop_;
  std::unique_ptr<Hosted<FakeEngine>> engine_ = std::make_unique<Hosted<FakeEngine>>(loop_);
};

TEST(HostProtocol, CallsAreAnsweredAndATasksEventsComeBeforeItsAnswer) {
  Opened host;
  host->page_sends(
      message("p", 1, R"("kind":"invoke","name":"echo","args":{"text":"/srv/Steam"})"));
  host->delivered(1);
  host->page_sends(message("p", 2, R"("kind":"invoke","name":"ticks")"));
  host->page_sends(message("p", 3, R"("kind":"invoke","name":"no_such_command","args":{})"));
  const std::vector<Json> expected = {
      answer(1, true, "/srv/Steam"),
      answer(3, false, "Command no_such_command not found"),
      event("depot-move-progress", {{"done", 1}, {"total", 2}}),
      event("depot-move-progress", {{"done", 2}, {"total", 2}}),
      answer(2, true, "done"),
  };
  std::vector<Json> got = host->delivered(5);
  // The unknown name is refused on the loop, before the task's first event or after it.
  std::stable_partition(got.begin() + 1, got.end(),
                        [](const Json& m) { return m.contains("answer") && m["answer"] == 3; });
  EXPECT_EQ(got, expected);
}

// Arguments that are no object reach a command as an empty one: its own reading refuses them.
TEST(HostProtocol, ArgumentsThatAreNoObjectAreReadAsAnEmptyOne) {
  Opened host;
  std::uint64_t id = 0;
  for (const char* args : {R"([1,2])", "5", R"("x")", "null", "true"})
    host->page_sends(message(
        "p", ++id, std::string(R"("kind":"invoke","name":"optional_echo","args":)") + args));
  host->page_sends(message("p", ++id, R"("kind":"invoke","name":"optional_echo")"));
  std::vector<Json> expected;
  for (std::uint64_t i = 1; i <= id; ++i) expected.push_back(answer(i, true, nullptr));
  EXPECT_EQ(host->delivered(id), expected);
}

TEST(HostProtocol, ServicesFollowThePermissionRules) {
  Opened host;
  struct Case {
    std::string rest;
    Json value;
    bool ok = true;
  };
  const Case cases[] = {
      {R"("kind":"service","name":"open_url","args":{"url":"steam://nav/console"})", nullptr},
      {R"("kind":"service","name":"open_url","args":{"url":"file:///etc/passwd"})",
       "Not allowed to open URL file:///etc/passwd", false},
      // Only the very URLs the page opens: nothing beside them, nothing like them.
      {R"("kind":"service","name":"open_url","args":{"url":"https://corvane.example/webui/corvane-register.html"})",
       nullptr},
      {R"("kind":"service","name":"open_url","args":{"url":"https://corvane.example/webui/x.html"})",
       "Not allowed to open URL https://corvane.example/webui/x.html", false},
      {R"("kind":"service","name":"open_url","args":{"url":"steam://run/230410"})",
       "Not allowed to open URL steam://run/230410", false},
      {R"("kind":"service","name":"open_url","args":{"url":"STEAM://nav/console"})",
       "Not allowed to open URL STEAM://nav/console", false},
      {R"("kind":"service","name":"open_url","args":{"url":"mailto:ops@corvane.example"})",
       "Not allowed to open URL mailto:ops@corvane.example", false},
      {R"("kind":"service","name":"join_path","args":{"segments":["a","b"]})",
       platform::join_path("a", "b")},
      {R"("kind":"service","name":"write_clipboard","args":{"text":"download_depot"})", nullptr},
      {R"("kind":"service","name":"pick_folder","args":{"title":"Dossier"})", "/chosen"},
      {R"("kind":"service","name":"set_size","args":{"width":10})",
       "Host service set_size is not allowed", false},
      {R"("kind":"service","name":"close_window")", nullptr},
  };
  std::vector<Json> expected;
  std::uint64_t id = 0;
  for (const Case& c : cases) {
    host->page_sends(message("p", ++id, c.rest));
    expected.push_back(answer(id, c.ok, c.value));
  }
  EXPECT_EQ(host->delivered(), expected);
  EXPECT_EQ(host->services,
            (std::vector<std::string>{"launch steam://nav/console",
                                      "launch https://corvane.example/webui/corvane-register.html",
                                      "clipboard download_depot", "pick Dossier", "close"}));
}

// A service reads its arguments as a command does and refuses a missing or mistyped one in the
// same words, touching nothing of the machine.
TEST(HostProtocol, ServicesRefuseBadArgumentsInTheCommandsWords) {
  Opened host;
  struct Case {
    const char* name;
    const char* args;  // absent when null
    const char* refusal;
  };
  const Case cases[] = {
      {"open_url", "{}",
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"open_url", R"({"URL":"https://corvane.example/"})",
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"open_url", nullptr,
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"open_url", R"({"url":7})",
       "invalid args `url` for command `open_url`: invalid type: integer `7`, expected a string"},
      {"pick_folder", R"({"title":["Dossier"]})",
       "invalid args `title` for command `pick_folder`: invalid type: sequence, expected a string"},
      {"write_clipboard", R"("download_depot")",
       "invalid args `text` for command `write_clipboard`: command write_clipboard missing "
       "required key text"},
      {"write_clipboard", R"({"text":"a\u0000b"})",
       "invalid args `text` for command `write_clipboard`: file name contained an unexpected NUL "
       "byte"},
      {"join_path", R"({"segments":"a/b"})",
       "invalid args `segments` for command `join_path`: invalid type: string \"a/b\", expected "
       "a sequence"},
      {"join_path", R"({"segments":["a",2]})",
       "invalid args `segments` for command `join_path`: invalid type: integer `2`, expected a "
       "string"},
      {"set_title", R"({"title":"x"})", "Host service set_title is not allowed"},
      {"", "{}", "Host service  is not allowed"},
  };
  std::vector<Json> expected;
  std::uint64_t id = 0;
  for (const Case& c : cases) {
    Json m = {{"page", "p"}, {"id", ++id}, {"kind", "service"}, {"name", c.name}};
    if (c.args) m["args"] = Json::parse(c.args);
    host->page_sends(m.dump());
    expected.push_back(answer(id, false, c.refusal));
  }
  EXPECT_EQ(host->delivered(), expected);
  EXPECT_TRUE(host->services.empty()) << host->services.front();
}

TEST(HostProtocol, ACancelledPickerAnswersNullAndTheWindowStateIsReadEachTime) {
  Opened host;
  host->picked = std::nullopt;
  host->page_sends(
      message("p", 1, R"("kind":"service","name":"pick_folder","args":{"title":"D"})"));
  host->picked = "/srv/Jeux";
  host->page_sends(
      message("p", 2, R"("kind":"service","name":"pick_folder","args":{"title":"D"})"));
  host->page_sends(message("p", 3, R"("kind":"service","name":"window_state")"));
  host->width = 900;
  host->page_sends(message("p", 4, R"("kind":"service","name":"window_state","args":{})"));
  EXPECT_EQ(host->delivered(), (std::vector<Json>{
                                   answer(1, true, nullptr),
                                   answer(2, true, "/srv/Jeux"),
                                   answer(3, true, {{"label", "main"}, {"width", 720}}),
                                   answer(4, true, {{"label", "main"}, {"width", 900}}),
                               }));
}

// Arguments 128 levels deep are read; one more level is refused, and so is anything deeper.
TEST(HostProtocol, TheNestingLimitIs128LevelsOfArguments) {
  Opened host;
  const auto nested = [](std::uint64_t id, int levels, bool objects) {
    std::string args;
    for (int i = 1; i < levels; ++i) args += objects ? R"({"a":)" : "[";
    args += objects ? "{}" : "[]";
    for (int i = 1; i < levels; ++i) args += objects ? "}" : "]";
    return message("p", id, R"("kind":"invoke","name":"optional_echo","args":)" + args);
  };
  host->page_sends(nested(1, 128, false));
  host->page_sends(nested(2, 129, false));
  host->page_sends(nested(3, 128, true));
  host->page_sends(nested(4, 129, true));
  std::vector<Json> got = host->delivered(4);
  std::sort(got.begin(), got.end(),
            [](const Json& a, const Json& b) { return a["answer"] < b["answer"]; });
  EXPECT_EQ(got, (std::vector<Json>{
                     answer(1, true, nullptr), answer(2, false, "recursion limit exceeded"),
                     answer(3, true, nullptr), answer(4, false, "recursion limit exceeded")}));
}

// Once the window is gone, what the page still sends is not read: no command starts, no
// service runs.
TEST(HostProtocol, MessagesAfterTheWindowClosedAreDropped) {
  Opened host;
  host->close();
  host->page_sends(message("p", 1, R"("kind":"invoke","name":"echo","args":{"text":"x"})"));
  host->page_sends(message(
      "p", 2, R"("kind":"service","name":"open_url","args":{"url":"https://corvane.example/"})"));
  host->page_sends(
      message("p", 3, R"("kind":"service","name":"write_clipboard","args":{"text":"x"})"));
  host->on_loop([] {});
  EXPECT_TRUE(host->services.empty()) << host->services.front();
  EXPECT_TRUE(host->delivered().empty());
}

// Every message whose call id can be read is answered, whatever else is wrong with it; one
// without is dropped. Messages from elsewhere than the page's main frame are not read.
TEST(HostProtocol, EveryCallWhoseIdCanBeReadSettles) {
  Opened host;
  std::string deep = message("p", 9, R"("kind":"invoke","name":"echo","args":{"a":)");
  deep.pop_back();
  for (int i = 0; i < 30000; ++i) deep += "[";
  for (int i = 0; i < 30000; ++i) deep += "]";
  deep += "}}";
  // Dropped: nothing to answer.
  for (const std::string text :
       {"", "not json", "[1,2]", R"({"kind":"invoke","name":"x"})",
        R"({"id":-1,"kind":"invoke","name":"x"})", R"({"id":"1","kind":"invoke","name":"x"})",
        R"({"page":"p","id":"7",)"})
    host->page_sends(text);
  // Refused before being read: another origin, or a frame other than the main one.
  host->page_sends(message("p", 20, R"("kind":"invoke","name":"echo")"), "https://evil.example");
  host->page_sends(message("p", 21, R"("kind":"invoke","name":"echo")"), "app://main.evil");
  host->page_sends(message("p", 22, R"("kind":"invoke","name":"echo")"), kOrigin, false);
  // Answered with a refusal.
  host->page_sends(message("p", 30, R"("kind":"invoke")"));
  host->page_sends(message("p", 31, R"("kind":"eval","name":"x")"));
  host->page_sends(deep);
  // A lone surrogate (a string the page got from outside) makes the text unreadable as JSON.
  host->page_sends(message("p", 32, R"("kind":"invoke","name":"echo","args":{"text":"\ud800"})"));
  host->page_sends(message("p", 33, R"("kind":"invoke","name":"echo","args":{"text":)"));
  host->page_sends(message("p", 34, R"("kind":"invoke","name":"echo","args":{"text":"\xff"})"));
  const std::vector<Json> got = host->delivered();
  ASSERT_EQ(got.size(), 6u) << Json(got).dump();
  EXPECT_EQ(got[0], answer(30, false, "Malformed bridge call"));
  EXPECT_EQ(got[1], answer(31, false, "Unknown bridge call"));
  EXPECT_EQ(got[2], answer(9, false, "recursion limit exceeded"));
  for (std::size_t i = 3; i < got.size(); ++i) {
    EXPECT_EQ(got[i]["answer"], 32 + i - 3);
    EXPECT_EQ(got[i]["ok"], false);
    EXPECT_TRUE(got[i]["value"].get<std::string>().starts_with("unreadable message: ")) << got[i];
  }
  // Unaffected.
  host->page_sends(message("p", 40, R"("kind":"invoke","name":"echo","args":{"text":"x"})"));
  EXPECT_EQ(host->delivered(7).back(), answer(40, true, "x"));
}

// However long a message is, it is refused from its first bytes, and the calls after it are
// answered as usual.
TEST(HostProtocol, AnOversizedMessageIsRefusedUnreadAndTheNextCallAnswers) {
  Opened host;
  const std::string filler(8 << 20, 'a');
  const std::string big =
      message("p", 1, R"("kind":"invoke","name":"echo","args":{"text":")" + filler + "\"}");
  // The same text with a broken tail: refused for its length, so its body was never parsed.
  std::string broken = big;
  broken.back() = ']';
  const std::string at_bound = message("p", 3,
                                       R"("kind":"invoke","name":"echo","args":{"text":")" +
                                           std::string(kMaxMessageBytes - 68, 'a') + "\"}");
  ASSERT_EQ(at_bound.size(), kMaxMessageBytes);
  host->page_sends(big);
  host->page_sends(broken);
  host->page_sends(at_bound);
  host->page_sends(message("p", 4, R"("kind":"invoke","name":"echo","args":{"text":"small"})"));
  const std::string refusal = "message too long: " + std::to_string(big.size()) +
                              " bytes, at most " + std::to_string(kMaxMessageBytes);
  const std::vector<Json> got = host->delivered(4);
  EXPECT_EQ(got[0], answer(1, false, refusal));
  EXPECT_EQ(got[1], answer(1, false, refusal));
  EXPECT_EQ(got[2]["answer"], 3);
  EXPECT_EQ(got[2]["ok"], true);
  EXPECT_EQ(got[3], answer(4, true, "small"));
}

// After a reload the page numbers its calls from 1 again while the backend may still run the
// earlier page's: each load gets its own answers and events, never the other's.
TEST(HostProtocol, AReloadDuringATaskGivesTheNewPageItsOwnAnswers) {
  std::promise<void> release;
  g_release = release.get_future().share();
  Opened host;
  host->page_sends(message("old", 1, R"("kind":"invoke","name":"waits")"));
  host->page_sends(message("new", 1, R"("kind":"invoke","name":"echo","args":{"text":"mine"})"));
  EXPECT_EQ(host->delivered(1), (std::vector<Json>{answer(1, true, "mine", "new")}));
  release.set_value();
  host->page_sends(message("new", 2, R"("kind":"invoke","name":"waits")"));
  // The old page's event and answer came before the new page's own and were dropped.
  EXPECT_EQ(
      host->delivered(3),
      (std::vector<Json>{answer(1, true, "mine", "new"),
                         event("linux-bootstrapper-output", {{"line", "after the wait"}}, "new"),
                         answer(2, true, "waited", "new")}));
}

// The window closes while tasks still run and emit: the workers stop before any part of the
// engine goes, and what had reached the page stays as it was.
TEST(HostProtocol, AHostDestroyedWhileTasksEmitStopsItsWorkersFirst) {
  std::promise<void> release;
  g_release = release.get_future().share();
  Opened host;
  host->page_sends(message("p", 1, R"("kind":"invoke","name":"echo","args":{"text":"before"})"));
  ASSERT_EQ(host->delivered(1), std::vector<Json>{answer(1, true, "before")});
  for (std::uint64_t id = 2; id <= 4; ++id)
    host->page_sends(message("p", id, R"("kind":"invoke","name":"streams")"));
  const Json started = event("depot-move-progress", {{"done", 0}, {"total", 1000}});
  const std::vector<Json> expected = {answer(1, true, "before"), started, started, started};
  const std::vector<Json> got = host->delivered(4);
  // Released before anything is checked: no worker may wait for ever behind a failed check.
  release.set_value();
  ASSERT_EQ(got, expected);
  host.destroy();
  const std::vector<Json> after = host.loop().delivered();
  ASSERT_GE(after.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), after.begin()));
}

// No number of waiting task calls adds threads: they wait in the pool's queue, and all settle.
TEST(HostProtocol, TwoThousandWaitingTasksKeepThePoolsThreadsAndAllSettle) {
  std::promise<void> release;
  g_release = release.get_future().share();
  Opened host;
  constexpr std::uint64_t kTasks = 2000;
  const std::size_t threads = test::thread_count();
  for (std::uint64_t id = 1; id <= kTasks; ++id)
    host->page_sends(message("p", id, R"("kind":"invoke","name":"waits")"));
  host->page_sends(
      message("p", kTasks + 1, R"("kind":"invoke","name":"echo","args":{"text":"x"})"));
  EXPECT_EQ(host->delivered(1), (std::vector<Json>{answer(kTasks + 1, true, "x")}))
      << "a serial call waited behind the tasks";
  EXPECT_EQ(test::thread_count(), threads);
  release.set_value();
  const std::vector<Json> got = host->delivered(1 + 2 * kTasks);
  std::set<std::uint64_t> answered;
  for (const Json& m : got)
    if (m.contains("answer")) answered.insert(m["answer"].get<std::uint64_t>());
  EXPECT_EQ(answered.size(), kTasks + 1);
}

TEST(HostProtocol, PostRunsOnTheLoopInEachThreadsOrder) {
  Opened host;
  std::mutex m;
  std::map<int, std::vector<int>> seen;
  std::vector<std::thread::id> ran_on;
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> threads;
  std::vector<std::thread::id> posters(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      posters[t] = std::this_thread::get_id();
      for (int i = 0; i < kEach; ++i) {
        host->post([&, t, i] {
          std::lock_guard lock(m);
          seen[t].push_back(i);
          ran_on.push_back(std::this_thread::get_id());
        });
      }
    });
  }
  for (std::thread& t : threads) t.join();
  host->on_loop([] {});  // everything posted before this has run
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
  for (const std::thread::id id : ran_on) ASSERT_EQ(id, host->loop_id());
}

TEST(PageFiles, TheOriginServesItsFilesWithThePolicyAndNothingElse) {
  app::Settings settings = test_settings();
  settings.entry = "index.html";
  settings.content_security_policy = "default-src 'self'";
  const std::map<std::string, std::string> files = {{"/index.html", "<!doctype html>"},
                                                    {"/assets/index-1a2b.js", "export {}"}};
  const PageLookup lookup = [&](const std::string& path) -> std::optional<std::string_view> {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  struct Case {
    const char* url;
    int status;
    const char* type;
    const char* body;
  };
  const Case cases[] = {
      {"app://main/", 200, "text/html", "<!doctype html>"},
      {"app://main/index.html", 200, "text/html", "<!doctype html>"},
      {"app://main/assets/index-1a2b.js?v=2#top", 200, "text/javascript", "export {}"},
      {"app://main/assets/missing.css", 404, "text/plain", "Not found"},
      {"app://main/../index.html", 404, "text/plain", "Not found"},
      {"https://evil.example/index.html", 404, "text/plain", "Not found"},
      {"app://main.evil/index.html", 404, "text/plain", "Not found"},
  };
  for (const Case& c : cases) {
    const PageResponse r = page_response(settings, c.url, lookup);
    EXPECT_EQ(r.status, c.status) << c.url;
    EXPECT_EQ(r.content_type, c.type) << c.url;
    EXPECT_EQ(r.body, c.body) << c.url;
    EXPECT_EQ(r.content_security_policy, "default-src 'self'") << c.url;
  }
}

}  // namespace
}  // namespace corvane::host
