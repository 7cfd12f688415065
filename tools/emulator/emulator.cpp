/*
 * Runs an HTTPS emulator on 127.0.0.1. Start validates the options, loads the platform state and
 * TLS material, configures the server with a ConnectionPool, binds a port, and starts a listener
 * thread, waiting until the server runs. Each request goes through Impl::Handle: /_emulator/ paths
 * go to Control, and every other request gets the configured latency, then an injected fault or
 * the router, with the outcome recorded in the journal. Impl::mu guards the state, journal and
 * faults shared by handler threads and the public accessors. stop_mu and stop_cv let the
 * destructor cut pauses short before it stops the server and shuts down noted connections.
 */
#include "tools/emulator/emulator.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "tools/emulator/connection_pool.h"
#include "tools/emulator/platform_state.h"
#include "tools/emulator/router.h"
#include "tools/emulator/support.h"
#include "tools/emulator/tls_material.h"

namespace emulator {

namespace {

// Paths starting with this prefix are control requests; they skip latency and faults and are not
// journaled.
constexpr char kControlPrefix[] = "/_emulator/";
// The backlog used when listening again after binding; see Start.
constexpr int kListenBacklog = 512;

bool StartsWith(const std::string& text, const std::string& prefix) {
  // rfind starting at position 0 can only match at the start of text.
  return text.rfind(prefix, 0) == 0;
}

// The server adds the peer's addresses to the request headers; they were not sent.
bool AddedByServer(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

Call ToCall(const httplib::Request& req) {
  Call call;
  call.method = req.method;
  const std::string& target = req.target;
  std::size_t q = target.find('?');
  // Only the path is percent-decoded; the raw query is kept as sent and also parsed separately
  // into pairs.
  call.path = PercentDecode(target.substr(0, q), false);
  if (q != std::string::npos) call.raw_query = target.substr(q + 1);
  call.query = ParseUrlEncoded(call.raw_query);
  for (const auto& [name, value] : req.headers) {
    // Header pairs keep their order and any repeats; Record later copies them into the journal
    // entry.
    if (!AddedByServer(name)) call.headers.emplace_back(name, value);
  }
  call.body = req.body;
  return call;
}

void Apply(const Answer& answer, httplib::Response& res) {
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.set_header(name, value);
  // With a content type, the body is set under that type even when empty; without one, only a
  // non-empty body is sent, as text/plain.
  if (!answer.content_type.empty()) {
    res.set_content(answer.body, answer.content_type.c_str());
  } else if (!answer.body.empty()) {
    res.set_content(answer.body, "text/plain");
  }
}

Json FaultJson(const Fault& f) {
  return Json{{"method", f.method},
              {"path_prefix", f.path_prefix},
              {"status", f.status},
              {"body", f.body},
              {"content_type", f.content_type},
              {"headers", f.headers},
              {"delay_ms", f.delay_ms},
              {"drop_connection", f.drop_connection},
              {"times", f.times},
              {"trickle_ms", f.trickle_ms},
              {"body_bytes", f.body_bytes}};
}

Json RecordJson(const RecordedRequest& r) {
  Json headers = Json::array();
  for (const auto& [name, value] : r.headers) headers.push_back(Json::array({name, value}));
  return Json{{"method", r.method}, {"path", r.path}, {"query", r.query},
              {"headers", headers}, {"body", r.body}, {"status", r.status}};
}

}  // namespace

// Missing members take defaults (content_type application/json, times -1). A member of the wrong
// type makes value() throw, and the exception is turned into a FaultError. A status of 0 gives the
// fault no answer of its own, so it can only delay or drop the request.
sdk::Result<Fault> ParseFault(const std::string& json) {
  Json j = Json::parse(json, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    return sdk::Error("fault: not a JSON object", "FaultError");
  Fault f;
  try {
    f.method = j.value("method", std::string());
    f.path_prefix = j.value("path_prefix", std::string());
    f.status = j.value("status", 0);
    f.body = j.value("body", std::string());
    f.content_type = j.value("content_type", std::string("application/json"));
    f.headers = j.value("headers", std::map<std::string, std::string>());
    f.delay_ms = j.value("delay_ms", 0);
    f.drop_connection = j.value("drop_connection", false);
    // -1 works as unlimited, because TakeFault counts times down only while it is positive.
    f.times = j.value("times", -1);
    f.trickle_ms = j.value("trickle_ms", 0);
    f.body_bytes = j.value("body_bytes", std::size_t{0});
  } catch (const std::exception& e) {
    return sdk::Error(std::string("fault: ") + e.what(), "FaultError");
  }
  if (f.status != 0 && (f.status < 100 || f.status > 599))
    return sdk::Error("fault: status must be 0 or 100 to 599", "FaultError");
  // times 0 passes validation; Control and InjectFault accept such a fault but never store it.
  if (f.times < -1 || f.delay_ms < 0 || f.trickle_ms < 0)
    return sdk::Error("fault: times must be -1 or more, delay_ms and trickle_ms 0 or more",
                      "FaultError");
  return f;
}

struct Emulator::Impl {
  Options options;
  TlsMaterial tls;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread listener;
  int port = 0;
  std::string base_url;
  // Raised by the ConnectionPool for every connection the server hands it.
  std::atomic<int> connections{0};
  ConnectionSlots slots;

  mutable std::mutex mu;  // guards everything below
  PlatformState state;
  std::vector<RecordedRequest> journal;
  std::vector<Fault> faults;

  // Delays end early when the emulator stops, so a long injected delay never
  // holds up the shutdown.
  std::mutex stop_mu;
  std::condition_variable stop_cv;
  bool stopping = false;
  // Waits `ms`; false when the emulator began to stop meanwhile.
  bool Pause(int ms);

  void Handle(const httplib::Request& req, httplib::Response& res);
  // Sends a fault's body slowly (trickle_ms) or padded (body_bytes).
  void Stream(const Fault& fault, httplib::Response& res);
  Answer Control(const Call& call);
  std::optional<Fault> TakeFault(const Call& call);
  void Record(const Call& call, int status);
  std::string ValidRefreshToken();
};

// Returns a copy of the first fault, in the order added, whose method matches (an empty method
// matches any) and whose path_prefix starts the path; an empty prefix matches every path. A
// positive times counts down and the fault is removed at 0, so times 2 affects two calls and then
// disappears.
std::optional<Fault> Emulator::Impl::TakeFault(const Call& call) {
  std::lock_guard<std::mutex> lock(mu);
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (!it->method.empty() && it->method != call.method) continue;
    if (!StartsWith(call.path, it->path_prefix)) continue;
    Fault f = *it;
    // Erasing invalidates it, but the copy is already made and the loop returns at once.
    if (it->times > 0 && --it->times == 0) faults.erase(it);
    return f;
  }
  return std::nullopt;
}

// Builds the entry outside the lock and takes mu only to append, so copying a large body does not
// hold up other handlers.
void Emulator::Impl::Record(const Call& call, int status) {
  RecordedRequest r;
  r.method = call.method;
  r.path = call.path;
  r.query = call.raw_query;
  for (const auto& [name, value] : call.headers) r.headers.emplace(name, value);
  r.body = call.body;
  r.status = status;
  std::lock_guard<std::mutex> lock(mu);
  journal.push_back(std::move(r));
}

// The caller must hold mu. Prefers the latest refresh token while it is still valid, then any
// valid one; failing both, it issues a new token, which changes the state.
std::string Emulator::Impl::ValidRefreshToken() {
  if (state.valid_refresh_tokens.count(state.latest_refresh_token) > 0)
    return state.latest_refresh_token;
  if (!state.valid_refresh_tokens.empty()) return *state.valid_refresh_tokens.begin();
  return state.IssueRefreshToken();
}

bool Emulator::Impl::Pause(int ms) {
  std::unique_lock<std::mutex> lock(stop_mu);
  // wait_for with a predicate returns the predicate's last value, so this is false when stopping
  // became true and true after the full wait.
  return !stop_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
}

void Emulator::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
  // Done first, so that the connection of a delayed or faulted request can still be shut down when
  // the emulator stops.
  ConnectionPool::NoteConnection(req);
  try {
    Call call = ToCall(req);
    if (StartsWith(call.path, kControlPrefix)) {
      Apply(Control(call), res);
      return;
    }
    // Latency applies to every non-control request before the fault lookup; a stop during the
    // pause counts as not on time.
    bool on_time = options.latency_ms <= 0 || Pause(options.latency_ms);
    std::optional<Fault> fault = TakeFault(call);
    // A fault's delay comes after the latency and is skipped when the emulator is already
    // stopping.
    if (on_time && fault && fault->delay_ms > 0) on_time = Pause(fault->delay_ms);
    if (!on_time || (fault && fault->drop_connection)) {
      // Record first: the client may read the journal as soon as it sees the
      // connection go. Shut the socket down rather than close it: the server
      // still owns the descriptor and closes it after its write fails.
      Record(call, 0);
      if (req.ssl != nullptr) ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
      return;
    }
    // Streams only when the fault has its own status and either trickles or asks for more bytes
    // than its body; for example, body "{}" with body_bytes 100 is padded to 100 bytes.
    if (fault && fault->status != 0 &&
        (fault->trickle_ms > 0 || fault->body_bytes > fault->body.size())) {
      Record(call, fault->status);
      res.status = fault->status;
      for (const auto& [name, value] : fault->headers) res.set_header(name, value);
      Stream(*fault, res);
      return;
    }
    Answer answer;
    if (fault && fault->status != 0) {
      answer.status = fault->status;
      answer.body = fault->body;
      answer.content_type = fault->content_type;
      for (const auto& header : fault->headers) answer.headers.push_back(header);
    } else {
      // The router reads and changes the shared state, so it runs under mu; fault answers need no
      // lock.
      std::lock_guard<std::mutex> lock(mu);
      answer = Route(state, call);
    }
    Record(call, answer.status);
    Apply(answer, res);
  } catch (const std::exception& e) {
    Apply(JsonAnswer(500, Json{{"message", std::string("internal error: ") + e.what()}}), res);
  }
}

void Emulator::Impl::Stream(const Fault& fault, httplib::Response& res) {
  // The copy is owned by the lambdas, which run after Handle returns, while the server writes the
  // response.
  const std::string body = fault.body;
  // A body_bytes smaller than the body never cuts it short; the larger of the two is sent.
  const std::size_t total = std::max(body.size(), fault.body_bytes);
  if (fault.trickle_ms > 0) {
    const int ms = fault.trickle_ms;
    res.set_chunked_content_provider(
        fault.content_type, [this, body, total, ms](std::size_t offset, httplib::DataSink& sink) {
          // The server calls this with increasing offsets; reaching total ends the chunked body.
          if (offset >= total) {
            sink.done();
            return true;
          }
          // Sends one byte per call, padding past the body with blanks; a pause of ms follows each
          // byte, so n bytes take about n times ms.
          const char c = offset < body.size() ? body[offset] : ' ';
          // Ends the connection when the client has gone or the emulator stops.
          return sink.write(&c, 1) && Pause(ms);
        });
    return;
  }
  res.set_content_provider(total, fault.content_type,
                           [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             // Each call writes at most 64 KiB; copy fills only the bytes the body
                             // still has at offset, and the rest of the chunk stays blank.
                             std::string chunk(std::min<std::size_t>(length, std::size_t{1} << 16),
                                               ' ');
                             if (offset < body.size())
                               body.copy(chunk.data(), chunk.size(), offset);
                             return sink.write(chunk.data(), chunk.size());
                           });
}

Answer Emulator::Impl::Control(const Call& call) {
  // sizeof counts the terminating NUL, so subtracting 1 gives the prefix length, and
  // "/_emulator/journal" yields "journal".
  const std::string what = call.path.substr(sizeof kControlPrefix - 1);
  const std::string& m = call.method;
  // Every control route runs under mu, which ValidRefreshToken requires.
  std::lock_guard<std::mutex> lock(mu);
  if (what == "journal" && m == "GET") {
    Json list = Json::array();
    for (const RecordedRequest& r : journal) list.push_back(RecordJson(r));
    return JsonAnswer(200, list);
  }
  if (what == "journal" && m == "DELETE") {
    journal.clear();
    return EmptyAnswer(204);
  }
  if (what == "faults" && m == "GET") {
    Json list = Json::array();
    for (const Fault& f : faults) list.push_back(FaultJson(f));
    return JsonAnswer(200, list);
  }
  if (what == "faults" && m == "POST") {
    auto fault = ParseFault(call.body);
    if (!fault.ok()) return JsonAnswer(400, Json{{"message", fault.error().message()}});
    // A fault with times 0 is answered with 201 and echoed back, but never stored.
    if (fault->times != 0) faults.push_back(fault.value());
    return JsonAnswer(201, FaultJson(fault.value()));
  }
  if (what == "faults" && m == "DELETE") {
    faults.clear();
    return EmptyAnswer(204);
  }
  if (what == "connections" && m == "GET") {
    // connections is atomic and is read without needing mu.
    return JsonAnswer(200, Json{{"count", connections.load()}});
  }
  if (what == "state" && m == "GET") return JsonAnswer(200, state.ToJson());
  if (what == "tokens" && m == "GET") {
    return JsonAnswer(200, Json{{"refresh_token", ValidRefreshToken()},
                                {"access_token", state.latest_access_token}});
  }
  if (what == "update-answers-200" && m == "POST") {
    Json body = Json::parse(call.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() ||
        !body.value("count", Json()).is_number_integer())
      return JsonAnswer(400, Json{{"message", "expected {\"count\": N}"}});
    // value with a null default makes a missing count fail the integer check above, so at() here
    // always finds it.
    state.update_answers_200 = body.at("count").get<int>();
    return EmptyAnswer(204);
  }
  return JsonAnswer(404, Json{{"message", "unknown control route " + call.path}});
}

// Checks the options before creating anything: port 0 to 65535, where 0 means any free port, a
// positive page size, and a latency that is not negative.
sdk::Result<std::unique_ptr<Emulator>> Emulator::Start(const Options& options) {
  if (options.port < 0 || options.port > 65535)
    return sdk::Error("port must be 0 to 65535", "EmulatorError");
  if (options.page_size <= 0) return sdk::Error("page size must be positive", "EmulatorError");
  if (options.latency_ms < 0) return sdk::Error("latency must not be negative", "EmulatorError");

  auto impl = std::make_unique<Impl>();
  impl->options = options;
  auto state = LoadPlatformState(options.fixture_json);
  if (!state.ok()) return state.error();
  impl->state = std::move(state.value());
  auto tls = MakeTlsMaterial();
  if (!tls.ok()) return tls.error();
  impl->tls = std::move(tls.value());

  impl->server =
      std::make_unique<httplib::SSLServer>(impl->tls.server_cert.get(), impl->tls.server_key.get());
  httplib::SSLServer& server = *impl->server;
  if (!server.is_valid()) return sdk::Error("TLS server setup failed", "EmulatorError");
  // impl is moved into the Emulator later, but the Impl object keeps this address, so lambdas that
  // capture raw keep pointing at it.
  Impl* raw = impl.get();
  // The server calls this factory for its task queue, so every accepted connection is counted and
  // given a slot from this Impl.
  server.new_task_queue = [raw] { return new ConnectionPool(raw->slots, raw->connections); };
  // Address reuse only: the server's default also shares the port with any
  // other listener, which would let two emulators answer on one port.
  int listen_fd = -1;
  server.set_socket_options([&listen_fd](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listen_fd = sock;
  });
  // Answers go out in several writes; without this each waits for the
  // client's delayed acknowledgement.
  server.set_tcp_nodelay(true);
  // Allows up to 1000 requests per connection and closes idle ones after 3 seconds, unless
  // stopping ends them sooner through ShutDownAll.
  server.set_keep_alive_max_count(1000);
  server.set_keep_alive_timeout(3);
  auto handler = [raw](const httplib::Request& req, httplib::Response& res) {
    raw->Handle(req, res);
  };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);

