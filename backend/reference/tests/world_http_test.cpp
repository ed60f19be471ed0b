// The world generator through the running service: the world calls, the file
// host's signed links, the relay, restarts and the test settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "http_support.h"
#include "service_process.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Developed;
using testing::ServiceProcess;
using testing::develop_photo;
using testing::has_chinese_detail;
using testing::parse;

const char* const kToken = "X-Nelva-Token";
const char* const kLevels[] = {"100k", "500k", "full_res"};

// A service with the world generator on, its file host on a free port.
struct WorldService {
  // The members are initialised in declaration order, and file_port is declared before process, so
  // args() already sees the chosen port. If the two fields were swapped, the service would be
  // launched with an uninitialised port number.
  explicit WorldService(std::vector<std::string> extra = {}, fs::path data = {})
      : file_port(testing::free_port()), process(args(extra), std::move(data)) {}

  // Builds the service command line: test density, world generator on, and the file host on
  // file_port, followed by any extra flags. For example, extra {"--world-seconds", "600"} gives
  // seven arguments, the last two being those flags.
  std::vector<std::string> args(const std::vector<std::string>& extra) const {
    std::vector<std::string> all = {"--density", "test", "--world", "--world-file-port",
                                    std::to_string(file_port)};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }
  httplib::Client cli() const { return process.client(); }

  int file_port;
  ServiceProcess process;
};

// The request body for /world/generate, pointing at the work's own original image. The tests treat
// request_id as the per-work idempotency key: the same id from the same work always returns the
// same operation.
json start_body(const Developed& d, const std::string& request_id,
                const std::string& model = "marble-1.0-draft") {
  return {{"job_id", d.job_id()},
          {"model", model},
          {"text_prompt", "黄昏，街道一直延伸到海边"},
          {"image", "original.jpg"},
          {"request_id", request_id}};
}

httplib::Result start_world(httplib::Client& cli, const Developed& d, const std::string& request_id,
                            const std::string& model = "marble-1.0-draft") {
  // Every world call carries the work's token in the kToken header. Calls without it, or with a
  // wrong value, are expected to get 403.
  return cli.Post("/world/generate", {{kToken, d.token()}}, start_body(d, request_id, model).dump(),
                  "application/json");
}

httplib::Result get_world_path(httplib::Client& cli, const Developed& d, const std::string& path) {
  // World lookups need both the job_id query and the token. The bad-call table expects 400 without
  // job_id and 403 without the token.
  return cli.Get(path + "?job_id=" + d.job_id(), {{kToken, d.token()}});
}

// Polls the operation until `until` holds for it; null when it never does.
json wait_for_operation(httplib::Client& cli, const Developed& d, const std::string& operation_id,
                        const std::function<bool(const json&)>& until) {
  // Polls up to 2400 times, 50 ms apart, which is about two minutes. Failed requests and non-200
  // answers are simply retried. A null json comes back if `until` never holds, which callers see
  // through is_null() or through failing field checks.
  for (int i = 0; i < 2400; ++i) {
    auto res = get_world_path(cli, d, "/world/operations/" + operation_id);
    if (res && res->status == 200) {
      const json body = parse(res);
      if (until(body)) return body;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return json();
}

// An operation with no "done" field counts as not finished.
bool finished(const json& op) { return op.value("done", false); }

// GET of an absolute http://host:port/path URL.
httplib::Result fetch(const std::string& url, const httplib::Headers& headers = {}) {
  static const std::regex form("http://([^/:]+):([0-9]+)(/.*)");
  std::smatch m;
  const bool absolute = std::regex_match(url, m, form);
  EXPECT_TRUE(absolute) << url;
  httplib::Client cli(absolute ? m[1].str() : "127.0.0.1", absolute ? std::stoi(m[2].str()) : 1);
  return cli.Get(absolute ? m[3].str() : "/", headers);
}

// The part of a file host URL after its origin.
std::string path_of(const std::string& url) {
  const size_t slash = url.find('/', url.find("//") + 2);
  return url.substr(slash);
}

// Status line of a request sent as raw bytes, so the target reaches the
// service exactly as written.
int raw_status(int port, const std::string& target) {
  // A raw socket is used instead of httplib, whose client could normalise or re-encode the target
  // before sending it.
  const int fd = testing::connect_loopback(port);
  if (fd < 0) return -1;
  const std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  // A short write is treated like a failed connection and gives -1.
  if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return -1;
  std::string answer;
  char buffer[4096];
  // Reads until the service closes the socket, which the Connection: close header asks it to do.
  // The whole answer is therefore in hand before the status is parsed.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  ::close(fd);
  // In "HTTP/1.1 200 OK" the code sits at offsets 9 to 11. An answer shorter than 12 bytes cannot
  // hold it, so it gives -1.
  if (answer.size() < 12) return -1;
  return std::stoi(answer.substr(9, 3));
}

// One service, one developed work and one finished generation (request id "req_" plus 32 'a') are
// shared by every test in this suite. The tests only read that generation, or start ones under
// other request ids, so they do not depend on each other's results.
class WorldCycle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new WorldService();
    auto cli = service_->cli();
    developed_ = new Developed(develop_photo(cli));
    auto started = start_world(cli, *developed_, "req_" + std::string(32, 'a'));
    ASSERT_TRUE(started && started->status == 200);
    start_answer_ = new json(parse(started));
    // done_ holds null if the operation never finishes, which is why the generation test first
    // checks is_object().
    done_ = new json(wait_for_operation(cli, *developed_, (*start_answer_)["operation_id"], finished));
  }
  static void TearDownTestSuite() {
    // Deleted in reverse order of creation, so the service process is the last thing to go.
    delete done_;
    delete start_answer_;
    delete developed_;
    delete service_;
  }

  static WorldService* service_;
  static Developed* developed_;
  static json* start_answer_;
  static json* done_;
};
WorldService* WorldCycle::service_ = nullptr;
Developed* WorldCycle::developed_ = nullptr;
json* WorldCycle::start_answer_ = nullptr;
json* WorldCycle::done_ = nullptr;

