#include "sdk/rest/parallel_transport.h"

#include <curl/curl.h>

#include <chrono>
#include <list>
#include <map>
#include <optional>
#include <string>

#include "sdk/rest/curl_transport.h"
#include "sdk/rest/errors.h"
#include "sdk/rest/wire.h"

namespace sdk::rest {

namespace {

struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// One request from its announcement until a caller takes its answer.
struct Job {
  HttpRequest request;
  std::string host;
  bool claimed = false;  // a RoundTrip waits for it
  bool started = false;
  EasyHandle easy;
  std::unique_ptr<CurlTransfer> transfer;
  std::optional<Result<Response>> result;  // set once the transfer ended
};

}  // namespace

struct ParallelTransport::Impl {
  std::size_t max_per_host = 1;
  std::unique_ptr<CURLM, MultiDeleter> multi;
  // In announcement order; a list, so that the handles' pointers to their
  // job stay valid while other jobs come and go.
  std::list<Job> jobs;
  std::map<std::string, std::size_t, std::less<>> running;

  ~Impl() {
    for (Job& job : jobs) {
      if (job.started && !job.result) curl_multi_remove_handle(multi.get(), job.easy.get());
    }
  }

  Job& Add(const HttpRequest& request) {
    Job& job = jobs.emplace_back();
    job.request = request;
    auto target = ResolveTarget(request.url);
    if (target.ok()) job.host = target->scheme + "://" + target->host_header;
    return job;
  }

  void Start(Job& job) {
    job.started = true;
    job.easy.reset(curl_easy_init());
    job.transfer = std::make_unique<CurlTransfer>();
    if (auto error = job.transfer->Configure(job.easy.get(), job.request)) {
      job.result = *error;
      return;
    }
    curl_easy_setopt(job.easy.get(), CURLOPT_PRIVATE, &job);
    if (curl_multi_add_handle(multi.get(), job.easy.get()) != CURLM_OK) {
      job.result = job.transfer->Finish(job.easy.get(), CURLE_OUT_OF_MEMORY);
      return;
    }
    ++running[job.host];
  }

  // Starts waiting jobs, in order, while their host has room.
  void StartWaiting() {
    for (Job& job : jobs) {
      if (job.started) continue;
      if (running[job.host] < max_per_host) Start(job);
    }
  }

  void Complete(CURL* easy, CURLcode rc) {
    char* data = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &data);
    Job& job = *reinterpret_cast<Job*>(data);
    curl_multi_remove_handle(multi.get(), easy);
    job.result = job.transfer->Finish(easy, rc);
    if (job.result->ok()) job.result->value().received = std::chrono::steady_clock::now();
    job.easy.reset();
    job.transfer.reset();
    --running[job.host];
  }

  // Drives every transfer until `job` has its result.
  void Await(Job& job) {
    while (!job.result) {
      int active = 0;
      CURLMcode mc = curl_multi_perform(multi.get(), &active);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
        if (msg->msg == CURLMSG_DONE) Complete(msg->easy_handle, msg->data.result);
      }
      StartWaiting();
      if (job.result) break;
      if (mc == CURLM_OK) mc = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
      if (mc != CURLM_OK) {
        // The multi handle itself failed: nothing can be driven any more.
        job.result = Error(curl_multi_strerror(mc), kTransportError);
      }
    }
  }
};

ParallelTransport::ParallelTransport(std::size_t max_per_host) : impl_(std::make_unique<Impl>()) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  impl_->max_per_host = max_per_host == 0 ? 1 : max_per_host;
  impl_->multi.reset(curl_multi_init());
  curl_multi_setopt(impl_->multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS,
                    static_cast<long>(impl_->max_per_host));
  curl_multi_setopt(impl_->multi.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
}

ParallelTransport::~ParallelTransport() = default;

void ParallelTransport::Prefetch(const HttpRequest& request) {
  if (!impl_->multi) return;
  impl_->Add(request);
  impl_->StartWaiting();
}

Result<Response> ParallelTransport::RoundTrip(const HttpRequest& request) {
  if (!impl_->multi) return Error("cannot initialise the HTTP library", kTransportError);
  auto it = impl_->jobs.begin();
  while (it != impl_->jobs.end() && (it->claimed || !(it->request == request))) ++it;
  if (it == impl_->jobs.end()) {
    impl_->Add(request);
    it = std::prev(impl_->jobs.end());
  }
  it->claimed = true;
  // The request a caller waits for goes before the ones announced ahead.
  if (!it->started) impl_->jobs.splice(impl_->jobs.begin(), impl_->jobs, it);
  impl_->StartWaiting();
  impl_->Await(*it);
  Result<Response> result = std::move(*it->result);
  impl_->jobs.erase(it);
  return result;
}

}  // namespace sdk::rest