  int port = options.port;
  if (port == 0) {
    // bind_to_any_port returns the chosen port or a negative value, and a failed bind_to_port
    // becomes -1, so both failures reach the check below.
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    return sdk::Error("cannot listen on 127.0.0.1:" + std::to_string(options.port),
                      "EmulatorError");
  }
  // The library listens with a backlog of 5, which drops the connection
  // requests of a client that opens many connections at once; they would then
  // wait a whole retransmission time (a second). Listening again sets a
  // larger backlog on the same socket.
  if (listen_fd >= 0) ::listen(listen_fd, kListenBacklog);
  // The previous callback captured listen_fd by reference; replacing it leaves no reference to
  // this local after Start returns.
  server.set_socket_options([](socket_t) {});
  impl->port = port;
  impl->base_url = "https://127.0.0.1:" + std::to_string(port);
  // The state receives the real URL and page size only now, once the port is known.
  impl->state.base_url = impl->base_url;
  impl->state.page_size = options.page_size;
  impl->listener = std::thread([raw] { raw->server->listen_after_bind(); });

  // Stopping a server that has not begun to listen is lost, so hand it out
  // only once it runs.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls every millisecond for up to 5 seconds.
  while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::unique_ptr<Emulator> emulator(new Emulator(std::move(impl)));
  // If the server is still not running, returning the error destroys emulator, whose destructor
  // stops the server and joins the listener.
  if (!emulator->impl_->server->is_running())
    return sdk::Error("the server did not start", "EmulatorError");
  return emulator;
}