TEST_F(WorldCycle, HealthSaysWorldsCanBeMade) {
  auto cli = service_->cli();
  // /healthz reports world as true because the service was started with --world.
  EXPECT_EQ(parse(cli.Get("/healthz"))["world"], true);
}

TEST_F(WorldCycle, GenerationEndsWithAWorldWhoseFilesDownload) {
  const json& op = *done_;
  ASSERT_TRUE(op.is_object());
  EXPECT_EQ(op["done"], true);
  EXPECT_EQ(op["status"], "SUCCEEDED");
  EXPECT_EQ(op["metadata"]["progress"]["status"], "SUCCEEDED");
  const json& world = op["response"];
  // World ids are expected to be 32 lowercase hex characters.
  EXPECT_TRUE(std::regex_match(world["id"].get<std::string>(), std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(op["metadata"]["world_id"], world["id"]);
  EXPECT_EQ(world["model"], "marble-1.0-draft");
  EXPECT_EQ(world["assets"]["caption"], "黄昏，街道一直延伸到海边");
  EXPECT_EQ(world["assets"]["splats"]["semantics_metadata"]["metric_scale_factor"], 1.0);
  EXPECT_EQ(world["assets"]["splats"]["semantics_metadata"]["ground_plane_offset"], 0.0);

  // Every asset link must point at the file host's own port, not at the main service.
  const std::string origin = "http://127.0.0.1:" + std::to_string(service_->file_port) + "/";
  const auto download = [&](const std::string& url, std::string_view magic) {
    EXPECT_TRUE(url.starts_with(origin)) << url;
    auto res = fetch(url);
    ASSERT_TRUE(res) << url;
    EXPECT_EQ(res->status, 200) << url;
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_TRUE(res->body.starts_with(magic)) << url;
  };
  size_t previous = 0;
  // Each detail level must be strictly larger than the one before. previous starts at 0, so the
  // first file only has to be non-empty.
  for (const char* level : kLevels) {
    const std::string url = world["assets"]["splats"]["spz_urls"][level];
    // Each file must start with the expected leading bytes for its format.
    download(url, "\x1f\x8b");
    const size_t size = fetch(url)->body.size();
    EXPECT_GT(size, previous) << level;
    previous = size;
  }
  download(world["assets"]["mesh"]["collider_mesh_url"], "glTF");
  download(world["assets"]["thumbnail_url"], "\xff\xd8");
  download(world["assets"]["imagery"]["pano_url"], "\xff\xd8");
}

TEST_F(WorldCycle, RequestAndWorldAreFoundAgain) {
  auto cli = service_->cli();
  const std::string operation_id = (*start_answer_)["operation_id"];
  // The request id is looked up again to find the operation; the world id then gives back a record
  // whose links still download.
  auto lookup = get_world_path(cli, *developed_, "/world/requests/req_" + std::string(32, 'a'));
  ASSERT_TRUE(lookup);
  EXPECT_EQ(lookup->status, 200);
  EXPECT_EQ(parse(lookup)["operation_id"], operation_id);

  const std::string world_id = (*done_)["response"]["id"];
  auto world = get_world_path(cli, *developed_, "/world/worlds/" + world_id);
  ASSERT_TRUE(world);
  EXPECT_EQ(world->status, 200);
  const json record = parse(world)["world"];
  EXPECT_EQ(record["id"], world_id);
  auto collider = fetch(record["assets"]["mesh"]["collider_mesh_url"]);
  ASSERT_TRUE(collider);
  EXPECT_EQ(collider->status, 200);
}

TEST_F(WorldCycle, StartIsIdempotentOnTheRequestId) {
  auto cli = service_->cli();
  const std::string request_id = "req_" + std::string(32, 'a');
  // The same request id with a different model must return the first operation unchanged, not
  // start a new one.
  auto again = start_world(cli, *developed_, request_id, "marble-1.1-plus");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(parse(again)["operation_id"], (*start_answer_)["operation_id"]);
  auto op = get_world_path(cli, *developed_,
                           "/world/operations/" + (*start_answer_)["operation_id"].get<std::string>());
  EXPECT_EQ(parse(op)["done"], true);  // not started a second time

  // A new request id on the same work does start a second generation. That generation is still
  // running when the next start arrives.
  auto other = start_world(cli, *developed_, "req_" + std::string(32, 'b'));
  ASSERT_TRUE(other && other->status == 200);
  EXPECT_NE(parse(other)["operation_id"], (*start_answer_)["operation_id"]);
  // One generation at a time per work.
  auto third = start_world(cli, *developed_, "req_" + std::string(32, 'c'));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->status, 429);
  EXPECT_TRUE(has_chinese_detail(third));

  // Request ids belong to their work: the same id from another work starts
  // that work's own generation and tells nothing about the first.
  Developed second = develop_photo(cli);
  auto foreign = start_world(cli, second, request_id);
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 200);
  EXPECT_NE(parse(foreign)["operation_id"], (*start_answer_)["operation_id"]);
  auto lookup = get_world_path(cli, second, "/world/requests/" + request_id);
  EXPECT_EQ(parse(lookup)["operation_id"], parse(foreign)["operation_id"]);
}

