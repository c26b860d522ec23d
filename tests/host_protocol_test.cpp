// The call protocol between page and host, with a stand-in engine: no window, so it runs on
// every system (under Wine too). The engine's event loop is a thread of the test.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "executor.hpp"
#include "host/web_view_host.hpp"

namespace corvane::host {
namespace {

constexpr std::string_view kOrigin = "app://main";

// The page as the host sees it: every script the host runs there, decoded.
class FakeEngine final : public WebViewHost {
 public:
  FakeEngine() {
    loop_ = std::thread([this] {
      loop_id_ = std::this_thread::get_id();
      std::unique_lock lock(m_);
      for (;;) {
        woken_.wait(lock, [this] { return wakes_ > 0 || stopping_; });
        if (stopping_ && wakes_ == 0) return;
        --wakes_;
        lock.unlock();
        run_posted();
        lock.lock();
      }
    });
  }
  ~FakeEngine() override {
    {
      std::lock_guard lock(m_);
      stopping_ = true;
    }
    woken_.notify_all();
    loop_.join();
  }

  Status open(const app::Settings& settings, CommandHandler handler) override {
    attach(settings, std::move(handler));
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

  std::vector<Json> delivered() {
    std::lock_guard lock(m_);
    return delivered_;
  }
  std::thread::id loop_id() const { return loop_id_; }
  std::vector<std::string> services;
  // What the user does in the folder picker (nothing: cancelled) and the window's width.
  std::optional<std::string> picked = "/chosen";
  int width = 720;

 protected:
  void run_script(const std::string& script) override {
    // Exactly one call of the bridge's entry point, with JSON data as its only argument.
    const std::string prefix = "window.__corvaneDeliver(";
    ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
    ASSERT_EQ(script.substr(script.size() - 2), ");") << script;
    const std::string data = script.substr(prefix.size(), script.size() - prefix.size() - 2);
    std::lock_guard lock(m_);
    delivered_.push_back(Json::parse(data));
  }
  void wake() override {
    {
      std::lock_guard lock(m_);
      ++wakes_;
    }
    woken_.notify_all();
  }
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
  std::mutex m_;
  std::condition_variable woken_;
  int wakes_ = 0;
  bool stopping_ = false;
  std::thread loop_;
  std::thread::id loop_id_;
  std::vector<Json> delivered_;
};

app::Settings test_settings() {
  app::Settings s;
  s.scheme = "app";
  s.host = "main";
  return s;
}

Json answer(std::uint64_t id, bool ok, Json value) {
  return Json{{"answer", id}, {"ok", ok}, {"value", std::move(value)}};
}

// Commands answered on the loop as they arrive, recorded by name (and arguments).
struct Recorder {
  std::vector<std::pair<std::uint64_t, std::string>> calls;
  std::vector<Json> args;
  WebViewHost::CommandHandler handler() {
    return [this](std::uint64_t id, std::string name, Json a) {
      calls.emplace_back(id, name);
      args.push_back(std::move(a));
    };
  }
};

TEST(HostProtocol, CallsReachTheHandlerAndAnswersAndEventsReachThePageInOrder) {
  FakeEngine host;
  Recorder commands;
  ASSERT_TRUE(host.open(test_settings(), commands.handler()).ok());
  host.page_sends(R"({"id":1,"kind":"invoke","name":"is_windows","args":{}})");
  host.page_sends(R"({"id":2,"kind":"invoke","name":"detect_steam_path_cmd"})");
  EXPECT_EQ(commands.calls, (std::vector<std::pair<std::uint64_t, std::string>>{
                                {1, "is_windows"}, {2, "detect_steam_path_cmd"}}));
  host.on_loop([&] {
    host.answer(2, true, R"("/srv/Steam")");
    host.emit("bootstrapper-download-progress", R"({"progress":{"downloaded":1}})");
    host.answer(1, false, "Command x not found");
    // Text that is not JSON never reaches the page's script as code.
    host.emit("x", "1); alert(1");
  });
  EXPECT_EQ(host.delivered(), (std::vector<Json>{
                                  answer(2, true, "/srv/Steam"),
                                  Json{{"event", "bootstrapper-download-progress"},
                                       {"payload", {{"progress", {{"downloaded", 1}}}}}},
                                  answer(1, false, "Command x not found"),
                                  Json{{"event", "x"}, {"payload", nullptr}},
                              }));
}

TEST(HostProtocol, ServicesFollowThePermissionRules) {
  FakeEngine host;
  Recorder commands;
  ASSERT_TRUE(host.open(test_settings(), commands.handler()).ok());
  struct Case {
    std::string message;
    Json expected;
  };
  const Case cases[] = {
      {R"({"id":1,"kind":"service","name":"open_url","args":{"url":"steam://nav/console"}})",
       answer(1, true, nullptr)},
      {R"({"id":2,"kind":"service","name":"open_url","args":{"url":"file:///etc/passwd"}})",
       answer(2, false, "Not allowed to open URL file:///etc/passwd")},
      {R"({"id":3,"kind":"service","name":"join_path","args":{"segments":["a","b"]}})",
#ifdef _WIN32
       answer(3, true, "a\\b")},
#else
       answer(3, true, "a/b")},
#endif
      {R"({"id":4,"kind":"service","name":"write_clipboard","args":{"text":"download_depot"}})",
       answer(4, true, nullptr)},
      {R"({"id":5,"kind":"service","name":"pick_folder","args":{"title":"Dossier"}})",
       answer(5, true, "/chosen")},
      {R"({"id":6,"kind":"service","name":"set_size","args":{"width":10}})",
       answer(6, false, "Host service set_size is not allowed")},
      {R"({"id":7,"kind":"service","name":"close_window"})", answer(7, true, nullptr)},
  };
  for (const Case& c : cases) host.page_sends(c.message);
  std::vector<Json> expected;
  for (const Case& c : cases) expected.push_back(c.expected);
  EXPECT_EQ(host.delivered(), expected);
  EXPECT_EQ(host.services,
            (std::vector<std::string>{"launch steam://nav/console", "clipboard download_depot",
                                      "pick Dossier", "close"}));
  EXPECT_TRUE(commands.calls.empty());
}

// Each service reads its own arguments and refuses a missing or mistyped one with the bridge's
// wording, touching nothing of the machine.
TEST(HostProtocol, ServicesRefuseBadArgumentsAlone) {
  FakeEngine host;
  Recorder commands;
  ASSERT_TRUE(host.open(test_settings(), commands.handler()).ok());
  struct Case {
    const char* name;
    const char* args;  // absent when null
    const char* refusal;
  };
  const Case cases[] = {
      {"open_url", "{}", "missing field `url`"},
      {"open_url", R"({"URL":"https://corvane.example/"})", "missing field `url`"},
      {"open_url", R"({"url":7})", "invalid type: integer `7`, expected a string"},
      {"open_url", R"({"url":null})", "invalid type: null, expected a string"},
      {"open_url", R"(["https://corvane.example/"])", "missing field `url`"},
      {"open_url", nullptr, "missing field `url`"},
      {"pick_folder", "{}", "missing field `title`"},
      {"pick_folder", R"({"title":["Dossier"]})", "invalid type: sequence, expected a string"},
      {"write_clipboard", R"("download_depot")", "missing field `text`"},
      {"write_clipboard", R"({"text":true})", "invalid type: boolean `true`, expected a string"},
      {"join_path", "{}", "join_path needs an array of segments"},
      {"join_path", R"({"segments":"a/b"})", "join_path needs an array of segments"},
      {"join_path", R"({"segments":["a",2]})", "invalid type: integer `2`, expected a string"},
      {"set_title", R"({"title":"x"})", "Host service set_title is not allowed"},
      {"", "{}", "Host service  is not allowed"},
  };
  std::vector<Json> expected;
  std::uint64_t id = 0;
  for (const Case& c : cases) {
    Json message = {{"id", ++id}, {"kind", "service"}, {"name", c.name}};
    if (c.args) message["args"] = Json::parse(c.args);
    host.page_sends(message.dump());
    expected.push_back(answer(id, false, c.refusal));
  }
  EXPECT_EQ(host.delivered(), expected);
  EXPECT_TRUE(host.services.empty()) << host.services.front();
  EXPECT_TRUE(commands.calls.empty());
}

TEST(HostProtocol, ACancelledPickerAnswersNullAndTheWindowStateIsReadEachTime) {
  FakeEngine host;
  Recorder commands;
  ASSERT_TRUE(host.open(test_settings(), commands.handler()).ok());
  host.picked = std::nullopt;
  host.page_sends(R"({"id":1,"kind":"service","name":"pick_folder","args":{"title":"Dossier"}})");
  host.picked = "/srv/Jeux";
  host.page_sends(R"({"id":2,"kind":"service","name":"pick_folder","args":{"title":"Dossier"}})");
  host.page_sends(R"({"id":3,"kind":"service","name":"window_state"})");
  host.width = 900;
  host.page_sends(R"({"id":4,"kind":"service","name":"window_state","args":{}})");
  EXPECT_EQ(host.delivered(), (std::vector<Json>{
                                  answer(1, true, nullptr),
                                  answer(2, true, "/srv/Jeux"),
                                  answer(3, true, {{"label", "main"}, {"width", 720}}),
                                  answer(4, true, {{"label", "main"}, {"width", 900}}),
                              }));
}

// A command's arguments reach it as an object, whatever the page sent.
TEST(HostProtocol, ArgumentsThatAreNoObjectReachTheCommandAsAnEmptyOne) {
  FakeEngine host;
  Recorder commands;
  ASSERT_TRUE(host.open(test_settings(), commands.handler()).ok());
  for (const char* args : {R"([1,2])", "5", R"("x")", "null", "true"})
    host.page_sends(std::string(R"({"id":1,"kind":"invoke","name":"is_windows","args":)") + args +
                    "}");
  host.page_sends(
      R"({"id":2,"kind":"invoke","name":"is_valid_steam_install_cmd","args":{"path":"/srv"}})");
  EXPECT_EQ(commands.args,
            (std::vector<Json>{Json::object(), Json::object(), Json::object(), Json::object(),
                               Json::object(), Json{{"path", "/srv"}}}));
  EXPECT_TRUE(host.delivered().empty()) << "the command answers, not the host";
}

// Arguments 128 levels deep are read; one more level is refused, and so is anything deeper.
TEST(HostProtocol, TheNestingLimitIs128LevelsOfArguments) {
  FakeEngine host;
  Recorder commands;
  ASSERT_TRUE(host.open(test_settings(), commands.handler()).ok());
  const auto nested = [](std::uint64_t id, int levels, bool objects) {
    std::string args;
    for (int i = 1; i < levels; ++i) args += objects ? R"({"a":)" : "[";
    args += objects ? "{}" : "[]";
    for (int i = 1; i < levels; ++i) args += objects ? "}" : "]";
    return R"({"id":)" + std::to_string(id) + R"(,"kind":"invoke","name":"is_windows","args":)" +
           args + "}";
  };
  host.page_sends(nested(1, 128, false));
  host.page_sends(nested(2, 129, false));
  host.page_sends(nested(3, 128, true));
  host.page_sends(nested(4, 129, true));
  EXPECT_EQ(commands.calls, (std::vector<std::pair<std::uint64_t, std::string>>{
                                {1, "is_windows"}, {3, "is_windows"}}));
  EXPECT_EQ(host.delivered(), (std::vector<Json>{answer(2, false, "recursion limit exceeded"),
                                                 answer(4, false, "recursion limit exceeded")}));
}

// Once the window is gone, what the page still sends is not read: no command starts, no
// service runs.
TEST(HostProtocol, MessagesAfterTheWindowClosedAreDropped) {
  FakeEngine host;
  Recorder commands;
  ASSERT_TRUE(host.open(test_settings(), commands.handler()).ok());
  host.page_sends(R"({"id":1,"kind":"invoke","name":"is_windows"})");
  host.close();
  host.page_sends(R"({"id":2,"kind":"invoke","name":"is_windows"})");
  host.page_sends(
      R"({"id":3,"kind":"service","name":"open_url","args":{"url":"https://corvane.example/"}})");
  host.page_sends(R"({"id":4,"kind":"service","name":"write_clipboard","args":{"text":"x"}})");
  EXPECT_EQ(commands.calls,
            (std::vector<std::pair<std::uint64_t, std::string>>{{1, "is_windows"}}));
  EXPECT_TRUE(host.services.empty()) << host.services.front();
  EXPECT_TRUE(host.delivered().empty());
}

TEST(HostProtocol, MalformedForeignAndTooDeepMessagesAreRefusedAlone) {
  FakeEngine host;
  Recorder commands;
  ASSERT_TRUE(host.open(test_settings(), commands.handler()).ok());
  std::string deep = R"({"id":9,"kind":"invoke","name":"is_windows","args":{"a":)";
  for (int i = 0; i < 30000; ++i) deep += "[";
  for (int i = 0; i < 30000; ++i) deep += "]";
  deep += "}}";
  // Dropped: nothing to answer.
  for (const std::string text :
       {"", "not json", "[1,2]", R"({"kind":"invoke","name":"x"})",
        R"({"id":-1,"kind":"invoke","name":"x"})", R"({"id":"1","kind":"invoke","name":"x"})"})
    host.page_sends(text);
  // Refused before being read: another origin, or a frame other than the main one.
  host.page_sends(R"({"id":20,"kind":"invoke","name":"is_windows"})", "https://evil.example");
  host.page_sends(R"({"id":21,"kind":"invoke","name":"is_windows"})", "app://main.evil");
  host.page_sends(R"({"id":22,"kind":"invoke","name":"is_windows"})", kOrigin, false);
  // Answered with a refusal.
  host.page_sends(R"({"id":30,"kind":"invoke"})");
  host.page_sends(R"({"id":31,"kind":"eval","name":"x"})");
  host.page_sends(deep);
  // Unaffected.
  host.page_sends(R"({"id":32,"kind":"invoke","name":"is_windows"})");
  EXPECT_EQ(host.delivered(), (std::vector<Json>{
                                  answer(30, false, "Malformed bridge call"),
                                  answer(31, false, "Unknown bridge call"),
                                  answer(9, false, "recursion limit exceeded"),
                              }));
  EXPECT_EQ(commands.calls,
            (std::vector<std::pair<std::uint64_t, std::string>>{{32, "is_windows"}}));
}

TEST(HostProtocol, PostRunsOnTheLoopInEachThreadsOrder) {
  FakeEngine host;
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
        host.post([&, t, i] {
          std::lock_guard lock(m);
          seen[t].push_back(i);
          ran_on.push_back(std::this_thread::get_id());
        });
      }
    });
  }
  for (std::thread& t : threads) t.join();
  host.on_loop([] {});  // everything posted before this has run
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
  for (const std::thread::id id : ran_on) ASSERT_EQ(id, host.loop_id());
}

TEST(HostProtocol, TaskEventsArriveBeforeItsAnswerAndNothingAfterTheWindowCloses) {
  FakeEngine host;
  Executor* executor_ptr = nullptr;
  ASSERT_TRUE(host.open(test_settings(),
                        [&](std::uint64_t id, std::string name, Json args) {
                          executor_ptr->submit(id, std::move(name), std::move(args));
                        })
                  .ok());
  // A task that emits twice, then answers: the host's loop delivers in that order.
  Executor executor(
      [&host](Delivery d) {
        host.post([&host, d = std::move(d)] {
          if (const auto* a = std::get_if<Answer>(&d)) {
            host.answer(a->call_id, a->ok, a->value);
          } else {
            host.emit(std::get<Event>(d).name, std::get<Event>(d).payload);
          }
        });
      },
      [](std::string_view, const Json&, const Emitter& app) -> Result<Json> {
        app.emit("tick", "1");
        app.emit("tick", "2");
        return Json("done");
      });
  executor_ptr = &executor;
  host.page_sends(R"({"id":1,"kind":"invoke","name":"download_bootstrapper"})");
  for (int i = 0; i < 200 && host.delivered().size() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(host.delivered(),
            (std::vector<Json>{Json{{"event", "tick"}, {"payload", 1}},
                               Json{{"event", "tick"}, {"payload", 2}}, answer(1, true, "done")}));

  host.close();
  host.page_sends(R"({"id":2,"kind":"invoke","name":"download_bootstrapper"})");
  host.on_loop([&] {
    host.answer(1, true, "null");
    host.emit("tick", "3");
  });
  EXPECT_EQ(host.delivered().size(), 3u) << "nothing after the window closed";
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