Emulator::Emulator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The order matters. First it sets stopping and wakes Pause, so delays and trickles end. Then it
// stops the server, so the listener returns. Then it shuts down noted connections, so workers
// waiting on idle keep-alive connections finish. Last, it joins the listener.
Emulator::~Emulator() {
  {
    std::lock_guard<std::mutex> lock(impl_->stop_mu);
    impl_->stopping = true;
  }
  impl_->stop_cv.notify_all();
  if (impl_->server) impl_->server->stop();
  impl_->slots.ShutDownAll();
  if (impl_->listener.joinable()) impl_->listener.join();
}

int Emulator::port() const { return impl_->port; }

std::string Emulator::base_url() const { return impl_->base_url; }

// Returns a reference into the Impl, valid while this Emulator lives.
const std::string& Emulator::ca_pem() const { return impl_->tls.ca_pem; }

sdk::Status Emulator::WriteCa(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return sdk::Error("cannot open " + path + " for writing", "EmulatorError");
  out << impl_->tls.ca_pem;
  out.close();
  // Checks the stream again after close, so an error while flushing is reported too.
  if (!out) return sdk::Error("cannot write " + path, "EmulatorError");
  return sdk::Ok();
}

std::vector<RecordedRequest> Emulator::Journal() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Returns a copy taken under the lock; later requests do not change it.
  return impl_->journal;
}

void Emulator::ClearJournal() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->journal.clear();
}

int Emulator::ConnectionCount() const { return impl_->connections.load(); }

void Emulator::InjectFault(Fault fault) {
  // A fault with times 0 would never apply, so it is dropped, as the control route also does.
  if (fault.times == 0) return;
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults.push_back(std::move(fault));
}

void Emulator::ClearFaults() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults.clear();
}

std::string Emulator::refresh_token() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Takes mu because ValidRefreshToken may issue a new token and so change the state.
  return impl_->ValidRefreshToken();
}

std::string Emulator::access_token() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->state.latest_access_token;
}

void Emulator::SetUpdateAnswers200(int n) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->state.update_answers_200 = n;
}

nlohmann::json Emulator::State() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Serialises and parses under the lock, so the caller gets a separate nlohmann::json value that
  // later requests do not change.
  return nlohmann::json::parse(impl_->state.ToJson().dump());
}

}  // namespace emulator