TEST_F(WorldCycle, RelayForwardsTheFileHostsFiles) {
  auto cli = service_->cli();
  const std::string url = (*done_)["response"]["assets"]["splats"]["spz_urls"]["100k"];
  auto direct = fetch(url);
  // The relay takes the file host's path and query under /world-file and must return exactly the
  // bytes of a direct fetch.
  auto relayed = cli.Get("/world-file" + path_of(url));
  ASSERT_TRUE(direct && relayed);
  EXPECT_EQ(relayed->status, 200);
  EXPECT_EQ(relayed->body, direct->body);
  // The relay must honour Range: "bytes=0-1023" gives 206, the first 1024 bytes, and the full size
  // after the slash in Content-Range.
  auto part = cli.Get("/world-file" + path_of(url), {{"Range", "bytes=0-1023"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, direct->body.substr(0, 1024));
  EXPECT_EQ(part->get_header_value("Content-Range"),
            "bytes 0-1023/" + std::to_string(direct->body.size()));
}

// Nothing but the file host's own paths passes the relay: each of these is
// refused before a connection is made, and the canary host never hears of it.
TEST_F(WorldCycle, RelayRefusesEverythingElse) {
  // The canary server counts every GET it receives. The check at the end requires that count to
  // still be zero.
  httplib::Server canary;
  std::atomic<int> canary_hits = 0;
  canary.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++canary_hits;
    res.set_content("canary", "text/plain");
  });
  // bind_to_any_port returns the port it picked. Listening runs on its own thread because
  // listen_after_bind blocks until stop().
  const int canary_port = canary.bind_to_any_port("127.0.0.1");
  std::thread canary_thread([&] { canary.listen_after_bind(); });

  const std::string url = (*done_)["response"]["assets"]["splats"]["spz_urls"]["100k"];
  const std::string file = path_of(url);  // /worlds/<id>/world_100k.spz?expires=..&sig=..
  // For "/worlds/<id>/world_100k.spz?...", plain drops the query and world_dir becomes
  // "/worlds/<id>".
  const std::string plain = file.substr(0, file.find('?'));
  const std::string query = file.substr(file.find('?'));
  const std::string world_dir = plain.substr(0, plain.rfind('/'));
  const std::string canary_origin = "127.0.0.1:" + std::to_string(canary_port);
  // The targets cover URLs naming another host in several spellings, percent-encoded dots, slashes
  // and letters, a backslash, extra query parameters carrying a URL, an encoded '?', a non-asset
  // file in the world directory, and an empty path. plain starts with "/worlds/" (8 characters),
  // so substr(8) is "<id>/world_100k.spz" placed after a disguised separator.
  const std::string hostile[] = {
      "/world-file/http://" + canary_origin + plain + query,
      "/world-file/http:/" + canary_origin + plain,
      "/world-file//" + canary_origin + plain + query,
      "/world-file/" + canary_origin + plain + query,
      "/world-file/@" + canary_origin + plain,
      "/world-file/http%3a%2f%2f" + canary_origin + plain,
      "/world-file" + world_dir + "/../../jobs/" + developed_->job_id() + "/original.jpg",
      "/world-file" + world_dir + "/%2e%2e/%2e%2e/signing.key",
      "/world-file" + world_dir + "/..%2f..%2fsigning.key",
      "/world-file/worlds%2f" + plain.substr(8),
      "/world-file/worlds%2F" + plain.substr(8),
      "/world-file/worlds%5c" + plain.substr(8),
      "/world-file/worlds\\" + plain.substr(8),
      "/world-file/%77orlds" + plain.substr(7) + query,
      "/world-file" + plain + query + "&next=http://" + canary_origin + "/",
      "/world-file" + plain + "?url=http://" + canary_origin + "/",
      "/world-file" + plain + "%3F" + query.substr(1),
      "/world-file" + world_dir + "/generation.json",
      "/world-file/",
  };
  auto cli = service_->cli();
  for (const std::string& target : hostile) {
    // The targets are sent raw so they reach the service exactly as written. Each one must get
    // 400.
    EXPECT_EQ(raw_status(service_->process.port(), target), 400) << target;
  }
  // Sent once more through httplib only to check the refusal body carries a Chinese detail.
  auto refused = cli.Get("/world-file/http://" + canary_origin + "/");
  ASSERT_TRUE(refused);
  EXPECT_TRUE(has_chinese_detail(refused));
  // An absolute-form target names the relay on another host: not a relay path at all.
  EXPECT_NE(raw_status(service_->process.port(), "http://" + canary_origin + "/world-file" + file), 200);
  // Read only after every request has been fully answered, because raw_status waits for the
  // connection to close.
  EXPECT_EQ(canary_hits, 0);
  canary.stop();
  canary_thread.join();
}

TEST_F(WorldCycle, FileLinksAreSignedForTheirOwnFile) {
  const json& assets = (*done_)["response"]["assets"];
  const std::string url = assets["splats"]["spz_urls"]["100k"];
  // Three bad links follow: one with no signature, one with its last signature character changed,
  // and one naming another file under the first file's signature.
  const std::string unsigned_url = url.substr(0, url.find('?'));
  std::string forged = url;
  // The last character becomes '1' if it was '0' and '0' otherwise, so it always differs.
  forged[forged.size() - 1] = forged.back() == '0' ? '1' : '0';
  std::string other_file = url;
  // 10 is the length of "world_100k"; swapping in "world_500k" keeps the 100k signature.
  other_file.replace(other_file.find("world_100k"), 10, "world_500k");
  const std::string job_link_on_host = "http://127.0.0.1:" + std::to_string(service_->file_port) +
                                       "/file/" + developed_->job_id() + "/original.jpg";
  for (const std::string& bad : {unsigned_url, forged, other_file}) {
    auto res = fetch(bad);
    ASSERT_TRUE(res) << bad;
    EXPECT_EQ(res->status, 403) << bad;
    EXPECT_TRUE(has_chinese_detail(res)) << bad;
  }
  // The file host must not serve a job's files at all, so this path gives 404 rather than 403.
  auto res = fetch(job_link_on_host);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

// One row per refused call. name labels failures, body is used only for POST, and status is the
// expected code.
struct BadCall {
  const char* name;
  std::string method;
  std::string path;
  bool with_token;
  std::string body;
  int status;
};

TEST_F(WorldCycle, BadCallsAreRefusedInChinese) {
  auto cli = service_->cli();
  const Developed& d = *developed_;
  const std::string job = "?job_id=" + d.job_id();
  const std::string op = (*start_answer_)["operation_id"];
  // Each body starts as a valid start body with request id 'c' and gets one change, so every row
  // differs from a valid request in a single field.
  const auto body = [&](const std::function<void(json&)>& change) {
    json b = start_body(d, "req_" + std::string(32, 'c'));
    change(b);
    return b.dump();
  };
  const std::vector<BadCall> calls = {
      {"no token", "POST", "/world/generate", false, body([](json&) {}), 403},
      {"not json", "POST", "/world/generate", true, "{", 400},
      {"array body", "POST", "/world/generate", true, "[]", 400},
      {"job id a number", "POST", "/world/generate", true, body([](json& b) { b["job_id"] = 7; }), 400},
      {"prompt an object", "POST", "/world/generate", true,
       body([](json& b) { b["text_prompt"] = json::object(); }), 400},
      {"no request id", "POST", "/world/generate", true, body([](json& b) { b.erase("request_id"); }), 400},
      {"request id with a slash", "POST", "/world/generate", true,
       body([](json& b) { b["request_id"] = "req/../x"; }), 400},
      {"unknown model", "POST", "/world/generate", true, body([](json& b) { b["model"] = "marble-9"; }), 400},
      {"prompt too long", "POST", "/world/generate", true,
       body([](json& b) {
         // 301 repetitions of one character, 903 bytes in UTF-8, which the service must reject as
         // too long.
         std::string text;
         for (int i = 0; i < 301; ++i) text += "长";
         b["text_prompt"] = text;
       }),
       400},
      {"another image", "POST", "/world/generate", true,
       body([](json& b) { b["image"] = "../../signing.key"; }), 404},
      {"unknown job", "POST", "/world/generate", true,
       body([](json& b) { b["job_id"] = std::string(32, '0'); }), 404},
      {"lookup without token", "GET", "/world/requests/req_x" + job, false, "", 403},
      {"lookup without job", "GET", "/world/requests/req_x", true, "", 400},
      {"unknown request", "GET", "/world/requests/req_unknown" + job, true, "", 404},
      {"unknown operation", "GET", "/world/operations/" + std::string(32, 'f') + job, true, "", 404},
      {"operation without token", "GET", "/world/operations/" + op + job, false, "", 403},
      {"unknown world", "GET", "/world/worlds/" + std::string(32, 'f') + job, true, "", 404},
      {"operation path with a slash", "GET", "/world/operations/a/b" + job, true, "", 404},
      {"world id with an encoded slash", "GET", "/world/worlds/a%2Fb" + job, true, "", 404},
      {"operation without an id", "GET", "/world/operations/" + job, true, "", 404},
  };
  // Every call must be refused with its expected status and with a Chinese detail in the body.
  for (const BadCall& call : calls) {
    httplib::Headers headers;
    if (call.with_token) headers.emplace(kToken, d.token());
    auto res = call.method == "POST"
                   ? cli.Post(call.path, headers, call.body, "application/json")
                   : cli.Get(call.path, headers);
    ASSERT_TRUE(res) << call.name;
    EXPECT_EQ(res->status, call.status) << call.name;
    EXPECT_TRUE(has_chinese_detail(res)) << call.name << ": " << res->body;
  }
  // A wrong token opens nothing, also not a known operation.
  auto wrong = cli.Get("/world/operations/" + op + job, {{kToken, "not-the-token"}});
  EXPECT_EQ(wrong->status, 403);
}

TEST(WorldService, GenerationSurvivesAKilledServiceAndItsWorldARestart) {
  // One data directory serves three service lifetimes. The first is killed mid-generation, the
  // second must resume and finish it, and the third, after a clean stop, must still serve the
  // world and its file links.
  const fs::path data = testing::fresh_temp_dir("lumora-world-test-");
  // Declared outside the scopes so the job id and token carry across restarts; the restarted
  // services must accept them.
  Developed d;
  std::string operation_id;
  {
    // Started with --world-seconds 600 and killed as soon as the operation reports IN_PROGRESS, so
    // the kill lands during generation.
    WorldService slow({"--world-seconds", "600"}, data);
    auto cli = slow.cli();
    d = develop_photo(cli);
    auto started = start_world(cli, d, "req_restart");
    ASSERT_TRUE(started && started->status == 200);
    operation_id = parse(started)["operation_id"];
    const json running = wait_for_operation(cli, d, operation_id, [](const json& op) {
      return op["status"] == "IN_PROGRESS";
    });
    ASSERT_FALSE(running.is_null());
    // kill() ends the process abruptly, whereas stop() below shuts it down in order.
    slow.process.kill();
  }
  std::string world_id;
  {
    WorldService again({}, data);
    auto cli = again.cli();
    auto lookup = get_world_path(cli, d, "/world/requests/req_restart");
    ASSERT_TRUE(lookup);
    EXPECT_EQ(parse(lookup)["operation_id"], operation_id);
    const json done = wait_for_operation(cli, d, operation_id, finished);
    ASSERT_EQ(done["status"], "SUCCEEDED") << done.dump();
    world_id = done["response"]["id"];
    again.process.stop();
  }
  WorldService later({}, data);
  auto cli = later.cli();
  auto world = get_world_path(cli, d, "/world/worlds/" + world_id);
  ASSERT_TRUE(world);
  ASSERT_EQ(world->status, 200);
  auto file = fetch(parse(world)["world"]["assets"]["splats"]["spz_urls"]["100k"]);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  fs::remove_all(data);
}

TEST(WorldService, LinksExpireAndFreshOnesAreHandedOut) {
  // --world-link-seconds 1 gives each signed link a one-second lifetime.
  WorldService service({"--world-link-seconds", "1"});
  auto cli = service.cli();
  const Developed d = develop_photo(cli);
  auto started = start_world(cli, d, "req_expiry");
  const json done = wait_for_operation(cli, d, parse(started)["operation_id"], finished);
  ASSERT_EQ(done["status"], "SUCCEEDED");
  const std::string url = done["response"]["assets"]["thumbnail_url"];
  const auto expires_of = [](const std::string& link) {
    // Reads the digits after "expires=", which is 8 characters long; stoll stops at the next '&'.
    return std::stoll(link.substr(link.find("expires=") + 8));
  };
  // now is taken after the link was issued, so with a one-second lifetime its expiry can be at
  // most now + 1.
  const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  EXPECT_LE(expires_of(url), now + 1);
  int status = 0;
  // Fetches the link up to 200 times, 100 ms apart (about 20 seconds), until the file host starts
  // refusing it with 403.
  for (int i = 0; i < 200 && status != 403; ++i) {
    status = fetch(url)->status;
    if (status != 403) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(status, 403);
  std::string fresh;
  // A fresh world lookup must hand out newly signed links with a later expiry. It retries until
  // the expiry second moves past the old one.
  for (int i = 0; i < 200; ++i) {
    const json world = parse(get_world_path(cli, d, "/world/worlds/" +
                                                        done["response"]["id"].get<std::string>()));
    fresh = world["world"]["assets"]["thumbnail_url"];
    if (expires_of(fresh) > expires_of(url)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GT(expires_of(fresh), expires_of(url));
}

TEST(WorldService, TestSettingsFailAGenerationAndDropAStartAnswer) {
  // --world-fail must end the operation as FAILED, with no response and a message that is not
  // plain ASCII.
  WorldService failing({"--world-fail"});
  auto cli = failing.cli();
  const Developed d = develop_photo(cli);
  auto started = start_world(cli, d, "req_fail");
  const json failed = wait_for_operation(cli, d, parse(started)["operation_id"], finished);
  EXPECT_EQ(failed["status"], "FAILED");
  const std::string message = failed["error"]["message"];
  // A set high bit means a non-ASCII UTF-8 byte. This checks a JSON field, where
  // has_chinese_detail works on a whole response.
  EXPECT_TRUE(std::any_of(message.begin(), message.end(), [](char c) { return c & 0x80; }));
  EXPECT_FALSE(failed.contains("response"));

  // --world-drop-answer 504 answers the start with 504 even though the operation was created. The
  // lookup then finds it, and retrying the same request id returns it with 200.
  WorldService dropping({"--world-drop-answer", "504"});
  auto drop_cli = dropping.cli();
  const Developed e = develop_photo(drop_cli);
  auto dropped = start_world(drop_cli, e, "req_dropped");
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->status, 504);
  EXPECT_TRUE(has_chinese_detail(dropped));
  auto lookup = get_world_path(drop_cli, e, "/world/requests/req_dropped");
  ASSERT_TRUE(lookup);
  ASSERT_EQ(lookup->status, 200);
  const std::string operation_id = parse(lookup)["operation_id"];
  auto retried = start_world(drop_cli, e, "req_dropped");
  EXPECT_EQ(retried->status, 200);
  EXPECT_EQ(parse(retried)["operation_id"], operation_id);
  // The operation behind the dropped answer must still run to success.
  EXPECT_EQ(wait_for_operation(drop_cli, e, operation_id, finished)["status"], "SUCCEEDED");
}

}  // namespace
}  // namespace lumora
